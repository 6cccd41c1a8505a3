/*
 * Hands byte buffers from senders to one writer thread through a queue under a mutex. A send may
 * write directly first and queues what is left; the writer loops on receive() until it gets
 * nothing. Closing lets the queue drain, while the writer's end empties it at once.
 */
#include "common/input_channel.h"

#include <algorithm>

namespace ombrix {

InputChannel::Sent InputChannel::send(std::string bytes, const TryWrite& try_now) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (closed_ || writer_gone_) return Sent::Ended;
    // Under the lock, so that the writer cannot take a later buffer meanwhile: the order holds.
    if (try_now && queue_.empty() && !writer_busy_) {
      std::size_t written = try_now(bytes);
      if (written >= bytes.size()) return Sent::Queued;
      bytes.erase(0, written);
    }
    // The min keeps the subtraction from wrapping when one oversized buffer took the queue past
    // its limit: with a limit of 100 and 150 queued, the room is 0. A rest left by `try_now` meets
    // an empty queue, so Full never follows a partial write.
    if (!queue_.empty() && bytes.size() > limit_ - std::min(limit_, queued_)) return Sent::Full;
    queued_ += bytes.size();
    queue_.push_back(std::move(bytes));
  }
  ready_.notify_one();
  return Sent::Queued;
}

std::optional<std::string> InputChannel::receive() {
  std::unique_lock<std::mutex> lock(mutex_);
  // Asking again means the last buffer is dealt with. Cleared before the wait, so that senders may
  // write directly while the writer sleeps.
  writer_busy_ = false;
  ready_.wait(lock, [&] { return !queue_.empty() || closed_; });
  if (queue_.empty()) return std::nullopt;
  std::string next = std::move(queue_.front());
  queue_.pop_front();
  queued_ -= next.size();
  writer_busy_ = true;
  return next;
}

void InputChannel::close() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    closed_ = true;
  }
  ready_.notify_all();
}

void InputChannel::writer_ended() {
  std::lock_guard<std::mutex> guard(mutex_);
  writer_gone_ = true;
  writer_busy_ = false;
  queue_.clear();
  queued_ = 0;
}

}  // namespace ombrix
