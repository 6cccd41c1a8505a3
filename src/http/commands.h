// The HTTP tool's commands: `http_send` (on the blocking pool), `http_cancel`,
// `secret_protect` and `secret_unprotect` (on the main thread).
#pragma once

#include "rpc/command_table.h"

namespace ombrix::http {

void register_commands(rpc::CommandTable& table);

}  // namespace ombrix::http
