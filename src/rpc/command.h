// One named command from the page: its request, its one-shot answer and the kinds of reply.
#pragma once

#include <cstddef>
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

// A text at least this long is not escaped into an answer's JSON: the bridge moves it to the
// page as its UTF-8 bytes beside the answer, and the page decodes it once into its place.
// Every string of a Json answer that long goes so by itself; a hand-written answer names its
// long texts (RawJson::texts).
inline constexpr std::size_t kLongTextBytes = std::size_t{64} << 10;

// One step of a place inside a value: a member name or an array index. The empty place is
// the value itself.
using PlaceStep = std::variant<std::string, std::size_t>;
using Place = std::vector<PlaceStep>;

// A text of an answer and where in the answer it goes.
struct PlacedText {
  Place at;
  std::string text;
};

// An answer that is already JSON text (hot paths write their own). `texts` go into it at
// their places, each of which holds null in `text`: a command whose answer carries one large
// text (a formatted document) writes the small record around it and hands the text over
// unescaped.
struct RawJson {
  RawJson() = default;
  explicit RawJson(std::string json, std::vector<PlacedText> placed = {})
      : text(std::move(json)), texts(std::move(placed)) {}

  std::string text;
  std::vector<PlacedText> texts;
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
