// `run`: the program's one start-up routine (single instance, shared state, application
// context, dispatcher, front end, setup hook, main loop).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "shell/core/front_end.h"

namespace ombrix::app {

struct RunOptions {
  bool serve = false;                  // --serve: the browser front end
  std::optional<std::uint16_t> port;   // --port N (0: any free port)
  bool test_hooks = false;             // --test-hooks
  // The program's path first, then the arguments that are not the shell's own options
  // (option values such as the port number are not paths).
  std::vector<std::string> args;
};

// Reads the shell's own options and refuses any other; every other argument is kept for the
// launch paths. --help and --version are answered by the entry before this runs.
Result<RunOptions> parse_command_line(int argc, char** argv);

// Runs the program with the front end `make_front_end` builds; answers the exit code.
int run(const RunOptions& options, const shell::FrontEndFactory& make_front_end);

}  // namespace ombrix::app
