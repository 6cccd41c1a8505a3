// Every form of the byte-scan routines against a plain loop, at every alignment and length
// around the vector widths, on random bytes and on runs of one byte.
#include "text/byte_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace ombrix::text {
namespace {

using detail::ScanLevel;

// Forms that scan_level_available rejects are left out, so a machine without AVX2 runs the same
// tests on fewer forms instead of calling one it cannot run.
std::vector<ScanLevel> levels() {
  std::vector<ScanLevel> out;
  for (ScanLevel l : {ScanLevel::Portable, ScanLevel::Sse2, ScanLevel::Avx2})
    if (detail::scan_level_available(l)) out.push_back(l);
  return out;
}

// Each routine goes byte by byte over v[from, from + n) without a bounds check, so the caller
// keeps from + n within v. Offsets it returns count from `from`, as the tested routines count from
// their pointer.
struct Reference {
  static std::uint64_t count(const std::vector<std::uint8_t>& v, std::size_t from, std::size_t n, std::uint8_t b) {
    std::uint64_t c = 0;
    for (std::size_t i = from; i < from + n; ++i) c += v[i] == b;
    return c;
  }
  // k counts from 1. With matches at offsets 2 and 5, k = 2 returns 5 and sets *seen to 2; k = 3
  // returns kNotFound and sets *seen to 2, the number of matches in the range. The test handles k
  // = 0 itself and does not call this.
  static std::size_t nth(const std::vector<std::uint8_t>& v, std::size_t from, std::size_t n, std::uint8_t b,
                         std::uint64_t k, std::uint64_t* seen) {
    std::uint64_t s = 0;
    for (std::size_t i = from; i < from + n; ++i)
      if (v[i] == b && ++s == k) {
        *seen = k;
        return i - from;
      }
    *seen = s;
    return kNotFound;
  }
  static std::size_t ascii(const std::vector<std::uint8_t>& v, std::size_t from, std::size_t n) {
    std::size_t i = 0;
    while (i < n && v[from + i] < 0x80) ++i;
    return i;
  }
};

TEST(ByteScan, EveryFormAgreesWithAPlainLoop) {
  // A fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  // Sparse needles, dense needles (all bytes equal), and text that turns non-ASCII late.
  std::vector<std::vector<std::uint8_t>> inputs;
  std::vector<std::uint8_t> sparse(20000);
  for (auto& b : sparse) b = static_cast<std::uint8_t>(rng() % 8 == 0 ? '\n' : 'a' + rng() % 26);
  inputs.push_back(sparse);
  // With 32 byte lanes, each lane meets about 2187 matches here, so a counter that is not emptied
  // in time wraps around.
  inputs.push_back(std::vector<std::uint8_t>(70000, '\n'));  // more than 255 per byte counter
  std::vector<std::uint8_t> late(5000, 'x');
  // Only the full-length scan reaches this byte; the other ranges end at offset 160 at the latest.
  late[4321] = 0xC3;
  inputs.push_back(late);
  std::vector<std::uint8_t> nul_late = sparse;  // a NUL far in, past several vector rounds
  // With two NULs the scan has to stop at the first: line feeds between 15000 and 15100 must not
  // be counted.
  nul_late[15000] = 0;
  nul_late[15100] = 0;
  inputs.push_back(nul_late);
  std::vector<std::uint8_t> noise(4096);
  for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
  inputs.push_back(noise);

  for (ScanLevel level : levels()) {
    for (const auto& v : inputs) {
      for (std::size_t from : {0u, 1u, 7u, 31u}) {
        // Lengths just below, at and just above 16, 64 and 128 move bytes between whole vector
        // rounds and the leftover tail.
        for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{15}, std::size_t{16}, std::size_t{17},
                              std::size_t{63}, std::size_t{64}, std::size_t{127}, std::size_t{128}, std::size_t{129},
                              v.size() - from}) {
          if (from + n > v.size()) continue;
          const std::uint8_t* p = v.data() + from;
          EXPECT_EQ(detail::count_byte_with(level, p, n, '\n'), Reference::count(v, from, n, '\n'))
              << int(level) << " from " << from << " n " << n;
          EXPECT_EQ(detail::ascii_prefix_with(level, p, n), Reference::ascii(v, from, n))
              << int(level) << " from " << from << " n " << n;
          // Without a NUL this ends at n, so the whole range is counted and the expected stop is
          // kNotFound.
          std::size_t nul = 0;
          while (nul < n && p[nul] != 0) ++nul;
          const CountBefore before = detail::count_byte_before_with(level, p, n, '\n', 0);
          EXPECT_EQ(before.count, Reference::count(v, from, nul, '\n')) << int(level) << " from " << from << " n " << n;
          EXPECT_EQ(before.stop, nul < n ? nul : kNotFound) << int(level) << " from " << from << " n " << n;
          std::uint64_t total = Reference::count(v, from, n, '\n');
          // These ask for no match, the first ones, a middle one, the last one, and one more than
          // there are, which must fail and report the total.
          for (std::uint64_t k : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{2}, total / 2 + 1, total, total + 1}) {
            // 99 shows whether the routine writes `seen` when k is 0: it has to become 0.
            std::uint64_t seen = 99, want_seen = 0;
            std::size_t want = k == 0 ? kNotFound : Reference::nth(v, from, n, '\n', k, &want_seen);
            EXPECT_EQ(detail::find_nth_byte_with(level, p, n, '\n', k, &seen), want)
                << int(level) << " from " << from << " n " << n << " k " << k;
            EXPECT_EQ(seen, k == 0 ? 0 : want_seen) << int(level) << " k " << k;
          }
        }
      }
    }
  }
}

