// The JSON tools' rows of the command table, and their answers' wire form.
#pragma once

#include <string>

#include "json/tools/fast_path.h"
#include "json/tools/json_tool_result.h"
#include "rpc/command_table.h"

namespace ombrix::json {

void register_commands(rpc::CommandTable& table);

// A tool's answer: {"ok":..,"output":..,"error":..,"stripped":..} in this key order, the error
// {"line","column","message"} or null.
std::string tool_answer(JsonToolResult result);

// The same answer's frame around the output of a valid text (no error, nothing stripped).
AnswerFrame valid_output_frame();

}  // namespace ombrix::json
