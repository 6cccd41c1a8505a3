// The large-file subsystem's rows of the command table.
#pragma once

#include "rpc/command_table.h"

namespace ombrix::bigfile {

void register_commands(rpc::CommandTable& table);

}  // namespace ombrix::bigfile
