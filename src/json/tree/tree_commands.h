// The bodies of the large-file JSON tree commands: the structure scanner over the saved
// file behind an open large document, read a window at a time under the document's read
// lock. They refuse documents whose text is not that file (UTF-16, unsaved edits).
//
// Plain errors: the unknown id, "this file is UTF-16; JSON must be UTF-8", "save your
// changes first: the tree reads the file as saved", the file changing on disk while it is
// read, and the scanner's errors as "{message} (line {n})".
#pragma once

#include <cstdint>
#include <optional>

#include "common/result.h"
#include "json/tree/structure_scan.h"
#include "rpc/app_state.h"

namespace ombrix::json::tree {

// The most children one page answers.
inline constexpr std::uint64_t kMaxPageLimit = 5000;

Result<JsonTreeNode> big_json_root(rpc::AppState& state, rpc::Id id);

// `limit` is taken into 1..5000. A `resume` outside start + 1 .. the file's length is
// refused: it cannot be a place inside the container at `start`.
Result<JsonChildrenPage> big_json_children(rpc::AppState& state, rpc::Id id, std::uint64_t start,
                                           std::optional<std::uint64_t> resume, std::uint64_t first_index,
                                           std::uint64_t limit);

// The number of direct children of the container at `start`.
Result<std::uint64_t> big_json_count(rpc::AppState& state, rpc::Id id, std::uint64_t start);

// The 1-based line of a byte offset (an offset past the end gives the last line).
Result<std::uint64_t> big_line_of_offset(rpc::AppState& state, rpc::Id id, std::uint64_t offset);

}  // namespace ombrix::json::tree
