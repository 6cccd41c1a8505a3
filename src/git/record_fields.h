// Fields of git's formatted records (`--format=` with %x00 and %x1e) as the history and
// stash lists read them.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

namespace ombrix::git {

// A Unix time field (%at, %ct): a signed decimal with an optional leading "+" or "-". An
// empty field, a lone sign, any other character or a value past 64 bits reads as 0, so one
// odd commit never hides the others.
inline std::int64_t parse_time_field(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return 0;
  // Accumulated as a negative number: its range holds the most negative value too.
  std::int64_t v = 0;
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  for (char c : s) {
    if (c < '0' || c > '9') return 0;
    int digit = c - '0';
    if (v < (kMin + digit) / 10) return 0;
    v = v * 10 - digit;
  }
  if (!negative) {
    if (v == kMin) return 0;
    return -v;
  }
  return v;
}

// A subject as git wrote it, without the line ends that may trail it.
inline std::string_view without_trailing_line_ends(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

}  // namespace ombrix::git
