/*
 * Turns an action name into git arguments and runs them on one commit. The commit id is checked
 * first, a parents query then decides whether cherry-pick and revert need a mainline, and a branch
 * or tag name is checked and put into its slot. An unknown action or a bad name returns before the
 * action's own git run.
 */
#include "git/commit_action.h"

#include <sstream>
#include <vector>

#include "common/trim.h"
#include "git/changed_files.h"
#include "git/runner.h"

namespace ombrix::git {
namespace {

std::string invalid_name(std::string_view name) { return "\"" + std::string(name) + "\" is not a valid name"; }

// rev-list prints the commit followed by its parents, so two words mean one parent and three or
// more a merge. A failed query counts as no merge, and the action still runs.
bool is_merge_commit(const std::string& root, const std::string& sha) {
  auto out = run_git_text(root, {"rev-list", "--parents", "-n", "1", sha});
  if (!out) return false;
  std::istringstream words(*out);
  std::string w;
  int n = 0;
  while (words >> w) ++n;
  return n >= 3;
}

}  // namespace

Result<std::string> check_ref_name(const std::string& root, const std::optional<std::string>& name) {
  if (!name) return make_error(invalid_name(""));
  std::string trimmed(trim_blanks(*name));
  // The leading dash is refused here, before git could read the name as an option.
  if (trimmed.empty() || trimmed.front() == '-') return make_error(invalid_name(trimmed));
  if (!run_git(root, true, {"check-ref-format", "--branch", trimmed})) return make_error(invalid_name(trimmed));
  return trimmed;
}

Result<std::string> git_commit_action(const std::string& root, const std::string& action, const std::string& sha,
                                      const std::optional<std::string>& name) {
  if (!is_full_commit_id(sha)) return make_error(std::string(kNotACommitId));
  const bool merge = is_merge_commit(root, sha);
  std::vector<std::string> args;
  const bool named = action == "branch" || action == "branch-switch" || action == "tag";
  if (action == "checkout") {
    args = {"checkout", "--detach", sha};
  } else if (named) {
    // Placeholder for the name, filled after the check below.
    args = action == "branch" ? std::vector<std::string>{"branch", "", sha}
           : action == "tag"  ? std::vector<std::string>{"tag", "", sha}
                              : std::vector<std::string>{"switch", "-c", "", sha};
  } else if (action == "cherry-pick") {
    args = merge ? std::vector<std::string>{"cherry-pick", "-m", "1", sha} : std::vector<std::string>{"cherry-pick", sha};
  } else if (action == "revert") {
    args = merge ? std::vector<std::string>{"revert", "--no-edit", "-m", "1", sha}
                 : std::vector<std::string>{"revert", "--no-edit", sha};
  } else if (action == "reset-soft" || action == "reset-mixed" || action == "reset-hard") {
    // substr(6) cuts off "reset-", so "reset-hard" becomes "--hard".
    args = {"reset", "--" + action.substr(6), sha};
  } else {
    return make_error("unknown action " + action);
  }
  if (named) {
    auto checked = check_ref_name(root, name);
    if (!checked) return checked.error();
    // The slot is index 2 after "switch -c" and 1 after "branch" or "tag"; a change to those
    // argument lists must keep this index in step.
    args[action == "branch-switch" ? 2 : 1] = *checked;
  }
  GitCommand cmd = git_command(root, false);
  // The program "true" exits with success and edits nothing, so git does not stall waiting for an
  // editor.
  cmd.env.push_back({"GIT_EDITOR", "true"});
  // A reset moves the branch: its reflog keeps the tip it left, whatever the configuration.
  if (action.rfind("reset-", 0) == 0) cmd.args.insert(cmd.args.end(), {"-c", "core.logAllRefUpdates=true"});
  cmd.args.insert(cmd.args.end(), args.begin(), args.end());
  auto out = exec_git(std::move(cmd));
  if (!out) return out.error();
  std::string message = git_output_message(*out);
  if (!out->success) return make_error(message);
  return message;
}

}  // namespace ombrix::git
