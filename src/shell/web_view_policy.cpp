#include "shell/web_view_policy.h"

#include <glib.h>
#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <stdexcept>

#include "text/utf8.h"

namespace ombrix::shell {
namespace {

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

struct UriDeleter {
  void operator()(GUri* u) const { g_uri_unref(u); }
};
using UriPtr = std::unique_ptr<GUri, UriDeleter>;

UriPtr parse(std::string_view uri) {
  std::string text(uri);
  // Embedded NULs would cut the text short for GLib and let it see another address.
  if (text.find('\0') != std::string::npos) return nullptr;
  return UriPtr(g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr));
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Text for a single-quoted JavaScript string.
std::string js_string(std::string_view s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

}  // namespace

std::string app_url(std::string_view path) {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  return std::string(kAppOrigin) + "/" + std::string(path);
}

bool is_app_uri(std::string_view uri) {
  auto u = parse(uri);
  if (!u) return false;
  const char* scheme = g_uri_get_scheme(u.get());
  const char* host = g_uri_get_host(u.get());
  return scheme && equals_ignoring_case(scheme, kAppScheme) && host && equals_ignoring_case(host, "localhost") &&
         g_uri_get_port(u.get()) == -1 && g_uri_get_userinfo(u.get()) == nullptr;
}

std::optional<std::string> app_uri_path(std::string_view uri) {
  if (!is_app_uri(uri)) return std::nullopt;
  auto u = parse(uri);
  std::string path = g_uri_get_path(u.get());
  if (path.empty()) path = "/";
  return path;
}

bool navigation_allowed(std::string_view uri) {
  if (uri == "about:blank" || uri == "about:srcdoc") return true;
  return is_app_uri(uri);
}

std::vector<std::string> paths_from_uri_list(std::string_view uri_list) {
  std::vector<std::string> paths;
  while (!uri_list.empty()) {
    auto nl = uri_list.find('\n');
    std::string_view line = trim(uri_list.substr(0, nl));
    uri_list.remove_prefix(nl == std::string_view::npos ? uri_list.size() : nl + 1);
    if (line.empty() || line.front() == '#') continue;
    std::string uri(line);
    if (uri.find('\0') != std::string::npos) continue;
    gchar* host = nullptr;
    gchar* file = g_filename_from_uri(uri.c_str(), &host, nullptr);
    bool local = file && (!host || !*host || std::string_view(host) == "localhost" ||
                          std::string_view(host) == g_get_host_name());
    if (local && file[0] == '/') paths.push_back(text::to_valid_utf8(file));
    g_free(host);
    g_free(file);
  }
  return paths;
}

ChannelCredential::ChannelCredential() {
  if (sodium_init() < 0) throw std::runtime_error("the random number source is not available");
  unsigned char raw[32];
  randombytes_buf(raw, sizeof raw);
  char hex[sizeof raw * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, raw, sizeof raw);
  key_ = hex;
}

std::optional<std::string_view> ChannelCredential::open(std::string_view message) const {
  if (key_.empty() || message.size() <= key_.size() || message[key_.size()] != '\n') return std::nullopt;
  if (sodium_memcmp(message.data(), key_.data(), key_.size()) != 0) return std::nullopt;
  return message.substr(key_.size() + 1);
}

std::string ChannelCredential::top_frame_script(std::string_view handler) const {
  // Runs before any script of the page. The key lives only in this closure. The wrapper goes
  // on the handler's prototype, not on the handler: the handler object is a wrapper that the
  // engine may collect and make anew when nothing holds it, and a property set on it would go
  // with it; the prototype lasts as long as the page's global. It is fixed in place, so that
  // page code cannot swap it, and calls the original through a captured Reflect.apply, so
  // that a patched Function.prototype.call never sees the key.
  return "(function () {\n"
         "  var handlers = window.webkit && window.webkit.messageHandlers;\n"
         "  var channel = handlers && handlers[" + js_string(handler) + "];\n"
         "  if (!channel) return;\n"
         "  var key = " + js_string(key_) + ";\n"
         "  var proto = Object.getPrototypeOf(channel);\n"
         "  var post = proto.postMessage;\n"
         "  var apply = Reflect.apply;\n"
         "  var toText = String;\n"
         "  Object.defineProperty(proto, 'postMessage', {\n"
         "    value: function postMessage(message) { return apply(post, this, [key + '\\n' + toText(message)]); },\n"
         "    writable: false, configurable: false, enumerable: false\n"
         "  });\n"
         "})();\n";
}

}  // namespace ombrix::shell