TEST(ByteScan, SetMasksAgreeWithAPlainLoop) {
  std::mt19937 rng(11);
  std::vector<std::uint8_t> v(300);
  // About a quarter of the bytes are drawn from the eight set members; the rest take any value,
  // zero and those above 0x7F included.
  for (auto& b : v) b = static_cast<std::uint8_t>(rng() % 4 == 0 ? "\"\\[]{},/"[rng() % 8] : rng());
  // A full set, a short one (its free slots repeat a member) and the empty set.
  const ByteSet sets[] = {ByteSet{'"', '\\', '[', ']', '{', '}', ',', '/'}, ByteSet{'"', 0}, ByteSet{}};
  for (ScanLevel level : levels()) {
    for (const ByteSet& set : sets) {
      for (std::size_t from : {0u, 1u, 33u, 200u}) {
        for (std::size_t n : {0u, 1u, 31u, 32u, 63u, 64u}) {
          std::uint64_t want = 0;
          // Bit i stands for byte i of the range, and bits from n upwards stay zero. For n = 31 a
          // form that loads 32 bytes must drop the last bit.
          for (std::size_t i = 0; i < n; ++i) want |= std::uint64_t{set.contains(v[from + i])} << i;
          EXPECT_EQ(detail::byte_set_mask_with(level, v.data() + from, n, set), want)
              << int(level) << " set size " << set.size() << " from " << from << " n " << n;
        }
      }
    }
  }
  // An unused slot must not turn zero into a member.
  EXPECT_FALSE(ByteSet({'a'}).contains(0));

  // One mask per value, from one pass.
  const std::uint8_t values[] = {'"', '\\', '[', ']', '{', '}', ',', '/'};
  for (ScanLevel level : levels()) {
    for (std::size_t from : {0u, 5u, 200u}) {
      for (std::size_t n : {0u, 17u, 63u, 64u}) {
        // Left unset on purpose: all eight masks have to be written, even for n = 0.
        std::uint64_t got[8];
        detail::byte_masks_with(level, v.data() + from, n, values, 8, got);
        for (std::size_t k = 0; k < 8; ++k) {
          std::uint64_t want = 0;
          for (std::size_t i = 0; i < n; ++i) want |= std::uint64_t{v[from + i] == values[k]} << i;
          EXPECT_EQ(got[k], want) << int(level) << " value " << k << " from " << from << " n " << n;
        }
      }
    }
  }
}

TEST(ByteScan, TheChosenFormIsOneOfThem) {
  std::vector<std::uint8_t> v(1000, 'a');
  v[500] = '\n';
  v[900] = 0xE2;
  std::uint64_t seen = 0;
  EXPECT_EQ(count_byte(v.data(), v.size(), '\n'), 1u);
  EXPECT_EQ(find_nth_byte(v.data(), v.size(), '\n', 1, &seen), 500u);
  EXPECT_EQ(ascii_prefix(v.data(), v.size()), 900u);
  // The window starts at 480, so the line feed at 500 is bit 20.
  EXPECT_EQ(byte_set_mask(v.data() + 480, 64, ByteSet{'\n'}), std::uint64_t{1} << 20);
  const char* text = "a\nb\nc\xC3\xA9";
  EXPECT_EQ(count_line_feeds(text, text + 7), 2u);
  // The first five bytes are ASCII, so the result points at 0xC3.
  EXPECT_EQ(skip_ascii(text, text + 7), text + 5);
}

}  // namespace
}  // namespace ombrix::text
