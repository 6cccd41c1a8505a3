/*
 * Carries events from any thread to the pages in two stages: emit appends under the mutex and
 * posts a delivery, and deliver takes the whole list on the main thread and sends, holds or drops
 * each event. The mutex guards only the FIFO and its pending flag. Pages, held events and the
 * batch counter take no lock, because they are touched on the main thread alone.
 */
#include "shell/core/event_queue.h"

#include <algorithm>

#include "shell/core/main_thread.h"

namespace ombrix::shell {

// Kept apart from the queue because a posted delivery shares ownership of it: one that runs after
// the queue is gone finds no owner and does nothing.
struct EventQueue::Shared {
  std::mutex mutex;
  std::vector<Event> fifo;
  bool delivery_pending = false;
  EventQueue* owner = nullptr;  // read and cleared on the main thread only
};

EventQueue::EventQueue() : shared_(std::make_shared<Shared>()) { shared_->owner = this; }

// Must run on the main thread, since deliveries read the owner without the lock.
EventQueue::~EventQueue() { shared_->owner = nullptr; }

bool EventQueue::held_until_subscribed(const std::string& event) { return event == "open-paths"; }

void EventQueue::emit(std::string name, Json payload) {
  bool schedule = false;
  {
    std::lock_guard<std::mutex> guard(shared_->mutex);
    shared_->fifo.push_back(Event{std::move(name), std::move(payload)});
    // Three emits before the loop turns post one job, which sends all three events.
    if (!shared_->delivery_pending) {
      shared_->delivery_pending = true;
      schedule = true;
    }
  }
  // One delivery per main-loop turn carries every event queued until it runs.
  if (schedule) {
    post_main([shared = shared_] {
      if (shared->owner) shared->owner->deliver();
    });
  }
}

EventQueue::Page* EventQueue::find_page(const PageLink* link) {
  auto it = std::find_if(pages_.begin(), pages_.end(), [&](const Page& p) { return p.key == link; });
  return it == pages_.end() ? nullptr : &*it;
}

void EventQueue::attach(const std::shared_ptr<PageLink>& link) {
  if (!link || find_page(link.get())) return;
  pages_.push_back(Page{link.get(), link, {}});
}

void EventQueue::detach(const PageLink* link) {
  std::erase_if(pages_, [&](const Page& p) { return p.key == link; });
}

void EventQueue::subscribe(const PageLink* link, const std::string& event) {
  Page* page = find_page(link);
  if (!page) return;
  page->events.insert(event);
  if (!held_until_subscribed(event) || held_.empty()) return;
  // Held events come out first: everything still in the FIFO was emitted after them.
  std::vector<Event> release;
  // Held events go only to the page whose subscription releases them, in the order they were held.
  std::erase_if(held_, [&](Event& e) {
    if (e.name != event) return false;
    release.push_back(std::move(e));
    return true;
  });
  if (auto target = page->link.lock(); target && !release.empty())
    target->send(encode_event_batch(std::move(release), next_batch_id()));
}

void EventQueue::unsubscribe(const PageLink* link, const std::string& event) {
  if (Page* page = find_page(link)) page->events.erase(event);
}

bool EventQueue::subscribed(const std::string& event) const {
  // A page whose link has expired does not count, so "open-paths" is held again once its last
  // listener is gone.
  return std::any_of(pages_.begin(), pages_.end(),
                     [&](const Page& p) { return !p.link.expired() && p.events.count(event) > 0; });
}

std::size_t EventQueue::held_count() const { return held_.size(); }

void EventQueue::deliver() {
  std::vector<Event> events;
  {
    std::lock_guard<std::mutex> guard(shared_->mutex);
    events.swap(shared_->fifo);
    // Cleared under the same lock as the swap: a later emit either lands in this batch or sees the
    // flag down and posts a new delivery.
    shared_->delivery_pending = false;
  }
  if (events.empty()) return;
  std::vector<Event> wanted;
  for (auto& e : events) {
    if (subscribed(e.name)) {
      wanted.push_back(std::move(e));
    } else if (held_until_subscribed(e.name)) {
      held_.push_back(std::move(e));
    }
  }
  if (!wanted.empty()) send_batch(wanted);
}

void EventQueue::send_batch(const std::vector<Event>& events) {
  // Pages gone since they last spoke are forgotten here.
  std::erase_if(pages_, [](const Page& p) { return p.link.expired(); });
  // Encoded first and sent afterwards: a send may end up detaching a page.
  std::vector<std::pair<std::shared_ptr<PageLink>, OutMessage>> outgoing;
  for (auto& page : pages_) {
    std::vector<Event> mine;
    // Copied, not moved, because several pages may listen to the same event.
    for (const auto& e : events)
      if (page.events.count(e.name)) mine.push_back(e);
    if (mine.empty()) continue;
    // The locked link is kept in the list, so the page's link stays alive until its message is
    // sent.
    if (auto link = page.link.lock()) outgoing.emplace_back(std::move(link), encode_event_batch(std::move(mine), next_batch_id()));
  }
  for (auto& [link, message] : outgoing) link->send(std::move(message));
}

CallId EventQueue::next_batch_id() {
  // The bits of kFirstEventId are set in every id and the counter fills only the others, so the
  // first batch gets kFirstEventId itself.
  const CallId id = kFirstEventId | (batches_ & ~kFirstEventId);
  ++batches_;
  return id;
}

}  // namespace ombrix::shell
