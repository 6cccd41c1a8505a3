// The window's web view: WebKitGTK with the app's own scheme "ombrix://localhost/" serving
// the embedded interface, persistent website data under the profile, navigation held inside
// the app's origin, no new windows, the script message channel (top frame only), native
// alert/confirm boxes, and file drops turned into paths.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/app_record.h"
#include "common/json.h"
#include "common/result.h"
#include "rpc/command.h"
#include "shell/core/protocol.h"
#include "shell/core/start_assets.h"
#include "shell/web_view_policy.h"

namespace ombrix::shell::gtk {

class WebView {
 public:
  struct Callbacks {
    // A new document was committed in the top frame: the page that was there is gone.
    std::function<void()> page_committed;
    std::function<void(const std::string& uri)> page_loaded;
    // A script message of the top frame, without its credential.
    std::function<void(std::string_view message)> message;
    // The page channel of the web view's own process opened for a new document; from now
    // on the document's messages come through `wire` and go out through send_wire().
    std::function<void()> wire_opened;
    // One message of the page on that channel, with the texts of its call `id`.
    std::function<void(std::string text, std::uint32_t id, std::vector<std::string> parts)> wire;
    // What the page fetches below "/__ipc/" (a part of an answer, a long message), taken once.
    std::function<std::optional<OutPart>(const std::string& key)> take_waiting;
    // A link the page did not handle asked for a new window; `url` is to be opened outside.
    std::function<void(const std::string& url)> open_outside;
    // Files dropped from outside, at a position in physical pixels.
    std::function<void(std::vector<std::string> paths, int x, int y)> files_dropped;
    // alert() and confirm(): show `text`, then call `answer` once (true for OK).
    std::function<void(bool confirm, const std::string& text, std::function<void(bool)> answer)> script_dialog;
  };

  struct Options {
    std::filesystem::path data_dir;   // local storage, IndexedDB, ...
    std::filesystem::path cache_dir;  // the HTTP cache and other disposable data
    bool console_to_stdout = false;
    // The smoke test reads the page's uncaught errors from `window.__ombrixTestErrors`.
    bool record_page_errors = false;
    // The folder of the page channel's web-process module (empty: the script channel only).
    std::filesystem::path web_process_dir;
    // What the benchmark measures the channels against: trivial endpoints that only move
    // bytes ("/__test/sink", "/__test/source/{n}", a script message {"t":"floor"}...).
    bool test_hooks = false;
  };

  WebView(const AppRecord& app, Options options, Callbacks callbacks);
  ~WebView();
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

  GtkWidget* widget() const { return GTK_WIDGET(view_); }

  void load(const std::string& uri);
  // Runs `script` in the top frame's page world; its result is not awaited.
  void run_script(const std::string& script);
  // One message to the page on the web-process channel: the text, then the parts of call
  // `id`, which the page receives as typed arrays.
  void send_wire(const std::string& text, std::uint32_t id, std::vector<OutPart> parts);
  // Runs `body` as an async function in the top frame and answers its JSON result.
  void call_async_function(const std::string& body, std::function<void(Result<Json>)> done);
  void set_background(const GdkRGBA& color);

  std::string current_uri() const;

  // The paths of a drop, delivered as if they had been dropped at (x, y).
  void deliver_drop(std::vector<std::string> paths, int x, int y);

 private:
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer self);
  static gboolean on_user_message(WebKitWebView*, WebKitUserMessage*, gpointer self);
  static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog*, gpointer self);
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer self);
  static gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest*, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
  static gboolean on_drag_motion(GtkWidget*, GdkDragContext*, gint x, gint y, guint time, gpointer self);
  static void on_drag_leave(GtkWidget*, GdkDragContext*, guint time, gpointer self);
  static gboolean on_drag_drop(GtkWidget*, GdkDragContext*, gint x, gint y, guint time, gpointer self);
  static void on_drag_data_received(GtkWidget*, GdkDragContext*, gint x, gint y, GtkSelectionData*, guint info,
                                    guint time, gpointer self);

  void serve(WebKitURISchemeRequest* request);
  void serve_test_hook(WebKitURISchemeRequest* request, std::string_view path, std::string_view method);
  bool is_outside_file_drag(GdkDragContext* context) const;

  const AppRecord& app_;
  // First, so its thread is under way before the web view and its processes start.
  std::unique_ptr<StartAssets> start_assets_;
  Callbacks callbacks_;
  bool test_hooks_ = false;
  ChannelCredential credential_;
  WebKitWebContext* context_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GdkAtom uri_list_;
  int drop_x_ = 0, drop_y_ = 0;
  std::vector<gint64> crashes_;  // when the web process ended, for the reload limit
};

}  // namespace ombrix::shell::gtk
