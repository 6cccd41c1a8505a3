/*
 * Holds the operations the page can call by name, and the small functions behind them. A row's
 * `run` decodes the arguments if the operation takes a record, then calls its function with the
 * context and the reply. That function either answers itself, with a value, null or an error, or
 * hands the reply on to the window, which then has the duty to answer. The table is built once, on
 * first use, and the two checks at the end refuse a name without a row and an address that matches
 * no pattern.
 */
#include "shell/core/operation_table.h"

#include "platform/folders.h"
#include "platform/opener.h"
#include "platform/system_name.h"
#include "rpc/panic.h"
#include "shell/core/protocol.h"

namespace ombrix::shell {

// Stops at the first member that fails and returns its error, so `extensions` is untouched when
// `name` is bad.
Status read_record(const Json& value, DialogFilter& filter) {
  if (auto s = rpc::read_member(value, "name", filter.name); !s) return s;
  return rpc::read_member(value, "extensions", filter.extensions);
}

// Fits a function without arguments into the row's common signature. The payload is ignored, so
// arguments sent to such an operation are neither decoded nor refused here.
void OperationTable::add(std::string name, void (*call)(OperationContext&, Reply), NeedsWindow needs_window) {
  insert(OperationSpec{std::move(name), needs_window,
                       [call](OperationContext& ctx, rpc::Payload&, Reply reply) { call(ctx, std::move(reply)); }});
}

void OperationTable::insert(OperationSpec spec) {
  // Copied before `spec` is moved into the map, because the panic message still needs the name
  // after the move.
  std::string name = spec.name;
  if (!operations_.emplace(name, std::move(spec)).second) rpc::panic("shell operation " + name + " registered twice");
}

// Gives null for a name without a row. The map compares with std::less<>, so the view is looked up
// without making a string; the pointer stays valid as long as the table, since map entries do not
// move and no row is removed.
const OperationSpec* OperationTable::find(std::string_view name) const {
  auto it = operations_.find(name);
  return it == operations_.end() ? nullptr : &it->second;
}

std::vector<std::string> OperationTable::names() const {
  std::vector<std::string> out;
  for (const auto& [name, _] : operations_) out.push_back(name);
  return out;
}

namespace {

const Json kDone = nullptr;

struct TitleArgs {
  std::string title;
};
struct ThemeArgs {
  std::optional<std::string> theme;
};
struct UrlArgs {
  std::string url;
};
struct PathArgs {
  std::string path;
};
struct TextArgs {
  std::string text;
};
struct OpenArgs {
  std::optional<bool> multiple;
  std::optional<bool> directory;
  std::optional<std::string> title;
  std::optional<std::string> default_path;
  std::optional<std::vector<DialogFilter>> filters;
};
struct SaveArgs {
  std::optional<std::string> title;
  std::optional<std::string> default_path;
  std::optional<std::vector<DialogFilter>> filters;
};
// The answer stays plain JSON because its shape depends on the kind of dialog: a boolean, a path,
// a list of paths or null. PageDialogs numbers its dialogs from 1, so the default id 0 matches
// none of them.
struct AnswerArgs {
  std::uint64_t id = 0;
  Json answer;
};
struct MessageArgs {
  std::string message;
  std::optional<std::string> title;
  std::optional<std::string> kind;
  std::optional<bool> ok_cancel;
};

std::vector<DialogFilter> filters_of(std::optional<std::vector<DialogFilter>> filters) {
  return filters ? std::move(*filters) : std::vector<DialogFilter>{};
}

Result<Json> done_or(const Status& status) { return status ? Result<Json>(kDone) : Result<Json>(status.error()); }

// The application.
void app_version(OperationContext& c, Reply reply) { reply(Json(c.app.version)); }
void app_name(OperationContext& c, Reply reply) { reply(Json(c.app.product_name)); }
void home_folder(OperationContext&, Reply reply) { reply(Json(platform::home_folder().string())); }
// Takes the shell and engine names from the window, so its row keeps the default of needing one,
// unlike the rows for version and name.
void app_info(OperationContext& c, Reply reply) {
  RuntimeNames names = c.window->runtime_names();
  // Without a local folder there is no log folder to name, and `logDir` is answered as null
  // instead of a path.
  platform::Folders folders = platform::folders_from_environment();
  reply(Json{{"shell", names.shell},
             {"engine", names.engine},
             {"system", platform::system_name()},
             {"logDir", folders.local.empty() ? Json(nullptr) : Json(folders.logs().string())}});
}

// The window.
void set_title(OperationContext& c, TitleArgs a, Reply reply) {
  c.window->set_title(a.title);
  reply(kDone);
}
// A window action that answers nothing.
template <void (ShellOperations::*kAct)()>
void window_action(OperationContext& c, Reply reply) {
  (c.window->*kAct)();
  reply(kDone);
}
void is_maximized(OperationContext& c, Reply reply) { reply(Json(c.window->is_maximized())); }
// Answered first: the page may be gone once the window is.
void close_window(OperationContext& c, Reply reply) {
  reply(kDone);
  c.request_close();
}
void destroy_window(OperationContext& c, Reply reply) {
  // Answered before the window goes, as in close_window; this one skips the close round, so a
  // listening page is not asked first.
  reply(kDone);
  c.window->destroy();
}
// An empty optional equals neither word, so a null theme passes all three tests and reaches the
// window as no theme at all. The words are matched exactly: "dark" gives Theme::Dark, while "Dark"
// is refused by the last branch before the window is touched.
void set_theme(OperationContext& c, ThemeArgs a, Reply reply) {
  std::optional<Theme> theme;
  if (a.theme == "light") {
    theme = Theme::Light;
  } else if (a.theme == "dark") {
    theme = Theme::Dark;
  } else if (a.theme) {
    return reply(make_error(rpc::args_error("window.setTheme", "theme",
                                            "unknown theme " + dump_json(Json(*a.theme)) +
                                                ", expected \"light\", \"dark\" or null")));
  }
  c.window->set_theme(theme);
  reply(kDone);
}

// Dialogs.
void open_dialog(OperationContext& c, OpenArgs a, Reply reply) {
  // Absent flags count as false and absent filters as an empty list, so the window gets complete
  // options.
  c.window->open_dialog(OpenDialogOptions{a.multiple.value_or(false), a.directory.value_or(false), a.title,
                                          a.default_path, filters_of(std::move(a.filters))},
                        std::move(reply));
}
void save_dialog(OperationContext& c, SaveArgs a, Reply reply) {
  c.window->save_dialog(SaveDialogOptions{a.title, a.default_path, filters_of(std::move(a.filters))}, std::move(reply));
}
void message_dialog(OperationContext& c, MessageArgs a, Reply reply) {
  // Info stands when no kind is given. The last test lets an explicit "info" through and refuses
  // other words, so "warn" is answered with an error and no dialog is shown.
  MessageKind kind = MessageKind::Info;
  if (a.kind == "warning") {
    kind = MessageKind::Warning;
  } else if (a.kind == "error") {
    kind = MessageKind::Error;
  } else if (a.kind && *a.kind != "info") {
    return reply(make_error(rpc::args_error("dialog.message", "kind",
                                            "unknown kind " + dump_json(Json(*a.kind)) +
                                                ", expected \"info\", \"warning\" or \"error\"")));
  }
  c.window->message_dialog(MessageDialogOptions{a.message, a.title, kind, a.ok_cancel.value_or(false)},
                           std::move(reply));
}

void answer_dialog(OperationContext& c, AnswerArgs a, Reply reply) {
  // This reply belongs to the page's `dialog.answer` call and says whether the answer was
  // accepted; the one who asked for the dialog is answered through a separate reply.
  reply(done_or(c.window->answer_dialog(a.id, a.answer)));
}

// Clipboard text.
void read_clipboard(OperationContext& c, Reply reply) { c.window->read_clipboard_text(std::move(reply)); }
void write_clipboard(OperationContext& c, TextArgs a, Reply reply) {
  c.window->write_clipboard_text(std::move(a.text), std::move(reply));
}

// Opener.
void open_url(OperationContext& c, UrlArgs a, Reply reply) {
  // Checked before the window sees the address, so a refused one opens nothing and the page gets
  // the reason as its error.
  if (auto allowed = check_open_url(c.app, a.url); !allowed) return reply(make_error(allowed.message()));
  reply(done_or(c.window->open_url(a.url)));
}
void reveal_item(OperationContext& c, PathArgs a, Reply reply) { reply(done_or(c.window->reveal_item_in_dir(a.path))); }

// Updater.
void check_update(OperationContext& c, Reply reply) { c.window->check_update(std::move(reply)); }
void download_update(OperationContext& c, Reply reply) { c.window->download_update(std::move(reply)); }
void install_update(OperationContext& c, Reply reply) { c.window->install_update(std::move(reply)); }

OperationTable build_table() {
  using rpc::field;
  OperationTable t;
  // These three rows read no window, so they can run without one; a row that uses `c.window` must
  // keep the default.
  t.add("app.getVersion", app_version, NeedsWindow::kNo);
  t.add("app.getName", app_name, NeedsWindow::kNo);
  t.add("path.homeDir", home_folder, NeedsWindow::kNo);
  t.add("app.info", app_info);

  t.add<TitleArgs>("window.setTitle", {field("title", &TitleArgs::title)}, set_title);
  t.add("window.minimize", window_action<&ShellOperations::minimize>);
  t.add("window.maximize", window_action<&ShellOperations::maximize>);
  t.add("window.unmaximize", window_action<&ShellOperations::unmaximize>);
  t.add("window.toggleMaximize", window_action<&ShellOperations::toggle_maximize>);
  t.add("window.isMaximized", is_maximized);
  t.add("window.startDragging", window_action<&ShellOperations::start_dragging>);
  t.add("window.close", close_window);
  t.add("window.destroy", destroy_window);
  t.add<ThemeArgs>("window.setTheme", {field("theme", &ThemeArgs::theme)}, set_theme);

  t.add<OpenArgs>("dialog.open",
                  {field("multiple", &OpenArgs::multiple), field("directory", &OpenArgs::directory),
                   field("title", &OpenArgs::title), field("defaultPath", &OpenArgs::default_path),
                   field("filters", &OpenArgs::filters)},
                  open_dialog);
  t.add<SaveArgs>("dialog.save",
                  {field("title", &SaveArgs::title), field("defaultPath", &SaveArgs::default_path),
                   field("filters", &SaveArgs::filters)},
                  save_dialog);
  t.add<MessageArgs>("dialog.message",
                     {field("message", &MessageArgs::message), field("title", &MessageArgs::title),
                      field("kind", &MessageArgs::kind), field("okCancel", &MessageArgs::ok_cancel)},
                     message_dialog);
  t.add<AnswerArgs>("dialog.answer", {field("id", &AnswerArgs::id), field("answer", &AnswerArgs::answer)},
                    answer_dialog);

  t.add("clipboard.readText", read_clipboard);
  t.add<TextArgs>("clipboard.writeText", {field("text", &TextArgs::text)}, write_clipboard);

  t.add<UrlArgs>("opener.openUrl", {field("url", &UrlArgs::url)}, open_url);
  t.add<PathArgs>("opener.revealItemInDir", {field("path", &PathArgs::path)}, reveal_item);

  t.add("updater.check", check_update);
  t.add("updater.download", download_update);
  t.add("updater.install", install_update);
  return t;
}

}  // namespace

const OperationTable& shell_operation_table() {
  // Built on the first call, which C++ guarantees to happen once even across threads, and constant
  // afterwards, so pointers from find() last until the program ends. A name registered twice
  // panics at that first call.
  static const OperationTable table = build_table();
  return table;
}

Status check_shell_operation(std::string_view op) {
  if (shell_operation_table().find(op)) return {};
  return make_error("shell operation " + std::string(op) + " is not allowed");
}

Status check_open_url(const AppRecord& app, std::string_view url) {
  if (platform::url_allowed(url, app.opener_patterns)) return {};
  return make_error("opening " + std::string(url) + " is not allowed");
}

}  // namespace ombrix::shell
