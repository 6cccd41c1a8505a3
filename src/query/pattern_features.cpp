/*
 * Answers questions about a pattern from its characters alone, without compiling it. Both
 * line-break checks walk left to right and return as soon as something could match a break, but
 * `is_line_safe` works from a short list of accepted escapes, while `may_match_line_feed` works
 * out what escapes and classes contain. The latter gets the meaning of `.` from `sets_inline_flag`
 * and the value of coded characters from `numeric_escape`, whose `len` tells it how far to step.
 */
#include "query/pattern_features.h"

#include <cctype>
#include <string>

namespace ombrix::query {
namespace {

bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// The value of a numeric escape at `p` (just after the backslash), or -1 when none is there.
long numeric_escape(std::string_view p, std::size_t& len) {
  // `len` counts the characters after the backslash that belong to the escape. It starts at 1 so
  // that a plain letter escape such as `\t` still moves the caller past its letter.
  len = 1;
  if (p.empty()) return -1;
  char c = p[0];
  auto parse = [&](std::size_t from, std::size_t to, int base) {
    std::string digits(p.substr(from, to - from));
    if (digits.empty()) return -1L;
    try {
      // A value too large for `long`, or text that does not start with a digit of the base, throws
      // and becomes -1.
      return std::stol(digits, nullptr, base);
    } catch (...) {
      return -1L;
    }
  };
  if (c == 'x') {
    if (p.size() > 1 && p[1] == '{') {
      std::size_t close = p.find('}');
      if (close == std::string_view::npos) return -1;
      len = close + 1;
      return parse(2, close, 16);
    }
    // At most two hex digits are taken: for `x0A` k stops at 3, so `len` is 3 and the value 10.
    std::size_t k = 1;
    while (k < 3 && k < p.size() && is_hex(p[k])) ++k;
    len = k;
    return parse(1, k, 16);
  }
  if (c == 'o' && p.size() > 1 && p[1] == '{') {
    std::size_t close = p.find('}');
    if (close == std::string_view::npos) return -1;
    len = close + 1;
    return parse(2, close, 8);
  }
  if (c >= '0' && c <= '7') {
    std::size_t k = 0;
    while (k < 3 && k < p.size() && p[k] >= '0' && p[k] <= '7') ++k;
    len = k;
    return parse(0, k, 8);
  }
  if (c == 'c' && p.size() > 1) {
    len = 2;
    // Flipping bit 0x40 of the upper-cased letter gives the control code: `\cJ` and `\cj` are both
    // 0x4A ^ 0x40 = 0x0A, a line feed.
    return (std::toupper(static_cast<unsigned char>(p[1])) ^ 0x40);
  }
  return -1;
}

}  // namespace

bool sets_inline_flag(std::string_view pattern, char letter) {
  for (std::size_t i = pattern.find("(?"); i != std::string_view::npos; i = pattern.find("(?", i + 2)) {
    if (i > 0 && pattern[i - 1] == '\\') continue;
    for (std::size_t k = i + 2; k < pattern.size(); ++k) {
      char c = pattern[k];
      if (c == letter) return true;
      // Letters after `-` are being turned off, so the scan ends there: in `(?x-i)` x is found and
      // i is not. A character such as `=` or `<` ends it too, since the group then holds no
      // further flags.
      if (c == '-' || c == ')' || c == ':' || !std::isalpha(static_cast<unsigned char>(c))) break;
    }
  }
  return false;
}

bool is_line_safe(std::string_view pattern, bool is_regex) {
  if (pattern.find('\n') != std::string_view::npos || pattern.find('\r') != std::string_view::npos) return false;
  if (!is_regex) return true;
  // Negated classes, flag groups and look-around, POSIX classes such as [[:space:]], and
  // verbs such as (*CR) or (*ANY) that change what a line break is (the matcher refuses
  // those too).
  for (std::string_view feature : {"[^", "(?", "[:", "(*"})
    if (pattern.find(feature) != std::string_view::npos) return false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    auto c = static_cast<unsigned char>(pattern[i]);
    if (c < 0x20 || c == 0x7F) return false;  // a raw control character, or a range built from one
    if (c != '\\') continue;
    if (i + 1 >= pattern.size()) return false;
    // Taking the escaped character here keeps it from being read again: in `\\n` the second
    // backslash is used up and the n is an ordinary letter.
    auto e = static_cast<unsigned char>(pattern[++i]);
    // The numeric ranges are ASCII punctuation. Digits and unnamed letters are refused, so `\1`,
    // `\s`, `\n` and `\x41` all give false.
    bool allowed = e == 'd' || e == 'w' || e == 'S' || e == 'b' || e == 'B' || (e >= 33 && e <= 47) ||
                   (e >= 58 && e <= 64) || (e >= 91 && e <= 96) || (e >= 123 && e <= 126);
    if (!allowed) return false;
  }
  return true;
}

