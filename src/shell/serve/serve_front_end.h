// The browser front end, `ombrix --serve`: a libsoup HTTP + WebSocket server on the main
// loop, bound to 127.0.0.1 only, that serves the embedded interface and carries the wire
// protocol over the WebSocket "/bridge". Every request needs the run's random token (the
// cookie set by "GET /?token=T", or the header "X-Ombrix-Token"). The window is virtual;
// dialogs, clipboard, opener and updater are emulated. With test hooks the tests can queue
// dialog answers, drop files, request a close, emit events and read the virtual state.
#pragma once

#include <cstdint>
#include <memory>

#include "common/result.h"
#include "shell/core/front_end.h"

namespace ombrix::shell::serve {

struct ServeOptions {
  std::uint16_t port = 0;  // 0: any free port
  bool test_hooks = false;
};

Result<std::unique_ptr<FrontEnd>> make_serve_front_end(FrontEndEnv env, ServeOptions options);

}  // namespace ombrix::shell::serve
