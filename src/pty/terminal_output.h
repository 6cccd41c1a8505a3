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
#include "common/output_window.h"
#include "platform/process.h"
#include "rpc/app_state.h"
#include "rpc/events.h"

namespace ombrix::pty {

// How many "pty:data" events of one terminal may be on their way to the page, or waiting
// there to be shown, before its reader stops reading (OutputWindow). An event holds at most
// one read's worth of text, so the count alone bounds what a terminal holds.
inline constexpr std::uint32_t kOutputWindow = 32;
// No bound on the bytes of its own: the count above already bounds them.
inline constexpr std::size_t kWindowBytes = SIZE_MAX;

class TerminalOutput {
 public:
  // `events` must outlive every emit; `close` ends that need.
  explicit TerminalOutput(rpc::EventSink& events);

  // Sends the event unless the outlet is closed.
  void emit(std::string name, Json payload);
  // No event leaves after this returns; an event being sent meanwhile is waited for.
  void close();

  // Waits until the window has room for one more event. False when the reader is to end
  // (`stop`) while waiting.
  bool wait_for_room();
  // Sends one "pty:data" event of `text` and counts it in the window.
  void emit_data(rpc::Id id, std::string text);
  // The page has shown `count` more events.
  void shown(std::uint32_t count) { window_.taken(count); }

  // The reader is to end now; any wait of it ends.
  void stop();
  // The reader is to take what is still readable without waiting for the page, then end: the
  // child has ended, so what is left is bounded by the kernel's terminal buffer.
  void finish();
  bool stopping() const { return window_.stopped(); }
  bool finishing() const { return window_.lifted(); }
  // Readable whenever the reader should look at the two flags above.
  int wake_fd() const { return wake_.get(); }

  void reader_ended();
  // Whether the reader ended within `limit`.
  bool wait_reader_ended(std::chrono::milliseconds limit);

 private:
  void wake();

  std::mutex outlet_mutex_;
  rpc::EventSink* events_;  // null once closed

  OutputWindow window_{{kOutputWindow, kWindowBytes}};

  std::mutex mutex_;
  std::condition_variable changed_;
  bool reader_ended_ = false;
  platform::UniqueFd wake_;
};

}  // namespace ombrix::pty
