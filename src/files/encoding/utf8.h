// UTF-8 primitives shared by the decoders, the encoders and the text-file readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ombrix::files::encoding {

// The length of the longest prefix of `in` made of complete, well-formed UTF-8 sequences.
std::size_t utf8_valid_prefix(const std::uint8_t* in, std::size_t n);

inline bool is_valid_utf8(const std::uint8_t* in, std::size_t n) { return utf8_valid_prefix(in, n) == n; }

// Well-formed, except that the input may stop inside a sequence that is well-formed so far:
// for a sample cut out of a longer input.
bool is_valid_utf8_prefix_of_longer(const std::uint8_t* in, std::size_t n);

// How many bytes one U+FFFD replaces at `in`, where a sequence is ill-formed or cut off by the
// end of the input: the maximal subpart of the standard's decoder (at least 1).
std::size_t utf8_maximal_subpart(const std::uint8_t* in, std::size_t n);

// Writes the UTF-8 form of a scalar value and returns the position after it.
inline char* put_utf8(char* out, std::uint32_t cp) {
  auto* o = reinterpret_cast<unsigned char*>(out);
  if (cp < 0x80) {
    o[0] = static_cast<unsigned char>(cp);
    return out + 1;
  }
  if (cp < 0x800) {
    o[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
    o[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return out + 2;
  }
  if (cp < 0x10000) {
    o[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
    o[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    o[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return out + 3;
  }
  o[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
  o[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
  o[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
  o[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
  return out + 4;
}

inline char* put_replacement(char* out) { return put_utf8(out, 0xFFFD); }

// Reads the character at text[pos] and moves pos past it; an ill-formed sequence reads as
// U+FFFD and moves past its maximal subpart.
char32_t next_code_point(std::string_view text, std::size_t& pos);

namespace detail {
// The validator's implementations, for tests: 0 portable, 1 SSSE3, 2 AVX2. A level that the
// processor lacks answers nothing.
enum class Utf8Level { Portable, Ssse3, Avx2 };
bool utf8_level_available(Utf8Level level);
std::size_t utf8_valid_prefix_with(Utf8Level level, const std::uint8_t* in, std::size_t n);
}  // namespace detail

// The number of leading bytes below 0x80.
std::size_t ascii_prefix(const std::uint8_t* in, std::size_t n);

}  // namespace ombrix::files::encoding
