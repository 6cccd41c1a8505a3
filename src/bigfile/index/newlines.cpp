#include "bigfile/index/newlines.h"

#include <immintrin.h>

#include <bit>
#include <cstring>

namespace ombrix::bigfile {
namespace {

// Keeps the r+1-th lowest set bit's position of m (r < popcount(m)).
inline unsigned nth_set_bit(std::uint64_t m, std::uint64_t r) {
  while (r--) m &= m - 1;
  return static_cast<unsigned>(std::countr_zero(m));
}

std::uint64_t count_byte_scalar(const std::uint8_t* p, std::size_t n, std::uint8_t b) {
  std::uint64_t c = 0;
  for (std::size_t i = 0; i < n; ++i) c += p[i] == b;
  return c;
}

// SSE2 is part of the x86-64 baseline. Compare results (0 or -1 per byte) are subtracted
// into byte counters that are folded into 64-bit sums before they can wrap.
std::uint64_t count_byte_sse2(const std::uint8_t* p, std::size_t n, std::uint8_t b) {
  const __m128i needle = _mm_set1_epi8(static_cast<char>(b));
  const __m128i zero = _mm_setzero_si128();
  std::uint64_t total = 0;
  std::size_t i = 0;
  while (n - i >= 64) {
    std::size_t rounds = (n - i) / 64;
    if (rounds > 63) rounds = 63;  // 4 lanes x 63 rounds stays below 256 per byte counter
    __m128i acc = zero;
    for (std::size_t r = 0; r < rounds; ++r, i += 64) {
      __m128i a = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), needle);
      __m128i b1 = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16)), needle);
      __m128i c = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 32)), needle);
      __m128i d = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 48)), needle);
      acc = _mm_sub_epi8(acc, _mm_add_epi8(_mm_add_epi8(a, b1), _mm_add_epi8(c, d)));
    }
    __m128i s = _mm_sad_epu8(acc, zero);
    total += static_cast<std::uint64_t>(_mm_cvtsi128_si64(s)) +
             static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(s, s)));
  }
  return total + count_byte_scalar(p + i, n - i, b);
}

__attribute__((target("avx2"))) std::uint64_t count_byte_avx2(const std::uint8_t* p, std::size_t n,
                                                               std::uint8_t b) {
  const __m256i needle = _mm256_set1_epi8(static_cast<char>(b));
  const __m256i zero = _mm256_setzero_si256();
  std::uint64_t total = 0;
  std::size_t i = 0;
  while (n - i >= 128) {
    std::size_t rounds = (n - i) / 128;
    if (rounds > 63) rounds = 63;
    __m256i acc = zero;
    for (std::size_t r = 0; r < rounds; ++r, i += 128) {
      __m256i a = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)), needle);
      __m256i b1 = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32)), needle);
      __m256i c = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 64)), needle);
      __m256i d = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 96)), needle);
      acc = _mm256_sub_epi8(acc, _mm256_add_epi8(_mm256_add_epi8(a, b1), _mm256_add_epi8(c, d)));
    }
    __m256i s = _mm256_sad_epu8(acc, zero);
    __m128i lo = _mm256_castsi256_si128(s);
    __m128i hi = _mm256_extracti128_si256(s, 1);
    __m128i t = _mm_add_epi64(lo, hi);
    total += static_cast<std::uint64_t>(_mm_cvtsi128_si64(t)) +
             static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(t, t)));
  }
  return total + count_byte_sse2(p + i, n - i, b);
}

std::size_t find_nth_byte_sse2(const std::uint8_t* p, std::size_t n, std::uint8_t b, std::uint64_t k,
                               std::uint64_t* seen) {
  const __m128i needle = _mm_set1_epi8(static_cast<char>(b));
  std::uint64_t s = 0;
  std::size_t i = 0;
  for (; n - i >= 64; i += 64) {
    auto mask16 = [&](std::size_t at) {
      return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(
          _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)), needle))));
    };
    std::uint64_t m = mask16(i) | (mask16(i + 16) << 16) | (mask16(i + 32) << 32) | (mask16(i + 48) << 48);
    if (!m) continue;
    auto pc = static_cast<std::uint64_t>(std::popcount(m));
    if (s + pc >= k) {
      *seen = k;
      return i + nth_set_bit(m, k - s - 1);
    }
    s += pc;
  }
  for (; i < n; ++i) {
    if (p[i] == b && ++s == k) {
      *seen = k;
      return i;
    }
  }
  *seen = s;
  return kNoBreak;
}

