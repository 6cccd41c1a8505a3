// Byte counts and searches over whole texts: 16 bytes at a time with SSE2 (the x86-64
// baseline), 8 bytes at a time elsewhere. Every routine reads only inside [p, end).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ombrix::json::scan {

// Number of LF bytes in [p, end).
inline std::size_t count_line_feeds(const char* p, const char* end) {
  std::size_t n = 0;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  while (end - p >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    n += static_cast<std::size_t>(__builtin_popcount(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)))));
    p += 16;
  }
#endif
  for (; p < end; ++p) n += (*p == '\n');
  return n;
}

// Offset just past the first ASCII-only prefix of [p, end): bytes below 0x80.
inline const char* skip_ascii(const char* p, const char* end) {
#if defined(__SSE2__)
  while (end - p >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(v));
    if (mask) return p + __builtin_ctz(mask);
    p += 16;
  }
#else
  while (end - p >= 8) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    if (v & 0x8080808080808080ull) break;
    p += 8;
  }
#endif
  while (p < end && static_cast<unsigned char>(*p) < 0x80) ++p;
  return p;
}

}  // namespace ombrix::json::scan
