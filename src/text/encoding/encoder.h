// The standard's encoders: UTF-8 text to the bytes of one encoding, without replacement.
// Characters the encoding cannot represent are counted and left out of the output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/encoding/encoding.h"

namespace ombrix::text::encoding {

// The encoder fills its output in chunks of this many bytes.
inline constexpr std::size_t kEncoderChunk = 65536;

struct Unmappable {
  std::uint64_t count = 0;       // characters that have no bytes in the encoding
  char32_t first = 0;            // the first of them
  std::size_t first_offset = 0;  // its byte offset in the UTF-8 text
};

// Encodes `text` and appends the bytes to `out` (when given). UTF-8 and the replacement
// encoding give the text's own bytes; UTF-16LE and UTF-16BE represent every character. An
// ill-formed sequence in the text reads as U+FFFD.
Unmappable encode(Encoding encoding, std::string_view text, std::string* out);

}  // namespace ombrix::text::encoding
