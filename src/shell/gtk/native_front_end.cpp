/*
 * Puts together a GTK window, a web view and the channel between page and core, and carries out
 * what the core asks of the native side. start() builds them in order; from then on the web view's
 * callbacks bring page messages to env_.core, while the FrontEnd methods go the other way to
 * window, dialogs and clipboard. link_ is the current page channel, replaced when a new document
 * is committed or the old channel is dropped. Update work runs on detached threads and returns
 * through post_main, where a weak pointer to alive_ tells whether this object still exists. The
 * window state is saved before the window is destroyed, because a destroyed one has no state to
 * capture.
 */
#include "shell/gtk/native_front_end.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "common/detached.h"
#include "platform/folders.h"
#include "platform/opener.h"
#include "platform/single_instance.h"
#include "platform/window_state.h"
#include "shell/core/app_record.h"
#include "shell/core/asset_server.h"
#include "shell/core/main_thread.h"
#include "shell/core/shell_core.h"
#include "shell/core/test_hooks.h"
#include "shell/gtk/clipboard.h"
#include "shell/gtk/dialogs.h"
#include "shell/gtk/file_clipboard.h"
#include "shell/gtk/main_window.h"
#include "shell/gtk/page_bridge_module.h"
#include "shell/gtk/page_channel.h"
#include "shell/gtk/test_channel.h"
#include "shell/gtk/web_view.h"
#include "shell/web_view_policy.h"
#include "update/updater.h"

namespace ombrix::shell::gtk {
namespace {

void note(const std::string& text) {
  std::fprintf(stderr, "ombrix: %s\n", text.c_str());
  std::fflush(stderr);
}

// The window's own colour behind the page where the page leaves it transparent: the style
// sheet's fallback for the translucent backdrop this desktop does not have.
GdkRGBA backdrop_colour(bool dark) {
  GdkRGBA c{};
  gdk_rgba_parse(&c, dark ? "#202020" : "#f3f3f3");
  return c;
}

// Answers null when any step fails, and the window then simply gets no icon. Otherwise the caller
// owns the returned reference.
GdkPixbuf* icon_from_svg(const AppRecord& app) {
  const EmbeddedAsset* asset = find_asset(app, "/ombrix.svg");
  if (!asset) return nullptr;
  auto svg = decompress_asset(*asset);
  if (!svg) return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("svg", nullptr);
  if (!loader) return nullptr;
  // Set before the data is written, so the drawing is rendered at this size and not scaled
  // afterwards.
  gdk_pixbuf_loader_set_size(loader, 256, 256);
  GdkPixbuf* pixbuf = nullptr;
  // Closing finishes the decoding, so the pixbuf is fetched only after both calls succeeded.
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(svg->data()), svg->size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    // The loader owns the pixbuf; this reference lets it outlive the unref below.
    if (pixbuf) g_object_ref(pixbuf);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return pixbuf;
}

// What the updater has found and fetched so far; main thread only.
struct UpdateSlot {
  // The result of the last successful check, empty when that check found nothing.
  // download_update() needs it.
  std::optional<update::UpdateInfo> found;
  // The downloaded program, kept for install_update(). A successful check clears it, so it does
  // not outlast the offer it belongs to.
  std::optional<std::string> program;
  // Set on the main thread before a step's thread starts, and cleared there when its answer
  // arrives or the thread could not be started.
  bool busy = false;
};

// The FrontEnd of the native window. Its methods use window_ and view_ directly, so start() must
// have succeeded before the core calls them.
class NativeFrontEnd final : public FrontEnd {
 public:
  NativeFrontEnd(FrontEndEnv env, NativeOptions options)
      : env_(std::move(env)), options_(options), folders_(platform::folders_from_environment()),
        alive_(std::make_shared<UpdateSlot>()) {}

  ~NativeFrontEnd() override {
    // The loop ended some other way than through destroy: the state is still written.
    if (window_ && !window_->destroyed()) save_window_state();
    // Dependents go first: the test channel before the hooks it was given, and the page channel
    // before the view it was made from.
    test_channel_.reset();
    if (link_) link_->close();
    window_.reset();
    view_.reset();
  }

