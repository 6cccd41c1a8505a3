// UTF-8 well-formedness as the Unicode standard defines it (no overlong forms, no
// surrogates, nothing above U+10FFFF).
#pragma once

#include <cstddef>
#include <string_view>

namespace ombrix::json {

// The length (1 to 4) of the well-formed sequence that starts at p, or 0 when the byte at p
// does not start one. p < end.
std::size_t utf8_sequence_length(const unsigned char* p, const unsigned char* end);

// The offset of the first byte that is not part of a well-formed sequence, or text.size()
// when the whole text is valid UTF-8.
std::size_t first_invalid_utf8(std::string_view text);

}  // namespace ombrix::json
