#include "update/updater.h"

#include <gio/gio.h>
#include <libsoup/soup.h>
#include <sodium.h>
#include <sys/utsname.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/replace_file.h"

namespace ombrix::update {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  text = trim(text);
  std::string out(text.size(), '\0');
  std::size_t len = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                        "\r\n", &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  if (end != text.data() + text.size()) return std::nullopt;
  out.resize(len);
  return out;
}

// A signature or key file may come as its text or as the Base64 of its text.
std::string file_text_of(std::string_view text) {
  text = trim(text);
  if (text.substr(0, kUntrusted.size()) == kUntrusted) return std::string(text);
  if (auto decoded = base64_decode(text)) {
    std::string_view d = trim(*decoded);
    if (d.substr(0, kUntrusted.size()) == kUntrusted) return std::string(d);
  }
  return std::string(text);
}

bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

struct GObjectDeleter {
  void operator()(gpointer p) const {
    if (p) g_object_unref(p);
  }
};
template <class T>
using GPtr = std::unique_ptr<T, GObjectDeleter>;

bool is_http_url(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return false;
  std::string scheme = g_uri_get_scheme(uri);
  bool has_host = g_uri_get_host(uri) && *g_uri_get_host(uri);
  g_uri_unref(uri);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  return has_host && (scheme == "http" || scheme == "https");
}

std::string replace_all(std::string s, std::string_view from, std::string_view to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

std::string machine_arch() {
  struct utsname u {};
  if (::uname(&u) != 0) return "unknown";
  std::string m = u.machine;
  if (m == "amd64") return "x86_64";
  if (m == "arm64") return "aarch64";
  if (m.size() == 4 && m[0] == 'i' && m.substr(2) == "86") return "i686";
  return m;
}

}  // namespace

// --- minisign ------------------------------------------------------------------------------

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text) {
  std::string file = file_text_of(text);
  auto lines = lines_of(file);
  std::string_view key_line;
  for (auto l : lines) {
    l = trim(l);
    if (l.empty() || l.substr(0, kUntrusted.size()) == kUntrusted) continue;
    key_line = l;
    break;
  }
  auto raw = base64_decode(key_line);
  if (!raw || raw->size() != 42) return make_error("the update public key is not a minisign public key");
  if (raw->substr(0, 2) != "Ed") return make_error("the update public key uses an unknown signature algorithm");
  MinisignPublicKey key;
  std::memcpy(key.key_id.data(), raw->data() + 2, 8);
  std::memcpy(key.key.data(), raw->data() + 10, 32);
  return key;
}

Result<MinisignSignature> parse_minisign_signature(std::string_view text) {
  std::string file = file_text_of(text);
  std::vector<std::string_view> lines;
  for (auto l : lines_of(file))
    if (!trim(l).empty()) lines.push_back(l);
  const auto bad = make_error("the update signature is not a minisign signature");
  if (lines.size() != 4 || lines[0].substr(0, kUntrusted.size()) != kUntrusted) return bad;
  auto sig = base64_decode(lines[1]);
  if (!sig || sig->size() != 74) return bad;
  MinisignSignature out;
  std::string_view alg = std::string_view(*sig).substr(0, 2);
  if (alg == "ED")
    out.prehashed = true;
  else if (alg == "Ed")
    out.prehashed = false;
  else
    return make_error("the update signature uses an unknown signature algorithm");
  std::memcpy(out.key_id.data(), sig->data() + 2, 8);
  std::memcpy(out.signature.data(), sig->data() + 10, 64);
  if (lines[2].substr(0, kTrusted.size()) != kTrusted) return bad;
  out.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  auto global = base64_decode(lines[3]);
  if (!global || global->size() != 64) return bad;
  std::memcpy(out.global_signature.data(), global->data(), 64);
  return out;
}

