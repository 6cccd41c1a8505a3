/*
 * Checks a set of line numbers kept as a bitmap, where line n is bit n % 64 of word n / 64. Each
 * entry of the block ranks counts the members before a block of 512 lines, and select uses a rank
 * to find a line. The tests rebuild the ranks after changing the bits and before reading the count
 * or selecting.
 */
#include "bigfile/lineset/line_set.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace ombrix::bigfile {
namespace {

using Words = std::vector<std::uint64_t>;

TEST(LineSet, EmptyAndSingleLine) {
  LineSet s;
  s.rebuild_ranks();
  EXPECT_TRUE(s.block_ranks.empty());
  EXPECT_EQ(s.count, 0u);
  s.set_range(0, 1);
  EXPECT_EQ(s.words, Words{1});
  s.rebuild_ranks();
  EXPECT_EQ(s.block_ranks, Words{0});
  EXPECT_EQ(s.count, 1u);
  EXPECT_EQ(s.select(0), 0u);
}

TEST(LineSet, RanksAcrossBlocks) {
  LineSet s;
  s.set_range(511, 2);
  EXPECT_EQ(s.words.size(), 9u);
  s.rebuild_ranks();
  EXPECT_EQ(s.block_ranks, (Words{0, 1}));
  EXPECT_EQ(s.select(0), 511u);
  EXPECT_EQ(s.select(1), 512u);
}

TEST(LineSet, RangesChunksComplementAndTruncation) {
  LineSet a;
  a.set_range(60, 10);
  EXPECT_EQ(a.words, (Words{0xFULL << 60, 0x3F}));

  LineSet b;
  b.append_chunk(100, {~0ULL}, 3);
  EXPECT_EQ(b.words.size(), 2u);
  b.rebuild_ranks();
  EXPECT_EQ(b.count, 3u);
  EXPECT_EQ(b.select(0), 100u);
  EXPECT_EQ(b.select(2), 102u);

  LineSet c;
  c.append_chunk(128, {}, 70);
  EXPECT_EQ(c.words, (Words{0, 0, 0, 0}));

  LineSet d;
  d.complement(65);
  EXPECT_EQ(d.words, (Words{~0ULL, 1}));
  d.rebuild_ranks();
  EXPECT_EQ(d.count, 65u);

  LineSet e;
  e.set_range(3, 1);
  e.complement(64);
  EXPECT_EQ(e.words, (Words{~0ULL & ~(1ULL << 3)}));

  LineSet f;
  for (std::uint64_t line : {5, 69, 70, 200}) f.set_range(line, 1);
  LineSet g = f;
  // The cut is exclusive: 70 goes, 69 stays.
  f.truncate_at(70);
  EXPECT_EQ(f.words.size(), 2u);
  f.rebuild_ranks();
  EXPECT_EQ(f.count, 2u);
  EXPECT_EQ(f.select(0), 5u);
  EXPECT_EQ(f.select(1), 69u);
  Words before = g.words;
  g.truncate_at(1000);
  EXPECT_EQ(g.words, before);
}

TEST(LineSet, SelectMatchesAnOrderedSet) {
  std::mt19937_64 rng(11);
  LineSet s;
  std::set<std::uint64_t> model;
  for (int i = 0; i < 3000; ++i) {
    std::uint64_t first = rng() % 200000, n = 1 + rng() % 40;
    // Ranges may overlap, so a line set twice must count once, as in the model.
    s.set_range(first, n);
    for (std::uint64_t k = first; k < first + n; ++k) model.insert(k);
  }
  s.rebuild_ranks();
  ASSERT_EQ(s.count, model.size());
  std::uint64_t rank = 0;
  for (std::uint64_t line : model) ASSERT_EQ(s.select(rank++), line);
}

}  // namespace
}  // namespace ombrix::bigfile
