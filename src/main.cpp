// The program entry: answers --help and --version, reads the options, picks the front end
// (the browser mode with --serve, else the native window) and hands over to `run`.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "app/run.h"
#include "app/version.h"
#include "shell/gtk/native_front_end.h"
#include "shell/serve/serve_front_end.h"

namespace {

constexpr const char* kUsage =
    "usage: ombrix [PATH...]\n"
    "       ombrix --serve [--port N] [PATH...]\n";

constexpr const char* kHelp =
    "Ombrix, a fast editor for text, JSON and very large files.\n"
    "\n"
    "Opens the files and folders given (in the running window when one is open).\n"
    "\n"
    "  --serve       serve the editor to a browser on 127.0.0.1 instead of opening a window,\n"
    "                and print the address to open (OMBRIX_URL=...)\n"
    "  --port N      the port for --serve (default: any free port)\n"
    "  --help        show this help and exit\n"
    "  --version     show the version and exit\n"
    "\n"
    "Without a display (DISPLAY and WAYLAND_DISPLAY unset) only --serve can run.\n";

// --help and --version are answered before anything starts, as a program here answers them.
std::optional<int> answer_information(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i] ? argv[i] : "";
    if (arg == "--help" || arg == "-h") {
      std::printf("%s\n%s", kUsage, kHelp);
      return 0;
    }
    if (arg == "--version") {
      std::printf("Ombrix %s\n", ombrix::app::kProgramVersion);
      return 0;
    }
  }
  return std::nullopt;
}

bool has_display() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace ombrix;
  if (auto code = answer_information(argc, argv)) return *code;
  auto options = app::parse_command_line(argc, argv);
  if (!options) {
    std::fprintf(stderr, "ombrix: %s\n%s", options.message().c_str(), kUsage);
    return 2;
  }

  // A start without a window to open still hands its paths to a running instance first:
  // `run` asks the factory only after the single-instance check.
  shell::FrontEndFactory factory;
  if (options->serve) {
    shell::serve::ServeOptions serve{options->port.value_or(0), options->test_hooks};
    factory = [serve](shell::FrontEndEnv env) { return shell::serve::make_serve_front_end(std::move(env), serve); };
  } else {
    // The native window takes --test-hooks too: the smoke test's control channel.
    shell::gtk::NativeOptions native{options->test_hooks};
    factory = [native](shell::FrontEndEnv env) -> Result<std::unique_ptr<shell::FrontEnd>> {
      if (!has_display())
        return make_error("no display to open a window on (DISPLAY and WAYLAND_DISPLAY are unset); "
                          "start ombrix --serve to use the editor in a browser");
      return shell::gtk::make_native_front_end(std::move(env), native);
    };
  }
  return app::run(*options, factory);
}
