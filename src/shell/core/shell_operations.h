// The shell's own functions that the page may call (window, dialogs, clipboard text,
// opener, updater), one interface that both front ends implement. The core decodes and
// checks each operation (allow-list, opener address patterns) before it calls in here.
// Every method runs on the main thread; a `Reply` is answered exactly once, on the main
// thread, possibly later (dialogs are shown without nested main loops).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "common/result.h"

namespace ombrix::shell {

using Reply = std::function<void(Result<Json>)>;

enum class Theme { Light, Dark };

// What the window runs on, as the About box names it: "GTK 3.24.38", "WebKitGTK 2.50".
struct RuntimeNames {
  std::string shell;
  std::string engine;
};

struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot: "txt", "json"
};

struct OpenDialogOptions {
  bool multiple = false;
  bool directory = false;
  std::optional<std::string> title;
  std::optional<std::string> default_path;
  std::vector<DialogFilter> filters;
};

struct SaveDialogOptions {
  std::optional<std::string> title;
  std::optional<std::string> default_path;
  std::vector<DialogFilter> filters;
};

enum class MessageKind { Info, Warning, Error };

struct MessageDialogOptions {
  std::string message;
  std::optional<std::string> title;
  MessageKind kind = MessageKind::Info;
  bool cancel_button = false;  // OK and Cancel instead of OK alone
};

class ShellOperations {
 public:
  virtual ~ShellOperations() = default;

  // The window "main".
  virtual void set_title(const std::string& title) = 0;
  virtual void minimize() = 0;
  virtual void maximize() = 0;
  virtual void unmaximize() = 0;
  virtual void toggle_maximize() = 0;
  virtual bool is_maximized() = 0;
  // Closes the window for good and ends the main loop with 0. The close-requested round
  // (page close guard) has already happened when this is called.
  virtual void destroy() = 0;
  // A left-button press on a drag region: move the window with the pointer.
  virtual void start_dragging() = 0;
  // nullopt: follow the system's colour scheme.
  virtual void set_theme(std::optional<Theme> theme) = 0;
  // A later start of the program: leave the minimized state, show, take the focus; each
  // step's failure is ignored.
  virtual void raise_window() = 0;

  // Dialogs. Open answers null (cancelled), a path, or a list of paths when `multiple`;
  // save answers null or a path; message answers true for OK, false otherwise.
  virtual void open_dialog(OpenDialogOptions options, Reply reply) = 0;
  virtual void save_dialog(SaveDialogOptions options, Reply reply) = 0;
  virtual void message_dialog(MessageDialogOptions options, Reply reply) = 0;
  // The page's answer to a dialog it shows itself (page_dialogs.h), for a front end without
  // system dialogs; one whose dialogs are the system's refuses it.
  virtual Status answer_dialog(std::uint64_t id, const Json& answer) = 0;

  // Clipboard text. Reading fails when the clipboard holds no text.
  virtual void read_clipboard_text(Reply reply) = 0;
  virtual void write_clipboard_text(std::string text, Reply reply) = 0;

  // Opener. `url` already matches one of the allowed address patterns.
  virtual Status open_url(const std::string& url) = 0;
  virtual Status reveal_item_in_dir(const std::string& path) = 0;

  // The toolkit and web engine of this front end.
  virtual RuntimeNames runtime_names() = 0;

  // Updater. check answers null (no update) or {"version","currentVersion","body","date"};
  // download fetches and verifies the update found by the last check; install installs
  // the downloaded update and restarts the program.
  virtual void check_update(Reply reply) = 0;
  virtual void download_update(Reply reply) = 0;
  virtual void install_update(Reply reply) = 0;
};

}  // namespace ombrix::shell
