// A child process's input on its way to it: a queue of byte buffers, filled by the page's
// writes without ever blocking and drained by one writer thread (a terminal's or a language
// server's). A limit on the bytes queued keeps a child that does not read from making the
// program hold whatever is sent to it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix {

class InputChannel {
 public:
  // Tries to write without waiting and answers how many bytes went (0 when none could).
  using TryWrite = std::function<std::size_t(std::string_view)>;

  enum class Sent {
    Queued,
    Ended,  // the channel is closed or its writer has ended
    Full,   // the buffer would take the queue over its limit; nothing was queued
  };

  static constexpr std::size_t kNoLimit = SIZE_MAX;

  // `limit`: the bytes the queue may hold; an empty queue always takes one buffer, however
  // large, so that one big message still goes.
  explicit InputChannel(std::size_t limit = kNoLimit) : limit_(limit) {}

  // When nothing is queued and the writer holds no buffer, `try_now` writes at once what the
  // child takes without waiting, saving a hand-over to the writer thread; the rest is queued.
  Sent send(std::string bytes, const TryWrite& try_now = nullptr);
  // The next buffer, waiting for one; none once the channel is closed and empty. The writer
  // holds the buffer until it asks for the next one.
  std::optional<std::string> receive();
  // The sending side is done: the writer ends after the buffers already queued.
  void close();
  // The writer has ended (the child's input is gone): later sends fail, queued buffers go.
  void writer_ended();

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  const std::size_t limit_;
  std::deque<std::string> queue_;
  std::size_t queued_ = 0;  // bytes in `queue_`
  bool closed_ = false;
  bool writer_busy_ = false;
  bool writer_gone_ = false;
};

}  // namespace ombrix
