/*
 * Escapes text for the inside of a JSON string in two passes over the same bytes. The first pass
 * adds up how much the escapes will lengthen the text, so the buffer is resized once to its exact
 * final size. The second fills that buffer from the end, reading the raw bytes at its front. Both
 * passes take their lengths from one table, and the write ends in the right place only because
 * they agree. With SSE2, blocks of 16 bytes are tested at once.
 */
#include "json/tools/json_escape.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ombrix::json {
namespace {

// The escaped length of each byte inside a JSON string: 1, 2 (\" \\ \n ...) or 6 (\u00XX).
struct EscapeTable {
  unsigned char len[256];
  char code[256];
  constexpr EscapeTable() : len(), code() {
    for (int c = 0; c < 256; ++c) {
      // Bytes from 0x80 up count as 1, so UTF-8 sequences pass through unchanged. The pairs below
      // then lower five of the control characters from 6 to 2.
      len[c] = c < 0x20 ? 6 : 1;
      code[c] = 0;
    }
    const char pairs[][2] = {{'"', '"'}, {'\\', '\\'}, {'\n', 'n'}, {'\r', 'r'}, {'\t', 't'}, {'\b', 'b'}, {'\f', 'f'}};
    for (auto& p : pairs) {
      len[static_cast<unsigned char>(p[0])] = 2;
      code[static_cast<unsigned char>(p[0])] = p[1];
    }
  }
};
constexpr EscapeTable kEscape;

std::size_t escaped_extra(const char* p, const char* end) {
  std::size_t extra = 0;
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), below = _mm_set1_epi8(0x1F);
  while (end - p >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // The unsigned maximum with 0x1F equals 0x1F only for bytes up to 0x1F; a signed comparison
    // would also catch bytes from 0x80 up.
    __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                               _mm_cmpeq_epi8(_mm_max_epu8(v, below), below));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    while (mask) {
      extra += kEscape.len[static_cast<unsigned char>(p[__builtin_ctz(mask)])] - 1u;
      mask &= mask - 1;
    }
    p += 16;
  }
#endif
  for (; p < end; ++p) extra += kEscape.len[static_cast<unsigned char>(*p)] - 1u;
  return extra;
}

// Writes the escaped form of [0, n) of `buf` so that it ends at `dst_end`, walking backwards:
// every byte moves up by at least `dst_end - n`, so nothing is overwritten before it is read.
void escape_backwards(char* buf, std::size_t n, std::size_t dst_end) {
  static const char hex[] = "0123456789abcdef";
  std::size_t src = n, dst = dst_end;
  while (src > 0) {
#if defined(__SSE2__)
    // The gap dst - src is the room left for a head plus the growth of the bytes still unread, so
    // it shrinks with each escape written.
    if (src >= 16 && dst - src >= 16) {
      const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), below = _mm_set1_epi8(0x1F);
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + src - 16));
      __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                 _mm_cmpeq_epi8(_mm_max_epu8(v, below), below));
      if (_mm_movemask_epi8(hit) == 0) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(buf + dst - 16), v);
        src -= 16;
        dst -= 16;
        continue;
      }
    }
#endif
    // One block, byte by byte, from its top.
    std::size_t stop = src >= 16 ? src - 16 : 0;
    while (src > stop) {
      unsigned char c = static_cast<unsigned char>(buf[--src]);
      switch (kEscape.len[c]) {
        case 1:
          buf[--dst] = static_cast<char>(c);
          break;
        case 2:
          buf[--dst] = kEscape.code[c];
          buf[--dst] = '\\';
          break;
        default:
          buf[--dst] = hex[c & 0xF];
          buf[--dst] = hex[c >> 4];
          buf[--dst] = '0';
          buf[--dst] = '0';
          buf[--dst] = 'u';
          buf[--dst] = '\\';
      }
    }
  }
}

}  // namespace

// `text` must not point into `out`, because the resize may move the buffer before the copy reads
// it.
void append_json_escaped(std::string& out, std::string_view text) {
  std::size_t at = out.size();
  std::size_t n = text.size();
  std::size_t total = n + escaped_extra(text.data(), text.data() + n);
  out.resize(at + total);
  std::memcpy(out.data() + at, text.data(), n);
  escape_backwards(out.data() + at, n, total);
}

std::string escape_between(std::string text, std::string_view head, std::string_view tail) {
  std::size_t n = text.size();
  std::size_t escaped = n + escaped_extra(text.data(), text.data() + n);
  std::size_t body_end = head.size() + escaped;
  text.resize(body_end + tail.size());
  escape_backwards(text.data(), n, body_end);
  // The head goes in only now, since its place held unread text until the escaping was done. For
  // a"b with a 2-byte head, body_end is 6 and the escaped bytes fill 2 to 5.
  std::memcpy(text.data(), head.data(), head.size());
  std::memcpy(text.data() + body_end, tail.data(), tail.size());
  return text;
}

}  // namespace ombrix::json
