#include "walk/overrides.h"

namespace ombrix::walk {

Status Overrides::add(std::string_view glob) {
  auto rule = parse_ignore_line(glob);
  if (!rule) return rule.error();
  if (!*rule) return {};  // blank or a comment: nothing to add
  rules_.push_back(std::move(**rule));
  if (!rules_.back().negated) {
    ++includes_;
    last_include_ = rules_.size();
  }
  return {};
}

Verdict Overrides::match(std::string_view path, bool is_dir) const {
  std::string_view name = last_name(path);
  for (std::size_t k = rules_.size(); k-- > 0;) {
    const IgnoreRule& rule = rules_[k];
    bool hit = rule_matches(rule, path, name, is_dir);
    // An exclude "x/**" with no include after it leaves out everything inside x, so x itself
    // need not be entered: the same files, without reading the folder.
    if (!hit && is_dir && rule.negated && k + 1 > last_include_) hit = rule.glob.matches_folder_itself(path);
    if (hit) return rule.negated ? Verdict::Ignore : Verdict::Allow;
  }
  if (includes_ > 0 && !is_dir) return Verdict::Ignore;
  return Verdict::None;
}

}  // namespace ombrix::walk
