// Byte searches of the JSON hot loops: 16 bytes at a time with SSE2 (the x86-64 baseline),
// 8 bytes at a time with SWAR elsewhere. Every routine reads only inside [p, end).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ombrix::json::scan {

inline bool is_blank(unsigned char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// The first byte of a string's body that needs attention: a quotation mark, a backslash or
// a control character below 0x20; `end` when there is none.
inline const char* find_string_special(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i below = _mm_set1_epi8(0x1F);
  while (end - p >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                               _mm_cmpeq_epi8(_mm_max_epu8(v, below), below));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    if (mask) return p + __builtin_ctz(mask);
    p += 16;
  }
#else
  constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
  while (end - p >= 8) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    std::uint64_t q = v ^ (ones * '"'), b = v ^ (ones * '\\');
    // A byte of a word is zero exactly where (x - 1) & ~x has its high bit set; the
    // borrow only spills into bytes above a zero byte, so the first hit is exact.
    std::uint64_t hit = ((q - ones) & ~q) | ((b - ones) & ~b) | ((v - ones * 0x20) & ~v);
    hit &= highs;
    if (hit) {
      for (int i = 0; i < 8; ++i) {
        unsigned char c = static_cast<unsigned char>(p[i]);
        if (c == '"' || c == '\\' || c < 0x20) return p + i;
      }
    }
    p += 8;
  }
#endif
  while (p < end) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\' || c < 0x20) return p;
    ++p;
  }
  return end;
}

// The first byte at or after p that is not JSON whitespace; `end` when there is none.
inline const char* skip_blanks(const char* p, const char* end) {
  // Most tokens follow no blank or a single space; long runs are the indentation of
  // pretty-printed input.
  if (p < end && static_cast<unsigned char>(*p) > ' ') return p;
  while (p < end && is_blank(static_cast<unsigned char>(*p))) {
    ++p;
    if (p < end && !is_blank(static_cast<unsigned char>(*p))) return p;
#if defined(__SSE2__)
    const __m128i sp = _mm_set1_epi8(' '), lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'),
                  tab = _mm_set1_epi8('\t');
    while (end - p >= 16) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      __m128i blank = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, sp), _mm_cmpeq_epi8(v, lf)),
                                   _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, tab)));
      unsigned mask = ~static_cast<unsigned>(_mm_movemask_epi8(blank)) & 0xFFFFu;
      if (mask) return p + __builtin_ctz(mask);
      p += 16;
    }
#endif
  }
  return p;
}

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
