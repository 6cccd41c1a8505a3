/*
 * Hosts the app's page in a WebKitGTK view and stands between it and the shell. The constructor
 * builds the context, the injected scripts and the settings, creates the view from them and
 * connects static signal handlers, which find their WebView through the user data pointer. Page
 * files and waiting message parts are served through the app's own scheme; messages arrive by the
 * script handler or as user messages from the web process, both checked against the current
 * address. Navigation, new windows, menus, permissions, crashes and file drops are decided here,
 * and callbacks_ carries to the shell what concerns it.
 */
#include "shell/gtk/web_view.h"

#include <gio/gunixfdlist.h>
#include <libsoup/soup.h>
#include <sys/mman.h>
#include <unistd.h>

#include <charconv>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <cstdio>
#include <memory>

#include "shell/core/asset_server.h"
#include "shell/web_process/page_bridge_protocol.h"
#include "text/utf8.h"

namespace ombrix::shell::gtk {
namespace {

// The signal detail in "script-message-received::ombrix" spells this name out again; the two must
// change together.
constexpr const char* kChannel = "ombrix";
constexpr std::string_view kTestPrefix = "/__test/";
constexpr std::string_view kFloorMessage = "{\"t\":\"floor\"}";
constexpr std::string_view kWaitingPrefix = "/__ipc/";
// The fourth crash within 60 seconds is the one after which the page stays unloaded.
constexpr int kReloadsPerMinute = 3;

void note(const std::string& text) {
  std::fprintf(stderr, "ombrix: %s\n", text.c_str());
  std::fflush(stderr);
}

// The bytes of `body` for a response, without a copy.
GBytes* bytes_of(OutPart body) {
  // The body moves to the heap before its view is taken, because a short string keeps its bytes
  // inside the object and they would move with it. The GBytes deletes the holder when its last
  // reference goes, which can be long after this function returned.
  auto* held = new OutPart(std::move(body));
  std::string_view view = part_view(*held);
  return g_bytes_new_with_free_func(view.data(), view.size(), [](gpointer p) { delete static_cast<OutPart*>(p); },
                                    held);
}

// Ownership is handed on step by step: the stream keeps its own reference to the bytes, the
// response one to the stream, and the request one to the response, so each local reference is
// dropped right after the handover.
void respond(WebKitURISchemeRequest* request, int status, const std::string& content_type,
             const std::vector<std::pair<std::string, std::string>>& headers, OutPart body) {
  GBytes* bytes = bytes_of(std::move(body));
  const auto length = static_cast<gint64>(g_bytes_get_size(bytes));
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Appended rather than replaced, so a header name that occurs twice in the list is sent twice.
  for (const auto& [name, value] : headers) soup_message_headers_append(h, name.c_str(), value.c_str());
  // The headers replace whatever the response had, the content type included, so it goes
  // into them as well (module scripts and wasm are refused without their exact type).
  soup_message_headers_replace(h, "Content-Type", content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, h);  // takes the headers
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void respond_text(WebKitURISchemeRequest* request, int status, std::string text) {
  respond(request, status, "text/plain; charset=utf-8", {{"Cache-Control", "no-store"}}, std::move(text));
}

// Atoms are interned, so comparing the pointers compares the type names.
bool offers_uri_list(GdkDragContext* context, GdkAtom uri_list) {
  for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next)
    if (GDK_POINTER_TO_ATOM(t->data) == uri_list) return true;
  return false;
}

// Entries of the web view's own menu that would navigate, open windows, download or inspect.
bool navigates(WebKitContextMenuAction action) {
  // Whatever is not listed, such as copying a link, falls to the default and stays in the menu.
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
    case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
    case WEBKIT_CONTEXT_MENU_ACTION_STOP:
    case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
      return true;
    default:
      return false;
  }
}

}  // namespace

