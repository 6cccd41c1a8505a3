// The wire protocol between the page and the shell, the same JSON in both front ends.
//
// Page to shell (text messages, one JSON object each):
//   {"t":"call","id":n,"cmd":"name","args":{...}}    a named command of the back end
//   {"t":"shell","id":n,"op":"window.setTitle","args":{...}}    a shell operation
//   {"t":"listen","event":"name"} / {"t":"unlisten","event":"name"}
//      the page's first listener of an event arrived / its last one went away
//   {"t":"ack","n":count}              the page has read `count` messages of this
//                                      connection so far (text and binary together)
//   A call or shell message may carry "parts":[{"at":path,"size":bytes},...]: each path
//   (member names and array indexes, from the argument object) is a place that holds null
//   in "args" and takes a text that travels as UTF-8 bytes. Those texts come before the
//   message, one binary message each, in the order of the parts: the 4-byte little-endian
//   call id, then the bytes.
// Shell to page:
//   {"t":"ok","id":n,"v":value}        the call resolved
//   {"t":"ok","id":n,"v":value,"parts":[{"at":path,"size":bytes},...]}   the same, with
//                                      texts that follow as binary messages (the id, then
//                                      the UTF-8 bytes), one for each part, in order; the
//                                      path [] is the value itself
//   {"t":"json","id":n}                the call resolved with a value whose JSON text
//                                      follows as one binary message
//   {"t":"err","id":n,"e":"text"}      the call is rejected with exactly this text
//   {"t":"bytes","id":n}               the call resolves with raw bytes, which follow as
//                                      one binary message
//   {"t":"ev","batch":[{"name":"...","p":payload},...]}   events, in emit order
//   {"t":"fault","e":"text"}           a message that could not be read and names no call
// Each front end carries binary messages its own way (a binary WebSocket frame, or the
// native window's own channel). Ids are unsigned 32-bit numbers chosen by the page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "rpc/command.h"

