// The language-server rows of the command table: `lsp_start`, `lsp_send`, `lsp_ack`, `lsp_stop`,
// `lsp_stop_all`, `lsp_which`, `lsp_typescript`, `lsp_typescript_found` (all answered on the
// main thread) and `lsp_find_root` (on the blocking pool, since it may list folders).
#pragma once

#include "rpc/command_table.h"

namespace ombrix::lsp {

void register_commands(rpc::CommandTable& table);

}  // namespace ombrix::lsp
