#include "query/matcher.h"

#include <algorithm>
#include <vector>

#include "query/pattern_features.h"
#include "text/white_space.h"

namespace ombrix::query {
namespace {

// Unicode's word characters (alphabetic, marks, decimal digits, connector punctuation, the
// joiners); the engine's own \w lacks the marks and takes in every number, such as "½".
constexpr std::string_view kWordClass = "[\\p{Alphabetic}\\p{M}\\p{Nd}\\p{Pc}\\p{Join_Control}]";
constexpr std::string_view kMeta = "\\.+*?()|[]{}^$#&-~";

const std::string kNotAfterWord = "(?<!" + std::string(kWordClass) + ")";
const std::string kAfterWord = "(?<=" + std::string(kWordClass) + ")";
const std::string kNotBeforeWord = "(?!" + std::string(kWordClass) + ")";
const std::string kBeforeWord = "(?=" + std::string(kWordClass) + ")";
// A word boundary where the character on either side is not known in advance.
const std::string kAnyBoundary = "(?:" + kNotAfterWord + kBeforeWord + "|" + kAfterWord + kNotBeforeWord + ")";

// Whether the one character `c` (its UTF-8 bytes) is a word character.
bool is_word_character(std::string_view c) {
  static const std::shared_ptr<const Regex> word = [] {
    auto compiled = Regex::compile(kWordClass, RegexOptions{});
    return std::move(compiled).value();
  }();
  MatchScratch scratch(*word);
  auto found = word->find(scratch, reinterpret_cast<const std::uint8_t*>(c.data()), c.size(), 0);
  return found && *found && (**found).start == 0;
}

bool is_continuation(char b) { return (static_cast<unsigned char>(b) & 0xC0) == 0x80; }

// The assertions that make the match's ends whole-word ends. A literal's first and last
// characters are known, so each end needs only the half of `\b` that fits them, which the
// engine finds as fast as the bare literal.
std::pair<std::string, std::string> word_edges(const SearchQuery& q, WordEdges edges) {
  if (edges == WordEdges::Apart) return {kNotAfterWord, kNotBeforeWord};
  if (q.is_regex || q.pattern.empty()) return {kAnyBoundary, kAnyBoundary};
  std::size_t first_end = 1;
  while (first_end < q.pattern.size() && is_continuation(q.pattern[first_end])) ++first_end;
  std::size_t last_start = q.pattern.size() - 1;
  while (last_start > 0 && is_continuation(q.pattern[last_start])) --last_start;
  const std::string_view text = q.pattern;
  return {is_word_character(text.substr(0, first_end)) ? kNotAfterWord : kAfterWord,
          is_word_character(text.substr(last_start)) ? kNotBeforeWord : kBeforeWord};
}

// "missing closing parenthesis at offset 1" → the located form of that fault.
std::string located_error(std::string_view pattern, const std::string& engine) {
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
  if (offset != std::string::npos) out += std::string(std::min(offset, pattern.size()), ' ');
  out += "^\nerror: ";
  out += message;
  return out;
}

Error fault(std::string_view pattern, const std::string& engine, ErrorForm form) {
  return make_error(form == ErrorForm::Located ? located_error(pattern, engine) : engine);
}

}  // namespace

std::string escape_literal(std::string_view text, LiteralLineBreaks breaks) {
  std::string out;
  out.reserve(text.size() * 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (breaks == LiteralLineBreaks::LfOrCrLf) {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;  // "\r\n" is one line break
      if (c == '\n') {
        out += "\\r?\\n";
        continue;
      }
    }
    if (kMeta.find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

std::string engine_pattern(const SearchQuery& query, LiteralLineBreaks breaks) {
  return query.is_regex ? query.pattern : escape_literal(query.pattern, breaks);
}

Result<Matcher> build_matcher(const SearchQuery& query, const MatcherOptions& options) {
  const std::string pattern = engine_pattern(query, options.literal_line_breaks);
  RegexOptions engine;
  engine.caseless = !query.case_sensitive;
  engine.dot_all = query.dot_all;
  engine.multi_line = true;
  engine.line_terminator = options.line_terminator == '\r' ? '\r' : '\n';
  engine.size_limit = options.size_limit;
  // The pattern alone first: wrapping could hide its own faults ("a)(b" is fine inside "(?:…)").
  if (auto checked = Regex::check(pattern, engine); !checked) return fault(pattern, checked.message(), options.errors);

  // Always wrapped, so that option verbs such as "(*CRLF)" are refused for not standing at
  // the start; "\E" ends a quotation the pattern left open.
  const auto [before, after] = query.whole_word ? word_edges(query, options.word_edges)
                                                : std::pair<std::string, std::string>{};
  auto wrap = [&](bool comment_safe) {
    std::string w = before;
    w += "(?:";
    w += pattern;
    w += "\\E";
    if (comment_safe) w += "\n";
    w += ")";
    w += after;
    return w;
  };
  std::string wrapped = wrap(false);
  // A literal that matches exactly its own bytes may be handed to a plain substring search.
  const bool exact = options.literal_line_breaks == LiteralLineBreaks::AsTyped ||
                     query.pattern.find('\n') == std::string::npos;
  if (!query.is_regex && !query.whole_word && exact) engine.literal = query.pattern;
  auto regex = Regex::compile(wrapped, engine);
  // In extended mode a trailing "# comment" swallows the closing parenthesis.
  if (!regex && sets_inline_flag(pattern, 'x')) {
    wrapped = wrap(true);
    regex = Regex::compile(wrapped, engine);
  }
  if (!regex) return fault(wrapped, regex.message(), options.errors);
  Matcher matcher;
  matcher.regex = std::move(*regex);
  matcher.may_match_line_feed = may_match_line_feed(pattern, query.dot_all);
  return matcher;
}

std::string single_line_error(std::string_view text) {
  std::vector<std::string_view> kept;
  while (true) {
    std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = text::trim_white_space(line);
    if (!line.empty()) kept.push_back(line);
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
  for (auto it = kept.rbegin(); it != kept.rend(); ++it)
    if (it->starts_with("error: ")) return std::string(it->substr(7));
  std::string out;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i) out.push_back(' ');
    out += kept[i];
  }
  return out;
}

}  // namespace ombrix::query
