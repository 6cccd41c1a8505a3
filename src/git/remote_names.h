// The names of a repository's remotes, as "git remote" lists them, one a line.
// Kept for the branch commands until the remotes module's list_remotes is on this branch.
#pragma once

#include <string>
#include <vector>

#include "common/result.h"

namespace ombrix::git {

Result<std::vector<std::string>> remote_names(const std::string& root);

}  // namespace ombrix::git
