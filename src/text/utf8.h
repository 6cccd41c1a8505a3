// UTF-8, the one home of its rules (no overlong forms, no surrogates, nothing above U+10FFFF):
// the validator (vectorised, chosen once for the processor), the lossy repair by the WHATWG
// decoder's rule (each maximal ill-formed subsequence becomes one U+FFFD) and the code-point
// reader and writer. File names and command-line arguments on Linux are byte strings; JSON and
// the page need valid UTF-8, and the codecs and tools of every subsystem read and write it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ombrix::text {

// The length of the longest prefix of `in` made of complete, well-formed UTF-8 sequences.
std::size_t utf8_valid_prefix(const std::uint8_t* in, std::size_t n);

inline std::size_t utf8_valid_prefix(std::string_view text) {
  return utf8_valid_prefix(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

inline bool is_valid_utf8(const std::uint8_t* in, std::size_t n) { return utf8_valid_prefix(in, n) == n; }
inline bool is_valid_utf8(std::string_view text) { return utf8_valid_prefix(text) == text.size(); }

// Well-formed, except that the input may stop inside a sequence that is well-formed so far:
// for a sample cut out of a longer input.
bool is_valid_utf8_prefix_of_longer(const std::uint8_t* in, std::size_t n);

// How many bytes one U+FFFD replaces at `in`, where a sequence is ill-formed or cut off by the
// end of the input: the maximal subpart of the standard's decoder (at least 1).
std::size_t utf8_maximal_subpart(const std::uint8_t* in, std::size_t n);

// The length (1 to 4) of the well-formed sequence that starts at p, or 0 when none starts
// there (an ill-formed sequence, or one that `end` cuts off). p < end.
inline std::size_t utf8_sequence_length(const unsigned char* p, const unsigned char* end) {
  unsigned char c = p[0];
  if (c < 0x80) return 1;
  std::size_t avail = static_cast<std::size_t>(end - p);
  auto cont = [](unsigned char b) { return (b & 0xC0) == 0x80; };
  if (c >= 0xC2 && c <= 0xDF) return avail >= 2 && cont(p[1]) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (avail < 3) return 0;
    // The second byte's range rules out overlong forms (E0) and surrogates (ED).
    unsigned char lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
    return p[1] >= lo && p[1] <= hi && cont(p[2]) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (avail < 4) return 0;
    unsigned char lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
    return p[1] >= lo && p[1] <= hi && cont(p[2]) && cont(p[3]) ? 4 : 0;
  }
  return 0;
}

// Appends `n` bytes with each maximal ill-formed subsequence replaced by U+FFFD; answers
// whether anything was replaced. Valid input is copied in runs at the validator's speed.
bool append_valid_utf8(std::string& out, const std::uint8_t* in, std::size_t n);

// The same as a new string.
std::string to_valid_utf8(std::string_view bytes);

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

// Appends the UTF-8 form of a scalar value.
inline void append_utf8(std::string& out, std::uint32_t cp) {
  char buf[4];
  out.append(buf, static_cast<std::size_t>(put_utf8(buf, cp) - buf));
}

inline constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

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

}  // namespace ombrix::text
