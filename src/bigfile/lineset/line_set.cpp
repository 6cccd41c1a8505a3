/*
 * Holds a set of line numbers as a bitmap, line n at bit n % 64 of word n / 64, plus running
 * totals per block of words that speed up finding the k-th member. Edits change the words without
 * updating count, so rebuild_ranks must run after them and before select.
 */
#include "bigfile/lineset/line_set.h"

#include <bit>

namespace ombrix::bigfile {
namespace {

std::uint64_t words_for(std::uint64_t lines) { return (lines + 63) / 64; }

}  // namespace

void LineSet::set_range(std::uint64_t first, std::uint64_t n) {
  std::uint64_t end = first + n;
  if (words.size() < words_for(end)) words.resize(words_for(end), 0);
  for (std::uint64_t a = first; a < end;) {
    std::uint64_t bit = a % 64;
    std::uint64_t m = std::min<std::uint64_t>(64 - bit, end - a);
    words[a / 64] |= m == 64 ? ~0ULL : ((1ULL << m) - 1) << bit;
    a += m;
  }
}

void LineSet::append_chunk(std::uint64_t offset, const std::vector<std::uint64_t>& chunk, std::uint64_t lines) {
  if (words.size() < words_for(offset + lines)) words.resize(words_for(offset + lines), 0);
  std::uint64_t s = offset % 64;
  for (std::size_t i = 0; i < chunk.size(); ++i) {
    std::uint64_t below = 64 * static_cast<std::uint64_t>(i) < lines ? lines - 64 * static_cast<std::uint64_t>(i) : 0;
    if (below == 0) break;
    std::uint64_t bits = below >= 64 ? chunk[i] : chunk[i] & ((1ULL << below) - 1);
    if (!bits) continue;
    std::uint64_t w = offset / 64 + i;
    if (s == 0) {
      words[w] |= bits;
    } else {
      words[w] |= bits << s;
      // For offset 70, s is 6 and the top 6 bits move into the next word. That word may not exist
      // when they are zero, hence the test.
      std::uint64_t high = bits >> (64 - s);
      if (high) words[w + 1] |= high;
    }
  }
}

void LineSet::complement(std::uint64_t line_count) {
  words.resize(words_for(line_count), 0);
  for (auto& w : words) w = ~w;
  // Inverting also sets bits past the last line; for 70 lines the last word keeps 6.
  if (line_count % 64) words.back() &= (1ULL << (line_count % 64)) - 1;
}

void LineSet::truncate_at(std::uint64_t line) {
  std::uint64_t w = line / 64;
  if (w < words.size()) {
    std::uint64_t keep = line % 64;
    words[w] &= keep == 0 ? 0 : (1ULL << keep) - 1;
    words.resize(w + 1);
  }
  block_ranks.clear();
}

void LineSet::rebuild_ranks() {
  block_ranks.clear();
  block_ranks.reserve((words.size() + kWordsPerBlock - 1) / kWordsPerBlock);
  std::uint64_t t = 0;
  for (std::size_t i = 0; i < words.size(); i += kWordsPerBlock) {
    block_ranks.push_back(t);
    for (std::size_t j = i; j < i + kWordsPerBlock && j < words.size(); ++j)
      t += static_cast<std::uint64_t>(std::popcount(words[j]));
  }
  count = t;
}

std::uint64_t LineSet::select(std::uint64_t k) const {
  std::size_t lo = 0, s = block_ranks.size();
  // Halves the range while keeping block_ranks[lo] <= k; block_ranks must not be empty.
  while (s > 1) {
    std::size_t half = s / 2;
    if (block_ranks[lo + half] <= k) lo += half;
    s -= half;
  }
  std::uint64_t r = k - block_ranks[lo];
  for (std::size_t w = lo * kWordsPerBlock; w < words.size(); ++w) {
    auto p = static_cast<std::uint64_t>(std::popcount(words[w]));
    if (r < p) {
      // Clears the lowest set bit r times: from 10110 with r = 1, 10100 remains and bit 2 is the
      // answer.
      std::uint64_t bits = words[w];
      while (r--) bits &= bits - 1;
      return 64 * w + static_cast<std::uint64_t>(std::countr_zero(bits));
    }
    r -= p;
  }
  return 64 * words.size();  // k >= count: not a selected line
}

}  // namespace ombrix::bigfile
