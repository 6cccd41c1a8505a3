// Everything the graph's details pane shows of one commit beyond its graph row: both
// identities with their times, the whole message, git's short statistics line and the
// changed files. Three read-only git runs, one after the other; nothing kept between calls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "git/changed_files.h"

namespace ombrix::git {

struct CommitDetail {
  std::string sha;                   // %H, trimmed
  std::vector<std::string> parents;  // %P split at single spaces, empty pieces dropped
  std::string author;                // %an, as git wrote it
  std::string email;                 // %ae
  std::int64_t time = 0;             // %at, Unix seconds; 0 when not a decimal number
  std::string committer;             // %cn
  std::string committer_email;       // %ce
  std::int64_t commit_time = 0;      // %ct
  std::string message;               // %B without the spaces, tabs and line ends that trail it
  std::string stat;                  // git's one-line summary against the first parent, trimmed; "" when none
  std::vector<ChangedFile> files;    // against the first parent, git's order

  bool operator==(const CommitDetail&) const = default;
};

// The format of the first run; its output is what parse_commit_detail reads.
inline constexpr std::string_view kCommitDetailFormat = "--format=%H%x00%P%x00%an%x00%ae%x00%at%x00%cn%x00%ce%x00%ct%x00%B";

inline constexpr std::string_view kUnexpectedShowOutput = "unexpected output from git show";

// Reads `show -s` output in kCommitDetailFormat, taken as lossy UTF-8: the first eight NULs
// cut nine pieces, the ninth the whole rest (the message, NULs and all). Fewer than eight
// NULs give none. `stat` and `files` stay empty.
std::optional<CommitDetail> parse_commit_detail(std::string_view output);

// The page's form as JSON text: an object with exactly the keys "sha", "parents", "author",
// "email", "time", "committer", "committerEmail", "commitTime", "message", "stat", "files" in
// that order; the times integers in seconds.
void append_commit_detail_json(std::string& out, const CommitDetail& d);

// The details of commit `sha`, a full hash of 40 or 64 hexadecimal digits ("not a commit id"
// otherwise, and git does not run):
//   show -s {kCommitDetailFormat} {sha}
//   show --format= --shortstat --diff-merges=first-parent {sha}   (a failure leaves `stat` "")
//   commit_files(root, sha)                                        (a failure fails the call)
// A merge is described against its first parent only, by both `stat` and `files`.
Result<CommitDetail> git_commit_detail(const std::string& root, std::string_view sha);

}  // namespace ombrix::git