Status verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature, std::string_view data) {
  if (!sodium_ready()) return make_error("the signature check is not available (libsodium failed to start)");
  if (key.key_id != signature.key_id)
    return make_error("the update is signed with another key than the one this program trusts");

  std::string message;
  if (signature.prehashed) {
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(data.data()),
                       data.size(), nullptr, 0);
    message.assign(reinterpret_cast<const char*>(digest.data()), digest.size());
  } else {
    message.assign(data);
  }
  if (crypto_sign_verify_detached(signature.signature.data(), reinterpret_cast<const unsigned char*>(message.data()),
                                  message.size(), key.key.data()) != 0)
    return make_error("the update's signature does not match its content");

  std::string global(reinterpret_cast<const char*>(signature.signature.data()), signature.signature.size());
  global += signature.trusted_comment;
  if (crypto_sign_verify_detached(signature.global_signature.data(),
                                  reinterpret_cast<const unsigned char*>(global.data()), global.size(),
                                  key.key.data()) != 0)
    return make_error("the trusted comment of the update's signature has been altered");
  return {};
}

// --- versions ------------------------------------------------------------------------------

Result<Version> parse_version(std::string_view text) {
  std::string_view s = trim(text);
  const auto bad = make_error("\"" + std::string(text) + "\" is not a version number");
  if (!s.empty() && (s.front() == 'v' || s.front() == 'V')) s.remove_prefix(1);
  if (auto plus = s.find('+'); plus != std::string_view::npos) s = s.substr(0, plus);
  std::string_view pre;
  if (auto dash = s.find('-'); dash != std::string_view::npos) {
    pre = s.substr(dash + 1);
    s = s.substr(0, dash);
    if (pre.empty()) return bad;
  }
  Version v;
  std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    auto dot = s.find('.');
    std::string_view num = i < 2 ? s.substr(0, dot) : s;
    if (i < 2 && dot == std::string_view::npos) return bad;
    if (num.empty() || (num.size() > 1 && num[0] == '0')) return bad;
    auto [p, ec] = std::from_chars(num.data(), num.data() + num.size(), *parts[i]);
    if (ec != std::errc() || p != num.data() + num.size()) return bad;
    if (i < 2) s.remove_prefix(dot + 1);
  }
  while (!pre.empty()) {
    auto dot = pre.find('.');
    std::string_view id = pre.substr(0, dot);
    if (id.empty()) return bad;
    v.prerelease.emplace_back(id);
    if (dot == std::string_view::npos) break;
    pre.remove_prefix(dot + 1);
    if (pre.empty()) return bad;
  }
  return v;
}

int compare_versions(const Version& a, const Version& b) {
  auto cmp = [](std::uint64_t x, std::uint64_t y) { return x < y ? -1 : x > y ? 1 : 0; };
  if (int c = cmp(a.major, b.major)) return c;
  if (int c = cmp(a.minor, b.minor)) return c;
  if (int c = cmp(a.patch, b.patch)) return c;
  // A release ranks above its pre-releases.
  if (a.prerelease.empty() || b.prerelease.empty())
    return a.prerelease.empty() == b.prerelease.empty() ? 0 : a.prerelease.empty() ? 1 : -1;
  auto numeric = [](const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
  };
  for (std::size_t i = 0; i < std::min(a.prerelease.size(), b.prerelease.size()); ++i) {
    const auto &x = a.prerelease[i], &y = b.prerelease[i];
    bool nx = numeric(x), ny = numeric(y);
    if (nx && ny) {
      if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
      if (int c = x.compare(y)) return c < 0 ? -1 : 1;
    } else if (nx != ny) {
      return nx ? -1 : 1;
    } else if (int c = x.compare(y)) {
      return c < 0 ? -1 : 1;
    }
  }
  return cmp(a.prerelease.size(), b.prerelease.size());
}

// --- the manifest --------------------------------------------------------------------------

std::string update_target() { return "linux-" + machine_arch(); }

std::string expand_endpoint(std::string_view endpoint, std::string_view current_version) {
  std::string s(endpoint);
  s = replace_all(std::move(s), "{{current_version}}", current_version);
  s = replace_all(std::move(s), "{{target}}", "linux");
  s = replace_all(std::move(s), "{{arch}}", machine_arch());
  return s;
}

