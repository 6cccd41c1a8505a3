/*
 * Builds GTK's file choosers and message boxes, shows them without waiting and answers from their
 * signal handlers. Both file dialogs set up a native chooser and end in `run_chooser`, whose heap
 * job carries the reply to `on_chooser_response`. Message and script boxes share `show_box`, whose
 * job also answers when the box is destroyed without a response. Each job must live until its
 * signal arrives, so none of them can sit on the stack of the function that shows the dialog.
 */
#include "shell/gtk/dialogs.h"

#include <cctype>
#include <filesystem>
#include <memory>

#include "text/utf8.h"

namespace ombrix::shell::gtk {
namespace {

namespace fs = std::filesystem;

void add_filters(GtkFileChooser* chooser, const std::vector<DialogFilter>& filters) {
  for (const auto& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& ext : f.extensions) {
      // A pattern of its own, because "*.*" would miss names without a dot.
      if (ext == "*") {
        gtk_file_filter_add_pattern(filter, "*");
        continue;
      }
      // Extensions match in either case, as they do on the system the page was written for.
      std::string pattern = "*.";
      // Each letter becomes a set of both its cases: "txt" gives "*.[tT][xX][tT]". The unsigned
      // type matters, as `isalpha` is undefined for negative values, which the bytes of UTF-8 text
      // can be in a plain char.
      for (unsigned char c : ext) {
        if (std::isalpha(c)) {
          pattern += '[';
          pattern += static_cast<char>(std::tolower(c));
          pattern += static_cast<char>(std::toupper(c));
          pattern += ']';
        } else if (c == '*' || c == '?' || c == '[' || c == ']') {
          pattern += '[';
          pattern += static_cast<char>(c);
          pattern += ']';
        } else {
          pattern += static_cast<char>(c);
        }
      }
      gtk_file_filter_add_pattern(filter, pattern.c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
}

// Where the chooser starts: a folder opens as the current folder, a file is selected in its
// folder (or, for a save, named in it).
void apply_default_path(GtkFileChooser* chooser, const std::optional<std::string>& default_path, bool save) {
  if (!default_path || default_path->empty()) return;
  std::error_code ec;
  const fs::path p(*default_path);
  // The `error_code` overloads report a missing or unreadable path as false instead of throwing.
  if (fs::is_directory(p, ec)) {
    gtk_file_chooser_set_current_folder(chooser, p.c_str());
    return;
  }
  if (p.has_parent_path() && fs::is_directory(p.parent_path(), ec))
    gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
  // A save may name a file that does not exist yet, so its name is only typed in:
  // "/data/report.txt" opens "/data" with "report.txt" as the name. An open selects the file,
  // which therefore has to exist.
  if (save) {
    if (p.has_filename()) gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
  } else if (fs::exists(p, ec)) {
    gtk_file_chooser_set_filename(chooser, p.c_str());
  }
}

// Created in `run_chooser` and freed by the response handler; `dialog` is the reference that
// `gtk_file_chooser_native_new` returned.
struct ChooserJob {
  GtkFileChooserNative* dialog;
  bool multiple;
  Reply reply;
};

void on_chooser_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<ChooserJob> job(static_cast<ChooserJob*>(data));
  // Stays null for any response but accept, which is how a cancelled dialog is told from a chosen
  // path.
  Json answer = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    Json list = Json::array();
    for (GSList* n = names; n; n = n->next) list.push_back(text::to_valid_utf8(static_cast<const char*>(n->data)));
    // The caller owns both the list and its strings; `list` already holds copies of the names.
    g_slist_free_full(names, g_free);
    if (job->multiple)
      answer = std::move(list);
    else if (!list.empty())
      answer = list.front();
  }
  job->reply(std::move(answer));
  // Gives up the creator's reference, once the names have been read and the reply has been called.
  g_object_unref(job->dialog);
}

void run_chooser(GtkFileChooserNative* dialog, bool multiple, Reply reply) {
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  auto* job = new ChooserJob{dialog, multiple, std::move(reply)};
  // Connected before the dialog is shown, so that no response can be missed.
  g_signal_connect(dialog, "response", G_CALLBACK(on_chooser_response), job);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

struct BoxJob {
  std::function<void(bool)> answer;
  bool answered = false;
  // The first answer wins. Pressing OK gives true, then the handler destroys the box, and the
  // false that comes from "destroy" is dropped here.
  void give(bool ok) {
    if (answered) return;
    answered = true;
    answer(ok);
  }
};

void show_box(GtkWindow* parent, GtkMessageType type, bool cancel, const std::string& title, const std::string& text,
              std::function<void(bool)> answer) {
  // The text goes in as an argument of "%s", so a percent sign in it is shown as it is and not
  // read as a format.
  GtkWidget* box = gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_DESTROY_WITH_PARENT), type,
                                          cancel ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(box), title.c_str());
  // Modal for input only: the main loop goes on (no gtk_dialog_run).
  gtk_window_set_modal(GTK_WINDOW(box), TRUE);
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  // Both handlers use the job, but the "destroy" connection owns it: its closure notify deletes
  // the job when that handler is disconnected.
  auto* job = new BoxJob{std::move(answer)};
  g_signal_connect(box, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                     // Cancel and closing the window both count as false, even in a box with OK
                     // alone.
                     static_cast<BoxJob*>(data)->give(response == GTK_RESPONSE_OK);
                     gtk_widget_destroy(GTK_WIDGET(d));
                   }),
                   job);
  // Closed with its parent, or by other means: the caller still gets its answer.
  g_signal_connect_data(box, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                          static_cast<BoxJob*>(data)->give(false);
                        }),
                        job, [](gpointer data, GClosure*) { delete static_cast<BoxJob*>(data); },
                        static_cast<GConnectFlags>(0));
  gtk_widget_show(box);
}

}  // namespace