  // Only a missing display makes this fail. An unreadable state file or a page module that cannot
  // be installed is noted on stderr and the start goes on.
  Status start() override {
    // Unlike gtk_init(), this returns instead of ending the process, so the caller gets the error.
    if (!gtk_init_check(nullptr, nullptr)) return make_error("cannot open the display");
    const WindowRecord& record = env_.app.main_window;

    auto states = platform::read_window_states(platform::window_state_path(folders_));
    if (states) {
      saved_states_ = std::move(states).value();
    } else {
      // saved_states_ stays empty here, so the window opens with the record's geometry.
      note("the saved window state is not used: " + states.message());
    }
    std::optional<platform::WindowState> saved;
    if (auto* s = platform::find_window_state(saved_states_, record.label)) saved = *s;

    window_ = std::make_unique<MainWindow>(
        record, saved,
        MainWindow::Callbacks{[this] { env_.core.request_close(); },
                              [this](int w, int h) {
                                env_.core.events().emit(kWindowResizedEvent, Json{{"width", w}, {"height", h}});
                              }});
    WebView::Options view_options;
    view_options.data_dir = folders_.local / "webview";
    view_options.cache_dir = std::filesystem::path(g_get_user_cache_dir()) / platform::kAppIdentifier / "webview";
    view_options.console_to_stdout = options_.test_hooks;
    view_options.record_page_errors = options_.test_hooks;
    view_options.test_hooks = options_.test_hooks;
    // The page channel's own-process module, when it can be put where the web view loads it.
    // The smoke test also drives the script channel alone, which the page uses without it.
    const char* script_only = options_.test_hooks ? std::getenv("OMBRIX_TEST_SCRIPT_CHANNEL") : nullptr;
    // Outside a test run script_only is null and the module is tried. A variable that is set but
    // empty counts as unset.
    if (!(script_only && *script_only)) {
      auto private_folder = platform::single_instance_folder();
      // The folder's error is wrapped in the same Result type, so both ways of failing end in the
      // one note() below.
      auto module =
          private_folder ? install_page_bridge(*private_folder) : Result<std::filesystem::path>(private_folder.error());
      if (module)
        view_options.web_process_dir = *module;
      else
        note("the page talks to the program over the script channel only: " + module.message());
    }
    // The callbacks are handed over before any page exists; link_ stays empty until the first
    // page_committed.
    view_ = std::make_unique<WebView>(env_.app, view_options, web_view_callbacks());

    GtkSettings* settings = gtk_settings_get_default();
    gboolean prefer_dark = FALSE;
    gchar* theme_name = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme_name, nullptr);
    // Remembered now because set_theme() writes this same setting, and the desktop's own value
    // could not be read back afterwards.
    system_prefers_dark_ = prefer_dark;
    // A theme such as Adwaita-dark is dark even with the preference off, so the two fields can
    // differ.
    system_dark_ = prefer_dark || (theme_name && g_str_has_suffix(theme_name, "-dark"));
    // g_object_get() returned a copy of the string.
    g_free(theme_name);
    // Done before the load, so the right colour is there while the page has not painted yet.
    view_->set_background(backdrop_colour(system_dark_));

    window_->set_content(view_->widget());
    view_->load(app_url(record.url));
    // A window the record keeps hidden stays so until raise_window() shows it.
    if (record.visible) window_->show();
    // The icon is drawn from its SVG (the image loader and its library load first): after the
    // page's load has started, while the web view's own process starts up.
    if (GdkPixbuf* icon = icon_from_svg(env_.app)) {
      gtk_window_set_icon(window_->window(), icon);
      // The window holds its own reference to the icon.
      g_object_unref(icon);
    }

    if (options_.test_hooks) start_test_hooks();
    return {};
  }

  // --- the window ------------------------------------------------------------------------

  void set_title(const std::string& title) override { window_->set_title(title); }
  // These stay valid after destroy(), which destroys the GTK window but keeps the MainWindow
  // object, whose operations then do nothing.
  void minimize() override { window_->minimize(); }
  void maximize() override { window_->maximize(); }
  void unmaximize() override { window_->unmaximize(); }
  void toggle_maximize() override { window_->toggle_maximize(); }
  bool is_maximized() override { return window_->is_maximized(); }
  void start_dragging() override { window_->start_dragging(); }
  void raise_window() override { window_->raise(); }

