// UTF-8 well-formedness as the Unicode standard defines it (no overlong forms, no
// surrogates, nothing above U+10FFFF).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "json/tools/text_reader.h"

namespace ombrix::json {

// The length (1 to 4) of the well-formed sequence that starts at p, or 0 when the byte at p
// does not start one. p < end.
std::size_t utf8_sequence_length(const unsigned char* p, const unsigned char* end);

// The offset of the first byte that is not part of a well-formed sequence, or text.size()
// when the whole text is valid UTF-8.
std::size_t first_invalid_utf8(std::string_view text);

struct Utf8Scan {
  std::optional<std::uint64_t> first_invalid;  // none when the whole text is valid
  bool shrank = false;                         // the reader came short of the length
};

// `first_invalid_utf8` over a text read piece by piece.
Utf8Scan scan_utf8(const TextReader& reader);

}  // namespace ombrix::json