// The order matters: the context, its module folder and its scheme come before the view, since the
// view takes its context and content manager at creation and cannot change them later.
WebView::WebView(const AppRecord& app, Options options, Callbacks callbacks)
    : app_(app), start_assets_(std::make_unique<StartAssets>(app)), callbacks_(std::move(callbacks)), test_hooks_(options.test_hooks),
      uri_list_(gdk_atom_intern_static_string("text/uri-list")) {
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", options.data_dir.c_str(), "base-cache-directory", options.cache_dir.c_str(), nullptr);
  context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  // WebKit's leanest cache model, meant for viewing local content.
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // The web process sandbox cannot start as root (bubblewrap refuses); other users keep it.
  if (::geteuid() == 0) webkit_web_context_set_sandbox_enabled(context_, FALSE);

  // With an empty folder no module is loaded, so no "hello" comes from it and messages keep going
  // out as scripts. WebKit wants both values set before anything is loaded in the context.
  if (!options.web_process_dir.empty()) {
    // The page channel's own-process module, told which protocol to speak.
    webkit_web_context_set_web_extensions_directory(context_, options.web_process_dir.c_str());
    webkit_web_context_set_web_extensions_initialization_user_data(context_, g_variant_new_string(kPageBridgeProtocol));
  }
  // The handler gets a bare pointer to this object and no destroy notify, so the WebView has to
  // outlive the requests of its context.
  webkit_web_context_register_uri_scheme(context_, kAppScheme, on_scheme_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  // Secure, so the page gets what secure contexts get (workers of blob: addresses, crypto);
  // CORS-enabled, so module scripts (loaded with crossorigin) and fetch work on it.
  webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);

  content_ = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(content_, kChannel);
  g_signal_connect(content_, "script-message-received::ombrix", G_CALLBACK(on_script_message), this);
  // The script comes from the same credential_ that later opens the messages in
  // on_script_message(), so the two sides match for the life of this object. It is injected at
  // document start, before the page's own scripts run.
  const std::string guard = credential_.top_frame_script(kChannel);
  const std::string origin_pattern = std::string(kAppOrigin) + "/*";
  // A null-terminated list of patterns: documents from other origins do not get the injected
  // scripts.
  const gchar* allow[] = {origin_pattern.c_str(), nullptr};
  WebKitUserScript* script = webkit_user_script_new(guard.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content_, script);
  webkit_user_script_unref(script);
  // Errors are listened for in the capture phase, because failed resource loads do not bubble up
  // to the window. For the first frame, the animation callback runs just before painting, and the
  // message it posts is handled as a later task; timeOrigin + now() then gives epoch time, for
  // instance 1000000 + 250 = 1000250 ms.
  if (options.record_page_errors) {
    static constexpr const char* kRecorder =
        "(function () {\n"
        "  var errors = window.__ombrixTestErrors = [];\n"
        "  window.addEventListener('error', function (e) {\n"
        "    errors.push(String(e.message) + ' at ' + e.filename + ':' + e.lineno);\n"
        "  }, true);\n"
        "  window.addEventListener('unhandledrejection', function (e) { errors.push('unhandled: ' + String(e.reason)); });\n"
        // The wall-clock time (ms since the epoch) of the first frame painted once the
        // frame's status bar is in the page, for the start-up benchmark.
        "  var drawn = function () { return document.querySelector('.app .statusbar') !== null; };\n"
        "  var observer = new MutationObserver(function () {\n"
        "    if (!drawn()) return;\n"
        "    observer.disconnect();\n"
        "    requestAnimationFrame(function () {\n"
        "      var channel = new MessageChannel();\n"
        "      channel.port1.onmessage = function () { window.__ombrixTestFirstFrame = performance.timeOrigin + performance.now(); };\n"
        "      channel.port2.postMessage(null);\n"
        "    });\n"
        "  });\n"
        "  observer.observe(document, { childList: true, subtree: true });\n"
        "})();\n";
    WebKitUserScript* recorder = webkit_user_script_new(kRecorder, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content_, recorder);
    webkit_user_script_unref(recorder);
  }

  WebKitSettings* settings = webkit_settings_new();
#ifdef NDEBUG
  webkit_settings_set_enable_developer_extras(settings, FALSE);
#else
  webkit_settings_set_enable_developer_extras(settings, TRUE);
#endif
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
  // This concerns window.showModalDialog(); alert() and confirm() still reach on_script_dialog().
  webkit_settings_set_allow_modal_dialogs(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  webkit_settings_set_enable_html5_local_storage(settings, TRUE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, options.console_to_stdout);
  webkit_settings_set_user_agent_with_application_details(settings, app.product_name.c_str(), app.version.c_str());

  // The properties have to be passed here, because the context and the content manager can be set
  // at construction alone.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "settings", settings,
                                       "user-content-manager", content_, nullptr));
  g_object_unref(settings);
  // A new widget has a floating reference. Sinking it makes this object an owner, whatever
  // container the widget is put in or taken out of; the destructor gives the reference back.
  g_object_ref_sink(view_);

  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "script-dialog", G_CALLBACK(on_script_dialog), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(on_context_menu), this);
  g_signal_connect(view_, "permission-request", G_CALLBACK(on_permission_request), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  g_signal_connect(view_, "user-message-received", G_CALLBACK(on_user_message), this);
  // Before the web view's own drag handling: files from outside become paths for the page.
  g_signal_connect(view_, "drag-motion", G_CALLBACK(on_drag_motion), this);
  // For a file drag from outside these handlers also stop the signal's emission, so that the web
  // view's own drag handling does not act on the same event.
  g_signal_connect(view_, "drag-leave", G_CALLBACK(on_drag_leave), this);
  g_signal_connect(view_, "drag-drop", G_CALLBACK(on_drag_drop), this);
  g_signal_connect(view_, "drag-data-received", G_CALLBACK(on_drag_data_received), this);
}

