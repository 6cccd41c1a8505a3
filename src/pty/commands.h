// The terminal's rows of the command table.
#pragma once

#include "rpc/command_table.h"

namespace ombrix::pty {

void register_commands(rpc::CommandTable& table);

}  // namespace ombrix::pty
