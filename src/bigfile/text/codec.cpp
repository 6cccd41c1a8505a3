#include "bigfile/text/codec.h"

#include "text/encoding/decoder.h"
#include "text/encoding/encoder.h"
#include "text/utf8.h"

namespace ombrix::bigfile {

bool append_utf16_text(std::string& out, const std::uint8_t* p, std::size_t n, bool big_endian) {
  using text::encoding::Encoding;
  return text::encoding::decode_append(big_endian ? Encoding::Utf16BE : Encoding::Utf16LE, p, n, out);
}

std::string encode_for_document(std::string_view encoding, std::string_view text) {
  TextKind kind = text_kind_for(encoding);
  if (kind == TextKind::Bytes) return std::string(text);
  using text::encoding::Encoding;
  std::string out;
  out.reserve(text.size() * 2);
  // The text comes from the page as UTF-8; anything invalid is encoded as U+FFFD.
  text::encoding::encode(kind == TextKind::Utf16Be ? Encoding::Utf16BE : Encoding::Utf16LE, text, &out);
  return out;
}

bool decode_line(std::string& out, const std::uint8_t* p, std::size_t n, bool ended, std::uint64_t line,
                 std::uint8_t newline, TextKind kind) {
  if (kind == TextKind::Utf16Le) {
    std::size_t skip = line == 0 ? 2 : 1;  // the byte-order mark, or the 0x00 half of the break before
    if (skip > n) skip = n;
    p += skip;
    n -= skip;
    if (n >= 2 && p[n - 2] == 0x0D && p[n - 1] == 0x00) n -= 2;
    return append_utf16_text(out, p, n, false);
  }
  if (kind == TextKind::Utf16Be) {
    if (line == 0) {
      std::size_t skip = n < 2 ? n : 2;
      p += skip;
      n -= skip;
    }
    if (ended && n > 0 && p[n - 1] == 0x00) --n;  // the 0x00 half of this line's break
    if (n >= 2 && p[n - 2] == 0x00 && p[n - 1] == 0x0D) n -= 2;
    return append_utf16_text(out, p, n, true);
  }
  if (newline == 0x0A && n > 0 && p[n - 1] == 0x0D) --n;
  return text::append_valid_utf8(out, p, n);
}

}  // namespace ombrix::bigfile
