#include "shell/serve/serve_front_end.h"

#include <libsoup/soup.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>

#include "shell/core/app_record.h"
#include "shell/core/asset_server.h"
#include "shell/core/start_assets.h"
#include "shell/core/main_thread.h"
#include "shell/core/page_dialogs.h"
#include "shell/core/protocol.h"
#include "shell/core/test_hooks.h"

namespace ombrix::shell::serve {
namespace {

// Below the run's own prefix ("/{token}/"): the page, its assets, the bridge, the hooks.
constexpr std::string_view kBridgePath = "/bridge";
constexpr std::string_view kTestPrefix = "/__test/";
constexpr std::string_view kFloorPath = "/__test/floor";
constexpr const char* kRefused = "forbidden: open the address that ombrix --serve printed";

Result<std::string> random_token() {
  unsigned char raw[16];
  std::size_t got = 0;
  while (got < sizeof raw) {
    ssize_t n = ::getrandom(raw + got, sizeof raw - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return make_error(std::string("cannot make the access token: ") + std::strerror(errno));
    }
    got += static_cast<std::size_t>(n);
  }
  static const char* hex = "0123456789abcdef";
  std::string token;
  for (unsigned char c : raw) {
    token += hex[c >> 4];
    token += hex[c & 15];
  }
  return token;
}

// Compares without an early exit, so that the time taken says nothing about the token.
bool same_token(std::string_view given, std::string_view token) {
  if (given.size() != token.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < token.size(); ++i) diff |= static_cast<unsigned char>(given[i] ^ token[i]);
  return diff == 0;
}

void respond(SoupServerMessage* msg, int status, std::string_view content_type, std::string_view body) {
  // The page's address is its access token: it must not travel to other sites.
  soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Referrer-Policy", "no-referrer");
  soup_server_message_set_status(msg, static_cast<guint>(status), nullptr);
  soup_server_message_set_response(msg, std::string(content_type).c_str(), SOUP_MEMORY_COPY, body.data(), body.size());
}

void respond_json(SoupServerMessage* msg, int status, const Json& value) {
  respond(msg, status, "application/json", dump_json(value));
}

void respond_text(SoupServerMessage* msg, int status, std::string_view text) {
  respond(msg, status, "text/plain; charset=utf-8", text);
}

// The page's WebSocket: text frames for the wire messages, a binary frame for each part, and
// any of them longer than a piece as pieces.
class SocketLink : public PageLink {
 public:
  explicit SocketLink(SoupWebsocketConnection* connection) : connection_(connection) { g_object_ref(connection_); }
  ~SocketLink() override { g_object_unref(connection_); }

  void close(const char* reason) {
    if (open()) soup_websocket_connection_close(connection_, SOUP_WEBSOCKET_CLOSE_GOING_AWAY, reason);
  }

  SoupWebsocketConnection* connection() const { return connection_; }

  void remember_handlers(gulong message, gulong closed) {
    message_handler_ = message;
    closed_handler_ = closed;
  }
  // Once the front end is gone its callbacks must not run any more.
  void forget_handlers() {
    if (message_handler_) g_signal_handler_disconnect(connection_, message_handler_);
    if (closed_handler_) g_signal_handler_disconnect(connection_, closed_handler_);
    message_handler_ = closed_handler_ = 0;
  }

 protected:
  void write(OutMessage message) override {
    if (!open()) return;
    if (auto pieces = encode_pieces({}, message.text, PieceOf::kText); !pieces.empty()) {
      for (auto& piece : pieces) send_frame(SOUP_WEBSOCKET_DATA_BINARY, std::move(piece));
    } else {
      send_frame(SOUP_WEBSOCKET_DATA_TEXT, std::move(message.text));
    }
    for (auto& part : message.parts) {
      const std::string id = encode_bytes_frame(message.id, std::string_view{});
      const PieceOf kind = std::holds_alternative<std::string>(part) ? PieceOf::kTextPart : PieceOf::kBinary;
      if (auto pieces = encode_pieces(id, part_view(part), kind); !pieces.empty()) {
        for (auto& piece : pieces) send_frame(SOUP_WEBSOCKET_DATA_BINARY, std::move(piece));
      } else {
        send_frame(SOUP_WEBSOCKET_DATA_BINARY, encode_bytes_frame(message.id, part_view(part)));
      }
    }
  }

