// A JsonToolResult as the commands answer it: JSON text written by hand, because the
// output of a large document is hundreds of megabytes and is escaped in its own buffer.
#pragma once

#include <string>

#include "json/tools/json_tool_result.h"

namespace ombrix::json {

// {"ok":..,"output":..,"error":..,"stripped":..}, in this key order.
std::string tool_result_json(JsonToolResult result);

}  // namespace ombrix::json
