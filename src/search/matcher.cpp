/*
 * Compiles a search query into a regular expression and tells whether its matches may contain a
 * line feed. A literal is first escaped into the engine's syntax; the text is then compiled alone,
 * to judge the user's own pattern, and again inside a group, which gives the regex that is kept.
 * The line-feed answer comes from scanning the unwrapped text and leans towards yes where the
 * syntax is hard to follow. A pattern's fault is laid out over several lines with a caret, and the
 * last function reduces such text to one line.
 */
#include "search/matcher.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace ombrix::search {
namespace {

// Unicode's word characters; the engine's own \w lacks the combining marks.
constexpr std::string_view kWordClass = "[\\p{Alphabetic}\\p{M}\\p{Nd}\\p{Pc}\\p{Join_Control}]";
// Characters a literal gets a backslash before. Only punctuation belongs here: a backslash before
// a letter or digit would give it a new meaning, as in \b or \1.
constexpr std::string_view kMeta = "\\.+*?()|[]{}^$#&-~";

// "missing closing parenthesis at offset 1" → the description and the offset.
std::string parse_error_text(std::string_view pattern, const std::string& engine) {
  std::string message = engine;
  std::size_t offset = std::string::npos;
  std::size_t at = engine.rfind(" at offset ");
  if (at != std::string::npos) {
    std::string digits = engine.substr(at + 11);
    if (!digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      message = engine.substr(0, at);
      offset = std::stoul(digits);
    }
  }
  std::string out = "regex parse error:\n    ";
  out += pattern;
  out += "\n    ";
  // The caret line has the same four-space indent as the pattern, so offset 1 in "a)" puts the
  // caret under the parenthesis. The clamp keeps it at most one place past the pattern's end.
  if (offset != std::string::npos) out += std::string(std::min(offset, pattern.size()), ' ');
  out += "^\nerror: ";
  out += message;
  return out;
}

// An inline flag group that turns on `letter`: "(?s)", "(?is:", "(?x-i)".
bool sets_inline_flag(std::string_view pattern, char letter) {
  // Only the letters directly after "(?" are read, up to the first "-", ")", ":" or non-letter.
  // "(?x-i)" therefore turns on x but not i, and "(?<!s)" turns on nothing.
  for (std::size_t i = pattern.find("(?"); i != std::string_view::npos; i = pattern.find("(?", i + 2)) {
    if (i > 0 && pattern[i - 1] == '\\') continue;
    for (std::size_t k = i + 2; k < pattern.size(); ++k) {
      char c = pattern[k];
      if (c == letter) return true;
      if (c == '-' || c == ')' || c == ':' || !std::isalpha(static_cast<unsigned char>(c))) break;
    }
  }
  return false;
}

bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// The value of a numeric escape at `p` (just after the backslash), or -1 when none is there.
long numeric_escape(std::string_view p, std::size_t& len) {
  // `len` is how many bytes after the backslash belong to the escape, so the caller can step over
  // them; it stays 1 when the escape is not numeric. "\x0A", "\x{a}", "\o{12}", "\012" and "\cJ"
  // all give 10, the line feed.
  len = 1;
  if (p.empty()) return -1;
  char c = p[0];
  auto parse = [&](std::size_t from, std::size_t to, int base) {
    std::string digits(p.substr(from, to - from));
    if (digits.empty()) return -1L;
    try {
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
    return (std::toupper(static_cast<unsigned char>(p[1])) ^ 0x40);
  }
  return -1;
}

}  // namespace

// A regular expression passes through untouched. In a literal, CR LF is first folded to LF and a
// lone CR is kept, so the typed text "a.b", CR LF, "c" becomes "a\.b\r?\nc" and matches with
// either line ending.
std::string prepare_search_pattern(const SearchQuery& query) {
  if (query.is_regex) return query.pattern;
  std::string joined;
  joined.reserve(query.pattern.size());
  for (std::size_t i = 0; i < query.pattern.size(); ++i) {
    if (query.pattern[i] == '\r' && i + 1 < query.pattern.size() && query.pattern[i + 1] == '\n') continue;
    joined.push_back(query.pattern[i]);
  }
  std::string out;
  out.reserve(joined.size() * 2);
  for (char c : joined) {
    if (c == '\n') {
      out += "\\r?\\n";
    } else {
      if (kMeta.find(c) != std::string_view::npos) out.push_back('\\');
      out.push_back(c);
    }
  }
  return out;
}

// True may be a false alarm, but false should mean that no part of the pattern can consume a line
// feed, so a doubtful construct must answer true. A new escape or class syntax has to be added
// here with that in mind.
bool pattern_may_match_line_feed(std::string_view p, bool dot_all) {
  bool dot_matches_lf = dot_all || sets_inline_flag(p, 's');
  for (std::size_t i = 0; i < p.size(); ++i) {
    char c = p[i];
    if (c == '\n') return true;
    if (c == '.' && dot_matches_lf) return true;
    if (c == '\\') {
      if (i + 1 >= p.size()) return false;
      char e = p[i + 1];
      // These escapes either can match a line feed themselves or are assumed to, such as \s, \W,
      // and \p without a look at its property.
      if (std::string_view("nsvRWDHpPXAzZG").find(e) != std::string_view::npos) return true;
      if (e == 'Q') {
        std::size_t end = p.find("\\E", i + 2);
        std::string_view quoted = p.substr(i + 2, end == std::string_view::npos ? std::string_view::npos : end - i - 2);
        if (quoted.find('\n') != std::string_view::npos) return true;
        if (end == std::string_view::npos) return false;
        i = end + 1;
        continue;
      }
      std::size_t len = 1;
      long value = numeric_escape(p.substr(i + 1), len);
      if (value == '\n') return true;
      // Lands on the escape's last byte, and the loop's own step moves past it.
      i += len;
      continue;
    }
    if (c == '[') {
      std::size_t k = i + 1;
      // A negated class matches a line feed unless it lists one; that is not checked.
      if (k < p.size() && p[k] == '^') return true;
      bool first = true;
      char prev = 0;
      bool have_prev = false;
      for (; k < p.size(); ++k) {
        char d = p[k];
        // A "]" standing first in a class is an ordinary member, so it does not close it.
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
          // A range that starts with an escape counts as reaching the line feed: "[\x41-Z]"
          // answers true although it holds only letters.
          if (k + 1 < p.size() && p[k + 1] == '-' && k + 2 < p.size() && p[k + 2] != ']') return true;
          continue;
        }
        if (d == '-' && have_prev && k + 1 < p.size() && p[k + 1] != ']') {
          char hi = p[k + 1];
          if (hi == '\\' || hi == '[') return true;
          // A plain range matters only if the line feed lies between its ends: "[!-~]" starts
          // above it and is passed over.
          if (static_cast<unsigned char>(prev) <= '\n' && static_cast<unsigned char>(hi) >= '\n') return true;
          ++k;
          have_prev = false;
          continue;
        }
        prev = d;
        have_prev = true;
      }
      i = k;
      continue;
    }
  }
  return false;
}

