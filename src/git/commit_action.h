// One action on one commit of the graph: check it out detached, start a branch or tag at it,
// cherry-pick or revert it (a merge against its first parent), or reset the current branch
// to it. One git run per action, after a parents query and, for names, a name check.
#pragma once

#include <optional>
#include <string>

#include "common/result.h"

namespace ombrix::git {

// `action` one of "checkout", "branch", "branch-switch", "tag", "cherry-pick", "revert",
// "reset-soft", "reset-mixed", "reset-hard" (exact letters); `sha` a full commit id; `name`
// for the branch and tag actions. Answers git's message (often empty).
Result<std::string> git_commit_action(const std::string& root, const std::string& action, const std::string& sha,
                                      const std::optional<std::string>& name);

// The trimmed name when git takes it as a branch name (tags are held to the same rule);
// '"{trimmed}" is not a valid name' otherwise, also for an empty or "-"-leading name.
Result<std::string> check_ref_name(const std::string& root, const std::optional<std::string>& name);

}  // namespace ombrix::git
