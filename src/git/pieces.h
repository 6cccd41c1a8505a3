// Cutting git's separator-delimited output (NUL, 0x1E, LF) into pieces.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ombrix::git {

// The pieces between separators, each without its leading CR and LF characters; pieces
// empty after that are left out. They borrow from `text`.
std::vector<std::string_view> split_trimmed_pieces(std::string_view text, char separator);

// The non-empty pieces between separators, unchanged, as owned texts.
std::vector<std::string> split_owned_pieces(std::string_view text, char separator);

// The lines of a text cut at LF, a CR before the LF dropped; a final line without LF counts.
std::vector<std::string_view> split_lines(std::string_view text);

}  // namespace ombrix::git
