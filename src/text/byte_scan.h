// Counting, finding and skipping bytes over whole ranges: the one vectorised byte-scan layer.
// Each routine has an AVX2, an SSE2 (the x86-64 baseline) and a portable form; which one runs
// is decided once, for the processor the program runs on. Every routine reads only inside
// [p, p + n).
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

namespace ombrix::text {

inline constexpr std::size_t kNotFound = std::numeric_limits<std::size_t>::max();

// How many bytes of p[0, n) equal b.
std::uint64_t count_byte(const std::uint8_t* p, std::size_t n, std::uint8_t b);

// Position of the k-th (k >= 1) occurrence of b in p[0, n), or kNotFound; `seen` receives
// the number of occurrences passed (all of them when the k-th is not there; 0 for k = 0).
std::size_t find_nth_byte(const std::uint8_t* p, std::size_t n, std::uint8_t b, std::uint64_t k,
                          std::uint64_t* seen);

// The number of leading bytes below 0x80.
std::size_t ascii_prefix(const std::uint8_t* p, std::size_t n);

// The same over char ranges [p, end).
inline std::size_t count_line_feeds(const char* p, const char* end) {
  return static_cast<std::size_t>(
      count_byte(reinterpret_cast<const std::uint8_t*>(p), static_cast<std::size_t>(end - p), '\n'));
}
inline const char* skip_ascii(const char* p, const char* end) {
  return p + ascii_prefix(reinterpret_cast<const std::uint8_t*>(p), static_cast<std::size_t>(end - p));
}

namespace detail {
// Each form on its own, for tests. A level that the processor lacks is not available.
enum class ScanLevel { Portable, Sse2, Avx2 };
bool scan_level_available(ScanLevel level);
std::uint64_t count_byte_with(ScanLevel level, const std::uint8_t* p, std::size_t n, std::uint8_t b);
std::size_t find_nth_byte_with(ScanLevel level, const std::uint8_t* p, std::size_t n, std::uint8_t b, std::uint64_t k,
                               std::uint64_t* seen);
std::size_t ascii_prefix_with(ScanLevel level, const std::uint8_t* p, std::size_t n);
}  // namespace detail

}  // namespace ombrix::text
