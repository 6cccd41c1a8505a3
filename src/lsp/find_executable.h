// Finding the program that a language server's command stands for, and the file tests the
// other look-ups share. Only environment variables and file metadata are read.
#pragma once

#include <optional>
#include <string>

namespace ombrix::lsp {

// Whether the path, links followed, names something that is not a folder.
bool is_file(const std::string& path);
// Whether the path, links followed, is a regular file that this user may run.
bool is_program(const std::string& path);

// The full path of the program `name` stands for, or none. The name is trimmed of white
// space and then of double quotes at its two ends. A name holding "/" is that path alone
// (a relative one counts from `base` when given, else from this process's folder);
// any other name is looked up in PATH (split at ":", empty entries skipped, so the current
// folder never counts), then in the per-user tool folders ~/.local/bin,
// $NPM_CONFIG_PREFIX/bin, ~/.npm-global/bin, ~/.cargo/bin, ${GOPATH:-~/go}/bin and
// ~/.dotnet/tools. The match must be a program (is_program).
std::optional<std::string> find_executable(const std::string& name, const std::string& base = {});

// An environment variable that is set and not empty.
std::optional<std::string> env_value(const char* name);

}  // namespace ombrix::lsp
