// Settling one conflicted file by taking the whole file from one side.
#pragma once

#include <string>

#include "common/result.h"

namespace ombrix::git {

// "ours" (stage 2) or "theirs" (stage 3). Answers "kept" when that side's version is now in
// the working tree and staged, "deleted" when that side had deleted the file and it was
// removed. A path without conflict entries is refused and left alone.
Result<std::string> resolve_side(const std::string& root, const std::string& path, const std::string& side);

}  // namespace ombrix::git
