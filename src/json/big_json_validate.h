// `big_json_validate`: checks the saved file behind an open large document, read through
// the document's positional reads a window at a time, so files larger than memory are
// checked and a file that shrinks while it is read never takes the program down.
#pragma once

#include "common/result.h"
#include "json/tools/json_tool_result.h"
#include "rpc/app_state.h"

namespace ombrix::json {

// Syntax errors and bytes that are not UTF-8 come back inside the result; plain errors are
// the unknown id, a UTF-16 document, unsaved edits and a file that changed while read.
Result<JsonToolResult> big_json_validate(rpc::AppState& state, rpc::Id id, bool jsonc);

}  // namespace ombrix::json
