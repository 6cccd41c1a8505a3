/*
 * Accepts connections on one thread and serves one request per connection on a worker thread of
 * its own: read the head and body, record the request, find the handler, write the answer, close.
 * The mutex guards the routes, the recorded requests, the workers and the open descriptors, which
 * the test's threads and the server's threads share. Stopping relies on shutting the sockets down,
 * which wakes threads blocked on them so that they can be joined.
 */
#include "support/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace ombrix::testing {
namespace {

bool send_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a client that has
    // gone into an error return instead of a SIGPIPE that would end the test process.
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string trim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}

const char* reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 404: return "Not Found";
    default: return "Status";
  }
}

}  // namespace

std::string ServerRequest::header(const std::string& name) const {
  for (const auto& [k, v] : headers)
    if (k == name) return v;
  return "";
}

bool ServerRequest::has_header(const std::string& name) const {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return h.first == name; });
}

char LoopbackServer::pattern_at(std::uint64_t offset) {
  static constexpr char kLine[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.,\n";
  // sizeof counts the closing NUL, so the line is 65 characters long: offset 64 is the newline and
  // offset 65 is '0' again.
  return kLine[offset % (sizeof kLine - 1)];
}

LoopbackServer::LoopbackServer(std::string address) : address_(std::move(address)) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) throw std::runtime_error("socket failed");
  int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // The port stays 0, which lets the kernel pick a free one; getsockname reads it back below.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  ::inet_pton(AF_INET, address_.c_str(), &addr.sin_addr);
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 128) != 0)
    throw std::runtime_error("cannot listen on " + address_);
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // Started last, since the new thread uses the listening socket at once.
  acceptor_ = std::thread([this] { accept_loop(); });
}

LoopbackServer::~LoopbackServer() {
  // The flag is set before any socket is shut down, so woken loops see it. The acceptor is joined
  // before the workers are collected, so no connection can be added after that.
  stopping_ = true;
  ::shutdown(listen_fd_, SHUT_RDWR);
  acceptor_.join();
  ::close(listen_fd_);
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // Only shut down here: each worker closes its own descriptor in finish.
    for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
  }
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // The threads are moved out and joined without the lock, because a worker needs the mutex to
    // finish and would otherwise wait forever.
    workers.swap(workers_);
  }
  for (auto& w : workers) w.join();
}

std::string LoopbackServer::url(const std::string& path) const {
  return "http://" + address_ + ":" + std::to_string(port_) + path;
}

void LoopbackServer::route(const std::string& path, Handler handler) {
  std::lock_guard<std::mutex> guard(mutex_);
  routes_[path] = std::move(handler);
}

std::vector<ServerRequest> LoopbackServer::requests() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return requests_;
}

void LoopbackServer::accept_loop() {
  while (!stopping_) {
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      // This is also the way out after the destructor has shut down the listening socket.
      return;
    }
    // Held over both additions, so the descriptor is listed before its worker can try to remove
    // it.
    std::lock_guard<std::mutex> guard(mutex_);
    open_fds_.push_back(fd);
    workers_.emplace_back([this, fd] { serve(fd); });
  }
}

