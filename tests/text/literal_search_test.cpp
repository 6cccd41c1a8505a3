// The substring search in every form against std::string_view::find: every alignment and
// length around the vector widths, needles whose chosen bytes occur often without the rest,
// occurrences that overlap or end on the subject's last byte.
#include "text/literal_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace ombrix::text {
namespace {

using detail::ScanLevel;

std::vector<ScanLevel> levels() {
  std::vector<ScanLevel> out;
  for (ScanLevel l : {ScanLevel::Portable, ScanLevel::Sse2, ScanLevel::Avx2})
    if (detail::scan_level_available(l)) out.push_back(l);
  return out;
}

std::size_t reference(std::string_view hay, std::string_view needle, std::size_t from) {
  if (from > hay.size()) return kNotFound;
  std::size_t at = hay.find(needle, from);
  return at == std::string_view::npos ? kNotFound : at;
}

// Every occurrence in order, each search resuming one byte after the previous start.
std::vector<std::size_t> all_with(ScanLevel level, const LiteralFinder& f, std::string_view hay) {
  std::vector<std::size_t> out;
  const auto* p = reinterpret_cast<const std::uint8_t*>(hay.data());
  for (std::size_t at = f.find_with(level, p, hay.size(), 0); at != kNotFound;
       at = f.find_with(level, p, hay.size(), at + 1))
    out.push_back(at);
  return out;
}

std::vector<std::size_t> all_reference(std::string_view hay, std::string_view needle) {
  std::vector<std::size_t> out;
  for (std::size_t at = reference(hay, needle, 0); at != kNotFound; at = reference(hay, needle, at + 1))
    out.push_back(at);
  return out;
}

TEST(LiteralSearch, EveryFormFindsWhatAPlainSearchFindsOnRandomText) {
  std::mt19937 rng(7);
  // A small alphabet makes partial candidates (both chosen bytes, wrong middle) common.
  const std::string alphabet = "abAB \n";
  for (int round = 0; round < 300; ++round) {
    std::size_t len = rng() % 200;
    std::string hay(len, ' ');
    for (auto& c : hay) c = alphabet[rng() % alphabet.size()];
    std::string needle(1 + rng() % 6, ' ');
    for (auto& c : needle) c = alphabet[rng() % alphabet.size()];
    LiteralFinder f(needle);
    auto want = all_reference(hay, needle);
    for (ScanLevel level : levels()) EXPECT_EQ(all_with(level, f, hay), want) << "needle '" << needle << "'";
  }
}

TEST(LiteralSearch, ReadsOnlyInsideTheSubjectAtEveryAlignmentAndLength) {
  // Each subject is copied to the end of its own allocation, so a read past it is caught by
  // the address sanitizer build.
  const std::string needle = "ERROR";
  LiteralFinder f(needle);
  for (std::size_t len = 0; len <= 80; ++len)
    for (std::size_t pos = 0; pos + needle.size() <= len + 1; ++pos) {
      std::string hay(len, 'x');
      if (pos + needle.size() <= len) hay.replace(pos, needle.size(), needle);
      std::vector<std::uint8_t> own(hay.begin(), hay.end());
      for (std::size_t from = 0; from <= len; from += 7)
        for (ScanLevel level : levels())
          EXPECT_EQ(f.find_with(level, own.data(), own.size(), from), reference(hay, needle, from))
              << "len " << len << " pos " << pos << " from " << from;
    }
}

TEST(LiteralSearch, CountingFormsTallyUpToTheMatchAndStopAtTheStopByte) {
  std::mt19937 rng(11);
  // Line feeds to tally and a rare NUL to stop at, over subjects long enough for several
  // rounds of the vector loop.
  const std::string alphabet = "abAB \n\n";
  for (int round = 0; round < 400; ++round) {
    std::size_t len = rng() % 700;
    std::string hay(len, ' ');
    for (auto& c : hay) c = alphabet[rng() % alphabet.size()];
    if (len && rng() % 3 == 0) hay[rng() % len] = '\0';
    std::string needle(1 + rng() % 4, ' ');
    for (auto& c : needle) c = "abAB"[rng() % 4];
    LiteralFinder f(needle);
    const auto* p = reinterpret_cast<const std::uint8_t*>(hay.data());
    for (std::size_t from : {std::size_t{0}, std::size_t{1}, len / 2, len}) {
      if (from > len) continue;
      const std::size_t at = reference(hay, needle, from);
      const std::size_t nul = hay.find('\0', from);
      const bool stopped = nul != std::string::npos && (at == kNotFound || nul < at);
      const std::size_t upto = stopped ? nul : at == kNotFound ? len : at;
      const auto lfs = static_cast<std::uint64_t>(std::count(hay.begin() + from, hay.begin() + upto, '\n'));
      for (ScanLevel level : levels()) {
        const auto got = f.find_counting_with(level, p, len, from, '\n', 0);
        const std::string where = "needle '" + needle + "' from " + std::to_string(from);
        EXPECT_EQ(got.at, stopped ? kNotFound : at) << where;
        EXPECT_EQ(got.stop, stopped ? nul : kNotFound) << where;
        EXPECT_EQ(got.tallied, lfs) << where;
      }
    }
  }
}

TEST(LiteralSearch, CountingFormsOverLongSubjectsWithFewMatches) {
  // Text like a log: long stretches with no candidate, where the vector form keeps its counts
  // in registers, then a match, a near miss sharing the needle's first bytes, or a stop byte,
  // placed at every distance from a round's and a stretch's edges. The needles test their
  // first byte or a later one; the stop byte is NUL or another.
  std::mt19937 rng(23);
  const std::string filler = "abc def\nghi 0123 \n";
  for (int round = 0; round < 400; ++round) {
    const std::string needle = round % 2 ? "ERROR" : "zERROR";
    const std::uint8_t stop = round % 4 < 2 ? 0 : '~';
    LiteralFinder f(needle);
    std::size_t len = 1000 + rng() % 40000;
    std::string hay(len, ' ');
    for (auto& c : hay) c = filler[rng() % filler.size()];
    for (int k = rng() % 4; k > 0; --k) {
      const std::size_t at = rng() % len;
      const std::string what = needle.substr(0, rng() % 3 ? needle.size() : 1 + rng() % (needle.size() - 1));
      for (std::size_t i = 0; i < what.size() && at + i < len; ++i) hay[at + i] = what[i];
    }
    if (rng() % 4 == 0) hay[rng() % len] = static_cast<char>(stop);
    const auto* p = reinterpret_cast<const std::uint8_t*>(hay.data());
    std::size_t from = rng() % 3 == 0 ? rng() % len : 0;
    // Every occurrence in turn, as line mode asks for them.
    for (int step = 0; step < 8 && from <= len; ++step) {
      const std::size_t at = reference(hay, needle, from);
      const std::size_t halt = hay.find(static_cast<char>(stop), from);
      const bool stopped = halt != std::string::npos && (at == kNotFound || halt < at);
      const std::size_t upto = stopped ? halt : at == kNotFound ? len : at;
      const auto lfs = static_cast<std::uint64_t>(std::count(hay.begin() + from, hay.begin() + upto, '\n'));
      for (ScanLevel level : levels()) {
        const auto got = f.find_counting_with(level, p, len, from, '\n', stop);
        const std::string where = needle + " len " + std::to_string(len) + " from " + std::to_string(from);
        ASSERT_EQ(got.at, stopped ? kNotFound : at) << where;
        ASSERT_EQ(got.stop, stopped ? halt : kNotFound) << where;
        ASSERT_EQ(got.tallied, lfs) << where;
      }
      if (stopped || at == kNotFound) break;
      from = at + 1;
    }
  }
}

TEST(LiteralSearch, OneByteNeedlesOverlapsAndTheLastByte) {
  struct Case {
    std::string hay, needle;
    std::vector<std::size_t> want;
  };
  const Case cases[] = {
      {"aaaa", "aa", {0, 1, 2}},
      {"xyzE", "E", {3}},
      {"abcabcab", "cab", {2, 5}},
      {std::string(70, 'q') + "end", "end", {70}},
      {"no match here", "zz", {}},
      {"", "a", {}},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9", {0, 3}},
  };
  for (const auto& c : cases) {
    LiteralFinder f(c.needle);
    for (ScanLevel level : levels()) EXPECT_EQ(all_with(level, f, c.hay), c.want) << c.needle;
  }
}

}  // namespace
}  // namespace ombrix::text
