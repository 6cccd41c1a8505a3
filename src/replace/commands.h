// The Replace in Files rows of the command table: `replace_in_files` and
// `undo_replace_in_files`, both run whole under the one replace lock.
#pragma once

#include "rpc/command_table.h"

namespace ombrix::replace {

void register_commands(rpc::CommandTable& table);

}  // namespace ombrix::replace
