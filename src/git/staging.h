// Whole-file staging: put files into the index, take them out again, and discard their
// unstaged changes (tracked files back to their staged content, untracked files to the
// Trash). Path lists reach git on standard input, NUL-terminated, so command lines stay
// short whatever the selection; only `ls-files` takes paths as arguments, in batches.
#pragma once

#include <string>
#include <vector>

#include "common/result.h"

namespace ombrix::git {

// The repository-relative forms of `paths`, same order; the first path outside the root
// fails with "{path} is not inside the repository {root}" before anything runs.
Result<std::vector<std::string>> pathspec_input(const std::string& root, const std::vector<std::string>& paths);

// Every entry followed by one NUL byte: the standard input of "--pathspec-from-file=-".
std::string nul_list(const std::vector<std::string>& rels);

// The batches `ls_files_batched` runs: a path joins the current batch unless the batch holds
// a path already and its weight plus the path's length passes kLsFilesBatchWeight; every
// path adds its length plus 3.
inline constexpr std::size_t kLsFilesBatchWeight = 23999;
std::vector<std::vector<std::string>> ls_files_batches(const std::vector<std::string>& rels);

// `ls-files -z {extra} -- {batch}` per batch, the listed paths in output order.
Result<std::vector<std::string>> ls_files_batched(const std::string& root, const std::vector<std::string>& extra,
                                                  const std::vector<std::string>& rels);

Status stage_paths(const std::string& root, const std::vector<std::string>& paths);

// `restore --staged`, or before the first commit `rm --cached` (the files stay on disk).
Status unstage_paths(const std::string& root, const std::vector<std::string>& paths);

Status discard_paths(const std::string& root, const std::vector<std::string>& paths);

}  // namespace ombrix::git
