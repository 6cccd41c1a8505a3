// The standard's decoders: bytes of one encoding to UTF-8, without byte-order-mark handling.
// Ill-formed input becomes U+FFFD by each decoder's own rules and is reported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/encoding/encoding.h"

namespace ombrix::text::encoding {

// Room that decode_into needs for n input bytes: no decoder makes more than three UTF-8
// bytes of one input byte, and the fast paths store a few bytes past the output's end.
inline std::size_t max_decoded_length(std::size_t n) { return 3 * n + 16; }

struct DecodeStats {
  std::size_t length = 0;   // UTF-8 bytes written
  bool had_errors = false;  // something became U+FFFD
};

// Decodes the whole input (its end is the end of the stream) into `out`, which must have
// room for max_decoded_length(n) bytes.
DecodeStats decode_into(Encoding encoding, const std::uint8_t* in, std::size_t n, char* out);

// Appends the decoded input to `out`; answers whether something became U+FFFD.
bool decode_append(Encoding encoding, const std::uint8_t* in, std::size_t n, std::string& out);

struct Decoded {
  std::string text;
  bool had_errors = false;
};
Decoded decode(Encoding encoding, std::string_view bytes);

// For the detector: true when `in` reads as ISO-2022-JP without an error and switches out of
// ASCII at least once. With `last` false the input may stop inside an escape sequence or a
// character.
bool reads_as_iso2022jp(const std::uint8_t* in, std::size_t n, bool last);

}  // namespace ombrix::text::encoding