void show_open_dialog(GtkWindow* parent, OpenDialogOptions options, Reply reply) {
  const GtkFileChooserAction action =
      options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
  const std::string title = options.title.value_or(options.directory ? "Open Folder" : "Open File");
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(title.c_str(), parent, action, "_Open", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, options.multiple);
  // The answer is made of file names, so places without a local path are kept out.
  gtk_file_chooser_set_local_only(chooser, TRUE);
  // The patterns are meant for file names and would be of no use when a folder is chosen.
  if (!options.directory) add_filters(chooser, options.filters);
  apply_default_path(chooser, options.default_path, false);
  run_chooser(dialog, options.multiple, std::move(reply));
}

void show_save_dialog(GtkWindow* parent, SaveDialogOptions options, Reply reply) {
  const std::string title = options.title.value_or("Save File");
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  // The chooser itself asks before an existing file is replaced, so an accepted path may name one
  // that exists.
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  add_filters(chooser, options.filters);
  apply_default_path(chooser, options.default_path, true);
  run_chooser(dialog, false, std::move(reply));
}

void show_message_dialog(GtkWindow* parent, MessageDialogOptions options, const std::string& default_title,
                         Reply reply) {
  GtkMessageType type = GTK_MESSAGE_INFO;
  if (options.kind == MessageKind::Warning) type = GTK_MESSAGE_WARNING;
  if (options.kind == MessageKind::Error) type = GTK_MESSAGE_ERROR;
  // `options.title` falls back to the caller's default when it is absent; an empty title that was
  // given is kept.
  show_box(parent, type, options.cancel_button, options.title.value_or(default_title), options.message,
           [reply = std::move(reply)](bool ok) { reply(Json(ok)); });
}

void show_script_box(GtkWindow* parent, bool confirm, const std::string& text, const std::string& title,
                     std::function<void(bool)> answer) {
  // `confirm` decides both the icon and whether there is a Cancel button; without it `answer`
  // still gets true for OK and false for a closed box.
  show_box(parent, confirm ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO, confirm, title, text, std::move(answer));
}

}  // namespace ombrix::shell::gtk
