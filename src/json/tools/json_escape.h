// JSON string escaping for the tools' answers, written by hand because the output of a large
// document is hundreds of megabytes and is escaped inside its own buffer.
#pragma once

#include <string>
#include <string_view>

namespace ombrix::json {

// Appends the escaped form of `text` (the inside of a JSON string, without its quotes).
void append_json_escaped(std::string& out, std::string_view text);

// head + the escaped form of `text` + tail, built inside the text's own buffer: the escaped
// bytes are moved up behind the head, so a large text is never held twice.
std::string escape_between(std::string text, std::string_view head, std::string_view tail);

}  // namespace ombrix::json
