// A small HTTP/1.1 server on a loopback address for the HTTP tool's tests and benchmark:
// one thread per connection, "Connection: close" answers, routes set by the test, and a
// record of every request it received.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ombrix::testing {

struct ServerRequest {
  std::string method;
  std::string target;  // path and query as sent
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body;

  // The first header of that (lower-case) name, or "" when there is none.
  std::string header(const std::string& name) const;
  bool has_header(const std::string& name) const;
};

struct ServerResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Instead of `body`: this many bytes of a repeating pattern, written in pieces.
  std::uint64_t stream_bytes = 0;
  // After the headers (and any body), the answer stays open until the client goes or the
  // server stops.
  bool hold = false;
};

class LoopbackServer {
 public:
  using Handler = std::function<ServerResponse(const ServerRequest&)>;

  explicit LoopbackServer(std::string address = "127.0.0.1");
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // "http://127.0.0.1:PORT" followed by `path`.
  std::string url(const std::string& path = "/") const;
  const std::string& address() const { return address_; }
  std::uint16_t port() const { return port_; }

  // Answers requests whose path (without the query) is `path`; others get 404.
  void route(const std::string& path, Handler handler);

  std::vector<ServerRequest> requests() const;
  // Connections whose answer is being held open right now.
  int holding() const { return holding_.load(); }

  // The pattern byte at `offset` of a streamed answer.
  static char pattern_at(std::uint64_t offset);

 private:
  void accept_loop();
  void serve(int fd);

  std::string address_;
  std::uint16_t port_ = 0;
  int listen_fd_ = -1;
  std::atomic<bool> stopping_{false};
  std::atomic<int> holding_{0};
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::map<std::string, Handler> routes_;
  std::vector<ServerRequest> requests_;
  std::vector<std::thread> workers_;
  std::vector<int> open_fds_;
};

}  // namespace ombrix::testing
