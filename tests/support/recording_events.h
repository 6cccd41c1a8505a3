// An event sink that keeps every event with the time it arrived, for tests that check what
// the back end told the page, and a way to wait until a given event came; and one that
// drops them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "rpc/events.h"

namespace ombrix::testing {

struct RecordedEvent {
  std::string name;
  Json payload;
  std::chrono::steady_clock::time_point at;
};

class RecordingEvents : public rpc::EventSink {
 public:
  // Thread-safe; throws "no page" while failing is set, as a sink whose page went away does.
  void emit(std::string name, Json payload) override;

  std::vector<RecordedEvent> events() const;
  std::vector<RecordedEvent> named(std::string_view name) const;
  std::size_t size() const;

  // Waits until `done` holds for the events so far; false when `limit` passed first.
  bool wait_until(const std::function<bool(const std::vector<RecordedEvent>&)>& done,
                  std::chrono::milliseconds limit = std::chrono::seconds(30)) const;

  void set_failing(bool failing);

 private:
  mutable std::mutex m_;
  mutable std::condition_variable cv_;
  std::vector<RecordedEvent> events_;
  bool failing_ = false;
};

// A sink for runs that need no events (benchmarks that would otherwise keep millions).
class DiscardEvents : public rpc::EventSink {
 public:
  void emit(std::string, Json) override {}
};

}  // namespace ombrix::testing