  void drop(const std::string& reason) override {
    std::fprintf(stderr, "ombrix: closing a page's connection: %s\n", reason.c_str());
    std::fflush(stderr);
    if (!open()) return;
    // A close frame would wait behind everything the page has not read; closing the
    // stream frees the queue now. The page connects again.
    GIOStream* stream = soup_websocket_connection_get_io_stream(connection_);
    if (stream) g_io_stream_close(stream, nullptr, nullptr);
    soup_websocket_connection_close(connection_, SOUP_WEBSOCKET_CLOSE_POLICY_VIOLATION, "too much unread");
  }

 private:
  void send_frame(SoupWebsocketDataType type, std::string data) {
    auto* held = new std::string(std::move(data));
    GBytes* bytes = g_bytes_new_with_free_func(held->data(), held->size(),
                                               [](gpointer p) { delete static_cast<std::string*>(p); }, held);
    soup_websocket_connection_send_message(connection_, type, bytes);
    g_bytes_unref(bytes);
  }

  bool open() const { return soup_websocket_connection_get_state(connection_) == SOUP_WEBSOCKET_STATE_OPEN; }
  SoupWebsocketConnection* connection_;
  gulong message_handler_ = 0;
  gulong closed_handler_ = 0;
};

// The window as the page sees it, without a screen.
struct VirtualWindow {
  std::string title;
  bool maximized = false;
  bool minimized = false;
  bool visible = true;
  std::optional<Theme> theme;
  int focus_count = 0;
  int drag_count = 0;
  int raise_count = 0;
  bool destroyed = false;
};

struct UpdaterState {
  // What the next check finds: null (nothing), {"available":{...}}, {"error":"..."}. Until a
  // test sets it up the browser mode has no update channel, and says so as a build without
  // one does.
  bool configured = false;
  Json control;
  Json found;    // the update of the last successful check, or null
  int checks = 0;
  bool downloaded = false;
  bool installed = false;
};

class ServeFrontEnd : public FrontEnd {
 public:
  ServeFrontEnd(FrontEndEnv env, ServeOptions options, std::string token)
      : env_(std::move(env)), options_(options), token_(std::move(token)) {
    window_.title = env_.app.main_window.title;
  }

  ~ServeFrontEnd() override {
    for (auto& link : links_) {
      link->forget_handlers();
      link->close("the program is ending");
    }
    links_.clear();
    if (server_) {
      soup_server_disconnect(server_);
      g_object_unref(server_);
    }
  }

  Status start() override {
    start_assets_ = std::make_unique<StartAssets>(env_.app);
    server_ = soup_server_new("server-header", "ombrix", nullptr);
    // The page and the program share one machine: compressing every frame (which Chromium
    // offers and libsoup accepts by default) costs far more than the loopback saves, and
    // caps large texts at zlib's speed.
    soup_server_remove_websocket_extension(server_, SOUP_TYPE_WEBSOCKET_EXTENSION_DEFLATE);
    soup_server_add_handler(server_, nullptr, &ServeFrontEnd::on_request, this, nullptr);
    // A plain handler on the bridge path runs before the WebSocket handshake: a status set
    // there refuses the upgrade.
    const std::string bridge = prefix() + std::string(kBridgePath.substr(1));
    soup_server_add_handler(server_, bridge.c_str(), &ServeFrontEnd::on_bridge_request, this, nullptr);
    soup_server_add_websocket_handler(server_, bridge.c_str(), nullptr, nullptr, &ServeFrontEnd::on_websocket, this,
                                      nullptr);
    if (options_.test_hooks) {
      // A WebSocket that does nothing but move bytes: what the browser alone costs for the
      // bridge's traffic, for the benchmark to hold the bridge against.
      const std::string floor = prefix() + std::string(kFloorPath.substr(1));
      soup_server_add_handler(server_, floor.c_str(), &ServeFrontEnd::on_bridge_request, this, nullptr);
      soup_server_add_websocket_handler(server_, floor.c_str(), nullptr, nullptr, &ServeFrontEnd::on_floor, this,
                                        nullptr);
    }
    GError* error = nullptr;
    if (!listen_on_loopback(&error)) {
      std::string text = std::string("cannot listen on 127.0.0.1 port ") + std::to_string(options_.port) + ": " +
                         (error ? error->message : "unknown error");
      g_clear_error(&error);
      return make_error(text);
    }
    GSList* uris = soup_server_get_uris(server_);
    port_ = uris ? static_cast<std::uint16_t>(g_uri_get_port(static_cast<GUri*>(uris->data))) : options_.port;
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    std::printf("%s\n", later_start_line().c_str());
    std::fflush(stdout);
    return {};
  }

