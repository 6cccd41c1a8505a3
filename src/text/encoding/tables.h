// The index tables of the codec, generated from the standard's index data
// (tools/gen_encoding_tables.mjs). Empty entries hold 0: no index maps a pointer to U+0000.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/encoding/encoding.h"

namespace ombrix::text::encoding::tables {

inline constexpr std::size_t kSingleByteIndexCount = 27;
inline constexpr std::size_t kSingleByteEncodingCount = 28;

// Code points for the bytes 0x80..0xFF of each single-byte index.
extern const std::uint16_t kSingleByte[kSingleByteIndexCount][128];

struct SingleByteEncoding {
  Encoding encoding;
  std::uint8_t index;  // into kSingleByte
};
extern const SingleByteEncoding kSingleByteEncodings[kSingleByteEncodingCount];

inline constexpr std::size_t kJis0208Size = 11280;
inline constexpr std::size_t kJis0212Size = 8836;
inline constexpr std::size_t kBig5Size = 19782;
inline constexpr std::size_t kEucKrSize = 23940;
inline constexpr std::size_t kGb18030Size = 23940;
inline constexpr std::size_t kGb18030RangeCount = 207;
inline constexpr std::size_t kGb18030EncoderOnlyCount = 18;

extern const std::uint16_t kJis0208[kJis0208Size];
extern const std::uint16_t kJis0212[kJis0212Size];
extern const std::uint32_t kBig5[kBig5Size];  // a few entries lie outside the BMP
extern const std::uint16_t kEucKr[kEucKrSize];
extern const std::uint16_t kGb18030[kGb18030Size];

struct Gb18030Range {
  std::uint32_t pointer;
  std::uint32_t code_point;
};
extern const Gb18030Range kGb18030Ranges[kGb18030RangeCount];

// Former private-use code points that keep encoding to the two bytes that now decode to
// other characters.
struct Gb18030EncoderOnly {
  std::uint32_t code_point;
  std::uint32_t pointer;
};
extern const Gb18030EncoderOnly kGb18030EncoderOnly[kGb18030EncoderOnlyCount];

// What U+FF61..U+FF9F become before the ISO-2022-JP encoder looks them up in jis0208.
extern const std::uint16_t kIso2022JpKatakana[63];

struct Label {
  const char* label;  // lower case
  Encoding encoding;
};
inline constexpr std::size_t kLabelCount = 228;
extern const Label kLabels[kLabelCount];  // sorted by label

}  // namespace ombrix::text::encoding::tables
