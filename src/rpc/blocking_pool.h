// The elastic pool that runs the bodies of asynchronous commands. Bodies may block for
// minutes (git over the network, curl, clipboard), so the pool grows a thread whenever no
// thread is idle, up to a cap, and idle threads leave after a while.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace ombrix::rpc {

class BlockingPool {
 public:
  explicit BlockingPool(std::size_t max_threads = 256,
                        std::chrono::milliseconds idle_timeout = std::chrono::seconds(10));
  ~BlockingPool();  // waits for the running jobs; queued jobs still run
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  void spawn(std::function<void()> job);

  std::size_t thread_count() const;

  // Waits until no job is queued or running; false when `timeout` passed first.
  bool wait_until_idle(std::chrono::milliseconds timeout);

 private:
  void worker();

  const std::size_t max_threads_;
  const std::chrono::milliseconds idle_timeout_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable drained_;
  std::deque<std::function<void()>> queue_;
  std::size_t threads_ = 0;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace ombrix::rpc