  // Runs once; a second call returns at the first line. The state is captured while the window is
  // alive, and the core is told that the page is gone before the channel closes. view_ is left for
  // the destructor.
  void destroy() override {
    if (!window_ || window_->destroyed()) return;
    save_window_state();
    if (link_) {
      env_.core.page_disconnected(link_.get());
      link_->close();
      link_.reset();
    }
    window_->destroy();
    if (options_.test_hooks) TestChannel::report({{"event", "destroyed"}});
    env_.quit(0);
  }

  void set_theme(std::optional<Theme> theme) override {
    // No theme means following the desktop again.
    const bool dark = theme ? *theme == Theme::Dark : system_dark_;
    // Puts back the preference as start() read it, not system_dark_: with a "-dark" theme and the
    // preference off, the background is dark but the setting returns to off.
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                 theme ? static_cast<gboolean>(dark) : system_prefers_dark_, nullptr);
    view_->set_background(backdrop_colour(dark));
  }

  // --- dialogs, clipboard, opener -----------------------------------------------------------

  void open_dialog(OpenDialogOptions options, Reply reply) override {
    show_open_dialog(parent(), std::move(options), std::move(reply));
  }
  void save_dialog(SaveDialogOptions options, Reply reply) override {
    show_save_dialog(parent(), std::move(options), std::move(reply));
  }
  void message_dialog(MessageDialogOptions options, Reply reply) override {
    // The product name is the default title handed to the box.
    show_message_dialog(parent(), std::move(options), env_.app.product_name, std::move(reply));
  }
  // The window's dialogs are the system's: the page never shows one of its own.
  Status answer_dialog(std::uint64_t, const Json&) override {
    return make_error("this window's dialogs are the system's; the page answers none");
  }
  void read_clipboard_text(Reply reply) override { gtk::read_clipboard_text(std::move(reply)); }
  void write_clipboard_text(std::string text, Reply reply) override {
    gtk::write_clipboard_text(text, std::move(reply));
  }
  // GtkFileClipboard has no members, so a new one each time is as good as a shared one.
  std::shared_ptr<platform::FileClipboard> file_clipboard() override { return std::make_shared<GtkFileClipboard>(); }

  Status open_url(const std::string& url) override { return platform::open_url(url, env_.app.opener_patterns); }
  Status reveal_item_in_dir(const std::string& path) override {
    // A failure that arrives through this callback is only written to stderr; the caller has the
    // returned status alone.
    return platform::reveal_item_in_dir(path, [](Status st) {
      if (!st) note(st.message());
    });
  }

  // --- the updater -----------------------------------------------------------------------

