#include "text/literal_search.h"

#include <immintrin.h>
#include <string.h>

#include <bit>
#include <cstring>

namespace ombrix::text {
namespace {

using detail::ScanLevel;

// How common a byte is in ordinary text, logs and code: higher is more common. Only the
// order matters; a poor guess costs speed, never a wrong answer.
int commonness(std::uint8_t b) {
  if (b == ' ') return 255;
  if (std::strchr("etaoinsrhl", b) && b) return 230;
  if (b >= 'a' && b <= 'z') return 180;
  if (b >= '0' && b <= '9') return 160;
  if (b == '\n' || b == '\t' || b == '\r') return 140;
  if (std::strchr(".,-_/:=()\"';", b) && b) return 130;
  if (b >= 'A' && b <= 'Z') return 100;
  if (b >= 0x80 && b <= 0xBF) return 80;
  if (b >= 0xC0) return 60;
  if (b >= 0x20 && b < 0x7F) return 50;
  return 10;
}

std::size_t find_portable(std::string_view needle, const std::uint8_t* p, std::size_t n, std::size_t from) {
  if (from > n || n - from < needle.size()) return kNotFound;
  const void* hit = ::memmem(p + from, n - from, needle.data(), needle.size());
  return hit ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - p) : kNotFound;
}

// Candidate starts s in [from, n - m] are tested in blocks; what is left after the last whole
// block goes to the plain search, which reads no further than the vector loop may.
std::size_t find_sse2(std::string_view needle, std::size_t a, std::size_t b, const std::uint8_t* p, std::size_t n,
                      std::size_t from) {
  const std::size_t m = needle.size();
  if (from > n || n - from < m) return kNotFound;
  const __m128i va = _mm_set1_epi8(static_cast<char>(needle[a]));
  const __m128i vb = _mm_set1_epi8(static_cast<char>(needle[b]));
  std::size_t s = from;
  for (; s + m - 1 + 16 <= n; s += 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + s + a));
    __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + s + b));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(y, vb))));
    while (mask) {
      std::size_t at = s + static_cast<std::size_t>(std::countr_zero(mask));
      if (std::memcmp(p + at, needle.data(), m) == 0) return at;
      mask &= mask - 1;
    }
  }
  return find_portable(needle, p, n, s);
}

__attribute__((target("avx2"))) std::size_t find_avx2(std::string_view needle, std::size_t a, std::size_t b,
                                                      const std::uint8_t* p, std::size_t n, std::size_t from) {
  const std::size_t m = needle.size();
  if (from > n || n - from < m) return kNotFound;
  const __m256i va = _mm256_set1_epi8(static_cast<char>(needle[a]));
  const __m256i vb = _mm256_set1_epi8(static_cast<char>(needle[b]));
  std::size_t s = from;
  // Two blocks per round with one test for both: candidates are rare, so most rounds end
  // after that test.
  for (; s + m - 1 + 64 <= n; s += 64) {
    __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + s + a));
    __m256i y0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + s + b));
    __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + s + 32 + a));
    __m256i y1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + s + 32 + b));
    __m256i h0 = _mm256_and_si256(_mm256_cmpeq_epi8(x0, va), _mm256_cmpeq_epi8(y0, vb));
    __m256i h1 = _mm256_and_si256(_mm256_cmpeq_epi8(x1, va), _mm256_cmpeq_epi8(y1, vb));
    if (_mm256_testz_si256(_mm256_or_si256(h0, h1), _mm256_or_si256(h0, h1))) continue;
    std::uint64_t mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(h0)) |
                         static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(h1))) << 32;
    while (mask) {
      std::size_t at = s + static_cast<std::size_t>(std::countr_zero(mask));
      if (std::memcmp(p + at, needle.data(), m) == 0) return at;
      mask &= mask - 1;
    }
  }
  for (; s + m - 1 + 32 <= n; s += 32) {
    __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + s + a));
    __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + s + b));
    auto mask = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(x, va), _mm256_cmpeq_epi8(y, vb))));
    while (mask) {
      std::size_t at = s + static_cast<std::size_t>(std::countr_zero(mask));
      if (std::memcmp(p + at, needle.data(), m) == 0) return at;
      mask &= mask - 1;
    }
  }
  return find_sse2(needle, a, b, p, n, s);
}

ScanLevel chosen_level() {
  static const ScanLevel level = [] {
    if (detail::scan_level_available(ScanLevel::Avx2)) return ScanLevel::Avx2;
    if (detail::scan_level_available(ScanLevel::Sse2)) return ScanLevel::Sse2;
    return ScanLevel::Portable;
  }();
  return level;
}

}  // namespace

LiteralFinder::LiteralFinder(std::string_view needle) : needle_(needle) {
  std::size_t m = needle_.size();
  if (m == 0) return;
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(needle_[i]); };
  for (std::size_t i = 1; i < m; ++i)
    if (commonness(byte(i)) < commonness(byte(rare1_))) rare1_ = i;
  rare2_ = rare1_;
  for (std::size_t i = 0; i < m; ++i) {
    if (i == rare1_) continue;
    if (rare2_ == rare1_ || commonness(byte(i)) < commonness(byte(rare2_))) rare2_ = i;
  }
}

std::size_t LiteralFinder::find(const std::uint8_t* p, std::size_t n, std::size_t from) const {
  return find_with(chosen_level(), p, n, from);
}

std::size_t LiteralFinder::find_with(ScanLevel level, const std::uint8_t* p, std::size_t n, std::size_t from) const {
  if (needle_.empty()) return from <= n ? from : kNotFound;
  if (needle_.size() == 1) {
    if (from >= n) return kNotFound;
    const void* hit = std::memchr(p + from, static_cast<unsigned char>(needle_[0]), n - from);
    return hit ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - p) : kNotFound;
  }
  switch (level) {
    case ScanLevel::Avx2: return find_avx2(needle_, rare1_, rare2_, p, n, from);
    case ScanLevel::Sse2: return find_sse2(needle_, rare1_, rare2_, p, n, from);
    default: return find_portable(needle_, p, n, from);
  }
}

}  // namespace ombrix::text
