// The seam between `run` and the two front ends. `main` picks one:
//   - the browser front end, `ombrix --serve` (src/shell/serve/serve_front_end.h), and
//   - the native window (src/shell/gtk/): when that folder provides
//     "shell/gtk/native_front_end.h" declaring
//       Result<std::unique_ptr<ombrix::shell::FrontEnd>>
//       ombrix::shell::gtk::make_native_front_end(ombrix::shell::FrontEndEnv env);
//     main.cpp picks it up (it checks with __has_include) for starts without --serve.
//
// A front end owns the window (real or virtual) and the page transport. It implements the
// shell operations, reports each page through `env.core.page_connected(link)` when it
// loads and `page_disconnected` when it goes (a reload is a new page), hands every page
// message to `env.core.receive(link, text)`, sends a window-manager close through
// `env.core.request_close()`, emits "window-resized" and "drag-drop" on
// `env.core.events()`, and ends the run through `env.quit(code)` (destroy: 0).
//
// The native page channel, as web/core/shell.ts expects it:
//   page -> shell: window.webkit.messageHandlers.ombrix.postMessage(<wire JSON text>)
//   shell -> page: evaluate `window.__ombrixReceive(<wire JSON text as a JS string>)`
//   byte answers:  after {"t":"bytes","id":n} the page fetches "/__ipc/bytes/{n}" once
//                  from its own origin and takes the response body as the bytes.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "common/result.h"
#include "shell/core/shell_core.h"
#include "shell/core/shell_operations.h"

namespace ombrix::app {
struct AppContext;
}

namespace ombrix::explorer {
class FileClipboard;
}

namespace ombrix::shell {

class FrontEnd : public ShellOperations {
 public:
  // Creates the window or the server; called once, on the main thread, before the main
  // loop runs. A failure ends the start with its text.
  virtual Status start() = 0;

  // What a later start of the program prints after it handed its paths over: the browser
  // mode's address line (the one it printed when it was ready), or a line saying where the
  // paths went.
  virtual std::string later_start_line() const { return "ombrix: the running Ombrix window received the paths"; }

  // The desktop clipboard as the file list of copy and paste, for a front end that has a
  // desktop; null for one that has none (the program then keeps the list itself).
  virtual std::shared_ptr<explorer::FileClipboard> file_clipboard() { return nullptr; }
};

struct FrontEndEnv {
  ShellCore& core;
  const app::AppContext& app;
  // Ends the main loop; the process then exits with `code`.
  std::function<void(int code)> quit;
};

using FrontEndFactory = std::function<Result<std::unique_ptr<FrontEnd>>(FrontEndEnv env)>;

}  // namespace ombrix::shell
