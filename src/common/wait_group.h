// Counts the threads of a job family that are still running, so that whoever tears the
// family down can wait until none of them still uses what is about to go (the page's event
// sink, the shared tables).
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace ombrix {

class WaitGroup {
 public:
  // Held by one running thread; the count drops when the ticket goes.
  class Ticket {
   public:
    explicit Ticket(std::shared_ptr<WaitGroup> group) : group_(std::move(group)) {
      std::lock_guard<std::mutex> guard(group_->mutex_);
      ++group_->running_;
    }
    Ticket(Ticket&&) = default;
    Ticket& operator=(Ticket&&) = delete;
    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;
    ~Ticket() {
      if (!group_) return;
      {
        std::lock_guard<std::mutex> guard(group_->mutex_);
        --group_->running_;
      }
      group_->idle_.notify_all();
    }

   private:
    std::shared_ptr<WaitGroup> group_;
  };

  // Whether every ticket was let go within `limit`.
  bool wait_idle(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return idle_.wait_for(lock, limit, [&] { return running_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  long running_ = 0;
};

}  // namespace ombrix
