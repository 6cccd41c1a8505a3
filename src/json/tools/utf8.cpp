#include "json/tools/utf8.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "json/tools/byte_scan.h"

namespace ombrix::json {

std::size_t utf8_sequence_length(const unsigned char* p, const unsigned char* end) {
  unsigned char c = p[0];
  if (c < 0x80) return 1;
  std::size_t avail = static_cast<std::size_t>(end - p);
  auto cont = [](unsigned char b) { return (b & 0xC0) == 0x80; };
  if (c >= 0xC2 && c <= 0xDF) return avail >= 2 && cont(p[1]) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (avail < 3) return 0;
    // The second byte's range rules out overlong forms (E0) and surrogates (ED).
    unsigned char lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
    return p[1] >= lo && p[1] <= hi && cont(p[2]) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (avail < 4) return 0;
    unsigned char lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
    return p[1] >= lo && p[1] <= hi && cont(p[2]) && cont(p[3]) ? 4 : 0;
  }
  return 0;
}

std::size_t first_invalid_utf8(std::string_view text) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  const char* p = begin;
  for (;;) {
    p = scan::skip_ascii(p, end);
    if (p == end) return text.size();
    // A run of multi-byte characters is walked one sequence at a time until ASCII resumes.
    do {
      std::size_t len = utf8_sequence_length(reinterpret_cast<const unsigned char*>(p),
                                             reinterpret_cast<const unsigned char*>(end));
      if (len == 0) return static_cast<std::size_t>(p - begin);
      p += len;
    } while (p < end && static_cast<unsigned char>(*p) >= 0x80);
  }
}

Utf8Scan scan_utf8(const TextReader& reader) {
  constexpr std::size_t kChunk = 4 << 20;
  std::unique_ptr<char[]> buf(new char[kChunk]);
  Utf8Scan out;
  std::uint64_t next = 0;  // offset of the next byte to read
  std::uint64_t base = 0;  // offset of buf[0]
  std::size_t carried = 0;
  for (;;) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk - carried, reader.length - next));
    std::size_t got = want ? reader.read(next, buf.get() + carried, want) : 0;
    if (got < want) {
      out.shrank = true;
      return out;
    }
    next += got;
    std::size_t n = carried + got;
    bool last = next == reader.length;
    std::size_t bad = first_invalid_utf8(std::string_view(buf.get(), n));
    if (bad == n) {
      if (last) return out;
      carried = 0;
      base = next;
      continue;
    }
    if (!last && n - bad < 4) {
      // A character cut by the end of the chunk: judged again with the bytes that follow.
      std::memmove(buf.get(), buf.get() + bad, n - bad);
      carried = n - bad;
      base += bad;
      continue;
    }
    out.first_invalid = base + bad;
    return out;
  }
}

}  // namespace ombrix::json
