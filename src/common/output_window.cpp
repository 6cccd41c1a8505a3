/*
 * Remembers the size of each event sent and not yet taken, and holds the reader back while their
 * number or total reaches its bound. The reader waits for room and then records its event with
 * sent(); taken() removes the oldest entries and wakes it. Lifting and stopping set flags that are
 * never cleared, so each ends the present wait and the later ones.
 */
#include "common/output_window.h"

#include <algorithm>

namespace ombrix {

bool OutputWindow::has_room() const {
  if (stopped_ || lifted_ || sizes_.empty()) return true;
  // The next event's size is not known here, so the total may overshoot: with a bound of 100 bytes
  // and 99 out, an event of 50 still goes, making 149.
  return sizes_.size() < bound_.events && bytes_ < bound_.bytes;
}

OutputWindow::Room OutputWindow::wait_for_room() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return has_room(); });
  // has_room() is also true once stopped, or the wait would not end; this test tells the two
  // apart, and stopping wins over lifting.
  return stopped_ ? Room::Stopped : Room::Free;
}

OutputWindow::Room OutputWindow::wait_for_room_for(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!changed_.wait_for(lock, limit, [&] { return has_room(); })) return Room::TimedOut;
  return stopped_ ? Room::Stopped : Room::Free;
}

void OutputWindow::sent(std::size_t bytes) {
  std::lock_guard<std::mutex> guard(mutex_);
  sizes_.push_back(bytes);
  bytes_ += bytes;
}

void OutputWindow::taken(std::uint32_t count) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // Clamped, because front() and pop_front() on an empty deque are undefined.
    const std::size_t n = std::min<std::size_t>(count, sizes_.size());
    for (std::size_t i = 0; i < n; ++i) {
      bytes_ -= sizes_.front();
      sizes_.pop_front();
    }
  }
  changed_.notify_all();
}

void OutputWindow::lift() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    lifted_ = true;
  }
  changed_.notify_all();
}

void OutputWindow::stop() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    stopped_ = true;
  }
  changed_.notify_all();
}

bool OutputWindow::lifted() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return lifted_;
}

bool OutputWindow::stopped() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return stopped_;
}

std::uint32_t OutputWindow::out() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return static_cast<std::uint32_t>(sizes_.size());
}

}  // namespace ombrix
