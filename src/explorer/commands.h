// The Explorer's rows of the command table: listing and walking folders, the file actions,
// pasting, and file lists on the clipboard.
#pragma once

#include "rpc/command_table.h"

namespace ombrix::explorer {

void register_commands(rpc::CommandTable& table);

}  // namespace ombrix::explorer
