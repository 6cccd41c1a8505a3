// Joining the current branch with another line of history: a merge of a target into it, a
// rebase of it onto a target, and what a force push of it would throw away on its remote
// branch. The interface previews each first and runs one only once the user chose it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "git/commit_log.h"

namespace ombrix::git {

// "auto" (git decides), "no-ff" (always a merge commit), "ff-only" (only a fast-forward).
enum class MergeMode { Auto, NoFastForward, FastForwardOnly };

// Exact names; anything else is none.
std::optional<MergeMode> parse_merge_mode(std::string_view mode);

inline constexpr std::string_view kRebaseNeedsBranch = "Switch to a branch first: a rebase moves a branch.";

// Checks the start, qualifies the target, then `merge --no-edit [--no-ff|--ff-only] {target}`
// with GIT_EDITOR=true. The target reaches git by its short name only when that names the
// same commit and does not begin with "-"; otherwise by its full ref (a commit by its id).
// The answer is git's report (standard output, then error output) whether it merged or not;
// a stop on a conflict is an error holding git's CONFLICT lines, and leaves the merge in
// progress. A bad mode ("unknown merge mode {}") is reported after the start checks.
Result<std::string> git_merge(const std::string& root, std::string_view target, std::string_view mode,
                              bool allow_dirty);

// Checks the start (never with uncommitted changes), refuses a detached HEAD, then rebases
// onto the target's full ref or id with the user's autoStash, rebaseMerges and updateRefs
// settings overridden off. git's report, as for the merge.
Result<std::string> git_rebase(const std::string& root, std::string_view target);

// What replacing the current branch's remote branch with it would lose.
struct ForcePushPreview {
  std::string branch;
  std::string upstream;              // "{remote}/{branch on the remote}"
  std::uint32_t lost = 0;            // commits of the remote branch that HEAD lacks
  std::vector<CommitSummary> commits;  // the newest kForcePushListed of them, newest first
};

inline constexpr std::uint32_t kForcePushListed = 50;

// Read-only; the errors of force_push_target, or a failing count or listing.
Result<ForcePushPreview> git_force_push_preview(const std::string& root);

// {"branch","upstream","lost","commits"} in that order.
void append_force_push_preview_json(std::string& out, const ForcePushPreview& p);

}  // namespace ombrix::git