// The first compile serves only to report faults, with offsets that fit the pattern as typed.
// `options.literal` is set after it, so only the wrapped compile receives it.
Result<SearchMatcher> build_search_matcher(const SearchQuery& query) {
  std::string pattern = prepare_search_pattern(query);
  query::RegexOptions options;
  options.caseless = !query.case_sensitive;
  options.dot_all = query.dot_all;
  options.multi_line = true;
  options.line_terminator = '\n';
  // The pattern alone first: wrapping could hide its own faults ("a)(b" is fine inside "(?:…)").
  auto raw = query::Regex::compile(pattern, options);
  if (!raw) return make_error(parse_error_text(pattern, raw.message()));

  // Always wrapped, so that option verbs such as "(*CRLF)", which would quietly change what
  // a line break is, are refused for not standing at the start.
  auto wrap = [&](bool comment_safe) {
    std::string w;
    if (query.whole_word) w += "(?<!" + std::string(kWordClass) + ")";
    w += "(?:";
    w += pattern;
    // Ends a "\Q" the pattern left open, which would otherwise quote the closing parenthesis too;
    // with none open, the engine ignores it.
    w += "\\E";
    if (comment_safe) w += "\n";
    w += ")";
    if (query.whole_word) w += "(?!" + std::string(kWordClass) + ")";
    return w;
  };
  std::string wrapped = wrap(false);
  // A literal without line breaks matches exactly its own bytes: the engine may then hand
  // the work to a plain substring search.
  if (!query.is_regex && !query.whole_word && query.pattern.find_first_of("\r\n") == std::string::npos)
    options.literal = query.pattern;
  auto regex = query::Regex::compile(wrapped, options);
  // In extended mode a trailing "# comment" swallows the closing parenthesis.
  if (!regex && sets_inline_flag(pattern, 'x')) {
    wrapped = wrap(true);
    regex = query::Regex::compile(wrapped, options);
  }
  if (!regex) return make_error(parse_error_text(wrapped, regex.message()));
  SearchMatcher matcher;
  matcher.regex = std::move(*regex);
  // The scan must see the unwrapped pattern: the word class holds \p, and the comment-proof
  // wrapping a line feed, so either would force a yes.
  matcher.may_match_line_feed = pattern_may_match_line_feed(pattern, query.dot_all);
  return matcher;
}

