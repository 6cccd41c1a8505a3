// The one record for a changed path that every file list of the git client shows (a commit's
// files, a stash's, a comparison's), the one reader of git's name-status output that makes
// it, and the one writer of such a list for the page. The stash list, the branch comparison
// and the commit detail build on these under the contracts below; keep them stable.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace ombrix::git {

struct ChangedFile {
  std::string path;                     // the root joined with `rel` (repo_path_to_abs)
  std::string rel;                      // as git printed it, "/" separators; the destination of a rename or copy
  std::string status;                   // git's status letter alone ("R", not "R100"): one character
  std::optional<std::string> orig_rel;  // the source of a rename ("R") or copy ("C"); none otherwise

  bool operator==(const ChangedFile&) const = default;
};

// Reads the standard output of a git run with `--name-status -z`, taken as lossy UTF-8
// (every text of the result is valid UTF-8). The output is cut at NUL; each piece loses its
// leading CR and LF characters and pieces empty after that are skipped. Then, entry by
// entry: a status piece, whose first character is `status`; one path; for "R" and "C" a
// second path, the first being `orig_rel`. Entries come in git's order, unsorted, duplicates
// kept. Never fails: output that ends inside an entry gives the entries completed before it.
// `root` is the root text given to git and only prefixes `path`.
std::vector<ChangedFile> parse_name_status(std::string_view output, std::string_view root);

// A full commit id: 40 (SHA-1) or 64 (SHA-256) characters of 0-9, a-f, A-F. Abbreviations,
// ref names and anything that git could read as an option are not.
bool is_full_commit_id(std::string_view id);

inline constexpr std::string_view kNotACommitId = "not a commit id";

// The files commit `sha` changed against its first parent (a merge against its first parent
// only, a root commit every file as added), renames detected:
//   show --format= --name-status -z -M --diff-merges=first-parent {sha}
// read-only (--no-optional-locks). `sha` must pass is_full_commit_id, else "not a commit id"
// and git does not run. An unknown id answers git's own error text; a commit that changes
// nothing an empty list.
Result<std::vector<ChangedFile>> commit_files(const std::string& root, const std::string& sha);

// Appends the page's form of a list as JSON text: an array in list order of objects with
// exactly the keys "path", "rel", "status", "origRel" in that order, "origRel" null when
// absent. Records that carry a list of files (a comparison, a commit's details) write their
// "files" member with it.
void append_changed_files_json(std::string& out, const std::vector<ChangedFile>& files);

}  // namespace ombrix::git
