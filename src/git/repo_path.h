// Repository-relative paths ("/"-separated, no leading separator, "" for the root) and back.
// Inside-the-root tests compare bytes exactly: Linux names are case-sensitive, so a
// case-blind test would let a command act on a different file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace ombrix::git {

// The root joined with `rel`, one "/" between them.
std::string repo_path_to_abs(std::string_view root, std::string_view rel);

// The part of `path` below `root` by text alone (trailing separators of both ignored,
// separators after the root skipped), or none when the path is not at or below the root.
std::optional<std::string> relative_by_prefix(std::string_view root, std::string_view path);

// `path` relative to `root`, tried as given and then in canonical form (a path reached
// through a link into the repository); else "{path} is not inside the repository {root}".
Result<std::string> repo_relative_path(const std::string& root, const std::string& path);

}  // namespace ombrix::git