// Handlers are disconnected before the references are dropped, since a container or WebKit itself
// may keep the view or the content manager alive and would then call back with a dangling pointer.
WebView::~WebView() {
  if (view_) {
    g_signal_handlers_disconnect_by_data(view_, this);
    g_object_unref(view_);
  }
  if (content_) {
    g_signal_handlers_disconnect_by_data(content_, this);
    g_object_unref(content_);
  }
  if (context_) g_object_unref(context_);
}

void WebView::load(const std::string& uri) { webkit_web_view_load_uri(view_, uri.c_str()); }

// Runs in the page's main script world, where the page's own window functions are visible. There
// is no completion callback, so neither a result nor an exception is reported;
// call_async_function() is the way to get an answer.
void WebView::run_script(const std::string& script) {
  webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

// Sends a message to the web process as text, id and a list of part sizes, with the parts' bytes
// back to back in one memory file. Parts of 5 and 3 bytes are written at offsets 0 and 5, and the
// sizes [5, 3] let the receiver cut the 8 bytes apart again.
void WebView::send_wire(const std::string& text, std::uint32_t id, std::vector<OutPart> parts) {
  GVariantBuilder sizes;
  g_variant_builder_init(&sizes, G_VARIANT_TYPE("at"));
  GUnixFDList* fds = nullptr;
  if (!parts.empty()) {
    int fd = ::memfd_create("ombrix-parts", MFD_CLOEXEC);
    if (fd < 0) {
      std::fprintf(stderr, "ombrix: no memory file for an answer's parts: %s\n", std::strerror(errno));
      g_variant_builder_clear(&sizes);
      return;
    }
    off_t offset = 0;
    for (const auto& part : parts) {
      std::string_view bytes = part_view(part);
      for (std::size_t done = 0; done < bytes.size();) {
        // pwrite() may take less than it was offered, so the loop goes on from done. It also
        // leaves the descriptor's file position at 0.
        ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      offset += static_cast<off_t>(bytes.size());
      // An empty part gets its entry too, with size 0, so that a part's index stays the same on
      // both sides.
      g_variant_builder_add(&sizes, "t", static_cast<guint64>(bytes.size()));
    }
    // The list takes over the descriptor and closes it when the list is freed, so there is no
    // close() here.
    fds = g_unix_fd_list_new_from_array(&fd, 1);
  }
  // A GVariant string must be UTF-8; the shell's messages are, and a broken one is repaired.
  const bool valid = text::is_valid_utf8(text);
  const std::string repaired = valid ? std::string() : text::to_valid_utf8(text);
  // The variant copies the string, so the repaired text need not live beyond this call; "@at"
  // takes the finished size array as it is.
  GVariant* parameters = g_variant_new("(su@at)", valid ? text.c_str() : repaired.c_str(), id, g_variant_builder_end(&sizes));
  WebKitUserMessage* message = fds ? webkit_user_message_new_with_fd_list("wire", parameters, fds)
                                   : webkit_user_message_new("wire", parameters);
  // The message holds its own reference to the list, which keeps the memory file open until it has
  // been sent.
  if (fds) g_object_unref(fds);
  // The message's floating reference passes to WebKit, and no reply is waited for.
  webkit_web_view_send_message_to_page(view_, message, nullptr, nullptr, nullptr);
}

gboolean WebView::on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
  // Returning TRUE marks a message as dealt with, refused ones included; FALSE leaves an unknown
  // name to WebKit's default handling.
  auto* self = static_cast<WebView*>(data);
  const char* name = webkit_user_message_get_name(message);
  // The top frame shows the app, or nothing may talk to the shell at all.
  if (!is_app_uri(self->current_uri())) {
    note("refused a page channel message: the page is not the app's own");
    return TRUE;
  }
  // The web process announces itself with "hello" and carries data in "wire"; the first has no
  // parameters that are read here.
  if (std::string_view(name) == "hello") {
    if (self->callbacks_.wire_opened) self->callbacks_.wire_opened();
    return TRUE;
  }
  if (std::string_view(name) != "wire") return FALSE;
  const char* text = nullptr;
  guint32 id = 0;
  GVariant* sizes = nullptr;
  if (!read_wire_parameters(webkit_user_message_get_parameters(message), &text, &id, &sizes)) return TRUE;
  gsize count = 0;
  // The array points into sizes, so that variant is released after the last use of size.
  const auto* size = static_cast<const guint64*>(g_variant_get_fixed_array(sizes, &count, sizeof(guint64)));
  std::vector<std::string> parts;
  bool ok = true;
  if (count > 0) {
    GUnixFDList* fds = webkit_user_message_get_fd_list(message);
    // g_unix_fd_list_get() returns a duplicate, which is closed below; the message's list keeps
    // its own descriptor.
    int fd = fds ? g_unix_fd_list_get(fds, 0, nullptr) : -1;
    std::uint64_t total = 0;
    for (gsize i = 0; i < count; ++i) total += size[i];
    struct stat st {};
    // The file must hold at least what the sizes claim, since reading a mapping past the end of
    // its file kills the process with SIGBUS. Sizes [5, 3] need a file of 8 bytes or more.
    ok = fd >= 0 && ::fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) >= total;
    // mmap() refuses a length of 0, so when the parts are all empty nothing is mapped and map
    // stays null.
    void* map = ok && total > 0 ? ::mmap(nullptr, total, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0) : nullptr;
    if (total > 0 && map == MAP_FAILED) ok = false;
    if (ok) {
      const char* at = static_cast<const char*>(map);
      for (gsize i = 0; i < count; ++i) {
        // Copied out, so the parts stay valid after the mapping is removed. With sizes [5, 3] the
        // first part takes bytes 0 to 4 and the second bytes 5 to 7.
        parts.emplace_back(at, size[i]);
        at += size[i];
      }
    }
    if (map && map != MAP_FAILED) ::munmap(map, total);
    if (fd >= 0) ::close(fd);
  }
  g_variant_unref(sizes);
  // Refused as a whole: a message is not passed on with some of its parts lacking.
  if (!ok) {
    note("refused a page channel message whose parts could not be read");
    return TRUE;
  }
  if (self->callbacks_.wire) self->callbacks_.wire(text ? text : "", id, std::move(parts));
  return TRUE;
}

