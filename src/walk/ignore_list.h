// One ignore file in gitignore(5) syntax (".gitignore", ".ignore", "info/exclude", the global
// excludes file), parsed into rules, and the same rule shape for the walker's override globs.
//
// Paths given to `match` are relative to the folder the rules belong to, "/"-separated. The
// last rule that matches decides. Lines that do not parse (an unclosed "[") are skipped, as
// git skips them. Immutable after parsing; shared by threads.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "walk/glob.h"

namespace ombrix::walk {

enum class Verdict { None, Ignore, Allow };

struct IgnoreRule {
  Glob glob;
  bool negated = false;   // "!" in front: re-include (in overrides: exclude)
  bool dir_only = false;  // a trailing "/": folders only
  bool anchored = false;  // a "/" at the start or in the middle: relative to the rules' folder
};

// Parses one line; none for blank lines and comments, an error for a malformed glob.
Result<std::optional<IgnoreRule>> parse_ignore_line(std::string_view line);

// Whether a rule matches a path (relative to the rules' folder) of a file or a folder.
bool rule_matches(const IgnoreRule& rule, std::string_view path, std::string_view name, bool is_dir);

class IgnoreList {
 public:
  IgnoreList() = default;
  static IgnoreList parse(std::string_view text);

  // Ignore when the last matching rule is plain, Allow when it is negated, None otherwise.
  Verdict match(std::string_view path, bool is_dir) const;
  bool empty() const { return rules_.empty(); }
  std::size_t size() const { return rules_.size(); }

 private:
  std::vector<IgnoreRule> rules_;
};

// The last path component.
inline std::string_view last_name(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace ombrix::walk
