// Commands that exist only with `--test-hooks`: they let the browser suite drive the real
// dispatcher (argument decoding, a byte answer from the blocking pool, a panic in a pool
// body) without a product command. Their names start with "__test_" and never appear in
// a normal run.
#pragma once

#include "rpc/command_table.h"

namespace ombrix::shell {

void register_test_commands(rpc::CommandTable& table);

}  // namespace ombrix::shell
