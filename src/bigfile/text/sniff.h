// The encoding and line ending of a large document, decided once from its first mebibyte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "bigfile/big_doc.h"

namespace ombrix::bigfile {

inline constexpr std::size_t SNIFF_BYTES = 1024 * 1024;

struct Sniffed {
  std::string encoding;  // "UTF-8", "UTF-16LE" or "UTF-16BE"
  Eol eol;
  // A line feed was found: more bytes after these would not change the answer.
  bool decided_by_line_feed = false;
};

// The byte-order mark decides as text/encoding's detect_bom says (FF FE UTF-16LE, FE FF
// UTF-16BE); everything else is UTF-8. The first line
// break decides the ending; without one the ending is CR when a CR occurs, else CRLF.
Sniffed sniff_bom_and_eol(const std::uint8_t* bytes, std::size_t n);

// For bytes read as UTF-8: none when they are UTF-8 (ASCII, well-formed, or UTF-8 with some
// damage: more well-formed multi-byte characters than ill-formed bytes), else the name of the
// encoding they look like ("Shift_JIS"). `whole`: the sample is the whole file, so a
// sequence cut off at its end is ill-formed.
std::optional<std::string> misread_encoding_of(const std::uint8_t* bytes, std::size_t n, bool whole);

}  // namespace ombrix::bigfile
