// A read/write lock in which a waiting writer holds back new readers, with timed variants.
// Writer preference keeps page reads from starving an edit; the timed forms let commands
// on the window's thread give up instead of freezing behind a long job. Not recursive:
// a reader that asks for a second read lock while a writer waits would wait for ever.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace ombrix::bigfile {

class RwLock {
 public:
  RwLock() = default;
  RwLock(const RwLock&) = delete;
  RwLock& operator=(const RwLock&) = delete;

  void lock() {
    std::unique_lock<std::mutex> g(m_);
    ++waiting_writers_;
    writers_cv_.wait(g, [&] { return !writer_ && readers_ == 0; });
    --waiting_writers_;
    writer_ = true;
  }
  bool try_lock() {
    std::lock_guard<std::mutex> g(m_);
    if (writer_ || readers_ != 0) return false;
    writer_ = true;
    return true;
  }
  template <class Rep, class Period>
  bool try_lock_for(std::chrono::duration<Rep, Period> d) {
    std::unique_lock<std::mutex> g(m_);
    ++waiting_writers_;
    bool got = writers_cv_.wait_for(g, d, [&] { return !writer_ && readers_ == 0; });
    --waiting_writers_;
    if (got) {
      writer_ = true;
    } else if (waiting_writers_ == 0 && !writer_) {
      readers_cv_.notify_all();  // readers held back by this writer may go on
    }
    return got;
  }
  void unlock() {
    {
      std::lock_guard<std::mutex> g(m_);
      writer_ = false;
    }
    writers_cv_.notify_one();
    readers_cv_.notify_all();
  }

  void lock_shared() {
    std::unique_lock<std::mutex> g(m_);
    readers_cv_.wait(g, [&] { return !writer_ && waiting_writers_ == 0; });
    ++readers_;
  }
  bool try_lock_shared() {
    std::lock_guard<std::mutex> g(m_);
    if (writer_ || waiting_writers_ != 0) return false;
    ++readers_;
    return true;
  }
  template <class Rep, class Period>
  bool try_lock_shared_for(std::chrono::duration<Rep, Period> d) {
    std::unique_lock<std::mutex> g(m_);
    if (!readers_cv_.wait_for(g, d, [&] { return !writer_ && waiting_writers_ == 0; })) return false;
    ++readers_;
    return true;
  }
  void unlock_shared() {
    bool last;
    {
      std::lock_guard<std::mutex> g(m_);
      last = --readers_ == 0;
    }
    if (last) writers_cv_.notify_one();
  }

 private:
  std::mutex m_;
  std::condition_variable readers_cv_;
  std::condition_variable writers_cv_;
  std::uint32_t readers_ = 0;
  std::uint32_t waiting_writers_ = 0;
  bool writer_ = false;
};

}  // namespace ombrix::bigfile
