// The encodings of the WHATWG Encoding Standard: their names and the label lookup.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace ombrix::text::encoding {

enum class Encoding : std::uint8_t {
#define OMBRIX_ENCODING(id, name) id,
#include "text/encoding/generated/encodings.inc"
#undef OMBRIX_ENCODING
};

inline constexpr std::size_t kEncodingCount = 40;

// The name as the standard spells it ("UTF-8", "windows-1252", "Shift_JIS", ...).
std::string_view encoding_name(Encoding encoding);

// The standard's label lookup: ASCII white space around the label is ignored and letters
// match ASCII case-insensitively. Unknown labels give nothing.
std::optional<Encoding> lookup_label(std::string_view label);

// Every encoding, in the standard's order.
const Encoding* all_encodings();

bool is_single_byte(Encoding encoding);

}  // namespace ombrix::text::encoding
