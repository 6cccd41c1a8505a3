/*
 * Checks how line breaks are counted and found in single-byte and UTF-16 text. A table of short
 * byte ranges goes through two routes, the count_newlines function and a walk with LineBreakIter,
 * and both must reach the same number. A second test asks a BreakScan about part of a larger
 * buffer, and checks which encoding names select a UTF-16 kind.
 */
#include "bigfile/index/newlines.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace ombrix::bigfile {
namespace {

std::vector<std::uint8_t> bytes(std::initializer_list<int> v) {
  std::vector<std::uint8_t> out;
  for (int b : v) out.push_back(static_cast<std::uint8_t>(b));
  return out;
}

struct BreakCase {
  const char* name;
  TextKind kind;
  // The byte that ends a line: 0x0A for LF and CRLF text, 0x0D for text with CR alone.
  std::uint8_t newline;
  std::vector<std::uint8_t> range;
  // Document offset of the range's first byte; UTF-16 units are aligned to the document, not to
  // the range. With abs 1, a 0x0A at index 1 sits at offset 2, which is even, so it can be a
  // little-endian break.
  std::uint64_t abs;
  std::uint64_t expect;
};

TEST(Newlines, LineBreakRulesOfEachKind) {
  std::vector<BreakCase> cases = {
      {"bytes LF", TextKind::Bytes, 0x0A, bytes({'a', 0x0A, 'b', 0x0A}), 0, 2},
      {"CRLF ends once, lone CR does not", TextKind::Bytes, 0x0A, bytes({'a', 0x0D, 0x0A, 'b', 0x0D, 'c'}), 0, 1},
      {"CR-only ignores LF", TextKind::Bytes, 0x0D, bytes({'a', 0x0D, 'b', 0x0A, 'c', 0x0D}), 0, 2},
      {"UTF-16LE unit at an even offset", TextKind::Utf16Le, 0x0A, bytes({'a', 0, 0x0A, 0, 'b', 0}), 0, 1},
      // 0x0A 0x0A 0x00 at offsets 1, 2, 3: only the one at 2 is a break.
      {"UTF-16LE odd 0A is not a break", TextKind::Utf16Le, 0x0A, bytes({'x', 0x0A, 0x0A, 0x00}), 0, 1},
      {"UTF-16LE 0A 01 (U+010A) is not a break", TextKind::Utf16Le, 0x0A, bytes({0x0A, 0x01, 'a', 0}), 0, 0},
      {"UTF-16LE range at an odd offset, odd 0A", TextKind::Utf16Le, 0x0A, bytes({0x0A, 0x00, 0x0A, 0x00}), 1, 0},
      {"UTF-16LE range at an odd offset, even 0A", TextKind::Utf16Le, 0x0A, bytes({0x00, 0x0A, 0x00, 0x0A, 0x00}), 1, 2},
      {"UTF-16LE break as the last byte of the range", TextKind::Utf16Le, 0x0A, bytes({'a', 0, 0x0A}), 0, 1},
      {"UTF-16BE unit 00 0A", TextKind::Utf16Be, 0x0A, bytes({0, 'a', 0x00, 0x0A}), 0, 1},
      {"UTF-16BE 0A at an even offset is not", TextKind::Utf16Be, 0x0A, bytes({0x0A, 0x00, 'a', 0x0A}), 0, 0},
      {"UTF-16BE break as the first byte of the range", TextKind::Utf16Be, 0x0A, bytes({0x0A, 0, 'a'}), 1, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(count_newlines(c.kind, c.newline, c.range.data(), c.range.size(), c.abs), c.expect) << c.name;
    LineBreakIter it(c.range.data(), c.range.size(), c.abs, c.kind, c.newline);
    std::uint64_t n = 0;
    while (it.next_line_break()) ++n;
    EXPECT_EQ(n, c.expect) << c.name;
  }
}

TEST(Newlines, NeighboursOutsideTheExaminedRangeDecideUtf16Breaks) {
  // A 0x0A at an even offset followed by 0x01 is U+010A, not a break, even when the
  // examined range ends just after it.
  auto buf = bytes({'a', 0, 0x0A, 0x01, 'b', 0});
  BreakScan scan{buf.data(), buf.size(), 0, TextKind::Utf16Le, 0x0A};
  // Offsets 0 to 2 are examined, so the 0x01 at offset 3 lies outside them but inside the scan's
  // buffer.
  EXPECT_EQ(scan.count(0, 3), 0u);
  EXPECT_EQ(scan.find_next(0, 3), kNoBreak);
  EXPECT_EQ(text_kind_for("UTF-16LE"), TextKind::Utf16Le);
  EXPECT_EQ(text_kind_for("UTF-16BE"), TextKind::Utf16Be);
  // Encoding names are matched by exact case.
  EXPECT_EQ(text_kind_for("utf-16le"), TextKind::Bytes);
  EXPECT_EQ(text_kind_for("UTF-8"), TextKind::Bytes);
}

}  // namespace
}  // namespace ombrix::bigfile
