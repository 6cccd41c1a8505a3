// The desktop's clipboard as the file list of copy, cut and paste: the list is offered as
// "x-special/gnome-copied-files" ("copy" or "cut", then one file address a line), the form
// GNOME's and most other file managers read and write, and as "text/uri-list" for programs
// that only take addresses. Reading prefers the first form, which carries the cut mark.
//
// The commands call it from the blocking pool: every clipboard call is handed to the main
// thread, and the caller waits for its answer. A program holding the clipboard that does not
// answer within kAnswerWait makes the call fail with a "clipboard is busy" text.
#pragma once

#include <chrono>
#include <memory>

#include "platform/file_clipboard.h"

namespace ombrix::shell::gtk {

inline constexpr std::chrono::milliseconds kAnswerWait{5000};

inline constexpr const char* kGnomeCopiedFiles = "x-special/gnome-copied-files";
inline constexpr const char* kUriList = "text/uri-list";

class GtkFileClipboard final : public platform::FileClipboard {
 public:
  Status put(const platform::ClipboardFiles& files) override;
  Result<platform::ClipboardFiles> get() override;
  void clear() override;
};

}  // namespace ombrix::shell::gtk
