// One connected page as the shell core sees it: a place to send wire messages to, which
// counts what the page has not yet read. Implemented by each front end (the web view's
// channel, the bridge's WebSocket). Used on the main thread only.
//
// The page tells how many messages (text and binary together) it has read ({"t":"ack"});
// when what it has not read passes the link's limit, the link gives up on the page: the
// front end drops what it queued and closes the connection, and the page connects again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "shell/core/protocol.h"

namespace ombrix::shell {

// Unread answers and events of one page beyond this are not kept: one answer may be the
// rest of a file of the largest large-file threshold (256 MiB).
inline constexpr std::size_t kDefaultUnreadLimit = std::size_t{512} << 20;

// What holding one more message for the page costs besides its bytes (the transport's queue
// entry and buffer, this link's own record): a page that never reads short answers holds
// far more memory than their bytes, so each message counts with this too.
inline constexpr std::size_t kUnreadMessageCost = 256;

class PageLink {
 public:
  virtual ~PageLink() = default;

  // One message and the binary messages that follow it.
  void send(OutMessage message);
  void send_text(std::string text) { send(OutMessage{std::move(text), {}, 0}); }

  // The page has read `received` messages of this connection.
  void acknowledge(std::uint64_t received);

  // What has been sent and not read, in bytes, with kUnreadMessageCost for each message.
  std::size_t unread_bytes() const { return unread_bytes_; }
  void set_unread_limit(std::size_t limit) { unread_limit_ = limit; }
  // Whether the link gave up on its page; nothing is sent after that.
  bool dropped() const { return dropped_; }
  // Gives up on the page now, as when it leaves too much unread.
  void give_up(const std::string& reason);

  // A number for this page, unique in the run: what the page leaves behind (held rests of
  // files) is freed when it goes.
  std::uint64_t page_id() const { return page_id_; }

 protected:
  PageLink() = default;

  // The front end's transport: the text, then each part as a binary message.
  virtual void write(OutMessage message) = 0;
  // The page reads too little: drop what is queued for it and close its connection.
  virtual void drop(const std::string& reason) = 0;

 private:
  friend class ShellCore;  // numbers the pages as they connect

  struct Sent {
    std::uint64_t upto;  // the message count after this message
    std::size_t bytes;
  };
  std::uint64_t page_id_ = 0;
  std::uint64_t sent_count_ = 0;
  std::deque<Sent> unread_;
  std::size_t unread_bytes_ = 0;
  std::size_t unread_limit_ = kDefaultUnreadLimit;
  bool dropped_ = false;
};

}  // namespace ombrix::shell
