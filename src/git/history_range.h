// The editable stretch of the current branch: from a starting commit up to the tip, or the
// branch's commits that are on no remote yet. Only reads the repository.
// Frozen for the history rewrite: `head_commit_sha` answers the trimmed full id of HEAD's
// commit or the failing run's text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "git/commit_log.h"

namespace ombrix::git {

struct HistoryCommit {
  std::string sha;
  std::string short_id;
  std::string summary;  // first line of `message`, without its CR LF
  std::string message;  // %B, trailing white space removed
  std::string author;
  std::string email;
  std::int64_t time = 0;  // Unix seconds
  std::vector<std::string> parents;
  bool pushed = false;  // on some remote-tracking branch

  bool operator==(const HistoryCommit&) const = default;
};

struct HistoryRange {
  std::optional<std::string> branch;
  std::string tip;
  std::optional<std::string> operation;
  bool on_branch = true;
  std::vector<HistoryCommit> commits;  // newest first, topological, at most kHistoryRangeMax
  std::uint32_t total = 0;
  std::optional<CommitSummary> base;
  std::optional<std::string> pushed_on;
};

inline constexpr std::uint32_t kHistoryRangeMax = 1000;

// rev-parse --verify -q HEAD^{commit}, trimmed.
Result<std::string> head_commit_sha(const std::string& root);

// `from`: none for the unpushed commits, "HEAD" (exactly) or a full commit id.
Result<HistoryRange> git_history_range(const std::string& root, const std::optional<std::string>& from);

// Reads `log --format=%x1e%H%x00%h%x00%P%x00%an%x00%ae%x00%at%x00%B` (lossy UTF-8); every
// commit is marked pushed. Records are cut at 0x1E and their fields at NUL, the seventh the
// whole rest. Never fails: a record of fewer than seven fields is skipped.
std::vector<HistoryCommit> parse_history_log(std::string_view output);

// An object with exactly the keys branch, tip, operation, onBranch, commits, total, base,
// pushedOn; each commit with sha, short, summary, message, author, email, time, parents,
// pushed.
void append_history_range_json(std::string& out, const HistoryRange& range);

}  // namespace ombrix::git