// Runs the text as the body of an async function, so it may await, and hands done the returned
// value as JSON or the error's message.
void WebView::call_async_function(const std::string& body, std::function<void(Result<Json>)> done) {
  // The C callback takes a plain pointer, so the function waits on the heap until the result
  // comes; the unique_ptr in the callback then frees it on the failing path as well as on the good
  // one.
  auto* job = new std::function<void(Result<Json>)>(std::move(done));
  webkit_web_view_call_async_javascript_function(
      view_, body.data(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(Result<Json>)>> done(static_cast<std::function<void(Result<Json>)>*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        // No value means that the script threw, its promise was rejected or the call itself
        // failed. The error text is copied before the error is freed.
        if (!value) {
          std::string text = error ? error->message : "the script failed";
          g_clear_error(&error);
          (*done)(make_error(text));
          return;
        }
        Json out = nullptr;
        // A result with no JSON form, such as undefined, gives no text here, and done receives
        // JSON null.
        if (char* json = jsc_value_to_json(value, 0)) {
          out = Json::parse(json, nullptr, false);
          if (out.is_discarded()) out = nullptr;
          g_free(json);
        }
        g_object_unref(value);
        (*done)(std::move(out));
      },
      job);
}

void WebView::set_background(const GdkRGBA& color) { webkit_web_view_set_background_color(view_, &color); }

std::string WebView::current_uri() const {
  const char* uri = webkit_web_view_get_uri(view_);
  // Before the first load there is no address, and the answer is an empty string.
  return uri ? uri : "";
}

// --- the app's scheme ----------------------------------------------------------------------

void WebView::on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
  static_cast<WebView*>(self)->serve(request);
}

