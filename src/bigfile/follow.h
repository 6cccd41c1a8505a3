// Follow mode: a document whose file only grew at its end is extended over the new bytes in
// place (base, piece table, line index, filter), without re-reading what it already had. A
// file that was truncated, rewritten or rotated away is reported as replaced.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "rpc/app_state.h"
#include "bigfile/big_doc.h"
#include "common/result.h"

namespace ombrix::bigfile {

inline constexpr std::size_t kFollowMarkBytes = 4096;

enum class Appended { Unchanged, Grew, Replaced };
std::string_view appended_name(Appended a);  // "unchanged", "grew", "replaced"

struct BigFollowResult {
  Appended appended = Appended::Unchanged;
  BigInfo info;
  std::optional<std::uint64_t> filter_total;
};

// The fingerprint of the current base.
void set_follow_mark(BigDoc& doc);

// The body of `big_follow`.
Result<BigFollowResult> follow_document(rpc::AppState& state, DocWrite& guard);

}  // namespace ombrix::bigfile
