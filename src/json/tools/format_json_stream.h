// The one routine behind the JSON text tools: checks, minifies or pretty-prints JSON (and
// JSON with comments and trailing commas) in a single forward pass. No tree is built and
// tokens are copied byte for byte, so numbers keep their notation and strings their escapes.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"
#include "json/tools/json_tool_result.h"
#include "json/tools/text_reader.h"

namespace ombrix::json {

class JsonFormatMode {
 public:
  enum class Kind { Check, Minify, Pretty };

  static JsonFormatMode check() { return JsonFormatMode(Kind::Check, {}); }
  static JsonFormatMode minify() { return JsonFormatMode(Kind::Minify, {}); }
  // `indent_unit` is appended once per nesting level at the start of every line.
  static JsonFormatMode pretty(std::string indent_unit) { return JsonFormatMode(Kind::Pretty, std::move(indent_unit)); }

  Kind kind() const { return kind_; }
  const std::string& indent_unit() const { return indent_unit_; }

 private:
  JsonFormatMode(Kind kind, std::string unit) : kind_(kind), indent_unit_(std::move(unit)) {}
  Kind kind_;
  std::string indent_unit_;
};

// `text` is UTF-8. With `jsonc`, line and block comments and one trailing comma before a
// closing bracket are accepted. Pure: no shared state, no I/O.
JsonToolResult format_json_stream(std::string_view text, const JsonFormatMode& mode, bool jsonc);

// The same outcome from the byte-by-byte reader alone, which `format_json_stream` uses for
// everything its fast path does not take.
JsonToolResult format_json_exact(std::string_view text, const JsonFormatMode& mode, bool jsonc);

// Check mode over a text read a window at a time, for texts larger than memory. Fails with
// "the file changed on disk while it was read; reopen it" when the reader delivers fewer
// bytes than its length: what was read says nothing about the file as it is now.
// `window_size` (at least 64) is how much of the text is held at once.
Result<JsonToolResult> check_json_text(const TextReader& reader, bool jsonc, std::size_t window_size = 4 << 20);

}  // namespace ombrix::json
