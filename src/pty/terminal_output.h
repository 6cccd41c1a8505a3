// The way of one terminal's output to the page, shared by its reader thread, its exit
// watcher and the session: the event outlet, the window of events not yet shown, and the
// signals that end the reader.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "common/json.h"
#include "platform/process.h"
#include "rpc/events.h"

namespace ombrix::pty {

// How many "pty:data" events of one terminal may be on their way to the page, or waiting
// there to be shown, before its reader stops reading. The child then waits in its writes:
// a program that prints faster than the page can show is slowed, never cut short, and the
// memory a terminal holds stays bounded.
inline constexpr std::uint32_t kOutputWindow = 32;

class TerminalOutput {
 public:
  // `events` must outlive every emit; `close` ends that need.
  explicit TerminalOutput(rpc::EventSink& events);

  // Sends the event unless the outlet is closed.
  void emit(std::string name, Json payload);
  // No event leaves after this returns; an event being sent meanwhile is waited for.
  void close();

  // Waits until the window has room for one more event and takes it. False when the reader
  // is to end (`stop`) while waiting.
  bool take_slot();
  // The page has shown `count` more events.
  void shown(std::uint32_t count);

  // The reader is to end now; any wait of it ends.
  void stop();
  // The reader is to take what is still readable without waiting for the page, then end: the
  // child has ended, so what is left is bounded by the kernel's terminal buffer.
  void finish();
  bool stopping() const;
  bool finishing() const;
  // Readable whenever the reader should look at the two flags above.
  int wake_fd() const { return wake_.get(); }

  void reader_ended();
  // Whether the reader ended within `limit`.
  bool wait_reader_ended(std::chrono::milliseconds limit);

 private:
  void wake();

  std::mutex outlet_mutex_;
  rpc::EventSink* events_;  // null once closed

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::uint32_t unshown_ = 0;
  bool stop_ = false;
  bool finish_ = false;
  bool reader_ended_ = false;
  platform::UniqueFd wake_;
};

}  // namespace ombrix::pty
