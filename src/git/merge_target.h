// What a merge, a rebase and their preview start from: the check that the repository is in a
// state to start one, and the qualification of what the user picked into a full ref name and
// the commit it stands for. Frozen: the merge preview, the merge, the rebase and the history
// range build on these contracts.
//
// Contract:
// - Blocking, stateless; read-only runs carry "--no-optional-locks".
// - A target is trimmed first; an empty one or one beginning with "-" is refused before any
//   git run, with '"{trimmed}" is not a branch or commit in this repository.'.
// - Kind precedence: local branch, then remote-tracking branch, then tag, then any revision
//   git resolves to a commit. `sha` is always a full commit id (a tag followed to its commit).
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace ombrix::git {

enum class MergeTargetKind { Branch, Remote, Tag, Commit };

// "branch", "remote", "tag", "commit".
const char* merge_target_kind_name(MergeTargetKind kind);

struct MergeTarget {
  std::string ref;  // "refs/heads/...", "refs/remotes/...", "refs/tags/...", or the full id for a commit
  MergeTargetKind kind = MergeTargetKind::Commit;
  std::string sha;  // full id of the commit

  bool operator==(const MergeTarget&) const = default;
};

// The name of a start check's operation, as its texts say it.
enum class StartKind { Merge, Rebase };

// Succeeds when no operation (merge, rebase, am, cherry-pick, revert) is in progress and,
// unless `allow_dirty`, no tracked file has uncommitted changes (untracked files never count).
// Texts: "A {operation} is in progress. Finish or abort it first." and "There are uncommitted
// changes to tracked files. Commit or discard them first: a {merge|rebase} is only started
// from a clean state."; a failing status run answers its own text.
Status ensure_startable(const std::string& root, StartKind kind, bool allow_dirty);

Result<MergeTarget> qualify_merge_target(const std::string& root, std::string_view target);

// '"{}" is not a branch or commit in this repository.' with the given (trimmed) target.
std::string not_a_merge_target_text(std::string_view trimmed);

}  // namespace ombrix::git
