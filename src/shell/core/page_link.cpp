#include "shell/core/page_link.h"

namespace ombrix::shell {

void PageLink::send(OutMessage message) {
  if (dropped_) return;
  std::size_t bytes = message.text.size() + kUnreadMessageCost * (1 + message.parts.size());
  for (const auto& part : message.parts) bytes += part_view(part).size();
  sent_count_ += 1 + message.parts.size();
  unread_.push_back(Sent{sent_count_, bytes});
  unread_bytes_ += bytes;
  if (unread_bytes_ > unread_limit_ && unread_.size() > 1) {
    // One message larger than the limit still goes to a page that reads: only a page that
    // leaves earlier messages unread is given up on.
    give_up("the page left " + std::to_string(unread_bytes_) + " bytes of answers and events unread (at most " +
            std::to_string(unread_limit_) + " are kept for it)");
    return;
  }
  write(std::move(message));
}

void PageLink::give_up(const std::string& reason) {
  if (dropped_) return;
  dropped_ = true;
  unread_.clear();
  unread_bytes_ = 0;
  drop(reason);
}

void PageLink::acknowledge(std::uint64_t received) {
  while (!unread_.empty() && unread_.front().upto <= received) {
    unread_bytes_ -= unread_.front().bytes;
    unread_.pop_front();
  }
}

}  // namespace ombrix::shell
