// Text without the blanks (spaces, tabs, carriage returns, line feeds) at its ends.
#pragma once

#include <string_view>

namespace ombrix {

namespace trim_detail {
constexpr bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}  // namespace trim_detail

inline std::string_view trim_trailing_blanks(std::string_view s) {
  while (!s.empty() && trim_detail::blank(s.back())) s.remove_suffix(1);
  return s;
}

inline std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && trim_detail::blank(s.front())) s.remove_prefix(1);
  return trim_trailing_blanks(s);
}

}  // namespace ombrix
