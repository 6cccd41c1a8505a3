// What `pty_start` runs, decided from its request before anything is started: the argument
// list, the label its start errors name, the environment entries and the clamped size.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "platform/process.h"
#include "platform/pty.h"

namespace ombrix::pty {

struct StartRequest {
  std::string cwd;
  std::uint16_t cols = 0;
  std::uint16_t rows = 0;
  std::optional<std::string> command;
  std::optional<std::vector<std::string>> shell;
};

struct StartPlan {
  std::vector<std::string> argv;  // the program first
  std::string label;              // "the command" or "the shell"
  std::vector<platform::EnvChange> env;
  platform::TerminalSize size;
};

inline constexpr std::string_view kNoShellText = "No shell is set. Choose one in Settings > Terminal.";
// A command line runs through the system shell, as one argument exactly as given.
inline constexpr std::string_view kCommandShell = "/bin/sh";

// Rows 2..1000 and columns 10..2000.
platform::TerminalSize clamp_size(std::uint16_t cols, std::uint16_t rows);

// Whether the program's file stem (its last path component without the part from its last
// '.') is "bash" in any ASCII case.
bool is_bash_program(std::string_view program);

// Fails with kNoShellText when there is neither a command line nor a usable shell list. The
// working folder is not looked at here.
Result<StartPlan> plan_start(const StartRequest& request);

}  // namespace ombrix::pty
