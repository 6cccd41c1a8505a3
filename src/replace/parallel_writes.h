// The writes of one Replace in Files or undo, overlapped on a few threads. Writing a file is
// mostly waiting for the disk to take it; overlapping those waits is what the system's
// write-back does for a tool that flushes its files only at the end. Everything before the
// write (checks, replacing, the backup budget) stays in file order on the calling thread,
// and at most a few new texts wait in memory at a time.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_ops.h"

namespace ombrix::replace {

class ParallelWrites {
 public:
  // With no threads every job runs inside submit, in order.
  explicit ParallelWrites(std::size_t threads);
  ParallelWrites(const ParallelWrites&) = delete;
  ParallelWrites& operator=(const ParallelWrites&) = delete;
  // Waits for every job.
  ~ParallelWrites();

  // Called before `file` is read for a job: waits while an earlier job of this run may still
  // be writing it, so that a file named twice is read again only after its first write.
  void claim(const std::string& file);
  void submit(std::function<void()> job);
  void drain();

 private:
  void run();

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_, room_, done_;
  std::deque<std::function<void()>> queue_;
  std::size_t unfinished_ = 0;
  bool closing_ = false;
  std::set<std::string> in_flight_;  // the files written since the last drain
};

// How many writers a run uses: file operations handed in by a caller (tests that make one
// call fail) run on the calling thread alone, so that their order is the files' order.
std::size_t writer_threads_for(const platform::FileOps& ops);

}  // namespace ombrix::replace
