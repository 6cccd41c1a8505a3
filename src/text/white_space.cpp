/*
 * Trims by decoding one character at a time at either end and narrowing the view; no text is
 * copied.
 */
#include "text/white_space.h"

#include "text/utf8.h"

namespace ombrix::text {

std::string_view trim_white_space_end(std::string_view text) {
  while (!text.empty()) {
    // Goes back to the lead byte, so that C2 A0 is tested as U+00A0 and removed whole.
    std::size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t pos = start;
    if (!is_white_space(next_code_point(text, pos))) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

std::string_view trim_white_space(std::string_view text) {
  text = trim_white_space_end(text);
  while (!text.empty()) {
    std::size_t pos = 0;
    if (!is_white_space(next_code_point(text, pos))) break;
    text.remove_prefix(pos);
  }
  return text;
}

}  // namespace ombrix::text