  // Connections are accepted on the main thread, between its other work: the queue of
  // connections waiting for it is as long as the system allows, so that a page opening many
  // at once while the program is busy has them wait, rather than see them dropped and tried
  // again seconds later (the library's own listener keeps ten).
  bool listen_on_loopback(GError** error) {
    GSocket* socket = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, error);
    if (socket == nullptr) return false;
    g_socket_set_listen_backlog(socket, SOMAXCONN);
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* address = g_inet_socket_address_new(loopback, options_.port);
    const bool listening = g_socket_bind(socket, address, TRUE, error) && g_socket_listen(socket, error) &&
                           soup_server_listen_socket(server_, socket, static_cast<SoupServerListenOptions>(0), error);
    g_object_unref(address);
    g_object_unref(loopback);
    g_object_unref(socket);
    return listening;
  }

  // The printed address carries the run's token as the first step of its path: every address
  // the page uses lies below it, and no cookie or other host-wide state holds the token, so
  // other servers on 127.0.0.1 never see it.
  std::string later_start_line() const override {
    return "OMBRIX_URL=http://127.0.0.1:" + std::to_string(port_) + prefix();
  }

  // Window.
  void set_title(const std::string& title) override { window_.title = title; }
  void minimize() override { window_.minimized = true; }
  void maximize() override { set_maximized(true); }
  void unmaximize() override { set_maximized(false); }
  void toggle_maximize() override { set_maximized(!window_.maximized); }
  bool is_maximized() override { return window_.maximized; }
  void destroy() override {
    if (window_.destroyed) return;
    window_.destroyed = true;
    env_.quit(0);
  }
  void start_dragging() override { ++window_.drag_count; }
  void set_theme(std::optional<Theme> theme) override { window_.theme = theme; }
  void raise_window() override {
    window_.minimized = false;
    window_.visible = true;
    ++window_.focus_count;
    ++window_.raise_count;
  }

  // Dialogs answer from the test queue when it holds an answer (never at once, as a real
  // one), else the page shows them itself and answers with `dialog.answer`.
  void open_dialog(OpenDialogOptions options, Reply reply) override {
    Json filters = Json::array();
    for (const auto& f : options.filters) filters.push_back({{"name", f.name}, {"extensions", f.extensions}});
    record_dialog({{"kind", "open"},
                   {"multiple", options.multiple},
                   {"directory", options.directory},
                   {"title", options.title ? Json(*options.title) : Json(nullptr)},
                   {"defaultPath", options.default_path ? Json(*options.default_path) : Json(nullptr)},
                   {"filters", filters}},
                  std::move(reply));
  }
  void save_dialog(SaveDialogOptions options, Reply reply) override {
    Json filters = Json::array();
    for (const auto& f : options.filters) filters.push_back({{"name", f.name}, {"extensions", f.extensions}});
    record_dialog({{"kind", "save"},
                   {"title", options.title ? Json(*options.title) : Json(nullptr)},
                   {"defaultPath", options.default_path ? Json(*options.default_path) : Json(nullptr)},
                   {"filters", filters}},
                  std::move(reply));
  }
  Status answer_dialog(std::uint64_t id, const Json& answer) override { return page_dialogs_.answer(id, answer); }
  void message_dialog(MessageDialogOptions options, Reply reply) override {
    static const char* kinds[] = {"info", "warning", "error"};
    record_dialog({{"kind", "message"},
                   {"message", options.message},
                   {"title", options.title ? Json(*options.title) : Json(nullptr)},
                   {"messageKind", kinds[static_cast<int>(options.kind)]},
                   {"okCancel", options.cancel_button}},
                  std::move(reply));
  }

