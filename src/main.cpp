// The program entry: picks the front end and hands over to `run`.
#include <cstdio>
#include <cstdlib>

#include "app/run.h"
#include "shell/serve/serve_front_end.h"

#if __has_include("shell/gtk/native_front_end.h")
#include "shell/gtk/native_front_end.h"
#define OMBRIX_HAS_NATIVE_WINDOW 1
#else
#define OMBRIX_HAS_NATIVE_WINDOW 0
#endif

namespace {

bool has_display() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace ombrix;
  auto options = app::parse_command_line(argc, argv);
  if (!options) {
    std::fprintf(stderr, "ombrix: %s\nusage: ombrix [PATH...]\n       ombrix --serve [--port N] [--test-hooks] [PATH...]\n",
                 options.message().c_str());
    return 2;
  }

  // A start without a window to open still hands its paths to a running instance first:
  // `run` asks the factory only after the single-instance check.
  shell::FrontEndFactory factory;
  if (options->serve) {
    shell::serve::ServeOptions serve{options->port.value_or(0), options->test_hooks};
    factory = [serve](shell::FrontEndEnv env) { return shell::serve::make_serve_front_end(std::move(env), serve); };
  } else {
#if OMBRIX_HAS_NATIVE_WINDOW
    // The native window takes --test-hooks too: the smoke test's control channel.
    shell::gtk::NativeOptions native{options->test_hooks};
    factory = [native](shell::FrontEndEnv env) -> Result<std::unique_ptr<shell::FrontEnd>> {
      if (!has_display())
        return make_error("no display to open a window on (DISPLAY and WAYLAND_DISPLAY are unset); "
                          "start ombrix --serve to use the editor in a browser");
      return shell::gtk::make_native_front_end(std::move(env), native);
    };
#else
    factory = [](shell::FrontEndEnv env) -> Result<std::unique_ptr<shell::FrontEnd>> {
      (void)env;
      (void)has_display;
      return make_error("this build has no native window; start ombrix --serve to use the editor in a browser");
    };
#endif
  }
  return app::run(*options, factory);
}
