/*
 * Collects pieces into borrowed or owned lists through for_each_piece, while split_lines has a
 * loop of its own so that a text ending in LF yields no extra empty line.
 */
#include "git/pieces.h"

namespace ombrix::git {

std::vector<std::string_view> split_trimmed_pieces(std::string_view text, char separator) {
  std::vector<std::string_view> out;
  for_each_piece(text, std::string_view(&separator, 1), [&](std::string_view piece) {
    while (!piece.empty() && (piece.front() == '\r' || piece.front() == '\n')) piece.remove_prefix(1);
    // Tested after the line ends are gone, so a piece holding nothing but "\n" is dropped as well.
    if (!piece.empty()) out.push_back(piece);
  });
  return out;
}

std::vector<std::string> split_owned_pieces(std::string_view text, char separator) {
  std::vector<std::string> out;
  for_each_piece(text, std::string_view(&separator, 1), [&](std::string_view piece) {
    if (!piece.empty()) out.emplace_back(piece);
  });
  return out;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    std::string_view line = text.substr(start, (end == std::string_view::npos ? text.size() : end) - start);
    // Only a CR in front of an LF belongs to the line end: "a\r\nb\r" gives "a" and "b\r".
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    start = next;
  }
  return out;
}

}  // namespace ombrix::git