bool may_match_line_feed(std::string_view p, bool dot_all) {
  bool dot_matches_lf = dot_all || sets_inline_flag(p, 's');
  for (std::size_t i = 0; i < p.size(); ++i) {
    char c = p[i];
    if (c == '\n') return true;
    if (c == '.' && dot_matches_lf) return true;
    if (c == '\\') {
      if (i + 1 >= p.size()) return false;
      char e = p[i + 1];
      // These either can match a line feed (`\s`, `\R`, and negated types such as `\D`) or need
      // the whole text. `\p` and `\P` count whatever property follows, because its name is not
      // read.
      if (std::string_view("nsvRWDHpPXAzZG").find(e) != std::string_view::npos) return true;
      if (e == 'Q') {
        std::size_t end = p.find("\\E", i + 2);
        std::string_view quoted = p.substr(i + 2, end == std::string_view::npos ? std::string_view::npos : end - i - 2);
        if (quoted.find('\n') != std::string_view::npos) return true;
        if (end == std::string_view::npos) return false;
        // Lands on the E of `\E`, and the loop's increment steps past it. Quoted text has no
        // escapes or wildcards, so only a raw line feed in it matters.
        i = end + 1;
        continue;
      }
      std::size_t len = 1;
      long value = numeric_escape(p.substr(i + 1), len);
      if (value == '\n') return true;
      // Also skips an escaped bracket, so `\[` does not open a class below.
      i += len;
      continue;
    }
    if (c == '[') {
      std::size_t k = i + 1;
      if (k < p.size() && p[k] == '^') return true;
      bool first = true;
      char prev = 0;
      bool have_prev = false;
      for (; k < p.size(); ++k) {
        char d = p[k];
        // A `]` in first place is a member of the class, not its end, as in `[]a]`.
        if (d == ']' && !first) break;
        first = false;
        if (d == '[' && k + 1 < p.size() && p[k + 1] == ':') {
          std::size_t close = p.find(":]", k + 2);
          if (close == std::string_view::npos) return true;
          std::string_view name = p.substr(k + 2, close - k - 2);
          if (name == "space" || name == "cntrl" || name.starts_with('^')) return true;
          k = close + 1;
          have_prev = false;
          continue;
        }
        if (d == '\\') {
          if (k + 1 >= p.size()) return true;
          char e = p[k + 1];
          if (std::string_view("nsvRWDHpPXNQ").find(e) != std::string_view::npos) return true;
          std::size_t len = 1;
          if (numeric_escape(p.substr(k + 1), len) == '\n') return true;
          k += len;
          have_prev = false;  // an escaped range end is not worth following: assume the worst below
          // A range that starts at an escape, such as `[\t-a]`, is not measured. A hyphen just
          // before `]` is a plain member and makes no range.
          if (k + 1 < p.size() && p[k + 1] == '-' && k + 2 < p.size() && p[k + 2] != ']') return true;
          continue;
        }
        if (d == '-' && have_prev && k + 1 < p.size() && p[k + 1] != ']') {
          char hi = p[k + 1];
          if (hi == '\\' || hi == '[') return true;
          // The unsigned casts keep UTF-8 bytes above 0x7F from comparing as negative. A raw tab
          // to `~` spans 9 to 126 and so includes 10; `!` to `~` starts at 33 and does not.
          if (static_cast<unsigned char>(prev) <= '\n' && static_cast<unsigned char>(hi) >= '\n') return true;
          ++k;
          have_prev = false;
          continue;
        }
        prev = d;
        have_prev = true;
      }
      // Leaves i on the closing bracket, or at the end of the pattern if the class is never
      // closed, which ends the outer loop.
      i = k;
      continue;
    }
  }
  return false;
}

}  // namespace ombrix::query
