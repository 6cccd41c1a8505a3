// What a merge or a rebase of the current branch would do, asked before either starts: how
// many commits come in, how many of ours would be replayed and how many of those are merges,
// and which of ours are already on a remote (a rebase would rewrite published history) and on
// which remote branch. Read-only: every run carries "--no-optional-locks".
//
// Frozen for the history range, which calls `pushed_state` with a range of its own:
// - `pushed_state` refuses a range beginning with "-" ("not a commit range") before any run;
// - when nothing of the range is on a remote it costs exactly two counting runs;
// - it lists at most kPushedListLimit commits of the range and keeps at most kPushedKept;
// - only the newest kept commit is asked which remote branches contain it (one run), and the
//   upstream wins among them, else the first by ref name; a remote's HEAD never counts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/result.h"
#include "git/commit_log.h"
#include "git/merge_target.h"

namespace ombrix::git {

inline constexpr std::uint32_t kPushedListLimit = 100'000;
inline constexpr std::size_t kPushedKept = 50;

struct PushedState {
  std::vector<CommitSummary> commits;   // on a remote, log order (newest first), at most kPushedKept
  std::optional<std::string> pushed_on;  // "origin/main"
  std::uint32_t pushed = 0;             // all of the range's commits on a remote, uncapped

  bool operator==(const PushedState&) const = default;
};

Result<PushedState> pushed_state(const std::string& root, const std::string& range);

// The lines of a text (split at "\n", a "\r" before it dropped), each trimmed, as a set.
std::unordered_set<std::string> collect_line_set(std::string_view text);

// The remote branch names a `for-each-ref --format=%(refname) --contains X refs/remotes` run
// printed: lines below "refs/remotes/" that do not end in "/HEAD", without that prefix.
std::vector<std::string> containing_remote_branches(std::string_view output);

// The two numbers of `rev-list --left-right --count` (left, then right), split at white space;
// a missing or unreadable number is 0.
std::pair<std::uint32_t, std::uint32_t> parse_left_right_counts(std::string_view text);

struct MergePreview {
  MergeTarget target;
  CommitSummary commit;  // the target commit
  std::uint32_t ahead = 0;
  std::uint32_t behind = 0;
  std::uint32_t merges = 0;
  PushedState state;
};

// "This repository has no commits yet." without a HEAD commit; the qualification texts;
// "not a commit" when the target commit cannot be listed; any failing run's text.
Result<MergePreview> git_merge_preview(const std::string& root, std::string_view target);

// Keys "target","kind","sha","short","summary","ahead","behind","merges","pushed","pushedOn",
// "pushedCommits" in that order.
void append_merge_preview_json(std::string& out, const MergePreview& p);

inline constexpr std::string_view kNoCommitsYet = "This repository has no commits yet.";

}  // namespace ombrix::git
