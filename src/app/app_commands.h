// The application's own rows of the command table: startup_paths, take_crash_report.
#pragma once

#include "rpc/command_table.h"

namespace ombrix::app {

void register_app_commands(rpc::CommandTable& table);

}  // namespace ombrix::app
