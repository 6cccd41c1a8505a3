#include "bigfile/search/matcher.h"

namespace ombrix::bigfile {

std::string escape_literal(std::string_view text) {
  static constexpr std::string_view kMeta = "\\.+*?()|[]{}^$#&-~";
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    if (kMeta.find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

Result<Matcher> build_matcher(std::string_view pattern, bool is_regex, bool case_sensitive, bool whole_word,
                              bool dot_all, std::uint8_t newline_byte) {
  std::string source = is_regex ? std::string(pattern) : escape_literal(pattern);
  if (whole_word) source = "\\b(?:" + source + ")\\b";
  query::RegexOptions options;
  options.caseless = !case_sensitive;
  options.dot_all = dot_all;
  options.multi_line = true;
  options.line_terminator = newline_byte == 0x0D ? 0x0D : 0x0A;
  if (!is_regex && !whole_word) options.literal = std::string(pattern);
  auto regex = query::Regex::compile(source, options);
  if (!regex) return regex.error();
  if ((*regex)->compiled_size() > REGEX_SIZE_LIMIT)
    return make_error("Compiled regex exceeds size limit of 67108864 bytes.");
  return Matcher{std::move(regex).value()};
}

bool is_line_safe(std::string_view pattern, bool is_regex) {
  if (pattern.find('\n') != std::string_view::npos || pattern.find('\r') != std::string_view::npos) return false;
  if (!is_regex) return true;
  // Negated classes, flag groups and look-around, POSIX classes such as [[:space:]], and
  // verbs such as (*CR) or (*ANY) that change what a line break is.
  for (std::string_view feature : {"[^", "(?", "[:", "(*"})
    if (pattern.find(feature) != std::string_view::npos) return false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    auto c = static_cast<unsigned char>(pattern[i]);
    if (c < 0x20 || c == 0x7F) return false;  // a raw control character, or a range built from one
    if (c != '\\') continue;
    if (i + 1 >= pattern.size()) return false;
    auto e = static_cast<unsigned char>(pattern[++i]);
    bool allowed = e == 'd' || e == 'w' || e == 'S' || e == 'b' || e == 'B' || (e >= 33 && e <= 47) ||
                   (e >= 58 && e <= 64) || (e >= 91 && e <= 96) || (e >= 123 && e <= 126);
    if (!allowed) return false;
  }
  return true;
}

}  // namespace ombrix::bigfile