namespace ombrix::shell {

using CallId = std::uint32_t;

// A whole document's text travels in one `fs_write_text` call; the editor opens files up to
// the largest large-file threshold (256 MiB) as text, so the limit leaves room for that. It
// holds for one message together with the texts that travel beside it.
inline constexpr std::size_t kDefaultMaxMessageBytes = std::size_t{320} << 20;

// Messages nested deeper than this are refused while they are read: whatever later copies,
// compares or writes a value recurses once per level.
inline constexpr std::size_t kMaxMessageDepth = 1024;

// A text at least this long leaves its JSON and travels as bytes beside the message.
inline constexpr std::size_t kPartThreshold = rpc::kLongTextBytes;

// One step of a place inside a value: a member name or an array index.
using PartStep = rpc::PlaceStep;
using PartPath = rpc::Place;

// A text that travels beside its message: where it goes and how many bytes it has.
struct PartPlace {
  PartPath at;
  std::uint64_t size = 0;
};

struct CallMessage {
  CallId id = 0;
  std::string cmd;
  Json args;  // always an object
  std::vector<PartPlace> parts;
};

struct ShellMessage {
  CallId id = 0;
  std::string op;
  Json args;  // always an object
  std::vector<PartPlace> parts;
};

struct ListenMessage {
  std::string event;
  bool subscribe = true;  // false for "unlisten"
};

struct AckMessage {
  std::uint64_t received = 0;
};

// A message that could not be read. `id` is set when the call it belongs to could still be
// told apart, so that the page's pending call is rejected with `text`.
struct ProtocolError {
  std::optional<CallId> id;
  std::string text;
};

using PageMessage = std::variant<CallMessage, ShellMessage, ListenMessage, AckMessage, ProtocolError>;

// Never throws: anything the page sends becomes a message or a ProtocolError. Reads with
// simdjson; nothing recurses over the text, and messages nested deeper than
// kMaxMessageDepth are refused.
PageMessage parse_page_message(std::string_view text, std::size_t max_bytes = kDefaultMaxMessageBytes);

// Puts the texts that travelled beside a message into its arguments: `texts[i]` at
// `paths[i]`, each moved, not copied. Fails with the page's fault when a place is not in the
// arguments, or a text is not UTF-8 (then naming the argument it belongs to, as argument
// decoding does, for `command`).
Status place_parts(std::string_view command, Json& args, const std::vector<PartPlace>& places,
                   std::vector<std::string>& texts);

// The call id at the start of a binary message from the page, or none when it is shorter.
std::optional<CallId> binary_message_id(std::string_view message);

// "malformed message: " + what.
std::string malformed(std::string_view what);

struct Event {
  std::string name;
  Json payload;
};

// Bytes that follow a text message to the page, without a copy of what the reply held.
using OutPart = std::variant<std::string, rpc::Bytes>;
std::string_view part_view(const OutPart& part);

// A message to the page with the binary messages that follow it.
struct OutMessage {
  std::string text;
  std::vector<OutPart> parts;
  CallId id = 0;  // the call the parts belong to
};

// The answer of call `id` as it goes to the page: texts of `part_threshold` bytes or more
// leave the JSON, a raw JSON text that large goes as bytes, the texts a raw JSON answer
// names go beside it at their places whatever their size, byte answers as bytes.
OutMessage encode_reply(CallId id, rpc::Reply reply, std::size_t part_threshold = kPartThreshold);

// `answer` as it stands, or, when it carries more than `max_bytes` together with its parts,
// the error answer of its call that says so: the page would not take it in one piece.
OutMessage bounded_answer(CallId id, OutMessage answer, std::size_t max_bytes);

// Moves every string of at least `threshold` bytes out of `value` (leaving null) and
// answers their places, in document order. Walks without recursion.
std::vector<PartPath> take_long_strings(Json& value, std::size_t threshold, std::vector<OutPart>& out);

// Encoders never throw; text that is not valid UTF-8 is sent with U+FFFD in its place.
std::string encode_ok(CallId id, const Json& value);
std::string encode_ok_raw(CallId id, std::string_view json_text);
std::string encode_err(CallId id, std::string_view text);
std::string encode_fault(std::string_view text);
std::string encode_bytes_header(CallId id);
// A binary message: the id as 4 bytes little-endian, then the bytes.
std::string encode_bytes_frame(CallId id, std::string_view bytes);
std::string encode_bytes_frame(CallId id, const rpc::Bytes& bytes);
// A batch of events. Texts of `part_threshold` bytes or more in their payloads travel beside
// it as with answers, under `id`: event batches are numbered from kFirstEventId up, and the
// page numbers its calls below it, so that their parts never meet.
inline constexpr CallId kFirstEventId = 0x80000000u;
OutMessage encode_event_batch(std::vector<Event> batch, CallId id = kFirstEventId,
                              std::size_t part_threshold = kPartThreshold);

// A browser pays for each WebSocket message's whole length in one go on its page's thread
// (a 10 MB message stalls it for well over 100 ms), so a long message crosses a WebSocket
// as pieces the page puts back together: binary messages of at most kPieceBytes, each the
// four bytes of id 0 (which no call has), one byte, then the next bytes of the message. The
// byte is what the whole message is, with kMorePieces added on every piece but the last;
// a text part says its bytes after the call id are UTF-8, which the page can decode piece by
// piece as they come.
inline constexpr std::size_t kPieceBytes = std::size_t{256} << 10;
enum class PieceOf : char { kText = 1, kBinary = 2, kTextPart = 3 };
inline constexpr unsigned char kMorePieces = 0x80;
// The pieces of the message `head` + `body` (head: the call id of a binary message), or
// none when it fits in one piece and goes as it is.
std::vector<std::string> encode_pieces(std::string_view head, std::string_view body, PieceOf whole,
                                       std::size_t piece_bytes = kPieceBytes);

// JSON text of `value` that never throws (invalid UTF-8 becomes U+FFFD).
std::string dump_json(const Json& value);

// `bytes` made valid UTF-8: each ill-formed sequence becomes U+FFFD; unchanged (moved) when
// already valid, which is checked at memory speed.
std::string valid_utf8(std::string bytes);

}  // namespace ombrix::shell
