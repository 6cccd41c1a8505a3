/*
 * Carries an update from the first question to the restarted program. A check walks the endpoints
 * until one gives a usable answer, a download fetches the offered address into memory and hands
 * the bytes out after their signature holds, and installing and restarting work on a path the
 * caller supplies. That path has to be obtained before installing, because afterwards the kernel
 * reports the running file as deleted. The updater's settings, version and limits are not changed
 * by its methods, and both kinds of request share one blocking GET.
 */
#include "update/updater.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <libsoup/soup.h>
#include <linux/close_range.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/replace_file.h"
#include "update/minisign.h"
#include "update/version.h"

namespace ombrix::update {
namespace {

// Lets unique_ptr give back one GObject reference, so the early returns below release what they
// hold.
struct GObjectDeleter {
  void operator()(gpointer p) const {
    if (p) g_object_unref(p);
  }
};
template <class T>
using GPtr = std::unique_ptr<T, GObjectDeleter>;

}  // namespace

// --- HTTP ----------------------------------------------------------------------------------

Result<std::string> http_get(const std::string& url, std::size_t max_bytes, unsigned timeout_seconds,
                             unsigned* status_out) {
  if (!is_http_url(url)) return make_error(url + " is not an http or https address");

  // libsoup sessions belong to the thread-default context of the thread that made them; this
  // call may run on any thread, so it brings its own.
  GMainContext* ctx = g_main_context_new();
  g_main_context_push_thread_default(ctx);
  // Declared before the session, message and stream, so it is destroyed after them: they are
  // released while their context is still the thread's default. It also restores the previous
  // context on each return path.
  struct PopContext {
    GMainContext* ctx;
    ~PopContext() {
      g_main_context_pop_thread_default(ctx);
      g_main_context_unref(ctx);
    }
  } pop{ctx};

  // These values travel as variable arguments without conversion, so their types must match the
  // properties. Both timeouts are unsigned integers, as `timeout_seconds` is.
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
    // The message is copied before g_clear_error() frees the error that owns it.
    std::string text = url + ": " + (error ? error->message : "the request failed");
    g_clear_error(&error);
    return make_error(text);
  }
  unsigned status = soup_message_get_status(msg.get());
  // Stored before the range test, so a caller learns the status of a refused request too. If no
  // answer came at all, the caller's variable is left as it was.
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
    // Tested before appending, so `body` never exceeds the limit. With a limit of 100 and 90 bytes
    // held, a chunk of 10 is accepted and one of 11 fails. The bytes received are counted,
    // whatever length the server announced.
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

  // Stands as the answer until an endpoint fails; each later failure overwrites it.
  Error last = make_error("no update address answered");
  for (const auto& endpoint : settings_.endpoints) {
    const std::string url = expand_endpoint(endpoint, current_version_);
    unsigned status = 0;
    auto body = http_get(url, limits_.max_manifest_bytes, limits_.timeout_seconds, &status);
    if (!body) {
      last = body.error();
      continue;
    }
    // Must come before parsing: a 204 has no body, and empty text would count as invalid JSON and
    // send the loop on to the next endpoint.
    if (status == 204) return std::optional<UpdateInfo>{};
    // With exceptions off, bad input gives a discarded value, which the next test catches.
    Json manifest = Json::parse(*body, nullptr, /*allow_exceptions=*/false);
    if (manifest.is_discarded()) {
      last = make_error(url + ": the update manifest is not valid JSON");
      continue;
    }
    auto update = read_update_manifest(manifest, current_version_, update_target());
    // This tests the Result and not the optional inside it. "Nothing newer" is a success, so it
    // ends the loop below just as an offer does, and later endpoints are not asked.
    if (!update) {
      last = make_error(url + ": " + update.message());
      continue;
    }
    return update;
  }
  return last;
}

// Reads the configured key anew for each call, so it does not depend on check() having run before.
Status Updater::verify(const UpdateInfo& update, std::string_view bytes) const {
  auto key = parse_minisign_public_key(settings_.pubkey);
  if (!key) return key.error();
  auto signature = parse_minisign_signature(update.signature);
  if (!signature) return signature.error();
  return verify_minisign(*key, *signature, bytes);
}

// The bytes leave this method only after verify() has accepted the whole of them. They are held in
// memory, up to `max_download_bytes`.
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
  // For "/opt/app (deleted)" the last 10 characters match, and the message names "/opt/app". The
  // path is refused because it no longer leads to the running file.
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

// A successful exec runs no destructors or exit handlers, so anything that must be saved has to be
// written before this call.
Status restart_program(const std::filesystem::path& executable) {
  // Marked rather than closed, so that the running program still works should exec fail.
  if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
    // Fallback for kernels that lack close_range or this flag: it walks the process's open
    // descriptors and adds the mark to each above 2, keeping its other flags. If the folder cannot
    // be opened, the loop does not run and nothing is marked.
    std::error_code ec;
    for (auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
      int fd = std::atoi(entry.path().filename().c_str());
      if (fd > 2) ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
    }
  }
  // execv wants writable argument strings, hence a copy of the path. It is the only argument; the
  // environment is passed on as it is.
  std::string path = executable.string();
  char* argv[] = {path.data(), nullptr};
  ::execv(path.c_str(), argv);
  // Reached only when execv failed, since it does not return on success. The close-on-exec marks
  // stay set.
  return make_error("the updated program " + path + " could not be started: " + std::strerror(errno));
}

}  // namespace ombrix::update
