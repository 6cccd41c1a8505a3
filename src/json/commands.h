// The JSON tools's rows of the command table.
#pragma once

#include "rpc/command_table.h"

namespace ombrix::json {

void register_commands(rpc::CommandTable& table);

}  // namespace ombrix::json
