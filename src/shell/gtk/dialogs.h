// The native dialogs the page asks for: open and save choosers (GtkFileChooserNative, so the
// desktop's portal chooser is used where there is one) and message boxes. Each is shown
// without a nested main loop: the answer arrives later through the reply, and commands keep
// being answered meanwhile.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "shell/core/shell_operations.h"

namespace ombrix::shell::gtk {

// Answers null when cancelled, else a path, or a list of paths with `multiple`.
void show_open_dialog(GtkWindow* parent, OpenDialogOptions options, Reply reply);
// Answers null when cancelled, else the chosen path.
void show_save_dialog(GtkWindow* parent, SaveDialogOptions options, Reply reply);
// Answers true for OK, false for Cancel or a closed box.
void show_message_dialog(GtkWindow* parent, MessageDialogOptions options, const std::string& default_title,
                         Reply reply);
// The same box for the page's alert() and confirm().
void show_script_box(GtkWindow* parent, bool confirm, const std::string& text, const std::string& title,
                     std::function<void(bool)> answer);

}  // namespace ombrix::shell::gtk
