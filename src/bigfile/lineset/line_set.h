// A set of line numbers as one bit per line, with a rank directory per 512 lines so that
// the k-th selected line is found without scanning the set.
#pragma once

#include <cstdint>
#include <vector>

namespace ombrix::bigfile {

class LineSet {
 public:
  // Bit b of word w stands for line 64w + b.
  std::vector<std::uint64_t> words;
  // Entry i: set bits in the first 8i words. Current only after rebuild_ranks().
  std::vector<std::uint64_t> block_ranks;
  std::uint64_t count = 0;

  static constexpr std::uint64_t kWordsPerBlock = 8;

  // Selects lines first .. first + n - 1.
  void set_range(std::uint64_t first, std::uint64_t n);
  // ORs in a chunk's bits as lines offset + i, ignoring bits at or past `lines`.
  void append_chunk(std::uint64_t offset, const std::vector<std::uint64_t>& chunk, std::uint64_t lines);
  // Selects exactly the lines below line_count that were not selected.
  void complement(std::uint64_t line_count);
  // Unselects `line` and every later line.
  void truncate_at(std::uint64_t line);
  void rebuild_ranks();
  // The line of the selected line of rank k (k < count, ranks current).
  std::uint64_t select(std::uint64_t k) const;
  bool contains(std::uint64_t line) const {
    return line / 64 < words.size() && ((words[line / 64] >> (line % 64)) & 1);
  }
};

}  // namespace ombrix::bigfile
