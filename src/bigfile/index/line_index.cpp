/*
 * Finds the checkpoint that precedes a byte offset, under one read lock, and creates the index
 * that a document and its indexer share.
 */
#include "bigfile/index/line_index.h"

#include <algorithm>

namespace ombrix::bigfile {

std::pair<std::uint64_t, std::uint64_t> LineIndex::checkpoint_before(std::uint64_t offset) const {
  return read([&](const LineIndexData& d) {
    auto it = std::upper_bound(d.checkpoints.begin(), d.checkpoints.end(), offset);
    // With checkpoints 0 and 9000, offset 9000 gives number 1 and 8999 gives 0.
    std::uint64_t g = it == d.checkpoints.begin() ? 0 : static_cast<std::uint64_t>(it - d.checkpoints.begin()) - 1;
    return std::pair<std::uint64_t, std::uint64_t>{g, d.checkpoints[g]};
  });
}

std::shared_ptr<LineIndex> new_line_index(TextKind kind, std::uint8_t newline_byte) {
  return std::make_shared<LineIndex>(kind, newline_byte);
}

}  // namespace ombrix::bigfile
