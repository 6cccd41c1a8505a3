/*
 * Appends events to one list under a mutex and wakes waiting threads after each addition. Readers
 * get copies, so a test can inspect them while other threads go on emitting.
 */
#include "support/recording_events.h"

#include <stdexcept>

namespace ombrix::testing {

void RecordingEvents::emit(std::string name, Json payload) {
  {
    std::lock_guard<std::mutex> g(m_);
    if (failing_) throw std::runtime_error("no page");
    events_.push_back({std::move(name), std::move(payload), std::chrono::steady_clock::now()});
  }
  cv_.notify_all();
}

std::vector<RecordedEvent> RecordingEvents::events() const {
  std::lock_guard<std::mutex> g(m_);
  return events_;
}

std::vector<RecordedEvent> RecordingEvents::named(std::string_view name) const {
  std::lock_guard<std::mutex> g(m_);
  std::vector<RecordedEvent> out;
  for (const auto& e : events_)
    if (e.name == name) out.push_back(e);
  return out;
}

std::size_t RecordingEvents::size() const {
  std::lock_guard<std::mutex> g(m_);
  return events_.size();
}

bool RecordingEvents::wait_until(const std::function<bool(const std::vector<RecordedEvent>&)>& done,
                                 std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> g(m_);
  // The condition is checked once before waiting and runs with the mutex held, so `done` must use
  // only the list it is given: calling events() or size() from it would deadlock.
  return cv_.wait_for(g, limit, [&] { return done(events_); });
}

void RecordingEvents::set_failing(bool failing) {
  std::lock_guard<std::mutex> g(m_);
  failing_ = failing;
}

}  // namespace ombrix::testing
