// Cutting git's separator-delimited output (NUL, 0x1E, LF) into pieces.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ombrix::git {

// Calls `each` with every piece of `text` between occurrences of `separator` (not empty), in
// order, the piece after the last one included even when it is empty.
template <class Each>
void for_each_piece(std::string_view text, std::string_view separator, Each&& each) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      each(text.substr(start));
      return;
    }
    each(text.substr(start, at - start));
    start = at + separator.size();
  }
}

// The pieces between separators, each without its leading CR and LF characters; pieces
// empty after that are left out. They borrow from `text`.
std::vector<std::string_view> split_trimmed_pieces(std::string_view text, char separator);

// The non-empty pieces between separators, unchanged, as owned texts.
std::vector<std::string> split_owned_pieces(std::string_view text, char separator);

// The lines of a text cut at LF, a CR before the LF dropped; a final line without LF counts.
std::vector<std::string_view> split_lines(std::string_view text);

}  // namespace ombrix::git
