// The working-tree status of a repository: branch, upstream and divergence, the operation in
// progress with its step and message, every changed, conflicted and untracked file, the
// remotes, the stashes and the parents of HEAD.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"

namespace ombrix::git {

struct StatusFile {
  std::string path;                     // absolute
  std::optional<std::string> orig_path; // absolute; renames and copies only
  std::string index;                    // one letter, "." unchanged, "?" untracked
  std::string worktree;
  bool conflicted = false;
  bool untracked = false;

  bool operator==(const StatusFile&) const = default;
};

struct RemoteInfo {
  std::string name;
  std::string url;  // the fetch address

  bool operator==(const RemoteInfo&) const = default;
};

// What `status --porcelain=v2 --branch -z` says, before the other runs add to it.
struct PorcelainStatus {
  std::optional<std::string> branch;    // none when detached
  std::optional<std::string> head;      // 7 characters; none before the first commit
  std::optional<std::string> upstream;
  bool ab_seen = false;
  std::uint32_t ahead = 0;
  std::uint32_t behind = 0;
  std::vector<StatusFile> files;        // in git's order
};

struct RepoStatus {
  std::string root;
  std::optional<std::string> branch;
  std::optional<std::string> head;
  std::optional<std::string> upstream;
  bool upstream_gone = false;
  std::uint32_t ahead = 0;
  std::uint32_t behind = 0;
  std::optional<std::string> operation;
  std::optional<std::string> operation_message;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> operation_step;
  std::vector<StatusFile> files;
  std::vector<RemoteInfo> remotes;
  std::optional<std::string> stash;
  std::uint32_t stash_count = 0;
  std::optional<std::uint32_t> head_parents;
};

// Parses the NUL-separated output (any bytes; invalid UTF-8 reads as U+FFFD). Records that
// fit no rule are skipped one by one.
PorcelainStatus parse_porcelain_status(std::string_view output, std::string_view root);

// git's two-letter code as two one-letter texts, "." for a missing letter.
std::pair<std::string, std::string> split_status_code(std::string_view code);

// The fetch addresses of `remote -v`, in git's order.
std::vector<RemoteInfo> parse_remotes(std::string_view output);

// The repository's git folder ("rev-parse --absolute-git-dir"), none when git cannot say.
std::optional<std::string> absolute_git_dir(const std::string& root);

// "rebase", "am", "merge", "cherry-pick", "revert", or none; never fails.
std::optional<std::string> git_operation_in_progress(const std::string& root);

// The instructions of a rebase instruction file: lines that are not empty, not comments and
// not exec instructions. None when the file cannot be read.
std::optional<std::uint32_t> count_todo_steps(const std::string& folder, const std::string& name);

// A file holding one unsigned 32-bit number (leading "+" allowed, white space around).
std::optional<std::uint32_t> read_number_file(const std::string& path);

// The stash commits, newest first; empty when git cannot list them.
std::vector<std::string> stash_ids(const std::string& root);

// The whole status of the repository holding `path`; none outside a repository.
Result<std::optional<RepoStatus>> read_status(const std::string& path);

}  // namespace ombrix::git
