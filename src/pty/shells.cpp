/*
 * Turns a fixed table of shells and a probe of the system into the list of shells that can be
 * started. discover_shells settles the login shell first and remembers its table id, then resolves
 * the other entries through find_on_path, with a fixed location as second choice. What the code
 * learns of the system comes through the ShellProbe it is given; system_probe supplies the real
 * one.
 */
#include "pty/shells.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string_view>

#include "text/utf8.h"

namespace ombrix::pty {
namespace {

struct KnownShell {
  std::string_view id;
  std::string_view name;
  std::string_view file;      // the name looked up on PATH
  std::string_view fallback;  // where the system puts it when PATH misses it
  std::vector<std::string> args;
};

const std::vector<KnownShell>& known_shells() {
  // Built once, on the first call, and never changed, so pointers and views into it stay valid for
  // callers. Its order is the order of the result.
  static const std::vector<KnownShell> kShells = {
      {"bash", "Bash", "bash", "/bin/bash", {}},
      {"zsh", "Zsh", "zsh", "/bin/zsh", {}},
      {"fish", "fish", "fish", "/usr/bin/fish", {}},
      {"pwsh", "PowerShell 7", "pwsh", "/opt/microsoft/powershell/7/pwsh", {"-NoLogo"}},
      {"dash", "Dash", "dash", "/bin/dash", {}},
      {"sh", "sh", "sh", "/bin/sh", {}},
  };
  return kShells;
}

// Without a slash, find_last_of gives npos and npos + 1 wraps to 0, so the whole text is the name.
std::string_view base_name(std::string_view path) { return path.substr(path.find_last_of('/') + 1); }

ShellInfo info_of(const KnownShell& shell, std::string program) {
  return ShellInfo{std::string(shell.id), std::string(shell.name), text::to_valid_utf8(program), shell.args};
}

}  // namespace

Json ShellInfo::to_json() const {
  Json out = Json::object();
  out["id"] = id;
  out["name"] = name;
  out["program"] = program;
  out["args"] = args;
  return out;
}

ShellProbe system_probe() {
  ShellProbe probe;
  probe.env = [](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  };
  probe.is_program = [](const std::string& path) {
    struct stat st {};
    // The folder test is needed because X_OK also succeeds on a folder that may be entered.
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
  };
  probe.account_shell = []() -> std::optional<std::string> {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buf(16384);
    // A user without an entry gives a return of 0 with `found` null, so both are tested.
    if (::getpwuid_r(::getuid(), &entry, buf.data(), buf.size(), &found) != 0 || !found || !found->pw_shell ||
        !*found->pw_shell)
      return std::nullopt;
    std::string shell = found->pw_shell;
    // An account that may not log in has /usr/sbin/nologin or /bin/false here: only the
    // shells the system lists count.
    std::ifstream listed("/etc/shells");
    // Without a readable list there is nothing to check against, and the account's shell is taken
    // as it is.
    if (!listed) return shell;
    for (std::string line; std::getline(listed, line);)
      if (line == shell) return shell;
    return std::nullopt;
  };
  return probe;
}

std::optional<std::string> find_on_path(const std::string& name, const ShellProbe& probe) {
  auto path = probe.env("PATH");
  if (!path) return std::nullopt;
  std::string_view rest = *path;
  while (true) {
    auto colon = rest.find(':');
    // At the last entry `colon` is npos and substr takes all that is left. For "sh",
    // "/usr/bin::/bin/" tries "/usr/bin/sh", then "/bin/sh".
    std::string_view folder = rest.substr(0, colon);
    if (!folder.empty()) {
      std::string candidate(folder);
      if (candidate.back() != '/') candidate += '/';
      candidate += name;
      if (probe.is_program(candidate)) return candidate;
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

std::vector<ShellInfo> discover_shells(const ShellProbe& probe) {
  std::vector<ShellInfo> out;
  std::optional<std::string> login = probe.env("SHELL");
  // An empty SHELL counts as unset. One that is set but fails the test below is not replaced by
  // the account's.
  if (!login || login->empty()) login = probe.account_shell();
  std::string_view login_id;
  if (login && !login->empty() && login->front() == '/' && probe.is_program(*login)) {
    const std::string_view file = base_name(*login);
    const KnownShell* known = nullptr;
    for (const auto& shell : known_shells())
      if (shell.file == file) known = &shell;
    if (known) {
      out.push_back(info_of(*known, *login));
      login_id = known->id;
    } else {
      // A login shell outside the table, such as "/usr/bin/ksh", is named "ksh" and gets no
      // arguments.
      out.push_back(ShellInfo{"login", text::to_valid_utf8(file), text::to_valid_utf8(*login), {}});
    }
  }
  for (const auto& shell : known_shells()) {
    // Compared by id, not path: with "/opt/bin/bash" as login shell, a second bash on PATH is left
    // out.
    if (shell.id == login_id) continue;
    std::optional<std::string> program = find_on_path(std::string(shell.file), probe);
    if (!program && probe.is_program(std::string(shell.fallback))) program = std::string(shell.fallback);
    if (program) out.push_back(info_of(shell, *program));
  }
  return out;
}

}  // namespace ombrix::pty
