// Which shells are installed and how to start each: the user's login shell first, then bash,
// zsh, fish, PowerShell 7, dash and sh, each where it is found. Nothing is cached: every
// call looks again. The rules take the environment and the file system as parameters, so
// that they can be checked against fixtures.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"

namespace ombrix::pty {

struct ShellInfo {
  std::string id;    // "bash", "zsh", "fish", "pwsh", "dash", "sh", or "login" for a login shell of another kind
  std::string name;  // "Bash", ...
  std::string program;
  std::vector<std::string> args;

  // {id, name, program, args}, in that order.
  Json to_json() const;
};

// What discovery reads of the system.
struct ShellProbe {
  // An environment variable, or none when it is not set.
  std::function<std::optional<std::string>(const std::string&)> env;
  // Whether the path names a file that can be run (links followed; not a folder).
  std::function<bool(const std::string&)> is_program;
  // The login shell of the user's account, or none.
  std::function<std::optional<std::string>()> account_shell;
};

// The probe of the running program: its environment, the file system, the user database.
ShellProbe system_probe();

// The first folder of PATH (split at ':', empty entries skipped: the current folder never
// counts) holding a program of that name, joined with the name; none when PATH is not set or
// no folder holds one.
std::optional<std::string> find_on_path(const std::string& name, const ShellProbe& probe);

// The login shell ($SHELL, else the account's) when it is a program, then the table's shells
// that were found, without the one already given as the login shell.
std::vector<ShellInfo> discover_shells(const ShellProbe& probe);

}  // namespace ombrix::pty