void WebView::serve(WebKitURISchemeRequest* request) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  auto path = app_uri_path(uri ? uri : "");
  // Checked first, so everything below works with a path of the app's own scheme.
  if (!path) return respond_text(request, 404, "not found");
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  // Comes before the method check, because the sink hook takes a POST. Without test hooks such a
  // path goes on like any other and is looked up as an asset.
  if (test_hooks_ && path->starts_with(kTestPrefix))
    return serve_test_hook(request, std::string_view(*path).substr(kTestPrefix.size()), method ? method : "GET");
  if (method && std::string_view(method) != "GET" && std::string_view(method) != "HEAD")
    return respond_text(request, 405, "only GET is served here");

  if (path->starts_with(kWaitingPrefix)) {
    // "/__ipc/part/5/0" becomes the key "part/5/0", the form under which PageChannel stores it.
    std::string key = path->substr(kWaitingPrefix.size());
    auto waiting = callbacks_.take_waiting ? callbacks_.take_waiting(key) : std::nullopt;
    // PageChannel::take() removes what it returns, so a second fetch of the same path ends here
    // with 404.
    if (!waiting) return respond_text(request, 404, "nothing is waiting under " + *path);
    return respond(request, 200, "application/octet-stream", {{"Cache-Control", "no-store"}}, std::move(*waiting));
  }

  AssetResponse asset = serve_asset(app_, *path, start_assets_.get());
  respond(request, asset.status, asset.content_type, asset.headers, std::move(asset.body));
}

// The benchmark's floor: what the scheme costs to move bytes, with nothing else done.
void WebView::serve_test_hook(WebKitURISchemeRequest* request, std::string_view hook, std::string_view method) {
  // Reads the posted body in pieces of up to 1 MiB, throws them away and answers the number of
  // bytes.
  if (hook == "sink" && method == "POST") {
    std::size_t total = 0;
    if (GInputStream* body = webkit_uri_scheme_request_get_http_body(request)) {
      std::string buffer(std::size_t{1} << 20, '\0');
      for (;;) {
        gssize n = g_input_stream_read(body, buffer.data(), buffer.size(), nullptr, nullptr);
        if (n <= 0) break;
        total += static_cast<std::size_t>(n);
      }
      g_object_unref(body);
    }
    return respond_text(request, 200, std::to_string(total));
  }
  if (hook.starts_with("source/") && method == "GET") {
    // The 7 is the length of "source/": for "source/4096" the number is 4096 and the answer that
    // many letters. Text that is not a number gives 0 and an empty body, and a large number is
    // capped at kDefaultMaxMessageBytes.
    std::size_t n = std::strtoull(std::string(hook.substr(7)).c_str(), nullptr, 10);
    return respond(request, 200, "application/octet-stream", {{"Cache-Control", "no-store"}},
                   std::string(std::min(n, kDefaultMaxMessageBytes), 'a'));
  }
  respond_text(request, 404, "no such test hook");
}

// --- navigation ----------------------------------------------------------------------------

gboolean WebView::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data) {
  auto* self = static_cast<WebView*>(data);
  // Other decisions, such as those on a response, keep WebKit's default. They have to leave before
  // the cast below, which fits navigation decisions alone.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const std::string uri = request && webkit_uri_request_get_uri(request) ? webkit_uri_request_get_uri(request) : "";

  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // Ignored in either case; what remains to decide is whether the address is passed outside or
    // just noted.
    webkit_policy_decision_ignore(decision);
    // No second window: a link the user followed goes to the system's handler, under the
    // opener's address rules.
    if (webkit_navigation_action_is_user_gesture(action) && self->callbacks_.open_outside)
      self->callbacks_.open_outside(uri);
    else
      note("refused to open a new window for " + uri);
    return TRUE;
  }
  if (navigation_allowed(uri)) {
    webkit_policy_decision_use(decision);
  } else {
    note("refused to navigate to " + uri);
    webkit_policy_decision_ignore(decision);
  }
  // TRUE tells WebKit that the decision was made here; otherwise its default handler would decide
  // as well.
  return TRUE;
}

