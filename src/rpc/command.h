// One named command from the page: its request, its one-shot answer and the kinds of reply.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "common/json.h"
#include "common/result.h"

namespace ombrix::rpc {

using Bytes = std::vector<std::uint8_t>;

// An answer that is already JSON text (hot paths write their own).
struct RawJson {
  std::string text;
};

// A failure, written for the user; the page's call is rejected with exactly this text.
struct ErrorText {
  std::string text;
};

using Reply = std::variant<Json, RawJson, ErrorText, Bytes>;

inline Reply error_reply(std::string text) { return ErrorText{std::move(text)}; }

template <class T>
Reply to_reply(Result<T> result) {
  if (!result) return ErrorText{result.message()};
  return Json(std::move(result).value());
}
inline Reply to_reply(Status status) {
  if (!status) return ErrorText{status.message()};
  return Json(nullptr);
}

// Answers the page's pending call exactly once, from any thread; later sends are dropped.
class Answer {
 public:
  using Sink = std::function<void(Reply)>;
  Answer() = default;
  explicit Answer(Sink sink);

  void send(Reply reply) const;
  bool answered() const;

 private:
  struct Slot;
  std::shared_ptr<Slot> slot_;
};

using Payload = std::variant<Json, Bytes>;

// Which page sent a request, unique in the run; 0 for none (tests, benchmarks). What a page
// leaves in the shared state for itself alone is freed when it goes.
using CallerId = std::uint64_t;

struct Request {
  std::string name;
  Payload args;  // the argument object, or raw bytes when the page sent a byte buffer
  Answer answer;
  CallerId caller = 0;
};

}  // namespace ombrix::rpc
