/*
 * Runs queued jobs on detached threads that are started on demand. One mutex guards the queue and
 * both counters; `wake_` tells workers of a job or of shutdown, and `drained_` tells waiters that
 * the threads are idle or gone. A worker takes jobs from the front until the queue is empty, then
 * waits up to `idle_timeout_` before it leaves.
 */
#include "rpc/blocking_pool.h"

#include <thread>

namespace ombrix::rpc {

BlockingPool::BlockingPool(std::size_t max_threads, std::chrono::milliseconds idle_timeout)
    : max_threads_(max_threads == 0 ? 1 : max_threads), idle_timeout_(idle_timeout) {}

BlockingPool::~BlockingPool() {
  std::unique_lock<std::mutex> lock(mutex_);
  stopping_ = true;
  wake_.notify_all();
  drained_.wait(lock, [this] { return threads_ == 0; });
}

void BlockingPool::spawn(std::function<void()> job) {
  std::lock_guard<std::mutex> lock(mutex_);
  queue_.push_back(std::move(job));
  // A notified thread counts as idle until it wakes, so idle threads are compared with queued
  // jobs: with 1 idle and 2 queued, another thread starts.
  if (idle_ >= queue_.size() || threads_ >= max_threads_) {
    wake_.notify_one();
    return;
  }
  ++threads_;
  std::thread([this] { worker(); }).detach();
}

std::size_t BlockingPool::thread_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return threads_;
}

bool BlockingPool::wait_until_idle(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  return drained_.wait_for(lock, timeout, [this] { return queue_.empty() && idle_ == threads_; });
}

void BlockingPool::worker() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (!queue_.empty()) {
      auto job = std::move(queue_.front());
      queue_.pop_front();
      // Unlocked while the job runs, so other workers proceed and the job itself may call `spawn`.
      lock.unlock();
      try {
        job();
      } catch (...) {
        // Jobs contain their own failures; nothing may end a pool thread early.
      }
      lock.lock();
      continue;
    }
    if (stopping_) break;
    ++idle_;
    if (idle_ == threads_) drained_.notify_all();
    bool woke = wake_.wait_for(lock, idle_timeout_, [this] { return !queue_.empty() || stopping_; });
    --idle_;
    if (!woke) break;  // idle for too long
  }
  --threads_;
  if (threads_ == 0) drained_.notify_all();
}

}  // namespace ombrix::rpc