  // Clipboard text lives in the process.
  void read_clipboard_text(Reply reply) override {
    if (!clipboard_) return reply(make_error("the clipboard holds no text"));
    reply(Json(*clipboard_));
  }
  void write_clipboard_text(std::string text, Reply reply) override {
    clipboard_ = std::move(text);
    reply(Json(nullptr));
  }

  // The opener records; nothing is launched from a test machine's browser mode.
  Status open_url(const std::string& url) override {
    opened_.push_back(url);
    return {};
  }
  Status reveal_item_in_dir(const std::string& path) override {
    revealed_.push_back(path);
    return {};
  }

  // The page runs in whatever browser opened the address; the server cannot tell which.
  RuntimeNames runtime_names() override {
    return {"libsoup " + std::to_string(soup_get_major_version()) + "." + std::to_string(soup_get_minor_version()) +
                "." + std::to_string(soup_get_micro_version()),
            "Web browser"};
  }

  // The updater finds what the tests set up.
  void check_update(Reply reply) override {
    ++updater_.checks;
    if (!updater_.configured) return reply(make_error("this build has no update address"));
    const Json& c = updater_.control;
    if (c.is_object() && c.contains("error")) {
      updater_.found = nullptr;
      return reply(make_error(c["error"].is_string() ? c["error"].get<std::string>() : dump_json(c["error"])));
    }
    if (c.is_object() && c.contains("available") && c["available"].is_object()) {
      const Json& a = c["available"];
      Json update = {{"version", a.value("version", "")},
                     {"currentVersion", env_.app.version},
                     {"body", a.contains("body") ? a["body"] : Json(nullptr)},
                     {"date", a.contains("date") ? a["date"] : Json(nullptr)}};
      updater_.found = update;
      updater_.downloaded = false;
      return reply(update);
    }
    updater_.found = nullptr;
    reply(Json(nullptr));
  }
  void download_update(Reply reply) override {
    if (updater_.found.is_null()) return reply(make_error("there is no update to download; check for updates first"));
    updater_.downloaded = true;
    reply(Json(nullptr));
  }
  void install_update(Reply reply) override {
    if (!updater_.downloaded) return reply(make_error("there is no downloaded update to install"));
    updater_.installed = true;
    reply(Json(nullptr));
  }

 private:
  void set_maximized(bool on) {
    if (window_.maximized == on) return;
    window_.maximized = on;
    window_.minimized = false;
    env_.core.events().emit(kWindowResizedEvent, window_size());
  }

  Json window_size() const {
    if (window_.maximized) return {{"width", 1920}, {"height", 1080}};
    return {{"width", env_.app.main_window.width}, {"height", env_.app.main_window.height}};
  }

  void record_dialog(Json request, Reply reply) {
    dialogs_.push_back(request);
    if (dialog_answers_.empty()) return page_dialogs_.ask(std::move(request), std::move(reply));
    Json answer = std::move(dialog_answers_.front());
    dialog_answers_.pop_front();
    post_main([reply = std::move(reply), answer = std::move(answer)] { reply(answer); });
  }

  // Requests.

  std::string prefix() const { return "/" + token_ + "/"; }

  // The rest of `path` below the run's prefix ("/" for the page), or none when `path` is
  // not below it. Compared without an early exit, so that the time says nothing of the token.
  std::optional<std::string_view> below_prefix(std::string_view path) const {
    const std::string p = prefix();
    if (path.size() < p.size()) return std::nullopt;
    if (!same_token(path.substr(0, p.size()), p)) return std::nullopt;
    return path.substr(p.size() - 1);
  }

