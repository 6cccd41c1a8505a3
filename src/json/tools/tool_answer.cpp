/*
 * Builds the JSON answer for a tool result as text, without a JSON library. Escaping takes two
 * passes that share one table: the first counts the bytes escaping will add, the second expands
 * the text in place from its end. The text around the output is prepared first, so the final size
 * is known before the output's buffer grows. Bytes of 0x80 and above pass through unchanged.
 */
#include "json/tools/tool_answer.h"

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
      len[c] = c < 0x20 ? 6 : 1;
      code[c] = 0;
    }
    // Runs after the loop, replacing its default of 6 for control bytes that have a short escape.
    const char pairs[][2] = {{'"', '"'}, {'\\', '\\'}, {'\n', 'n'}, {'\r', 'r'}, {'\t', 't'}, {'\b', 'b'}, {'\f', 'f'}};
    for (auto& p : pairs) {
      len[static_cast<unsigned char>(p[0])] = 2;
      code[static_cast<unsigned char>(p[0])] = p[1];
    }
  }
};
constexpr EscapeTable kEscape;

// Counts only the growth: `a"b` gives 1, and a lone 0x01 gives 5.
std::size_t escaped_extra(const char* p, const char* end) {
  std::size_t extra = 0;
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), below = _mm_set1_epi8(0x1F);
  while (end - p >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // An unsigned maximum with 0x1F equals 0x1F only for bytes up to 0x1F, so bytes from 0x80 up
    // are not taken for control bytes.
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
  // The gap `dst - src` must cover the growth of all bytes still unread. Each escape narrows it by
  // its length minus one; what remains at the end is free room at the front.
  std::size_t src = n, dst = dst_end;
  while (src > 0) {
#if defined(__SSE2__)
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

void append_escaped(std::string& out, const std::string& text) {
  std::size_t at = out.size();
  std::size_t n = text.size();
  std::size_t total = n + escaped_extra(text.data(), text.data() + n);
  // Growing may move the buffer, so `out.data()` is taken only afterwards.
  out.resize(at + total);
  std::memcpy(out.data() + at, text.data(), n);
  escape_backwards(out.data() + at, n, total);
}

std::string tail_json(const JsonToolResult& result) {
  std::string tail = ",\"error\":";
  if (result.error) {
    tail += "{\"line\":" + std::to_string(result.error->line) + ",\"column\":" + std::to_string(result.error->column) +
            ",\"message\":\"";
    append_escaped(tail, result.error->message);
    tail += "\"}";
  } else {
    tail += "null";
  }
  tail += result.stripped ? ",\"stripped\":true}" : ",\"stripped\":false}";
  return tail;
}

}  // namespace

std::string tool_result_json(JsonToolResult result) {
  std::string head = result.ok ? "{\"ok\":true,\"output\":" : "{\"ok\":false,\"output\":";
  std::string tail = tail_json(result);
  // A missing output becomes `null`, while an empty one still becomes `""`.
  if (!result.output) return head + "null" + tail;

  // The answer is built inside the output's own buffer: the escaped text is moved up
  // behind the head, so a large output is never held twice.
  std::string answer = std::move(*result.output);
  std::size_t n = answer.size();
  std::size_t escaped = n + escaped_extra(answer.data(), answer.data() + n);
  // The opening quote counts as part of the head. For a successful `a"b` the head is 21 bytes and
  // the escaped text 4, so the closing quote lands at 25 and the tail at 26.
  head += '"';
  std::size_t body_end = head.size() + escaped;
  answer.resize(body_end + 1 + tail.size());
  // Must come before the head is copied, which overwrites the start of the raw output.
  escape_backwards(answer.data(), n, body_end);
  std::memcpy(answer.data(), head.data(), head.size());
  answer[body_end] = '"';
  std::memcpy(answer.data() + body_end + 1, tail.data(), tail.size());
  return answer;
}

}  // namespace ombrix::json
