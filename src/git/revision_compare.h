// Comparing two revisions, or a revision with the working tree, without changing anything the
// user owns: the files that differ with the diff's line counts, how far the sides diverged and
// how many untracked files the tree holds; and the merge base of two revisions. A working-tree
// comparison runs git against a copy of the index in a private temporary folder, so the
// user's index file is only read. The branch details and the graph's comparison pane use
// `resolve_revision` and `has_head` too: keep their rules and texts stable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/result.h"
#include "git/changed_files.h"
#include "git/commit_log.h"

namespace ombrix::git {

struct DiffFilesResult {
  GraphCommit left;
  std::optional<GraphCommit> right;  // none: the right side is the working tree
  std::optional<std::string> head;   // short id of HEAD, for a working-tree comparison with a commit
  std::vector<ChangedFile> files;    // git's order; conflicted paths have status "U"
  std::uint32_t insertions = 0;
  std::uint32_t deletions = 0;
  std::uint32_t ahead = 0;      // commits on the right side (or HEAD) and not on the left
  std::uint32_t behind = 0;     // commits on the left and not on the right side
  std::uint32_t untracked = 0;  // untracked, not ignored files; 0 between two revisions
};

// The page's form as JSON text: keys "left", "right", "head", "files", "insertions",
// "deletions", "ahead", "behind", "untracked" in that order; absent values null.
void append_diff_files_json(std::string& out, const DiffFilesResult& r);

// The full hash of the commit a comparison side names, accepted only as a full 40- or
// 64-digit hash, "HEAD", a local branch or a remote-tracking branch (blanks around the name
// ignored). Tags and revision expressions are refused. Texts, with the trimmed name:
//   "\"{}\" is not a valid branch name."   empty, starting with "-" (git never runs), or
//                                          refused by check-ref-format --branch
//   "\"{}\" is not a branch in this repository."
//   "\"{}\" is not a commit in this repository."
Result<std::string> resolve_revision(const std::string& root, std::string_view name);

// Whether HEAD names a commit (false on an unborn branch and whenever git cannot say).
bool has_head(const std::string& root);

// The paths of `ls-files -u -z` output: the text after the first tab of each NUL-ended piece.
std::unordered_set<std::string> unmerged_paths(std::string_view output);

// The count before `word` in git's short-stat line (" 3 files changed, 5 insertions(+), 1
// deletion(-)"): the first piece between commas holding the word, its first word read as an
// unsigned 32-bit decimal ("+" allowed); 0 otherwise.
std::uint32_t shortstat_count(std::string_view text, std::string_view word);

// The merge base of two sides (each through resolve_revision, whose texts it answers); none
// when git finds none, as for unrelated histories, or fails.
Result<std::optional<std::string>> git_merge_base(const std::string& root, std::string_view left, std::string_view right);

// The comparison of `left` with `right`, or with the working tree when `right` is none.
// "could not compare: {reason}" when the private index cannot be made; any failing git run
// answers that run's text. The private folder is gone when this returns, whatever the outcome.
Result<DiffFilesResult> git_diff_files(const std::string& root, std::string_view left,
                                       const std::optional<std::string>& right);

}  // namespace ombrix::git
