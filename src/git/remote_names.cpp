/*
 * Runs "git remote" and collects its trimmed, non-empty lines in order, or returns the runner's
 * error.
 */
#include "git/remote_names.h"

#include "common/trim.h"
#include "git/runner.h"

namespace ombrix::git {

Result<std::vector<std::string>> remote_names(const std::string& root) {
  auto out = run_git_text(root, {"remote"});
  if (!out) return out.error();
  std::vector<std::string> names;
  std::string_view rest = *out;
  while (!rest.empty()) {
    auto nl = rest.find('\n');
    // On a last line without a newline nl is npos, and substr takes the rest.
    std::string_view line = trim_blanks(rest.substr(0, nl));
    if (!line.empty()) names.emplace_back(line);
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  return names;
}

}  // namespace ombrix::git
