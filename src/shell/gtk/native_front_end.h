// The native front end: the window "main" with its web view, on GTK 3 and WebKitGTK 4.1.
#pragma once

#include <memory>

#include "common/result.h"
#include "shell/core/front_end.h"

namespace ombrix::shell::gtk {

struct NativeOptions {
  // The smoke test's control channel on standard input (see test_channel.h).
  bool test_hooks = false;
};

Result<std::unique_ptr<FrontEnd>> make_native_front_end(FrontEndEnv env, NativeOptions options = {});

}  // namespace ombrix::shell::gtk