void LoopbackServer::serve(int fd) {
  // Removal and close share one lock, so the destructor cannot shut down a descriptor number that
  // has already been closed and reused.
  auto finish = [&] {
    std::lock_guard<std::mutex> guard(mutex_);
    open_fds_.erase(std::remove(open_fds_.begin(), open_fds_.end(), fd), open_fds_.end());
    ::close(fd);
  };
  std::string data;
  char buf[16384];
  std::size_t head_end;
  while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    // A client that leaves early, or a head still unfinished past 1 MiB, gets no answer and is not
    // recorded.
    if (n <= 0 || data.size() > 1 << 20) return finish();
    data.append(buf, static_cast<std::size_t>(n));
  }
  ServerRequest req;
  std::string head = data.substr(0, head_end);
  std::size_t line_end = head.find("\r\n");
  std::string request_line = head.substr(0, line_end);
  std::size_t sp1 = request_line.find(' ');
  std::size_t sp2 = request_line.find(' ', sp1 + 1);
  req.method = request_line.substr(0, sp1);
  // For "GET /a?x=1 HTTP/1.1" the spaces are at 3 and 10, so six characters from 4 give "/a?x=1".
  req.target = request_line.substr(sp1 + 1, sp2 - sp1 - 1);
  std::size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
  while (pos < head.size()) {
    std::size_t end = head.find("\r\n", pos);
    if (end == std::string::npos) end = head.size();
    std::string line = head.substr(pos, end - pos);
    std::size_t colon = line.find(':');
    if (colon != std::string::npos) req.headers.emplace_back(lower(line.substr(0, colon)), trim(line.substr(colon + 1)));
    pos = end + 2;
  }
  // The last read may have gone past the blank line, so the body starts with what is already here.
  std::string rest = data.substr(head_end + 4);
  std::uint64_t length = 0;
  if (req.has_header("content-length")) length = std::stoull(req.header("content-length"));
  // Such a client holds its body back until told to go on; the interim answer is skipped when the
  // body has already arrived.
  if (lower(req.header("expect")) == "100-continue" && rest.size() < length) {
    static constexpr char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
    send_all(fd, kContinue, sizeof kContinue - 1);
  }
  while (rest.size() < length) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    rest.append(buf, static_cast<std::size_t>(n));
  }
  req.body = rest.substr(0, length);

  Handler handler;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // Recorded before the handler runs and before any answer, so a client that has its answer
    // finds its request in requests().
    requests_.push_back(req);
    std::string path = req.target.substr(0, req.target.find('?'));
    auto it = routes_.find(path);
    // The handler is copied and called after the lock is released, so it may itself call route()
    // or requests().
    if (it != routes_.end()) handler = it->second;
  }
  ServerResponse res;
  if (handler) res = handler(req);
  else res.status = 404;

  std::string out = "HTTP/1.1 " + std::to_string(res.status) + " " + reason(res.status) + "\r\n";
  bool has_length = false;
  for (const auto& [k, v] : res.headers) {
    out += k + ": " + v + "\r\n";
    if (lower(k) == "content-length") has_length = true;
  }
  const std::uint64_t body_size = res.stream_bytes ? res.stream_bytes : res.body.size();
  // A Content-Length set by the handler is kept even if it differs from the body. A held answer
  // gets none added, as it ends only with the connection.
  if (!has_length && !res.hold) out += "Content-Length: " + std::to_string(body_size) + "\r\n";
  out += "Connection: close\r\n\r\n";
  bool ok = send_all(fd, out.data(), out.size());
  if (ok && req.method != "HEAD") {
    if (res.stream_bytes) {
      std::string piece(256 * 1024, '\0');
      for (std::uint64_t sent = 0; ok && sent < res.stream_bytes;) {
        // For 300000 bytes the pieces are 262144 and 37856; the pattern runs on across them
        // because it is indexed by total offset.
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), res.stream_bytes - sent));
        for (std::size_t i = 0; i < n; ++i) piece[i] = pattern_at(sent + i);
        ok = send_all(fd, piece.data(), n);
        sent += n;
      }
    } else if (!res.body.empty()) {
      ok = send_all(fd, res.body.data(), res.body.size());
    }
  }
  if (ok && res.hold) {
    // Counted only once the headers and any body have been sent, so a test can wait on holding()
    // for that point.
    ++holding_;
    while (!stopping_) {
      pollfd p{fd, POLLIN, 0};
      // The 50 ms limit lets the loop notice stopping_ even when the client is silent; bytes that
      // arrive are thrown away.
      int r = ::poll(&p, 1, 50);
      if (r > 0) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
      }
    }
    --holding_;
  }
  finish();
}

}  // namespace ombrix::testing
