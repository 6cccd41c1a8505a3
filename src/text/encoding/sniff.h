// The one encoding sniffer: the byte-order mark, then a forced label, then the statistical
// detector (uchardet) behind the rules that keep its guesses safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "text/encoding/encoding.h"

namespace ombrix::text::encoding {

inline constexpr std::size_t kDetectorSample = 1048576;

struct DetectedEncoding {
  Encoding encoding;
  std::size_t bom_length;  // 0, 2 or 3
};

// EF BB BF is UTF-8, FF FE UTF-16LE and FE FF UTF-16BE; nothing without one of them.
std::optional<DetectedEncoding> detect_bom(const std::uint8_t* bytes, std::size_t n);

DetectedEncoding detect_encoding(const std::uint8_t* bytes, std::size_t n, std::optional<std::string_view> label);

// The detector alone, over a sample; `last` says the sample is the whole input. It answers
// UTF-8 for ASCII and for well-formed UTF-8, ISO-2022-JP for ASCII that reads as it, and
// otherwise a legacy single- or multi-byte encoding: never UTF-16 or replacement.
Encoding detect_legacy(const std::uint8_t* sample, std::size_t n, bool last);

}  // namespace ombrix::text::encoding
