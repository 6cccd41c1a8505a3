#include "json/tools/line_column.h"

#include <cstring>
#include <memory>

#include "text/byte_scan.h"
#include "text/utf8.h"

namespace ombrix::json {

LineColumn line_column_of(std::string_view text, std::uint64_t offset) {
  if (offset > text.size()) offset = text.size();
  const char* begin = text.data();
  const char* at = begin + offset;
  LineColumn pos;
  pos.line = 1 + text::count_line_feeds(begin, at);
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
    const char* ascii_end = text::skip_ascii(p, at);
    units += static_cast<std::uint64_t>(ascii_end - p);
    p = ascii_end;
    if (p >= at) break;
    std::size_t len = text::utf8_sequence_length(reinterpret_cast<const unsigned char*>(p), end);
    if (len == 0) len = 1;
    if (p + len > at) break;  // the offset falls inside this character
    units += len == 4 ? 2 : 1;
    p += len;
  }
  pos.column = 1 + units;
  return pos;
}

}  // namespace ombrix::json

namespace ombrix::json {

LineColumn line_column_in(const TextReader& reader, std::uint64_t offset) {
  if (offset > reader.length) offset = reader.length;
  constexpr std::size_t kChunk = 1 << 20;
  std::unique_ptr<char[]> buf(new char[kChunk]);
  LineColumn pos;
  std::uint64_t units = 0;  // UTF-16 units since the last LF
  for (std::uint64_t at = 0; at < offset;) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, offset - at));
    std::size_t got = reader.read(at, buf.get(), want);
    if (got == 0) break;
    const char* p = buf.get();
    const char* end = p + got;
    if (const void* lf = memrchr(p, '\n', got)) {
      pos.line += text::count_line_feeds(p, end);
      p = static_cast<const char*>(lf) + 1;
      units = 0;
    }
    // A character is one unit, a 4-byte one two: count the bytes that start characters
    // and once more those that start 4-byte ones.
    for (; p < end; ++p) {
      unsigned char c = static_cast<unsigned char>(*p);
      units += (c & 0xC0) != 0x80;
      units += c >= 0xF0;
    }
    at += got;
  }
  pos.column = 1 + units;
  return pos;
}

}  // namespace ombrix::json
