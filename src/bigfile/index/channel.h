// An unbounded multi-producer channel: senders never wait; the receiver learns when every
// sender has gone, and senders learn when the receiver has gone.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace ombrix::bigfile {

template <class T>
class Channel {
 public:
  explicit Channel(unsigned senders) : senders_(senders) {}

  // False when the receiver no longer receives.
  bool send(T value) {
    {
      std::lock_guard<std::mutex> g(m_);
      if (closed_) return false;
      queue_.push_back(std::move(value));
    }
    cv_.notify_one();
    return true;
  }
  void sender_done() {
    {
      std::lock_guard<std::mutex> g(m_);
      --senders_;
    }
    cv_.notify_all();
  }
  // The next value, or none once every sender is done and nothing is left.
  std::optional<T> receive() {
    std::unique_lock<std::mutex> g(m_);
    cv_.wait(g, [&] { return !queue_.empty() || senders_ == 0; });
    if (queue_.empty()) return std::nullopt;
    T v = std::move(queue_.front());
    queue_.pop_front();
    return v;
  }
  void close() {
    std::lock_guard<std::mutex> g(m_);
    closed_ = true;
    queue_.clear();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<T> queue_;
  unsigned senders_;
  bool closed_ = false;
};

}  // namespace ombrix::bigfile
