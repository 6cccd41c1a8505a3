// Counting, finding and skipping bytes over whole ranges: the one vectorised byte-scan layer.
// Each routine has an AVX2, an SSE2 (the x86-64 baseline) and a portable form; which one runs
// is decided once, for the processor the program runs on. Every routine reads only inside
// [p, p + n).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>

namespace ombrix::text {

inline constexpr std::size_t kNotFound = std::numeric_limits<std::size_t>::max();

// How many bytes of p[0, n) equal b.
std::uint64_t count_byte(const std::uint8_t* p, std::size_t n, std::uint8_t b);

// How many bytes equal b in p[0, n) before the first `stop` byte, and where that one is
// (kNotFound when none is): a line count that must notice a NUL on the way, in one pass.
struct CountBefore {
  std::uint64_t count = 0;
  std::size_t stop = kNotFound;
};
CountBefore count_byte_before(const std::uint8_t* p, std::size_t n, std::uint8_t b, std::uint8_t stop);

// Position of the k-th (k >= 1) occurrence of b in p[0, n), or kNotFound; `seen` receives
// the number of occurrences passed (all of them when the k-th is not there; 0 for k = 0).
std::size_t find_nth_byte(const std::uint8_t* p, std::size_t n, std::uint8_t b, std::uint64_t k,
                          std::uint64_t* seen);

// The number of leading bytes below 0x80.
std::size_t ascii_prefix(const std::uint8_t* p, std::size_t n);

// Up to eight byte values looked for at once (the structural bytes of a format, say).
class ByteSet {
 public:
  static constexpr std::size_t kMaxSize = 8;
  // More than kMaxSize values is a programming error; the extra ones are dropped.
  constexpr ByteSet(std::initializer_list<std::uint8_t> values) {
    for (std::uint8_t v : values) {
      if (size_ == kMaxSize) break;
      values_[size_++] = v;
    }
    // The vector forms compare against all eight slots; repeating a member changes nothing.
    for (std::size_t i = size_; i < kMaxSize; ++i) values_[i] = size_ ? values_[0] : 0;
  }
  constexpr bool contains(std::uint8_t b) const {
    for (std::size_t i = 0; i < size_; ++i)
      if (values_[i] == b) return true;
    return false;
  }
  constexpr std::size_t size() const { return size_; }
  constexpr const std::array<std::uint8_t, kMaxSize>& slots() const { return values_; }

 private:
  std::array<std::uint8_t, kMaxSize> values_{};
  std::size_t size_ = 0;
};

// Bit i is set where p[i] is in the set, for the first n <= 64 bytes (the bits from n up are
// clear). A scanner keeps one block's mask and walks its bits, so that the next member byte
// costs a shift and a bit count.
std::uint64_t byte_set_mask(const std::uint8_t* p, std::size_t n, const ByteSet& set);

// One mask per value of `values` (count <= 8) over the first n <= 64 bytes of p: out[k] has
// bit i set where p[i] == values[k]. A scanner that tells several bytes apart gets all their
// masks from one pass over the block.
void byte_masks(const std::uint8_t* p, std::size_t n, const std::uint8_t* values, std::size_t count,
                std::uint64_t* out);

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
CountBefore count_byte_before_with(ScanLevel level, const std::uint8_t* p, std::size_t n, std::uint8_t b,
                                   std::uint8_t stop);
std::size_t find_nth_byte_with(ScanLevel level, const std::uint8_t* p, std::size_t n, std::uint8_t b, std::uint64_t k,
                               std::uint64_t* seen);
std::size_t ascii_prefix_with(ScanLevel level, const std::uint8_t* p, std::size_t n);
std::uint64_t byte_set_mask_with(ScanLevel level, const std::uint8_t* p, std::size_t n, const ByteSet& set);
void byte_masks_with(ScanLevel level, const std::uint8_t* p, std::size_t n, const std::uint8_t* values,
                     std::size_t count, std::uint64_t* out);
}  // namespace detail

}  // namespace ombrix::text