  // Host and Origin, when the client sends them, must name this server: a page of another
  // site, or one reaching 127.0.0.1 through a rebound host name, is refused.
  std::optional<std::string> foreign(SoupServerMessage* msg) const {
    SoupMessageHeaders* headers = soup_server_message_get_request_headers(msg);
    const std::string port = std::to_string(port_);
    const char* host = soup_message_headers_get_one(headers, "Host");
    if (!host) return "forbidden: a request without a Host header";
    if (std::string_view h = host; h != "127.0.0.1:" + port && h != "localhost:" + port)
      return "forbidden: the host " + std::string(h) + " is not this server";
    if (const char* origin = soup_message_headers_get_one(headers, "Origin")) {
      std::string_view o = origin;
      if (o != "http://127.0.0.1:" + port && o != "http://localhost:" + port)
        return "forbidden: the origin " + std::string(o) + " may not use this server";
    }
    return std::nullopt;
  }

  static void on_request(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer self) {
    contain([&] { static_cast<ServeFrontEnd*>(self)->handle_request(msg, path ? path : "/"); });
  }

  void handle_request(SoupServerMessage* msg, std::string_view full_path) {
    const std::string_view method = soup_server_message_get_method(msg);
    if (auto refused = foreign(msg)) return respond_text(msg, 403, *refused);
    auto below = below_prefix(full_path);
    if (!below) return respond_text(msg, 403, kRefused);
    std::string_view path = *below;
    if (path.starts_with(kTestPrefix)) {
      if (!options_.test_hooks) return respond_text(msg, 404, "not found");
      return handle_test_hook(msg, method, path.substr(kTestPrefix.size()));
    }
    if (method != "GET" && method != "HEAD") return respond_text(msg, 405, "method not allowed");
    serve_page_asset(msg, path);
  }

  void serve_page_asset(SoupServerMessage* msg, std::string_view path) {
    AssetResponse asset = serve_asset(env_.app, path, start_assets_.get());
    SoupMessageHeaders* out = soup_server_message_get_response_headers(msg);
    for (const auto& [name, value] : asset.headers) soup_message_headers_append(out, name.c_str(), value.c_str());
    respond(msg, asset.status, asset.content_type, asset.body);
  }

  static void on_bridge_request(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer self) {
    contain([&] {
      auto* me = static_cast<ServeFrontEnd*>(self);
      if (auto refused = me->foreign(msg)) return respond_text(msg, 403, *refused);
      // A handler takes the paths below its own too: only the exact path opens a bridge.
      if (!me->is_socket_path(path ? path : "")) return respond_text(msg, 404, "not found");
      // Left without a status: the WebSocket handshake goes on (its path holds the token).
    });
  }

  bool is_socket_path(std::string_view path) const {
    auto below = below_prefix(path);
    if (!below) return false;
    return *below == kBridgePath || (options_.test_hooks && *below == kFloorPath);
  }

  // Binary in: its length back as text. Text "send N" in: N bytes back as one binary message.
  static void on_floor(SoupServer*, SoupServerMessage* msg, const char*, SoupWebsocketConnection* connection, gpointer) {
    send_at_once(msg);
    soup_websocket_connection_set_max_incoming_payload_size(connection, kDefaultMaxMessageBytes);
    g_object_ref(connection);
    g_signal_connect(connection, "message",
                     G_CALLBACK(+[](SoupWebsocketConnection* c, gint type, GBytes* message, gpointer) {
                       gsize size = 0;
                       const char* data = static_cast<const char*>(g_bytes_get_data(message, &size));
                       if (type == SOUP_WEBSOCKET_DATA_BINARY) {
                         soup_websocket_connection_send_text(c, std::to_string(size).c_str());
                         return;
                       }
                       std::string_view text(data ? data : "", size);
                       if (!text.starts_with("send ")) return;
                       std::size_t n = std::min<std::size_t>(std::strtoull(std::string(text.substr(5)).c_str(), nullptr, 10),
                                                             kDefaultMaxMessageBytes);
                       auto* bytes = new std::string(n, 'a');
                       GBytes* out = g_bytes_new_with_free_func(bytes->data(), bytes->size(),
                                                                [](gpointer p) { delete static_cast<std::string*>(p); }, bytes);
                       soup_websocket_connection_send_message(c, SOUP_WEBSOCKET_DATA_BINARY, out);
                       g_bytes_unref(out);
                     }),
                     nullptr);
    g_signal_connect(connection, "closed", G_CALLBACK(+[](SoupWebsocketConnection* c, gpointer) { g_object_unref(c); }),
                     nullptr);
  }

