// Text without the blanks (spaces, tabs, carriage returns, line feeds) at its two ends.
#pragma once

#include <string_view>

namespace ombrix {

inline std::string_view trim_blanks(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace ombrix
