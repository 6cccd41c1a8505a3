/*
 * Copies of an answer share one slot, so the first send through any copy uses it up for them all.
 */
#include "rpc/command.h"

#include <atomic>

namespace ombrix::rpc {

struct Answer::Slot {
  explicit Slot(Sink s) : sink(std::move(s)) {}
  Sink sink;
  std::atomic<bool> used{false};
};

Answer::Answer(Sink sink) : slot_(std::make_shared<Slot>(std::move(sink))) {}

void Answer::send(Reply reply) const {
  // The exchange tests and sets in one step: of two racing threads, one sees false.
  if (!slot_ || slot_->used.exchange(true)) return;
  if (slot_->sink) slot_->sink(std::move(reply));
}

bool Answer::answered() const { return slot_ && slot_->used.load(); }

}  // namespace ombrix::rpc
