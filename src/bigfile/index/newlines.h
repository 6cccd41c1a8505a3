// Line breaks of a large document: which bytes end a line, counted and found fast.
//
// A document has one newline byte b (0x0D for a CR-only document, otherwise 0x0A).
//   Bytes:    every b ends a line.
//   Utf16Le:  b at an even absolute offset whose next byte is 0x00.
//   Utf16Be:  b at an odd absolute offset whose previous byte is 0x00.
// At the two ends of the bytes available the missing neighbour counts as 0x00, so a range
// that cuts through a code unit does not lose the break at its edge.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "text/byte_scan.h"

namespace ombrix::bigfile {

enum class TextKind : std::uint8_t { Utf16Be = 0, Utf16Le = 1, Bytes = 2 };

// "UTF-16LE" gives Utf16Le, "UTF-16BE" Utf16Be, every other name Bytes.
TextKind text_kind_for(std::string_view encoding);

inline constexpr std::size_t kNoBreak = text::kNotFound;

// The shared vectorised kernels over plain bytes.
using text::count_byte;
using text::find_nth_byte;

// Bytes held in memory for break detection: data[0, size) sits at absolute offset `abs`
// of its source (the base file, the add buffer, or a page). Operations examine a sub-range
// [from, to); bytes around it inside [0, size) are consulted as neighbours only.
struct BreakScan {
  const std::uint8_t* data;
  std::size_t size;
  std::uint64_t abs;
  TextKind kind;
  std::uint8_t newline;

  bool is_break(std::size_t p) const {
    if (data[p] != newline) return false;
    switch (kind) {
      case TextKind::Bytes: return true;
      case TextKind::Utf16Le: return ((abs + p) & 1) == 0 && (p + 1 >= size || data[p + 1] == 0);
      case TextKind::Utf16Be: return ((abs + p) & 1) == 1 && (p == 0 || data[p - 1] == 0);
    }
    return false;
  }

  std::uint64_t count(std::size_t from, std::size_t to) const;
  std::uint64_t count() const { return count(0, size); }
  // Position of the k-th (k >= 1) break in [from, to), or kNoBreak with `seen` = breaks found.
  std::size_t find_nth(std::size_t from, std::size_t to, std::uint64_t k, std::uint64_t* seen) const;
  std::size_t find_next(std::size_t from, std::size_t to) const {
    std::uint64_t seen;
    return find_nth(from, to, 1, &seen);
  }
  // Position of the last break in [from, to), or kNoBreak.
  std::size_t find_last(std::size_t from, std::size_t to) const;
};

// The number of line breaks in range[0, n), whose first byte is at absolute offset abs.
std::uint64_t count_newlines(TextKind kind, std::uint8_t newline, const std::uint8_t* range, std::size_t n,
                             std::uint64_t abs);

// Walks the line breaks of one byte range in order.
class LineBreakIter {
 public:
  LineBreakIter(const std::uint8_t* range, std::size_t n, std::uint64_t abs, TextKind kind, std::uint8_t newline)
      : scan_{range, n, abs, kind, newline} {}
  // The offset (relative to the range) of the next break's newline byte; advances past it.
  std::optional<std::size_t> next_line_break() {
    std::size_t p = scan_.find_next(cursor_, scan_.size);
    if (p == kNoBreak) {
      cursor_ = scan_.size;
      return std::nullopt;
    }
    cursor_ = p + 1;
    return p;
  }

 private:
  BreakScan scan_;
  std::size_t cursor_ = 0;
};

}  // namespace ombrix::bigfile
