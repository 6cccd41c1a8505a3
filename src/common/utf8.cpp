/*
 * Walks the bytes one sequence at a time, copying well-formed ones and writing U+FFFD for broken
 * ones. The lead byte sets how many continuation bytes must follow and which range the first of
 * them may have.
 */
#include "common/utf8.h"

namespace ombrix {

std::string to_valid_utf8(std::string_view bytes) {
  static constexpr const char* kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    int need = 0;
    unsigned char lower = 0x80, upper = 0xBF;
    // C0 and C1 could only begin overlong forms, so they end in the last branch, as do stray
    // continuation bytes and F5 to FF.
    if (lead >= 0xC2 && lead <= 0xDF) {
      need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      need = 2;
      // A lower second byte would be an overlong form of a shorter sequence; F0 below has the same
      // rule.
      if (lead == 0xE0) lower = 0xA0;
      if (lead == 0xED) upper = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      need = 3;
      if (lead == 0xF0) lower = 0x90;
      if (lead == 0xF4) upper = 0x8F;  // nothing above U+10FFFF
    } else {
      out += kReplacement;
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool complete = true;
    for (int k = 0; k < need; ++k, ++j) {
      if (j >= n) {
        complete = false;
        break;
      }
      const auto c = static_cast<unsigned char>(bytes[j]);
      if (c < lower || c > upper) {
        complete = false;
        break;
      }
      // The narrowed range holds for the first continuation byte only.
      lower = 0x80;
      upper = 0xBF;
    }
    if (complete) out.append(bytes.substr(i, j - i));
    else out += kReplacement;  // the byte that broke the sequence starts the next one
    // For E2 82 41, `j` stops at 41: one U+FFFD, then "A". For E0 80 it stops at 80, which gets
    // its own U+FFFD. `j` is at least i + 1, so the loop always advances.
    i = j;
  }
  return out;
}

}  // namespace ombrix
