/*
 * Asks git config for the commit name and email, each with the scope that supplied it, and writes
 * the pair at local or global level. The two reads are independent, so one value can be present
 * while the other is none.
 */
#include "git/identity.h"

#include "common/trim.h"
#include "git/runner.h"

namespace ombrix::git {

std::optional<ScopedValue> config_value_with_scope(const std::string& root, const std::string& key) {
  auto out = run_git_text(root, {"config", "--show-scope", "--get", key});
  if (!out) return std::nullopt;
  std::string_view s = *out;
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  // git prints the scope, a tab, then the value, as in "local", tab, "dev". Splitting at the first
  // tab keeps any later tab inside the value.
  auto tab = s.find('\t');
  if (tab == std::string_view::npos) return std::nullopt;
  std::string_view value = s.substr(tab + 1);
  // Trimming only serves the blank test; the value goes back with its blanks.
  if (trim_blanks(value).empty()) return std::nullopt;
  return ScopedValue{std::string(value), std::string(s.substr(0, tab))};
}

Identity read_identity(const std::string& root) {
  return Identity{config_value_with_scope(root, "user.name"), config_value_with_scope(root, "user.email")};
}

Status set_identity(const std::string& root, const std::string& name, const std::string& email, bool global) {
  std::string n(trim_blanks(name));
  std::string e(trim_blanks(email));
  if (n.empty() || e.empty()) return make_error("commits need both a name and an email");
  const std::string scope = global ? "--global" : "--local";
  if (auto out = run_git(root, false, {"config", scope, "user.name", n}); !out) return out.error();
  if (auto out = run_git(root, false, {"config", scope, "user.email", e}); !out) return out.error();
  // Reached only after both global writes succeeded, so a failed write leaves the repository's own
  // values in place.
  if (global) {
    // Usually unset locally, which git reports as a failure: nothing to undo.
    (void)run_git(root, false, {"config", "--local", "--unset-all", "user.name"});
    (void)run_git(root, false, {"config", "--local", "--unset-all", "user.email"});
  }
  return {};
}

}  // namespace ombrix::git
