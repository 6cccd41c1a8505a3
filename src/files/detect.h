// Choosing the encoding of a file's bytes: byte-order mark, then a forced label, then the
// statistical detector behind the rules that keep its guesses safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "files/encoding/encoding.h"

namespace ombrix::files {

inline constexpr std::size_t kDetectorSample = 1048576;

struct DetectedEncoding {
  encoding::Encoding encoding;
  std::size_t bom_length;  // 0, 2 or 3
};

DetectedEncoding detect_encoding(const std::uint8_t* bytes, std::size_t n, std::optional<std::string_view> label);

// The detector alone, over a sample; `last` says the sample is the whole input. It answers
// UTF-8 for ASCII and for well-formed UTF-8, ISO-2022-JP for ASCII that reads as it, and
// otherwise a legacy single- or multi-byte encoding: never UTF-16 or replacement.
encoding::Encoding detect_legacy(const std::uint8_t* sample, std::size_t n, bool last);

}  // namespace ombrix::files
