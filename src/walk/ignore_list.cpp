/*
 * Turns the text of an ignore file into an ordered list of rules and finds the verdict for a path.
 * A line is trimmed, its markers become flags, and what remains is compiled as a glob; blank,
 * comment and malformed lines leave no rule. Matching then goes through the rules backwards.
 */
#include "walk/ignore_list.h"

namespace ombrix::walk {

Result<std::optional<IgnoreRule>> parse_ignore_line(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.empty() || line.front() == '#') return std::optional<IgnoreRule>();
  // Trailing spaces go unless a backslash protects the last of them.
  std::size_t end = line.size();
  // With "a", a backslash and two spaces, the last space has no backslash before it and goes; the
  // other has one and stays. After an even count the backslashes escape each other, so the space
  // goes.
  while (end > 0 && line[end - 1] == ' ') {
    std::size_t backslashes = 0;
    for (std::size_t k = end - 1; k > 0 && line[k - 1] == '\\'; --k) ++backslashes;
    if (backslashes % 2 == 1) break;
    --end;
  }
  line = line.substr(0, end);
  if (line.empty()) return std::optional<IgnoreRule>();

  IgnoreRule rule;
  if (line.front() == '!') {
    rule.negated = true;
    line.remove_prefix(1);
  } else if (line.starts_with("\\!") || line.starts_with("\\#")) {
    line.remove_prefix(1);
  }
  // This slash is taken off before the search for an inner one, so `build/` stays unanchored and
  // matches at any depth, while `a/build/` is anchored.
  if (!line.empty() && line.back() == '/' && !(line.size() >= 2 && line[line.size() - 2] == '\\')) {
    rule.dir_only = true;
    line.remove_suffix(1);
  }
  if (line.empty()) return std::optional<IgnoreRule>();
  if (line.find('/') != std::string_view::npos) {
    rule.anchored = true;
    if (line.front() == '/') line.remove_prefix(1);
  }
  // "**/x" needs no anchor: it matches at any depth by itself.
  auto glob = Glob::compile(line);
  if (!glob) return glob.error();
  rule.glob = std::move(*glob);
  return std::optional<IgnoreRule>(std::move(rule));
}

bool rule_matches(const IgnoreRule& rule, std::string_view path, std::string_view name, bool is_dir) {
  if (rule.dir_only && !is_dir) return false;
  return rule.anchored ? rule.glob.matches(path) : rule.glob.matches(name);
}

IgnoreList IgnoreList::parse(std::string_view text) {
  IgnoreList list;
  // A UTF-8 byte-order mark at the start is not part of the first pattern.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  while (!text.empty()) {
    std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    text = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
    auto rule = parse_ignore_line(line);
    if (rule && *rule) list.rules_.push_back(std::move(**rule));
  }
  return list;
}

Verdict IgnoreList::match(std::string_view path, bool is_dir) const {
  std::string_view name = last_name(path);
  // The first hit from the end is the last matching line: after `*.log` and `!keep.log`,
  // "keep.log" is allowed and "x.log" ignored.
  for (auto it = rules_.rbegin(); it != rules_.rend(); ++it)
    if (rule_matches(*it, path, name, is_dir)) return it->negated ? Verdict::Allow : Verdict::Ignore;
  return Verdict::None;
}

}  // namespace ombrix::walk
