/*
 * Reading hands a heap copy of the reply to GTK's callback and returns at once, while writing
 * answers before it returns.
 */
#include "shell/gtk/clipboard.h"

#include <gtk/gtk.h>

#include <memory>

#include "text/utf8.h"

namespace ombrix::shell::gtk {

void read_clipboard_text(Reply reply) {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_request_text(
      clipboard,
      [](GtkClipboard*, const gchar* text, gpointer data) {
        // Takes back the copy allocated below, so it is freed on both paths out of the callback.
        std::unique_ptr<Reply> reply(static_cast<Reply*>(data));
        if (!text) {
          (*reply)(make_error("the clipboard holds no text"));
          return;
        }
        (*reply)(Json(text::to_valid_utf8(text)));
      },
      new Reply(std::move(reply)));
}

void write_clipboard_text(const std::string& text, Reply reply) {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  // GTK copies the text, so the caller's string need not outlive this call.
  gtk_clipboard_set_text(clipboard, text.data(), static_cast<gint>(text.size()));
  // A clipboard manager keeps the text once the program has ended.
  gtk_clipboard_set_can_store(clipboard, nullptr, 0);
  reply(Json(nullptr));
}

}  // namespace ombrix::shell::gtk
