// Units of the large-file engine that are easy to confuse where they cross functions: a
// 0-based line number and a byte offset (into the base file, the add buffer or the
// document, as each function says).
#pragma once

#include <compare>
#include <cstdint>
#include <limits>

namespace ombrix::bigfile {

struct LineNo {
  std::uint64_t value = 0;
  constexpr LineNo() = default;
  constexpr explicit LineNo(std::uint64_t v) : value(v) {}
  constexpr auto operator<=>(const LineNo&) const = default;
};

struct ByteOffset {
  std::uint64_t value = 0;
  constexpr ByteOffset() = default;
  constexpr explicit ByteOffset(std::uint64_t v) : value(v) {}
  constexpr auto operator<=>(const ByteOffset&) const = default;
};

// a + b, or the largest value when the sum would not fit.
constexpr std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

}  // namespace ombrix::bigfile
