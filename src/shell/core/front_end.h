// The seam between `run` and the two front ends, which `main` picks:
//   - the browser front end, `ombrix --serve` (shell/serve/serve_front_end.h), and
//   - the native window (shell/gtk/native_front_end.h), for every other start.
//
// A front end owns the window (real or virtual) and the page transport. It implements the
// shell operations, reports each page through `env.core.page_connected(link)` when it
// loads and `page_disconnected` when it goes (a reload is a new page), hands every page
// message to `env.core.receive(link, text)` (binary ones to `receive_binary` or
// `receive_part`), sends a window-manager close through `env.core.request_close()`, emits
// "window-resized" and "drag-drop" on `env.core.events()`, routes its test hooks to the
// core's (test_hooks.h), and ends the run through `env.quit(code)` (destroy: 0). How each
// carries the wire messages and their parts is its link's business (protocol.h,
// page_link.h; the native window's in gtk/page_channel.h).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "common/result.h"
#include "shell/core/app_record.h"
#include "shell/core/shell_core.h"
#include "shell/core/shell_operations.h"

namespace ombrix::platform {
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
  virtual std::shared_ptr<platform::FileClipboard> file_clipboard() { return nullptr; }
};

struct FrontEndEnv {
  ShellCore& core;
  const AppRecord& app;
  // Ends the main loop; the process then exits with `code`.
  std::function<void(int code)> quit;
};

using FrontEndFactory = std::function<Result<std::unique_ptr<FrontEnd>>(FrontEndEnv env)>;

}  // namespace ombrix::shell
