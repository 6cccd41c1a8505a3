// The wire protocol between the page and the shell, the same JSON in both front ends.
//
// Page to shell (text messages, one JSON object each):
//   {"t":"call","id":n,"cmd":"name","args":{...}}    a named command of the back end
//   {"t":"shell","id":n,"op":"window.setTitle","args":{...}}    a shell operation
//   {"t":"listen","event":"name"} / {"t":"unlisten","event":"name"}
//      the page's first listener of an event arrived / its last one went away
// Shell to page:
//   {"t":"ok","id":n,"v":value}        the call resolved
//   {"t":"err","id":n,"e":"text"}      the call is rejected with exactly this text
//   {"t":"bytes","id":n}               the call resolves with raw bytes; the front end
//                                      delivers them next (a binary frame of the 4-byte
//                                      little-endian id and the bytes, or a fetch)
//   {"t":"ev","batch":[{"name":"...","p":payload},...]}   events, in emit order
//   {"t":"fault","e":"text"}           a message that could not be read and names no call
// Ids are unsigned 32-bit numbers chosen by the page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/json.h"
#include "rpc/command.h"

namespace ombrix::shell {

using CallId = std::uint32_t;

// A whole document's text travels in one `fs_write_text` call; the editor opens files up to
// the largest large-file threshold (256 MiB) as text, so the limit leaves room for that.
inline constexpr std::size_t kDefaultMaxMessageBytes = std::size_t{320} << 20;

struct CallMessage {
  CallId id = 0;
  std::string cmd;
  Json args;  // always an object
};

struct ShellMessage {
  CallId id = 0;
  std::string op;
  Json args;  // always an object
};

struct ListenMessage {
  std::string event;
  bool subscribe = true;  // false for "unlisten"
};

// A message that could not be read. `id` is set when the call it belongs to could still be
// told apart, so that the page's pending call is rejected with `text`.
struct ProtocolError {
  std::optional<CallId> id;
  std::string text;
};

using PageMessage = std::variant<CallMessage, ShellMessage, ListenMessage, ProtocolError>;

// Never throws: anything the page sends becomes a message or a ProtocolError.
PageMessage parse_page_message(std::string_view text, std::size_t max_bytes = kDefaultMaxMessageBytes);

struct Event {
  std::string name;
  Json payload;
};

// Encoders never throw; text that is not valid UTF-8 is sent with U+FFFD in its place.
std::string encode_ok(CallId id, const Json& value);
std::string encode_ok_raw(CallId id, std::string_view json_text);
std::string encode_err(CallId id, std::string_view text);
std::string encode_fault(std::string_view text);
std::string encode_bytes_header(CallId id);
// The binary frame of a byte answer: the id as 4 bytes little-endian, then the bytes.
std::string encode_bytes_frame(CallId id, const rpc::Bytes& bytes);
std::string encode_event_batch(const std::vector<Event>& batch);

// JSON text of `value` that never throws (invalid UTF-8 becomes U+FFFD).
std::string dump_json(const Json& value);

}  // namespace ombrix::shell
