// The outcome of every JSON text tool: the formatter's result as the commands answer it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ombrix::json {

struct JsonToolError {
  std::uint64_t line = 0;    // 1-based, counted by LF; 0 = the error has no position
  std::uint64_t column = 0;  // 1-based, in UTF-16 code units; 0 = no position
  std::string message;

  bool operator==(const JsonToolError&) const = default;
};

struct JsonToolResult {
  bool ok = false;
  std::optional<std::string> output;  // absent in check mode and on every error
  std::optional<JsonToolError> error;
  bool stripped = false;  // minify dropped a comment or a trailing comma

  // A failed outcome: no output, nothing stripped.
  static JsonToolResult failure(JsonToolError error) {
    JsonToolResult r;
    r.error = std::move(error);
    return r;
  }
};

}  // namespace ombrix::json
