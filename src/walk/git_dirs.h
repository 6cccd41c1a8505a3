// Where git keeps what the walker needs: a folder's repository (a ".git" folder, or a ".git"
// file with a "gitdir: " line, as worktrees and submodules have), the repository's
// "info/exclude", and the user's global excludes file from git's configuration. Reads files;
// keeps no state.
#pragma once

#include <optional>
#include <string>

namespace ombrix::walk {

// The git folder of the repository whose top is `folder`, or none when `folder` holds no
// ".git" (or a ".git" file without a readable "gitdir: " line).
std::optional<std::string> git_dir_of(const std::string& folder);

// "info/exclude" of a git folder (of the common folder for a linked worktree).
std::string exclude_file_of(const std::string& git_dir);

// `core.excludesFile` of "$XDG_CONFIG_HOME/git/config" and then "~/.gitconfig" (the later
// wins), with "~/" expanded; else "$XDG_CONFIG_HOME/git/ignore" ("~/.config/git/ignore").
// None without a home folder to start from.
std::optional<std::string> global_excludes_file();

// The `core.excludesFile` value of one configuration text, none when it sets none.
std::optional<std::string> excludes_file_setting(const std::string& config_text);

// A whole small file, none when it cannot be read or is larger than `limit`.
std::optional<std::string> read_small_file(const std::string& path, std::size_t limit);

}  // namespace ombrix::walk
