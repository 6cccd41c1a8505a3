/*
 * Runs jobs on a fixed set of threads fed by a bounded queue. The calling thread claims a file,
 * reads it and submits its write; drain waits until no submitted job is unfinished. The mutex
 * guards the queue, the count and the closing flag, while the claimed names are touched by the
 * calling thread alone.
 */
#include "replace/parallel_writes.h"

#include "platform/paths.h"

namespace ombrix::replace {
namespace {

constexpr std::size_t kWriterThreads = 4;

// Links resolved, so that two names of one file count as one.
std::string written_file(const std::string& path) {
  auto real = platform::canonical_path(path);
  return real ? *real : path;
}

}  // namespace

ParallelWrites::ParallelWrites(std::size_t threads) {
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
}

ParallelWrites::~ParallelWrites() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

void ParallelWrites::claim(const std::string& file) {
  if (threads_.empty()) return;
  std::string key = written_file(file);
  if (in_flight_.count(key)) {
    drain();
    in_flight_.clear();
  }
  in_flight_.insert(std::move(key));
}

void ParallelWrites::submit(std::function<void()> job) {
  if (threads_.empty()) {
    job();
    return;
  }
  std::unique_lock lock(mutex_);
  // With four threads, four jobs can run and four wait; a ninth submit blocks until a writer takes
  // one.
  room_.wait(lock, [&] { return queue_.size() < threads_.size(); });
  queue_.push_back(std::move(job));
  ++unfinished_;
  wake_.notify_one();
}

void ParallelWrites::drain() {
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] { return unfinished_ == 0; });
}

void ParallelWrites::run() {
  for (;;) {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [&] { return closing_ || !queue_.empty(); });
    // Closing alone does not end a writer: queued jobs are run first.
    if (queue_.empty()) return;
    std::function<void()> job = std::move(queue_.front());
    queue_.pop_front();
    room_.notify_one();
    lock.unlock();
    job();
    lock.lock();
    if (--unfinished_ == 0) done_.notify_all();
  }
}

std::size_t writer_threads_for(const platform::FileOps& ops) {
  return &ops == &platform::system_file_ops() ? kWriterThreads : 0;
}

}  // namespace ombrix::replace