__attribute__((target("avx2"))) std::size_t find_nth_byte_avx2(const std::uint8_t* p, std::size_t n,
                                                                std::uint8_t b, std::uint64_t k,
                                                                std::uint64_t* seen) {
  const __m256i needle = _mm256_set1_epi8(static_cast<char>(b));
  std::uint64_t s = 0;
  std::size_t i = 0;
  for (; n - i >= 64; i += 64) {
    auto lo = static_cast<std::uint32_t>(_mm256_movemask_epi8(
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)), needle)));
    auto hi = static_cast<std::uint32_t>(_mm256_movemask_epi8(
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32)), needle)));
    std::uint64_t m = lo | (static_cast<std::uint64_t>(hi) << 32);
    if (!m) continue;
    auto pc = static_cast<std::uint64_t>(std::popcount(m));
    if (s + pc >= k) {
      *seen = k;
      return i + nth_set_bit(m, k - s - 1);
    }
    s += pc;
  }
  std::uint64_t rest = 0;
  std::size_t at = find_nth_byte_sse2(p + i, n - i, b, k - s, &rest);
  *seen = s + rest;
  return at == kNoBreak ? kNoBreak : i + at;
}

const bool kHasAvx2 = __builtin_cpu_supports("avx2");

}  // namespace

TextKind text_kind_for(std::string_view encoding) {
  if (encoding == "UTF-16LE") return TextKind::Utf16Le;
  if (encoding == "UTF-16BE") return TextKind::Utf16Be;
  return TextKind::Bytes;
}

std::uint64_t count_byte(const std::uint8_t* p, std::size_t n, std::uint8_t b) {
  return kHasAvx2 ? count_byte_avx2(p, n, b) : count_byte_sse2(p, n, b);
}

std::size_t find_nth_byte(const std::uint8_t* p, std::size_t n, std::uint8_t b, std::uint64_t k,
                          std::uint64_t* seen) {
  if (k == 0) {
    *seen = 0;
    return kNoBreak;
  }
  return kHasAvx2 ? find_nth_byte_avx2(p, n, b, k, seen) : find_nth_byte_sse2(p, n, b, k, seen);
}

std::uint64_t BreakScan::count(std::size_t from, std::size_t to) const {
  if (from >= to) return 0;
  if (kind == TextKind::Bytes) return count_byte(data + from, to - from, newline);
  std::uint64_t c = 0;
  for (std::size_t p = from; p < to;) {
    const void* hit = std::memchr(data + p, newline, to - p);
    if (!hit) break;
    std::size_t at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - data);
    c += is_break(at);
    p = at + 1;
  }
  return c;
}

std::size_t BreakScan::find_nth(std::size_t from, std::size_t to, std::uint64_t k, std::uint64_t* seen) const {
  *seen = 0;
  if (from >= to || k == 0) return kNoBreak;
  if (kind == TextKind::Bytes) {
    std::size_t at = find_nth_byte(data + from, to - from, newline, k, seen);
    return at == kNoBreak ? kNoBreak : from + at;
  }
  std::uint64_t s = 0;
  for (std::size_t p = from; p < to;) {
    const void* hit = std::memchr(data + p, newline, to - p);
    if (!hit) break;
    std::size_t at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - data);
    if (is_break(at) && ++s == k) {
      *seen = s;
      return at;
    }
    p = at + 1;
  }
  *seen = s;
  return kNoBreak;
}

std::size_t BreakScan::find_last(std::size_t from, std::size_t to) const {
  while (to > from) {
    const void* hit = ::memrchr(data + from, newline, to - from);
    if (!hit) return kNoBreak;
    std::size_t at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - data);
    if (is_break(at)) return at;
    to = at;
  }
  return kNoBreak;
}

std::uint64_t count_newlines(TextKind kind, std::uint8_t newline, const std::uint8_t* range, std::size_t n,
                             std::uint64_t abs) {
  return BreakScan{range, n, abs, kind, newline}.count();
}

}  // namespace ombrix::bigfile