GtkWidget* WebView::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  // window.open() comes here without a policy decision first; it never gets a window either.
  auto* self = static_cast<WebView*>(data);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const std::string uri = request && webkit_uri_request_get_uri(request) ? webkit_uri_request_get_uri(request) : "";
  if (webkit_navigation_action_is_user_gesture(action) && self->callbacks_.open_outside)
    self->callbacks_.open_outside(uri);
  else
    note("refused to open a new window for " + uri);
  // With no widget returned, WebKit opens nothing and window.open() gives the page null.
  return nullptr;
}

void WebView::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<WebView*>(data);
  // Committed means that the new document has replaced the old one and the view's address is
  // already the new one. Finished comes later, and WebKit sends it after a failed load too, so
  // page_loaded alone does not prove success.
  if (event == WEBKIT_LOAD_COMMITTED && self->callbacks_.page_committed) self->callbacks_.page_committed();
  if (event == WEBKIT_LOAD_FINISHED && self->callbacks_.page_loaded) {
    const char* uri = webkit_web_view_get_uri(view);
    self->callbacks_.page_loaded(uri ? uri : "");
  }
}

// --- the script channel --------------------------------------------------------------------

void WebView::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* self = static_cast<WebView*>(data);
  // The top frame shows the app, or nothing may talk to the shell at all.
  if (!is_app_uri(self->current_uri())) {
    note("refused a script message: the page is not the app's own");
    return;
  }
  // The value belongs to the result and is not released here, unlike the string made from it
  // below.
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!value || !jsc_value_is_string(value)) {
    note("refused a script message that is not text");
    return;
  }
  char* text = jsc_value_to_string(value);
  std::string message = text ? text : "";
  g_free(text);
  // The address check above speaks for the top frame alone, while a frame inside the page can post
  // to the same handler. A message therefore also has to open with the credential given to the top
  // frame.
  auto opened = self->credential_.open(message);
  if (!opened) {
    note("refused a script message from outside the app's top frame");
    return;
  }
  // Compared as a prefix, so the message may be followed by filler of any length, and strings of
  // different sizes can be timed.
  if (self->test_hooks_ && opened->starts_with(kFloorMessage)) {
    // The benchmark's floor for a string through this channel: taken, and nothing else.
    self->run_script("window.__ombrixFloorDone && window.__ombrixFloorDone()");
    return;
  }
  if (self->callbacks_.message) self->callbacks_.message(*opened);
}

// --- the page's own boxes and menus --------------------------------------------------------

gboolean WebView::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  auto* self = static_cast<WebView*>(data);
  const auto type = webkit_script_dialog_get_dialog_type(dialog);
  if ((type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) || !self->callbacks_.script_dialog)
    return FALSE;  // prompt() and the leave-page question keep the web view's own boxes
  // The answer may come after this handler has returned. The extra reference keeps the dialog, and
  // the script waiting on it, alive until then; the callback must run exactly once, since it
  // closes the dialog and drops that reference.
  webkit_script_dialog_ref(dialog);
  const char* text = webkit_script_dialog_get_message(dialog);
  const bool confirm = type == WEBKIT_SCRIPT_DIALOG_CONFIRM;
  self->callbacks_.script_dialog(confirm, text ? text : "", [dialog, confirm](bool ok) {
    if (confirm) webkit_script_dialog_confirm_set_confirmed(dialog, ok);
    webkit_script_dialog_close(dialog);
    webkit_script_dialog_unref(dialog);
  });
  return TRUE;
}

gboolean WebView::on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  // Walks a copy, because removing an item changes the menu's own list during the loop.
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* i = items; i; i = i->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(i->data);
    if (navigates(webkit_context_menu_item_get_stock_action(item))) webkit_context_menu_remove(menu, item);
  }
  g_list_free(items);
  // Separators left at either end, or alone, are no use.
  auto is_separator = [](GList* l) { return l && webkit_context_menu_item_is_separator(WEBKIT_CONTEXT_MENU_ITEM(l->data)); };
  // If Reload, separator, Copy, separator, Inspect was the menu, the loop above leaves separator,
  // Copy, separator; these two loops trim it to Copy. An emptied list ends them, as is_separator()
  // is false for null.
  while (is_separator(webkit_context_menu_get_items(menu)))
    webkit_context_menu_remove(menu, WEBKIT_CONTEXT_MENU_ITEM(webkit_context_menu_get_items(menu)->data));
  while (is_separator(g_list_last(webkit_context_menu_get_items(menu))))
    webkit_context_menu_remove(menu, WEBKIT_CONTEXT_MENU_ITEM(g_list_last(webkit_context_menu_get_items(menu))->data));
  return webkit_context_menu_get_n_items(menu) == 0;  // TRUE: no menu at all
}

