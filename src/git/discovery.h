// Finding the repository of a path (through git, or by the file system alone), whether git
// can run at all, and creating a repository.
#pragma once

#include <optional>
#include <string>

#include "common/result.h"

namespace ombrix::git {

// The nearest folder at or above `path` that exists, or none.
std::optional<std::string> nearest_existing_folder(const std::string& path);

// The working-tree root holding `path` in canonical form, none outside a repository (also
// inside a ".git" folder, or when git is missing), or git's text when it refuses the
// repository for its owner.
Result<std::optional<std::string>> find_repo_root(const std::string& path);

// The folder at or above `path` that holds a ".git" entry or has the shape of a bare
// repository, in canonical form; no git process is started.
std::optional<std::string> find_root_on_disk(const std::string& path);

// git's version line, or none when git cannot be run.
std::optional<std::string> git_version();

// Creates a repository in an existing folder that is not inside one.
Status init_repository(const std::string& path);

}  // namespace ombrix::git
