#include "platform/single_instance.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

#include "common/json.h"
#include "platform/folders.h"
#include "platform/process.h"

namespace ombrix::platform {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A start message is a few paths; anything larger is not one of ours.
constexpr std::size_t kMaxMessage = 1024 * 1024;
// How long a later start waits for a running instance that holds the lock but does not
// listen yet (it is still starting).
constexpr auto kStartWait = std::chrono::seconds(5);
// How long it waits for the running instance to acknowledge (its main loop may be busy).
constexpr auto kAnswerWait = std::chrono::seconds(15);
// A connection that has not sent its whole message by then is dropped.
constexpr guint kConnectionSeconds = 10;
constexpr char kAck[] = "ok\n";
// The running instance's line after the acknowledgement is short (an address).
constexpr std::size_t kMaxAnswer = 4096;

std::string errno_text() { return std::strerror(errno); }

Status check_private_folder(const fs::path& dir) {
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return make_error(dir.string() + ": " + errno_text());
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
    return make_error(dir.string() + ": the single-instance folder is not private to this user");
  return {};
}

bool usable_runtime_dir(const char* value) {
  if (!value || value[0] != '/') return false;
  struct stat st {};
  return ::stat(value, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

std::string profile_hash(const std::string& key) {
  gchar* hex = g_compute_checksum_for_string(G_CHECKSUM_SHA256, key.c_str(), static_cast<gssize>(key.size()));
  std::string out(hex, 32);
  g_free(hex);
  return out;
}

// The other end of a connection must run as this user.
bool peer_is_this_user(int fd) {
  struct ucred cred {};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

Result<sockaddr_un> socket_address(const fs::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string& p = path.native();
  if (p.size() >= sizeof addr.sun_path) return make_error(p + ": the socket path is too long");
  std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
  return addr;
}

Status send_all(int fd, const std::string& data) {
  const char* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::send(fd, p, left, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return make_error(errno_text());
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return {};
}

enum class HandOver { Delivered, NobodyListens };

// Sends this start to the running instance and waits for its acknowledgement.
Result<HandOver> hand_over(const sockaddr_un& addr, const std::vector<std::string>& args, const std::string& cwd,
                           std::string* reply) {
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return make_error("cannot reach the running instance: " + errno_text());
  int rc;
  do {
    rc = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    if (errno == ENOENT || errno == ECONNREFUSED) return HandOver::NobodyListens;
    return make_error("cannot reach the running instance: " + errno_text());
  }
  if (!peer_is_this_user(fd.get())) return make_error("the running instance belongs to another user");

  // A running instance whose main loop hangs must not hang this start as well.
  timeval send_wait{static_cast<time_t>(kAnswerWait.count()), 0};
  ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &send_wait, sizeof send_wait);

  Json message = {{"args", args}, {"cwd", cwd}};
  // Bytes that are not UTF-8 cannot travel in JSON; they arrive as U+FFFD.
  std::string text = message.dump(-1, ' ', false, Json::error_handler_t::replace);
  if (auto s = send_all(fd.get(), text); !s) return make_error("cannot reach the running instance: " + s.message());
  ::shutdown(fd.get(), SHUT_WR);

  // The acknowledgement, then the running instance's line, up to the end of the connection.
  std::string answer;
  const auto deadline = Clock::now() + kAnswerWait;
  while (answer.size() < kMaxAnswer) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd p{fd.get(), POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buf[512];
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    answer.append(buf, static_cast<std::size_t>(n));
  }
  if (answer.compare(0, sizeof kAck - 1, kAck) != 0) return make_error("the running instance of Ombrix did not answer");
  if (reply) {
    *reply = answer.substr(sizeof kAck - 1);
    while (!reply->empty() && (reply->back() == '\n' || reply->back() == '\r')) reply->pop_back();
  }
  return HandOver::Delivered;
}

std::optional<SecondStart> parse_message(const std::string& text) {
  Json j = Json::parse(text, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  auto args = j.find("args");
  auto cwd = j.find("cwd");
  if (args == j.end() || !args->is_array() || cwd == j.end() || !cwd->is_string()) return std::nullopt;
  SecondStart start;
  for (const auto& a : *args) {
    if (!a.is_string()) return std::nullopt;
    start.args.push_back(a.get<std::string>());
  }
  start.cwd = cwd->get<std::string>();
  return start;
}

class PrimaryInstance : public SingleInstance {
 public:
  PrimaryInstance(UniqueFd lock, UniqueFd listener, fs::path socket_path)
      : lock_(std::move(lock)), listener_(std::move(listener)), socket_path_(std::move(socket_path)) {}

  ~PrimaryInstance() override {
    if (accept_source_) g_source_remove(accept_source_);
    while (!connections_.empty()) drop(connections_.begin()->first, false);
    listener_.reset();
    // Only the lock holder ever binds this path, so the file is still ours.
    ::unlink(socket_path_.c_str());
  }

  void listen(std::function<void(SecondStart)> handler, std::string answer) override {
    handler_ = std::move(handler);
    answer_ = std::string(kAck) + answer.substr(0, kMaxAnswer - sizeof kAck) + (answer.empty() ? "" : "\n");
    if (!accept_source_) accept_source_ = g_unix_fd_add(listener_.get(), G_IO_IN, &PrimaryInstance::on_accept, this);
  }

 private:
  struct Connection {
    PrimaryInstance* owner;
    UniqueFd fd;
    std::string message;
    guint io_source = 0;
    guint timer_source = 0;
  };

  static gboolean on_accept(gint, GIOCondition, gpointer self_ptr) {
    auto* self = static_cast<PrimaryInstance*>(self_ptr);
    for (;;) {
      UniqueFd fd(::accept4(self->listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
      if (!fd) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        break;  // EAGAIN: no more waiting
      }
      if (!peer_is_this_user(fd.get())) continue;  // another user's process: closed unanswered
      auto conn = std::make_unique<Connection>(Connection{self, std::move(fd), {}, 0, 0});
      Connection* c = conn.get();
      c->io_source = g_unix_fd_add(c->fd.get(), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                   &PrimaryInstance::on_readable, c);
      c->timer_source = g_timeout_add_seconds(kConnectionSeconds, &PrimaryInstance::on_timeout, c);
      self->connections_.emplace(c, std::move(conn));
    }
    return G_SOURCE_CONTINUE;
  }

  static gboolean on_timeout(gpointer conn_ptr) {
    auto* c = static_cast<Connection*>(conn_ptr);
    c->timer_source = 0;  // removed by returning
    c->owner->drop(c, false);
    return G_SOURCE_REMOVE;
  }

  static gboolean on_readable(gint, GIOCondition, gpointer conn_ptr) {
    auto* c = static_cast<Connection*>(conn_ptr);
    PrimaryInstance* self = c->owner;
    char buf[16 * 1024];
    for (;;) {
      ssize_t n = ::read(c->fd.get(), buf, sizeof buf);
      if (n > 0) {
        c->message.append(buf, static_cast<std::size_t>(n));
        if (c->message.size() > kMaxMessage) {
          self->drop(c, true);
          return G_SOURCE_REMOVE;
        }
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return G_SOURCE_CONTINUE;
      break;  // the end of the message, or a broken connection
    }
    std::optional<SecondStart> start = parse_message(c->message);
    if (start) (void)send_all(c->fd.get(), self->answer_.empty() ? std::string(kAck) : self->answer_);
    self->drop(c, true);
    if (start && self->handler_) {
      try {
        self->handler_(std::move(*start));
      } catch (...) {
        // The running instance keeps running whatever one later start brought.
      }
    }
    return G_SOURCE_REMOVE;
  }

  // `from_io`: called from the connection's own read callback, which removes that source by
  // its return value.
  void drop(Connection* c, bool from_io) {
    if (c->timer_source) g_source_remove(c->timer_source);
    if (c->io_source && !from_io) g_source_remove(c->io_source);
    connections_.erase(c);
  }

  UniqueFd lock_;  // held for the whole life of the instance
  UniqueFd listener_;
  fs::path socket_path_;
  guint accept_source_ = 0;
  std::function<void(SecondStart)> handler_;
  std::string answer_;
  std::map<Connection*, std::unique_ptr<Connection>> connections_;
};

Result<UniqueFd> bind_listener(const sockaddr_un& addr, const fs::path& path) {
  // The lock is ours, so a socket file left there belongs to an instance that has died.
  ::unlink(path.c_str());
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return make_error("cannot create the single-instance socket: " + errno_text());
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
    return make_error(path.string() + ": " + errno_text());
  if (::listen(fd.get(), 16) != 0) return make_error(path.string() + ": " + errno_text());
  return fd;
}

}  // namespace

Result<fs::path> single_instance_folder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  fs::path dir = usable_runtime_dir(runtime) ? fs::path(runtime) / kAppIdentifier
                                             : fs::path("/tmp") / (std::string(kAppIdentifier) + "-" + std::to_string(::getuid()));
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return make_error(dir.string() + ": " + errno_text());
  if (auto s = check_private_folder(dir); !s) return s.error();
  return dir;
}

Result<std::unique_ptr<SingleInstance>> SingleInstance::acquire(const std::string& profile_key,
                                                                 const std::vector<std::string>& args,
                                                                 const std::string& cwd, std::string* answer) {
  auto dir = single_instance_folder();
  if (!dir) return dir.error();
  const std::string name = profile_hash(profile_key);
  const fs::path lock_path = *dir / (name + ".lock");
  const fs::path socket_path = *dir / (name + ".sock");
  auto addr = socket_address(socket_path);
  if (!addr) return addr.error();

  UniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock) return make_error(lock_path.string() + ": " + errno_text());

  const auto deadline = Clock::now() + kStartWait;
  for (;;) {
    // The lock is held for the whole life of the running instance and released by the kernel
    // when it ends, however it ends: whoever gets it is the running instance now.
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
      auto listener = bind_listener(*addr, socket_path);
      if (!listener) return listener.error();
      return std::unique_ptr<SingleInstance>(
          new PrimaryInstance(std::move(lock), std::move(listener).value(), socket_path));
    }
    if (errno != EWOULDBLOCK && errno != EINTR) return make_error(lock_path.string() + ": " + errno_text());

    auto handed = hand_over(*addr, args, cwd, answer);
    if (!handed) return handed.error();
    if (*handed == HandOver::Delivered) return std::unique_ptr<SingleInstance>();
    // The running instance holds the lock but is not listening yet.
    if (Clock::now() >= deadline) return make_error("the running instance of Ombrix did not answer");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace ombrix::platform
