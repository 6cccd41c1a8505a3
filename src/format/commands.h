// The formatting row of the command table: `format_external`.
#pragma once

#include "rpc/command_table.h"

namespace ombrix::format {

void register_commands(rpc::CommandTable& table);

}  // namespace ombrix::format
