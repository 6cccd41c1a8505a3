// Recording the staged changes as a commit, or amending the last one.
#pragma once

#include <string>

#include "common/result.h"

namespace ombrix::git {

struct CommitResult {
  std::string sha;      // short hash of the new HEAD
  std::string summary;  // its subject
};

// The message goes to git exactly as given (git cleans it up); an amend with a blank
// message keeps the last commit's message.
Result<CommitResult> commit_changes(const std::string& root, const std::string& message, bool amend);

}  // namespace ombrix::git
