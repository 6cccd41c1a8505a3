// The JSON structure scanner: reads the shape of a JSON text of any size by byte offsets,
// one container at a time, without building a tree.
//
// Skipping a value is tolerant and cheap: it counts brackets and skips strings and comments
// without validating what lies between, and allocates nothing. Listing a container's
// children is strict about that container (keys, colons, separators), so a malformed member
// fails the page that reaches it. Comments of both kinds are always accepted.
//
// Every function reads only the text and keeps no state between calls; each may throw
// TextChanged (scan_text.h) when the file behind the text shrank while it was read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "json/tree/scan_text.h"

namespace ombrix::json::tree {

// Where a text stops being readable as JSON, and why (the user's text, without a position).
struct ScanError {
  std::uint64_t offset = 0;
  std::string message;
  bool operator==(const ScanError&) const = default;
};

template <class T>
class [[nodiscard]] Scanned {
 public:
  Scanned(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Scanned(ScanError error) : v_(std::in_place_index<1>, std::move(error)) {}
  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  const ScanError& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, ScanError> v_;
};

enum class JsonKind : std::uint8_t { Object, Array, String, Number, Boolean, Null };
// "object", "array", "string", "number", "boolean", "null".
std::string_view kind_name(JsonKind kind);
// The kind a value has by its first byte.
JsonKind kind_of_first_byte(std::uint8_t b);

struct JsonTreeNode {
  std::optional<std::string> key;  // the decoded member name; none for elements and the root
  std::uint64_t index = 0;
  JsonKind kind = JsonKind::Null;
  std::string preview;
  std::uint64_t start = 0;
  std::optional<std::uint64_t> end;    // none only for a root container
  std::optional<std::uint64_t> count;  // direct children of a container child
  bool operator==(const JsonTreeNode&) const = default;
};

struct JsonChildrenPage {
  std::vector<JsonTreeNode> nodes;
  std::optional<std::uint64_t> next;  // where the next page resumes; none when the container ended
};

struct SkippedValue {
  std::uint64_t end = 0;
  std::optional<std::uint64_t> count;  // objects and arrays only
  bool operator==(const SkippedValue&) const = default;
};

// How much of a scalar a preview shows.
inline constexpr std::uint64_t kPreviewBytes = 160;

// The next offset that is neither a blank nor inside a comment, or the text's length.
Scanned<std::uint64_t> skip_json_blanks(ScanText& text, std::uint64_t offset);

// The offset just past the string whose opening quote is at `quote`; escapes are stepped
// over, not checked.
Scanned<std::uint64_t> find_string_end(ScanText& text, std::uint64_t quote);

// The end of the value at `offset`, and its number of direct children when it is a container.
Scanned<SkippedValue> skip_json_value(ScanText& text, std::uint64_t offset);

// The short display text of the value at `start`: "{…}", "[]" and the like for containers,
// the first 160 bytes as written (invalid UTF-8 repaired) for scalars.
std::string node_preview(ScanText& text, std::uint64_t start, std::optional<std::uint64_t> end,
                         std::optional<std::uint64_t> count);

// One page of at most `limit` children of the container whose opening bracket is at `start`,
// from `resume` (the previous page's `next`) or from its beginning. The caller keeps limit
// in 1..5000 and resume, when given, in start + 1 .. length.
Scanned<JsonChildrenPage> list_json_children(ScanText& text, std::uint64_t start, std::optional<std::uint64_t> resume,
                                             std::uint64_t first_index, std::uint64_t limit);

// The top-level value. A container is not scanned, so this answers at once for any size.
Scanned<JsonTreeNode> json_root_node(ScanText& text);

}  // namespace ombrix::json::tree
