#include "json/tools/line_column.h"

#include <cstring>

#include "json/tools/byte_scan.h"
#include "json/tools/utf8.h"

namespace ombrix::json {

LineColumn line_column_of(std::string_view text, std::uint64_t offset) {
  if (offset > text.size()) offset = text.size();
  const char* begin = text.data();
  const char* at = begin + offset;
  LineColumn pos;
  pos.line = 1 + scan::count_line_feeds(begin, at);
  const char* line_start = begin;
  if (offset > 0) {
    if (const void* lf = memrchr(begin, '\n', offset)) line_start = static_cast<const char*>(lf) + 1;
  }
  // Walked forward from the line's start, so that an offset inside a character lands on
  // that character's start and a stray continuation byte counts as a column of its own.
  const auto* end = reinterpret_cast<const unsigned char*>(begin + text.size());
  const char* p = line_start;
  std::uint64_t units = 0;
  while (p < at) {
    const char* ascii_end = scan::skip_ascii(p, at);
    units += static_cast<std::uint64_t>(ascii_end - p);
    p = ascii_end;
    if (p >= at) break;
    std::size_t len = utf8_sequence_length(reinterpret_cast<const unsigned char*>(p), end);
    if (len == 0) len = 1;
    if (p + len > at) break;  // the offset falls inside this character
    units += len == 4 ? 2 : 1;
    p += len;
  }
  pos.column = 1 + units;
  return pos;
}

}  // namespace ombrix::json
