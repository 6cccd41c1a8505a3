// The application-data rows of the command table: `app_read`, `app_write`, `app_data_path`.
#pragma once

#include "rpc/command_table.h"

namespace ombrix::appdata {

void register_commands(rpc::CommandTable& table);

}  // namespace ombrix::appdata
