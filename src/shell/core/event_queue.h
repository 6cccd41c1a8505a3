// The back end's events on their way to the page. `emit` may be called from any thread and
// never waits on the main loop: it appends to one FIFO and, when no delivery is pending yet,
// schedules one on the main context. Each delivery sends everything queued by then as one
// batch, in emit order, to every connected page that listens to them. "open-paths" is held
// until a page has subscribed to it, so that the paths of a second start made while the
// page is still loading are not lost; other events nobody listens to are dropped.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "rpc/events.h"
#include "shell/core/page_link.h"
#include "shell/core/protocol.h"

namespace ombrix::shell {

class EventQueue : public rpc::EventSink {
 public:
  EventQueue();
  ~EventQueue() override;
  EventQueue(const EventQueue&) = delete;
  EventQueue& operator=(const EventQueue&) = delete;

  // Any thread.
  void emit(std::string name, Json payload) override;

  // Main thread only from here on.

  // A page connected (with no subscriptions yet) or went away.
  void attach(const std::shared_ptr<PageLink>& link);
  void detach(const PageLink* link);

  void subscribe(const PageLink* link, const std::string& event);
  void unsubscribe(const PageLink* link, const std::string& event);
  // Whether any connected page listens to `event`.
  bool subscribed(const std::string& event) const;

  // Sends what is queued now as one batch. Called by the scheduled delivery; tests call it
  // directly.
  void deliver();

  // Events waiting for their first subscriber.
  std::size_t held_count() const;

  static bool held_until_subscribed(const std::string& event);

 private:
  struct Shared;
  struct Page {
    const PageLink* key;
    std::weak_ptr<PageLink> link;
    std::set<std::string, std::less<>> events;
  };
  Page* find_page(const PageLink* link);
  void send_batch(const std::vector<Event>& events);
  // The number of the next batch whose texts travel beside it.
  CallId next_batch_id();

  std::shared_ptr<Shared> shared_;
  std::vector<Page> pages_;
  std::vector<Event> held_;
  CallId batches_ = 0;
};

}  // namespace ombrix::shell
