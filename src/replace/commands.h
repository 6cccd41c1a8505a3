// The Replace in Files rows of the command table: `replace_in_files` and
// `undo_replace_in_files`, both run whole under the one replace lock, and the undo record's
// `replace_undo_record` and `replace_undo_record_set`.
#pragma once

#include "rpc/command_table.h"

namespace ombrix::replace {

void register_commands(rpc::CommandTable& table);

}  // namespace ombrix::replace