  RuntimeNames runtime_names() override {
    // These functions report the libraries loaded at run time, which can be newer than the headers
    // the program was built with.
    return {"GTK " + std::to_string(gtk_get_major_version()) + "." + std::to_string(gtk_get_minor_version()) + "." +
                std::to_string(gtk_get_micro_version()),
            "WebKitGTK " + std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version())};
  }

  void check_update(Reply reply) override {
    // The thread gets copies of the settings and the version, so it never reads env_ while the
    // main thread uses it.
    run_update_step(std::move(reply), [settings = env_.app.updater, version = env_.app.version] {
      auto result = update::Updater(settings, version).check();
      // The second half of the step: run_update_step() calls it on the main thread, the only place
      // where the slot may be changed.
      return [result = std::move(result)](UpdateSlot& slot) mutable -> Result<Json> {
        // A failed check leaves the slot as it was, with an earlier find and download still
        // usable.
        if (!result) return result.error();
        slot.program.reset();
        slot.found = std::move(result).value();
        // The page gets null when there is no update.
        return slot.found ? update::update_to_json(*slot.found) : Json(nullptr);
      };
    });
  }

  void download_update(Reply reply) override {
    // Answered at once, without a thread, when no check has found anything.
    if (!alive_->found) return reply(make_error("there is no update to download; check for updates first"));
    run_update_step(std::move(reply), [settings = env_.app.updater, version = env_.app.version,
                                       update = *alive_->found] {
      auto bytes = update::Updater(settings, version).download(update);
      return [bytes = std::move(bytes)](UpdateSlot& slot) mutable -> Result<Json> {
        if (!bytes) return bytes.error();
        // The bytes stay in the slot and the page is told only that the download is complete.
        slot.program = std::move(bytes).value();
        return Json(nullptr);
      };
    });
  }

  // Writes the downloaded program over the running one on a thread of its own, then restarts from
  // the main thread. It does not go through run_update_step(), because its last part needs the
  // window state and this object, not just the slot.
  void install_update(Reply reply) override {
    if (!alive_->program) return reply(make_error("there is no downloaded update to install"));
    std::weak_ptr<UpdateSlot> weak = alive_;
    alive_->busy = true;
    // `this` is only carried along here; it is used after weak.lock() has shown that the object
    // still exists.
    Status started = common::start_detached([weak, program = *alive_->program, reply, this]() mutable {
      auto exe = update::current_executable();
      // Not knowing the own path counts as a failed installation and is answered in the same way.
      Status installed = exe ? update::install_program(*exe, program) : Status(exe.error());
      post_main([weak, exe, installed, reply, this] {
        auto slot = weak.lock();
        // The front end is gone and `this` with it, so nothing is touched and no reply is sent.
        if (!slot) return;
        slot->busy = false;
        if (!installed) return reply(installed.error());
        // The new program starts in this process's place; what this run knows of the window
        // goes to the state file first, as at any exit.
        save_window_state();
        // Buffered output would be lost when the process is replaced.
        std::fflush(nullptr);
        Status restarted = update::restart_program(*exe);
        // Reached only if the restart did not take place, so it is answered with the error.
        reply(restarted.error());
      });
    });
    if (!started) {
      // No thread ran, so nothing else would clear the flag.
      alive_->busy = false;
      reply(make_error("cannot install the update: " + started.message()));
    }
  }

 private:
  // Runs `work` on a thread of its own (network calls block); what it answers is applied to
  // the slot on the main thread, and that answers the page.
  template <class Work>
  void run_update_step(Reply reply, Work work) {
    // One step at a time: a second request is refused, not queued, because both would write to the
    // same slot.
    if (alive_->busy) return reply(make_error("the updater is busy with an earlier request"));
    alive_->busy = true;
    std::weak_ptr<UpdateSlot> weak = alive_;
    Status started = common::start_detached([weak, reply, work = std::move(work)]() mutable {
      // `work` does the blocking part and returns a second function holding its result, which
      // needs the slot and is therefore run on the main thread.
      auto apply = work();
      post_main([weak, reply, apply = std::move(apply)]() mutable {
        auto slot = weak.lock();
        if (!slot) return;
        // Cleared before the reply, so the page can ask for the next step straight away.
        slot->busy = false;
        reply(apply(*slot));
      });
    });
    if (!started) {
      alive_->busy = false;
      reply(make_error("the updater could not start: " + started.message()));
    }
  }

  // A new channel to the page in the web view: for a new document, and after the shell gave
  // up on the old channel because the page left too much unread.
  void connect_page() {
    link_ = std::make_shared<PageChannel>(*view_);
    // Held weakly, because the channel stores this callback and a shared pointer in it would keep
    // the channel alive for good.
    std::weak_ptr<PageChannel> weak = link_;
    link_->on_drop([this, weak] {
      post_main([this, weak] {
        auto old = weak.lock();
        // A new document may have replaced the channel before this ran. The old one was then
        // disconnected already, and the new one must stay.
        if (!old || old != link_) return;
        env_.core.page_disconnected(old.get());
        old->close();
        connect_page();
      });
    });
    // Comes last, so that on_drop is in place before the core can send anything through the
    // channel.
    env_.core.page_connected(link_);
  }

  // Null once the window is destroyed, so a dialog opened late gets no dangling parent.
  GtkWindow* parent() const { return window_ && !window_->destroyed() ? window_->window() : nullptr; }

  WebView::Callbacks web_view_callbacks() {
    WebView::Callbacks c;
    c.page_committed = [this] {
      // A new document: the old page and its subscriptions are gone.
      if (link_) {
        // The core lets go of the old channel before it is closed and before connect_page()
        // announces the next one.
        env_.core.page_disconnected(link_.get());
        link_->close();
      }
      connect_page();
    };
    c.page_loaded = [this](const std::string& uri) {
      if (options_.test_hooks)
        TestChannel::report({{"event", "loaded"}, {"uri", uri}, {"window", window_ ? window_->native_id() : 0}});
    };
    c.message = [this](std::string_view message) {
      // Without a channel, before the first document is committed or after destroy(), messages are
      // dropped.
      if (link_) env_.core.receive(std::static_pointer_cast<PageLink>(link_), message);
    };
    c.wire_opened = [this] {
      if (link_) link_->use_wire();
    };
    c.wire = [this](std::string text, std::uint32_t id, std::vector<std::string> parts) {
      if (!link_) return;
      // A reference of its own keeps this channel alive, and the same for parts and message, even
      // if handling one of them replaces link_.
      auto link = std::static_pointer_cast<PageLink>(link_);
      // The parts go in first under their id, so they are there when the message that came with
      // them is handled.
      for (auto& part : parts) env_.core.receive_part(link, id, std::move(part));
      env_.core.receive(link, text);
    };
    c.take_waiting = [this](const std::string& key) -> std::optional<OutPart> {
      // No channel means nothing can be waiting under the key.
      return link_ ? link_->take(key) : std::nullopt;
    };
    c.open_outside = [this](const std::string& url) {
      // The page gets no answer to this, so a refusal or failure goes to stderr.
      if (auto st = platform::open_url(url, env_.app.opener_patterns); !st) note(st.message());
    };
    c.files_dropped = [this](std::vector<std::string> paths, int x, int y) {
      env_.core.events().emit(kDragDropEvent,
                              Json{{"type", "drop"}, {"paths", std::move(paths)}, {"position", {{"x", x}, {"y", y}}}});
    };
    c.script_dialog = [this](bool confirm, const std::string& text, std::function<void(bool)> answer) {
      show_script_box(parent(), confirm, text, env_.app.product_name, std::move(answer));
    };
    return c;
  }

  void save_window_state() {
    if (!window_ || window_->destroyed()) return;
    // Replaces this window's entry in the set that start() read, and the whole set is written
    // back.
    platform::put_window_state(saved_states_, env_.app.main_window.label, window_->capture());
    if (auto st = platform::write_window_states(platform::window_state_path(folders_), saved_states_); !st)
      note("the window state could not be saved: " + st.message());
  }

  void start_test_hooks() {
    FrontEndHooks hooks;
    // Answers null after the window is destroyed, which a test can tell apart from a state.
    hooks.state = [this]() -> Json {
      if (!window_ || window_->destroyed()) return nullptr;
      int w = 0, h = 0;
      gtk_window_get_size(window_->window(), &w, &h);
      // Goes through the state file's own JSON form: a set with the single key "main" is made and
      // that entry taken out again.
      Json j = platform::window_states_to_json({{"main", window_->capture()}})["main"];
      j["title"] = gtk_window_get_title(window_->window()) ? gtk_window_get_title(window_->window()) : "";
      // The present size in logical pixels, unlike the width and height from capture(), which are
      // physical and describe the normal state. A maximized window shows the difference.
      j["current_width"] = w;
      j["current_height"] = h;
      return j;
    };
    // Through the web view's own drop path, as a real drop goes.
    hooks.drop = [this](std::vector<std::string> paths, int x, int y) { view_->deliver_drop(std::move(paths), x, y); };
    hooks.eval = [this](const std::string& script, HookDone done) { view_->call_async_function(script, std::move(done)); };
    test_hooks_ = std::make_unique<TestHooks>(env_.core, std::move(hooks));
    test_channel_ = std::make_unique<TestChannel>(*test_hooks_);
  }

  FrontEndEnv env_;
  NativeOptions options_;
  platform::Folders folders_;
  platform::WindowStates saved_states_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<WebView> view_;
  // Shared with the core, which receives it in page_connected().
  std::shared_ptr<PageChannel> link_;
  std::unique_ptr<TestHooks> test_hooks_;
  std::unique_ptr<TestChannel> test_channel_;
  // Owned here alone and never replaced: the threads hold weak pointers, so a failed lock() means
  // that this object has been destroyed.
  std::shared_ptr<UpdateSlot> alive_;
  bool system_prefers_dark_ = false;
  bool system_dark_ = false;
};

}  // namespace

// Only constructs the object. The display is opened by start(), which can report a failure.
Result<std::unique_ptr<FrontEnd>> make_native_front_end(FrontEndEnv env, NativeOptions options) {
  return std::unique_ptr<FrontEnd>(new NativeFrontEnd(std::move(env), options));
}

}  // namespace ombrix::shell::gtk
