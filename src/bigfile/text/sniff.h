// The encoding and line ending of a large document, decided once from its first mebibyte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "bigfile/big_doc.h"

namespace ombrix::bigfile {

inline constexpr std::size_t SNIFF_BYTES = 1024 * 1024;

struct Sniffed {
  std::string encoding;  // "UTF-8", "UTF-16LE" or "UTF-16BE"
  Eol eol;
};

// FF FE starts UTF-16LE and FE FF UTF-16BE; everything else is UTF-8. The first line
// break decides the ending; without one the ending is CR when a CR occurs, else CRLF.
Sniffed sniff_bom_and_eol(const std::uint8_t* bytes, std::size_t n);

}  // namespace ombrix::bigfile
