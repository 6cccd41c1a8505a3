// How a long job on a large document (search, filter, Replace All) learns that it should
// stop: the interface cancelled the document's running jobs, or the document was closed.
// The token is taken when the job starts; a later cancel request stops it, an earlier one
// does not.
#pragma once

#include <atomic>
#include <cstdint>

namespace ombrix::bigfile {

inline constexpr const char* kCancelledText = "cancelled";

// The per-document switches a token watches.
struct JobSwitches {
  std::atomic<std::uint64_t> generation{0};  // moved on by every cancel request
  std::atomic<bool> closed{false};
};

class CancelToken {
 public:
  CancelToken() = default;  // never cancelled
  explicit CancelToken(const JobSwitches& s) : switches_(&s), generation_(s.generation.load()) {}
  bool cancelled() const {
    return switches_ && (switches_->closed.load(std::memory_order_relaxed) ||
                         switches_->generation.load(std::memory_order_relaxed) != generation_);
  }

 private:
  const JobSwitches* switches_ = nullptr;
  std::uint64_t generation_ = 0;
};

}  // namespace ombrix::bigfile