  static void on_websocket(SoupServer*, SoupServerMessage* msg, const char*, SoupWebsocketConnection* connection,
                           gpointer self) {
    contain([&] {
      send_at_once(msg);
      static_cast<ServeFrontEnd*>(self)->accept(connection);
    });
  }

  // An answer goes out the moment it is written: a small one must not wait for the page to
  // acknowledge the one before it (Nagle's rule), as when events and an answer follow each other.
  static void send_at_once(SoupServerMessage* msg) {
    if (GSocket* socket = soup_server_message_get_socket(msg))
      g_socket_set_option(socket, IPPROTO_TCP, TCP_NODELAY, 1, nullptr);
  }

  void accept(SoupWebsocketConnection* connection) {
    // The protocol's own limit answers an oversized call with its text; beyond that margin
    // the connection is closed by libsoup ("message too big").
    soup_websocket_connection_set_max_incoming_payload_size(connection, kDefaultMaxMessageBytes + (1u << 20));
    soup_websocket_connection_set_keepalive_interval(connection, 0);
    auto link = std::make_shared<SocketLink>(connection);
    links_.push_back(link);
    auto* ctx = new LinkContext{this, link};
    gulong message = g_signal_connect_data(connection, "message", G_CALLBACK(&ServeFrontEnd::on_message), ctx,
                                           nullptr, static_cast<GConnectFlags>(0));
    gulong closed = g_signal_connect_data(connection, "closed", G_CALLBACK(&ServeFrontEnd::on_closed), ctx,
                                          [](gpointer data, GClosure*) { delete static_cast<LinkContext*>(data); },
                                          static_cast<GConnectFlags>(0));
    link->remember_handlers(message, closed);
    env_.core.page_connected(link);
  }

  struct LinkContext {
    ServeFrontEnd* self;
    std::weak_ptr<SocketLink> link;
  };

  static void on_message(SoupWebsocketConnection*, gint type, GBytes* message, gpointer data) {
    contain([&] {
      auto* ctx = static_cast<LinkContext*>(data);
      auto link = ctx->link.lock();
      if (!link) return;
      gsize size = 0;
      const char* data = static_cast<const char*>(g_bytes_get_data(message, &size));
      std::string_view bytes(data ? data : "", size);
      if (type == SOUP_WEBSOCKET_DATA_TEXT)
        ctx->self->env_.core.receive(link, bytes);
      else
        ctx->self->env_.core.receive_binary(link, bytes);
    });
  }

  static void on_closed(SoupWebsocketConnection*, gpointer data) {
    contain([&] {
      auto* ctx = static_cast<LinkContext*>(data);
      auto link = ctx->link.lock();
      if (!link) return;
      ctx->self->env_.core.page_disconnected(link.get());
      std::erase(ctx->self->links_, link);
      // A page dropped for reading too little leaves hundreds of MiB of message pieces freed into
      // the allocator's heap once its connection is gone: hand them back to the system after
      // this turn of the loop, when the connection's own queue has been released too.
      g_idle_add(
          +[](gpointer) -> gboolean {
            ::malloc_trim(0);
            return G_SOURCE_REMOVE;
          },
          nullptr);
    });
  }

  // Test hooks.

  static Result<Json> body_json(SoupServerMessage* msg) {
    SoupMessageBody* body = soup_server_message_get_request_body(msg);
    GBytes* bytes = soup_message_body_flatten(body);
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::string text(data ? data : "", size);
    g_bytes_unref(bytes);
    if (text.empty()) return Json::object();
    try {
      return Json::parse(text);
    } catch (const Json::exception& e) {
      return make_error(std::string("the request body is not JSON: ") + e.what());
    }
  }

