/*
 * Both searches walk the base from `from` in consecutive blocks through read_block, which pairs
 * the bytes read with the sub-range to examine. The margin bytes overlap between neighbouring
 * blocks but are never counted, so a break is counted once. A block that arrives short ends the
 * walk with what was found so far.
 */
#include "bigfile/index/base_scan.h"

#include <algorithm>
#include <vector>

namespace ombrix::bigfile {
namespace {

constexpr std::uint64_t kFirstBlock = 64 * 1024;
constexpr std::uint64_t kLargestBlock = 4 * 1024 * 1024;

// Reads [from - 1, to + 1) clipped to the base into buf; answers the scan and the examined
// sub-range, or nothing when no examined byte arrived.
struct Block {
  // Points into the caller's buffer, so it is valid until the next read_block with that buffer.
  BreakScan scan;
  std::size_t from;
  std::size_t to;
};

std::optional<Block> read_block(const BaseFile& base, TextKind kind, std::uint8_t newline, std::uint64_t from,
                                std::uint64_t to, std::vector<std::uint8_t>& buf) {
  std::uint64_t lo = from > 0 ? from - 1 : 0;
  std::uint64_t hi = std::min(to + 1, base.length());
  buf.resize(static_cast<std::size_t>(hi - lo));
  std::size_t got = base.read(lo, buf.data(), buf.size());
  // 1 when a margin byte precedes the range, else 0: for [65536, 131072), lo is 65535 and
  // positions 1 to 65537 are examined.
  std::size_t examined_from = static_cast<std::size_t>(from - lo);
  if (got <= examined_from) return std::nullopt;
  std::size_t examined_to = std::min<std::size_t>(got, static_cast<std::size_t>(to - lo));
  return Block{BreakScan{buf.data(), got, lo, kind, newline}, examined_from, examined_to};
}

}  // namespace

std::uint64_t count_base_breaks(const BaseFile& base, TextKind kind, std::uint8_t newline, std::uint64_t from,
                                std::uint64_t to) {
  to = std::min(to, base.length());
  std::uint64_t total = 0;
  std::vector<std::uint8_t> buf;
  std::uint64_t step = kFirstBlock;
  while (from < to) {
    std::uint64_t end = std::min(to, from + step);
    auto block = read_block(base, kind, newline, from, end, buf);
    if (!block) break;  // the file shrank: nothing more to count
    total += block->scan.count(block->from, block->to);
    if (block->to - block->from < end - from) break;
    from = end;
    // Blocks double from 64 KiB to 4 MiB, so a nearby break costs a small read and a long range
    // few calls.
    step = std::min(step * 2, kLargestBlock);
  }
  return total;
}

std::optional<std::uint64_t> find_base_break(const BaseFile& base, TextKind kind, std::uint8_t newline,
                                             std::uint64_t from, std::uint64_t k, std::uint64_t* seen) {
  std::uint64_t found = 0;
  std::vector<std::uint8_t> buf;
  std::uint64_t step = kFirstBlock;
  std::uint64_t len = base.length();
  while (from < len && k > 0) {
    std::uint64_t end = std::min(len, from + step);
    auto block = read_block(base, kind, newline, from, end, buf);
    if (!block) break;
    std::uint64_t here = 0;
    std::size_t at = block->scan.find_nth(block->from, block->to, k, &here);
    if (at != kNoBreak) {
      // k has shrunk by the breaks passed: asked for the 5th with 3 in earlier blocks, found is 3
      // and k is 2.
      if (seen) *seen = found + k;
      return block->scan.abs + at;
    }
    found += here;
    k -= here;
    if (block->to - block->from < end - from) break;
    from = end;
    step = std::min(step * 2, kLargestBlock);
  }
  if (seen) *seen = found;
  return std::nullopt;
}

}  // namespace ombrix::bigfile
