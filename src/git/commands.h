// The git working-tree rows of the command table.
#pragma once

#include "rpc/command_table.h"

namespace ombrix::git {

void register_commands(rpc::CommandTable& table);

}  // namespace ombrix::git