  // The shell's test hooks (test_hooks.h): a read is a GET, anything else a POST with its
  // JSON body.
  void handle_test_hook(SoupServerMessage* msg, std::string_view method, std::string_view hook) {
    if (!test_hooks_.has(hook)) return respond_text(msg, 404, kNoSuchTestHook);
    const bool reads = test_hooks_.reads_only(hook);
    if (method != (reads ? "GET" : "POST")) return respond_text(msg, 405, "method not allowed");
    Json body = Json::object();
    if (!reads) {
      auto given = body_json(msg);
      if (!given) return respond_text(msg, 400, given.message());
      body = std::move(given).value();
    }
    std::optional<Result<Json>> answer;
    test_hooks_.run(hook, body, [&answer](Result<Json> result) { answer = std::move(result); });
    if (!answer) return respond_text(msg, 500, "the test hook did not answer at once");
    if (!*answer) return respond_text(msg, 400, answer->message());
    respond_json(msg, 200, answer->value());
  }

  FrontEndHooks test_hook_actions() {
    FrontEndHooks hooks;
    hooks.state = [this] { return state_json(); };
    hooks.queue_dialog_answers = [this](std::vector<Json> answers) {
      for (auto& a : answers) dialog_answers_.push_back(std::move(a));
      return dialog_answers_.size();
    };
    hooks.set_update = [this](Json control) {
      updater_.control = std::move(control);
      updater_.configured = true;
    };
    // The pages' connections are given up on as when a page reads too little.
    hooks.drop_pages = [this] {
      for (auto& link : std::vector<std::shared_ptr<SocketLink>>(links_)) link->give_up("asked by a test");
    };
    return hooks;
  }

  Json state_json() const {
    Json theme = nullptr;
    if (window_.theme) theme = *window_.theme == Theme::Dark ? "dark" : "light";
    return {{"title", window_.title},
            {"maximized", window_.maximized},
            {"minimized", window_.minimized},
            {"visible", window_.visible},
            {"focusCount", window_.focus_count},
            {"raiseCount", window_.raise_count},
            {"dragCount", window_.drag_count},
            {"theme", theme},
            {"size", window_size()},
            {"clipboard", clipboard_ ? Json(*clipboard_) : Json(nullptr)},
            {"opened", opened_},
            {"revealed", revealed_},
            {"dialogs", dialogs_},
            {"pendingDialogAnswers", dialog_answers_.size()},
            {"waitingDialogs", page_dialogs_.waiting()},
            {"updater",
             {{"checks", updater_.checks}, {"downloaded", updater_.downloaded}, {"installed", updater_.installed}}},
            {"pages", links_.size()},
            {"closeRequestedListened", env_.core.events().subscribed(kCloseRequestedEvent)}};
  }

  FrontEndEnv env_;
  ServeOptions options_;
  // The first page's assets, decompressed while the address is printed and the page asked for.
  std::unique_ptr<StartAssets> start_assets_;
  std::string token_;
  SoupServer* server_ = nullptr;
  std::uint16_t port_ = 0;
  std::vector<std::shared_ptr<SocketLink>> links_;

  VirtualWindow window_;
  std::deque<Json> dialog_answers_;
  Json dialogs_ = Json::array();
  PageDialogs page_dialogs_{env_.core.events()};
  std::optional<std::string> clipboard_;
  std::vector<std::string> opened_;
  std::vector<std::string> revealed_;
  UpdaterState updater_;
  TestHooks test_hooks_{env_.core, test_hook_actions()};
};

}  // namespace

Result<std::unique_ptr<FrontEnd>> make_serve_front_end(FrontEndEnv env, ServeOptions options) {
  auto token = random_token();
  if (!token) return token.error();
  return std::unique_ptr<FrontEnd>(new ServeFrontEnd(std::move(env), options, std::move(token).value()));
}

}  // namespace ombrix::shell::serve
