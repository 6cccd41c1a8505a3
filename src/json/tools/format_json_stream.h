// The one routine behind the JSON text tools: checks, minifies or pretty-prints JSON (and
// JSON with comments and trailing commas) in a single forward pass. No tree is built and
// tokens are copied byte for byte, so numbers keep their notation and strings their escapes.
#pragma once

#include <string>
#include <string_view>

#include "json/tools/json_tool_result.h"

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

}  // namespace ombrix::json
