// Text on the system clipboard (the CLIPBOARD selection), read asynchronously so that a slow
// or hung owner of the clipboard does not stop the window.
#pragma once

#include <string>

#include "shell/core/shell_operations.h"

namespace ombrix::shell::gtk {

// Answers the text, or fails with "the clipboard holds no text".
void read_clipboard_text(Reply reply);
void write_clipboard_text(const std::string& text, Reply reply);

}  // namespace ombrix::shell::gtk