gboolean WebView::on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  // The page asks the shell for what it needs; camera, location, notifications and the like
  // are not among it.
  webkit_permission_request_deny(request);
  return TRUE;
}

void WebView::on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* self = static_cast<WebView*>(data);
  // A process ended on request through the API is no crash: it is neither counted nor reloaded.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  note(reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "the page ran out of memory" : "the page's process crashed");
  // The monotonic clock counts microseconds and is not moved by changes of the system time.
  const gint64 now = g_get_monotonic_time();
  // Crashes older than 60 seconds are forgotten. After crashes at 0, 10 and 20 s, one at 30 s
  // makes four and ends the reloading; at 70 s the one at 0 has dropped out, three remain and the
  // page is loaded again.
  std::erase_if(self->crashes_, [now](gint64 t) { return now - t > 60 * G_USEC_PER_SEC; });
  self->crashes_.push_back(now);
  if (static_cast<int>(self->crashes_.size()) > kReloadsPerMinute) {
    note("the page keeps crashing; it is not loaded again");
    return;
  }
  // The session of the interface brings the documents back.
  webkit_web_view_load_uri(view, app_url(self->app_.main_window.url).c_str());
}

// --- files dropped from outside ------------------------------------------------------------

bool WebView::is_outside_file_drag(GdkDragContext* context) const {
  // A drag that starts in the page (text, a tab) is the page's own business.
  return gtk_drag_get_source_widget(context) == nullptr && offers_uri_list(context, uri_list_);
}

gboolean WebView::on_drag_motion(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer data) {
  auto* self = static_cast<WebView*>(data);
  if (!self->is_outside_file_drag(context)) return FALSE;
  // Tells the drag's source that a copy would be accepted here; without a status the drop would be
  // refused.
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  g_signal_stop_emission_by_name(widget, "drag-motion");
  return TRUE;
}

void WebView::on_drag_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer data) {
  // GTK also sends this signal just before a drop, so it must not be taken for the end of the
  // drag.
  if (static_cast<WebView*>(data)->is_outside_file_drag(context)) g_signal_stop_emission_by_name(widget, "drag-leave");
}

gboolean WebView::on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  auto* self = static_cast<WebView*>(data);
  if (!self->is_outside_file_drag(context)) return FALSE;
  // The data arrives later in on_drag_data_received(), so the place of the drop is kept until
  // then.
  self->drop_x_ = x;
  self->drop_y_ = y;
  gtk_drag_get_data(widget, context, self->uri_list_, time);
  g_signal_stop_emission_by_name(widget, "drag-drop");
  return TRUE;
}

void WebView::on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* selection,
                                    guint, guint time, gpointer data) {
  auto* self = static_cast<WebView*>(data);
  // Data of other drags is left to the web view, with the emission still running.
  if (!self->is_outside_file_drag(context)) return;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  std::vector<std::string> paths;
  if (selection && gtk_selection_data_get_target(selection) == self->uri_list_) {
    const guchar* raw = gtk_selection_data_get_data(selection);
    const gint length = gtk_selection_data_get_length(selection);
    if (raw && length > 0) paths = paths_from_uri_list(std::string_view(reinterpret_cast<const char*>(raw), length));
  }
  // Every outside file drop has to be finished, or the source keeps waiting. It counts as failed
  // when no path came out of the list, and FALSE says that the source must not delete its files.
  gtk_drag_finish(context, !paths.empty(), FALSE, time);
  if (!paths.empty()) {
    // GTK gives positions in logical pixels. With a scale factor of 2, a drop at (10, 20) is
    // delivered as (20, 40) in device pixels.
    const int k = std::max(1, gtk_widget_get_scale_factor(widget));
    self->deliver_drop(std::move(paths), self->drop_x_ * k, self->drop_y_ * k);
  }
}

// Expects x and y in device pixels, already multiplied by the scale factor.
void WebView::deliver_drop(std::vector<std::string> paths, int x, int y) {
  if (callbacks_.files_dropped) callbacks_.files_dropped(std::move(paths), x, y);
}

}  // namespace ombrix::shell::gtk
