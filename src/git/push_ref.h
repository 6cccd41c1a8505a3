// Sending one ref to a remote without switching to it: a local branch (to its upstream, or
// published to the push remote with the upstream set), a tag, or the deletion of a branch on
// its remote. Never forced. A remote's default branch is refused, and a repository without
// remotes fails, before any network access; a branch someone already deleted on the remote
// counts as deleted and its stale remote-tracking ref is removed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace ombrix::git {

struct PushRefResult {
  std::string remote;
  std::string branch;  // the name on the remote (the tag's name for a tag)
  bool up_to_date = false;
  std::optional<std::string> tracking;  // "remote/branch" when this push set the upstream
  std::optional<std::string> was;       // delete: abbreviated id the remote branch named
  bool gone = false;                    // delete: the remote no longer had the branch
};

// `kind` is "branch", "tag" or "delete" (exactly); `name` is trimmed first.
Result<PushRefResult> push_ref(const std::string& root, const std::string& kind, const std::string& name);

// "origin" when the repository has it, else its first remote.
Result<std::string> push_remote(const std::string& root);

// "config --get branch.{branch}.{key}", trimmed; nothing when unset or empty.
std::optional<std::string> branch_config(const std::string& root, const std::string& branch, const std::string& key);

// "git push" with the arguments (no "--no-optional-locks"): git's message, or the error
// "git push failed" when a failing push printed nothing.
Result<std::string> run_git_push(const std::string& root, const std::vector<std::string>& args);

}  // namespace ombrix::git
