#include "json/tools/utf8_scan.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "text/utf8.h"

namespace ombrix::json {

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
    std::size_t bad = text::utf8_valid_prefix(std::string_view(buf.get(), n));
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
