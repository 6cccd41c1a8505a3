// How much of a child's output may be on its way to the page, or waiting there to be taken,
// before the child's reader stops reading: a terminal's and a language server's. The page
// tells how many events it has taken; while the window is full the reader waits, so the child
// waits in its writes. A program that writes faster than the page takes is slowed, never cut
// short, and what one child's output holds in memory stays bounded.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

namespace ombrix {

class OutputWindow {
 public:
  struct Bound {
    std::uint32_t events;  // events out and not yet taken
    std::size_t bytes;     // their sizes together; an empty window takes one event of any size
  };

  enum class Room {
    Free,     // one more event fits, or the bound was lifted
    Stopped,  // the reader is to end
    TimedOut,
  };

  explicit OutputWindow(Bound bound) : bound_(bound) {}
  OutputWindow(const OutputWindow&) = delete;
  OutputWindow& operator=(const OutputWindow&) = delete;

  // Waits until one more event fits. Only the reader sends, so the room it found is still
  // there when it sends.
  Room wait_for_room();
  Room wait_for_room_for(std::chrono::milliseconds limit);
  // One event of `bytes` went out.
  void sent(std::size_t bytes);
  // The page has taken `count` more events, the oldest first; more than are out counts as all.
  void taken(std::uint32_t count);

  // Nothing waits for the page any more: every wait finds room at once.
  void lift();
  // The reader is to end: every wait ends without room, now and later.
  void stop();
  bool lifted() const;
  bool stopped() const;
  // Events out and not taken yet.
  std::uint32_t out() const;

 private:
  bool has_room() const;  // under the lock

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  const Bound bound_;
  std::deque<std::size_t> sizes_;  // of the events out, oldest first
  std::size_t bytes_ = 0;
  bool lifted_ = false;
  bool stopped_ = false;
};

}  // namespace ombrix
