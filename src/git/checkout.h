// Switching the working tree to another branch: a local branch, a new branch at the current
// commit, or a remote branch picked from the branch list (which means the local branch of the
// same name, made to track the remote branch when it does not exist yet).
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace ombrix::git {

// '"{}" is not a valid branch name.' with the trimmed name.
std::string invalid_branch_name_text(std::string_view trimmed);

// `name` is trimmed; an empty one or one beginning with "-" is refused before any git run
// (also with `create`), as is a remote branch whose local name would begin with "-". With
// `create`: "switch -c {name}". Otherwise a local branch of that name wins; a name that is
// not a remote-tracking branch goes to "switch {name}" for git's own rules; a remote branch
// means the local name after the longest remote prefix: switched to as it is when it exists,
// else created at the remote branch with it as upstream. Errors are git's texts (nothing
// probed beforehand changes anything) or the failure to list the remotes.
Status git_checkout(const std::string& root, std::string_view name, bool create);

}  // namespace ombrix::git