Result<std::optional<UpdateInfo>> read_update_manifest(const Json& manifest, std::string_view current_version,
                                                       std::string_view target) {
  if (!manifest.is_object()) return make_error("the update manifest is not a JSON object");
  auto text_member = [&](const Json& obj, const char* key) -> std::optional<std::string> {
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  auto version_text = text_member(manifest, "version");
  if (!version_text) return make_error("the update manifest has no version");
  auto offered = parse_version(*version_text);
  if (!offered) return make_error("the update manifest's version " + offered.message());
  auto running = parse_version(current_version);
  if (!running) return running.error();
  if (compare_versions(*offered, *running) <= 0) return std::optional<UpdateInfo>{};

  UpdateInfo info;
  std::string_view v = trim(*version_text);
  if (!v.empty() && (v.front() == 'v' || v.front() == 'V')) v.remove_prefix(1);
  info.version = std::string(v);
  info.current_version = std::string(current_version);
  info.body = text_member(manifest, "notes").value_or("");
  info.date = text_member(manifest, "pub_date").value_or("");

  const Json* source = &manifest;
  if (auto platforms = manifest.find("platforms"); platforms != manifest.end()) {
    if (!platforms->is_object()) return make_error("the update manifest's platforms are not a JSON object");
    auto mine = platforms->find(std::string(target));
    if (mine == platforms->end() || !mine->is_object())
      return make_error("the update manifest offers no download for " + std::string(target));
    source = &*mine;
  }
  auto url = text_member(*source, "url");
  auto signature = text_member(*source, "signature");
  if (!url || url->empty()) return make_error("the update manifest gives no download address");
  if (!signature || signature->empty()) return make_error("the update manifest gives no signature for the download");
  if (!is_http_url(*url)) return make_error("the update's download address " + *url + " is not an http or https address");
  info.url = *url;
  info.signature = *signature;
  return std::optional<UpdateInfo>(std::move(info));
}

Json update_to_json(const UpdateInfo& update) {
  Json j = Json::object();
  j["version"] = update.version;
  j["currentVersion"] = update.current_version;
  j["body"] = update.body;
  j["date"] = update.date;
  return j;
}

// --- HTTP ----------------------------------------------------------------------------------

Result<std::string> http_get(const std::string& url, std::size_t max_bytes, unsigned timeout_seconds,
                             unsigned* status_out) {
  if (!is_http_url(url)) return make_error(url + " is not an http or https address");

  // libsoup sessions belong to the thread-default context of the thread that made them; this
  // call may run on any thread, so it brings its own.
  GMainContext* ctx = g_main_context_new();
  g_main_context_push_thread_default(ctx);
  struct PopContext {
    GMainContext* ctx;
    ~PopContext() {
      g_main_context_pop_thread_default(ctx);
      g_main_context_unref(ctx);
    }
  } pop{ctx};

  GPtr<SoupSession> session(soup_session_new_with_options("timeout", timeout_seconds, "idle-timeout",
                                                          timeout_seconds, "user-agent", "Ombrix-updater",
                                                          nullptr));
  GPtr<SoupMessage> msg(soup_message_new(SOUP_METHOD_GET, url.c_str()));
  if (!msg) return make_error(url + " is not a valid address");
  soup_message_headers_append(soup_message_get_request_headers(msg.get()), "Accept",
                              "application/json, application/octet-stream");

  GError* error = nullptr;
  GPtr<GInputStream> stream(soup_session_send(session.get(), msg.get(), nullptr, &error));
  if (!stream) {
    std::string text = url + ": " + (error ? error->message : "the request failed");
    g_clear_error(&error);
    return make_error(text);
  }
  unsigned status = soup_message_get_status(msg.get());
  if (status_out) *status_out = status;
  if (status < 200 || status > 299) {
    const char* reason = soup_message_get_reason_phrase(msg.get());
    return make_error(url + " answered " + std::to_string(status) + (reason && *reason ? std::string(" ") + reason : ""));
  }

  std::string body;
  char chunk[64 * 1024];
  for (;;) {
    gssize n = g_input_stream_read(stream.get(), chunk, sizeof chunk, nullptr, &error);
    if (n < 0) {
      std::string text = url + ": " + (error ? error->message : "reading the answer failed");
      g_clear_error(&error);
      return make_error(text);
    }
    if (n == 0) break;
    if (body.size() + static_cast<std::size_t>(n) > max_bytes)
      return make_error(url + ": the answer is larger than " + std::to_string(max_bytes) + " bytes");
    body.append(chunk, static_cast<std::size_t>(n));
  }
  g_input_stream_close(stream.get(), nullptr, nullptr);
  return body;
}

// --- the updater ---------------------------------------------------------------------------

Updater::Updater(UpdaterSettings settings, std::string current_version, UpdaterLimits limits)
    : settings_(std::move(settings)), current_version_(std::move(current_version)), limits_(limits) {}

Result<std::optional<UpdateInfo>> Updater::check() const {
  if (settings_.endpoints.empty()) return make_error("this build has no update address");
  if (settings_.pubkey.empty()) return make_error("this build has no key to verify updates with");
  // A key that cannot be read would refuse every download; say so before offering one.
  if (auto key = parse_minisign_public_key(settings_.pubkey); !key) return key.error();

  Error last = make_error("no update address answered");
  for (const auto& endpoint : settings_.endpoints) {
    const std::string url = expand_endpoint(endpoint, current_version_);
    unsigned status = 0;
    auto body = http_get(url, limits_.max_manifest_bytes, limits_.timeout_seconds, &status);
    if (!body) {
      last = body.error();
      continue;
    }
    if (status == 204) return std::optional<UpdateInfo>{};
    Json manifest = Json::parse(*body, nullptr, /*allow_exceptions=*/false);
    if (manifest.is_discarded()) {
      last = make_error(url + ": the update manifest is not valid JSON");
      continue;
    }
    auto update = read_update_manifest(manifest, current_version_, update_target());
    if (!update) {
      last = make_error(url + ": " + update.message());
      continue;
    }
    return update;
  }
  return last;
}

Status Updater::verify(const UpdateInfo& update, std::string_view bytes) const {
  auto key = parse_minisign_public_key(settings_.pubkey);
  if (!key) return key.error();
  auto signature = parse_minisign_signature(update.signature);
  if (!signature) return signature.error();
  return verify_minisign(*key, *signature, bytes);
}

Result<std::string> Updater::download(const UpdateInfo& update) const {
  auto bytes = http_get(update.url, limits_.max_download_bytes, limits_.timeout_seconds);
  if (!bytes) return bytes.error();
  if (bytes->empty()) return make_error(update.url + ": the download is empty");
  if (auto st = verify(update, *bytes); !st)
    return make_error("the download of Ombrix " + update.version + " was refused: " + st.message());
  return bytes;
}

// --- installing ----------------------------------------------------------------------------

Result<std::filesystem::path> current_executable() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return make_error("the program's own file cannot be found: " + ec.message());
  // The kernel marks a program file that was removed or replaced under the running process.
  static constexpr std::string_view kDeleted = " (deleted)";
  std::string s = exe.string();
  if (s.size() > kDeleted.size() && s.compare(s.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0)
    return make_error("the program's own file " + s.substr(0, s.size() - kDeleted.size()) +
                      " has been removed or replaced since it started");
  return exe;
}

Status install_program(const std::filesystem::path& executable, std::string_view program) {
  if (program.empty()) return make_error("the update holds no program");
  // Replacing through a rename keeps the running program's mapped file intact.
  if (auto st = platform::write_file_atomically(executable.string(), program, {nullptr, 0755}); !st)
    return make_error("the program at " + executable.string() + " cannot be replaced: " + st.message());
  return {};
}

Status restart_program(const std::filesystem::path& executable) {
  // Marked rather than closed, so that the running program still works should exec fail.
  if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
    std::error_code ec;
    for (auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
      int fd = std::atoi(entry.path().filename().c_str());
      if (fd > 2) ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
    }
  }
  std::string path = executable.string();
  char* argv[] = {path.data(), nullptr};
  ::execv(path.c_str(), argv);
  return make_error("the updated program " + path + " could not be started: " + std::strerror(errno));
}

}  // namespace ombrix::update