// Lines are trimmed and blank ones dropped. If a line starts with "error: ", the rest of the last
// such line is the answer; otherwise all kept lines are joined by single spaces, and text with
// none gives an empty string.
std::string single_line_error(std::string_view text) {
  std::vector<std::string_view> kept;
  while (true) {
    std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Unicode white space at the ends: the ASCII blanks, NEL, NBSP and the U+2000 block.
    auto trim_front = [](std::string_view s) {
      // Loops because ASCII blanks and multi-byte ones can follow each other in any order.
      for (;;) {
        if (!s.empty() && (s[0] == ' ' || (s[0] >= '\t' && s[0] <= '\r'))) s.remove_prefix(1);
        else if (s.starts_with("\xC2\x85") || s.starts_with("\xC2\xA0")) s.remove_prefix(2);
        else if (s.size() >= 3 && s.starts_with("\xE2\x80") && ((unsigned char)s[2] <= 0x8A || s[2] == '\xA8' || s[2] == '\xA9' || s[2] == '\xAF')) s.remove_prefix(3);
        else if (s.starts_with("\xE2\x81\x9F") || s.starts_with("\xE3\x80\x80") || s.starts_with("\xE1\x9A\x80")) s.remove_prefix(3);
        else return s;
      }
    };
    auto trim_back = [](std::string_view s) {
      for (;;) {
        if (!s.empty() && (s.back() == ' ' || (s.back() >= '\t' && s.back() <= '\r'))) s.remove_suffix(1);
        else if (s.ends_with("\xC2\x85") || s.ends_with("\xC2\xA0")) s.remove_suffix(2);
        else if (s.size() >= 3 && s.substr(s.size() - 3, 2) == "\xE2\x80" && ((unsigned char)s.back() <= 0x8A || s.back() == '\xA8' || s.back() == '\xA9' || s.back() == '\xAF')) s.remove_suffix(3);
        else if (s.ends_with("\xE2\x81\x9F") || s.ends_with("\xE3\x80\x80") || s.ends_with("\xE1\x9A\x80")) s.remove_suffix(3);
        else return s;
      }
    };
    line = trim_back(trim_front(line));
    if (!line.empty()) kept.push_back(line);
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
  // Searched from the end because the pattern, printed above the message, may itself contain a
  // line that starts with "error: ".
  for (auto it = kept.rbegin(); it != kept.rend(); ++it)
    if (it->starts_with("error: ")) return std::string(it->substr(7));
  std::string out;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i) out.push_back(' ');
    out += kept[i];
  }
  return out;
}

}  // namespace ombrix::search
