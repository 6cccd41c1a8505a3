/*
 * Turns the page's text messages into typed ones, and turns answers, errors and events into the
 * text and binary messages that go to it. Inbound, parse_page_message checks size, depth and
 * repeated keys, then builds the kind named by "t"; place_parts puts texts that came as separate
 * parts into their places in the arguments. Outbound, encode_reply and encode_event_batch can pull
 * long strings out of the JSON, leave null in their place and list path and byte size under
 * "parts", in the order of the binary parts. The functions keep no state between calls.
 */
#include "shell/core/protocol.h"

#include <simdjson.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <memory>

#include "common/json_writer.h"
#include "rpc/args.h"
#include "text/utf8.h"

namespace ombrix::shell {
namespace {

constexpr std::string_view kKinds = "call, shell, listen, unlisten or ack";

// Enough for every argument record the page sends; a path longer than this is not ours.
constexpr std::size_t kMaxPathSteps = 64;
constexpr std::size_t kMaxParts = 4096;

// The reader's own text without its "[json.exception.parse_error.101] " prefix.
std::string reader_detail(const char* what) {
  std::string_view text = what;
  if (!text.empty() && text.front() == '[') {
    auto end = text.find("] ");
    if (end != std::string_view::npos) text.remove_prefix(end + 2);
  }
  return std::string(text);
}

// The id of a message that cannot be read: the page writes "t" and "id" first, so the id
// can be found near the start without parsing the rest.
std::optional<CallId> sniff_id(std::string_view text) {
  // For {"t":"call","id":42, the search finds 42 even if the rest is broken. No id is reported
  // when the member lies beyond the first 256 bytes.
  std::string_view head = text.substr(0, 256);
  auto at = head.find("\"id\"");
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t i = at + 4;
  while (i < head.size() && (head[i] == ' ' || head[i] == ':')) ++i;
  std::uint64_t value = 0;
  std::size_t digits = 0;
  // Eleven digits are enough: the largest id, 4294967295, has ten, so an eleven-digit number
  // without leading zeros is already too large, and stopping there keeps `value` far from
  // overflowing 64 bits.
  while (i < head.size() && std::isdigit(static_cast<unsigned char>(head[i])) && digits < 11) {
    value = value * 10 + static_cast<unsigned>(head[i] - '0');
    ++i;
    ++digits;
  }
  if (digits == 0 || value > std::numeric_limits<CallId>::max()) return std::nullopt;
  // "1e400" or "1.5" is no id: the digits must end where the number does.
  if (i < head.size() && head[i] != ',' && head[i] != '}' && head[i] != ' ') return std::nullopt;
  return static_cast<CallId>(value);
}

// Why a text that simdjson refused is not JSON, in the words the page has always been
// given: the JSON reader's message. Only broken input comes here. The reader does not
// recurse; its depth callback stops it at the same limit.
constexpr std::string_view kNumberOutOfRange =
    "a number is out of range (integers must fit in 64 bits, other numbers must be finite)";

std::string not_json_text(std::string_view text) {
  struct TooDeep {};
  try {
    Json unused = Json::parse(text.begin(), text.end(), [](int depth, Json::parse_event_t, Json&) {
      if (static_cast<std::size_t>(depth) >= kMaxMessageDepth) throw TooDeep{};
      return true;
    });
  } catch (const TooDeep&) {
    return malformed("nested deeper than " + std::to_string(kMaxMessageDepth) + " levels");
  } catch (const Json::out_of_range&) {
    // This type derives from Json::exception, so its handler has to stand before the general one;
    // otherwise a number out of range would be reported as not JSON.
    return malformed(kNumberOutOfRange);
  } catch (const Json::exception& e) {
    return malformed("not JSON (" + reader_detail(e.what()) + ")");
  }
  // simdjson refuses the few texts the reader takes: numbers beyond 64 bits, which no
  // argument can hold.
  return malformed(kNumberOutOfRange);
}

// The first member name that an object of the message gives twice, and where: the JSON
// reader would keep one of the values silently, so that a command could act on another
// value than the one its caller meant.
struct RepeatedKey {
  // Empty for the message itself. In {"args":{"a":{"k":1,"k":2}}} it is ["args","a"] and `key` is
  // "k".
  PartPath object;  // the object that holds it
  std::string key;
};

// The DOM as a Json value, built with an explicit stack instead of recursion.
Json to_json(simdjson::dom::element root, std::optional<RepeatedKey>& repeated) {
  using simdjson::dom::element_type;
  // Called after `open` has turned the element down, so arrays and objects do not get here and the
  // default covers null. Each unchecked read is matched by the type tested just before it.
  auto scalar = [](simdjson::dom::element e) -> Json {
    switch (e.type()) {
      // So 5 becomes unsigned and -5 signed. read_id, read_parts and the ack branch accept
      // unsigned numbers only, which is how they refuse negative ones without a test of their own.
      case element_type::INT64: {
        std::int64_t v = e.get_int64().value_unsafe();
        // The JSON reader keeps integers written without a sign as unsigned; decoding
        // relies on the same kinds.
        if (v >= 0) return Json(static_cast<std::uint64_t>(v));
        return Json(v);
      }
      case element_type::UINT64: return Json(e.get_uint64().value_unsafe());
      case element_type::DOUBLE: return Json(e.get_double().value_unsafe());
      case element_type::STRING: {
        std::string_view s = e.get_string().value_unsafe();
        return Json(std::string(s));
      }
      case element_type::BOOL: return Json(e.get_bool().value_unsafe());
      default: return Json(nullptr);
    }
  };
  // A container being filled and the place reached in it; only the iterator pair that fits
  // `object` is used. `target` points into the value being built, which holds because a parent
  // gets no new member while its child's frame is on the stack above it.
  struct Frame {
    Json* target;
    bool object;
    simdjson::dom::array::iterator ai, ae;
    simdjson::dom::object::iterator oi, oe;
    PartStep step{std::size_t{0}};  // how its parent reaches it
  };
  auto open = [](simdjson::dom::element e, Json& target) -> std::optional<Frame> {
    if (e.type() == element_type::ARRAY) {
      target = Json::array();
      simdjson::dom::array a = e.get_array().value_unsafe();
      return Frame{&target, false, a.begin(), a.end(), {}, {}};
    }
    if (e.type() == element_type::OBJECT) {
      target = Json::object();
      simdjson::dom::object o = e.get_object().value_unsafe();
      return Frame{&target, true, {}, {}, o.begin(), o.end()};
    }
    return std::nullopt;
  };

  Json out;
  std::vector<Frame> stack;
  if (auto f = open(root, out)) {
    stack.push_back(*f);
  } else {
    return scalar(root);
  }
  while (!stack.empty()) {
    Frame& top = stack.back();
    simdjson::dom::element child;
    Json* slot = nullptr;
    PartStep step{std::size_t{0}};
    if (top.object) {
      if (top.oi == top.oe) {
        stack.pop_back();
        continue;
      }
      auto kv = *top.oi;
      ++top.oi;
      child = kv.value;
      std::string key(kv.key);
      // Tested before the member is made below, since operator[] would create it. Only the first
      // repeat is recorded; the later value replaces the earlier one, and parse_page_message then
      // refuses an object message whichever value was kept. The path starts at frame 1 because the
      // root has no parent to be reached from.
      if (!repeated && top.target->contains(key)) {
        PartPath where;
        for (std::size_t f = 1; f < stack.size(); ++f) where.push_back(stack[f].step);
        repeated = RepeatedKey{std::move(where), key};
      }
      step = PartStep(key);
      slot = &(*top.target)[key];
    } else {
      if (top.ai == top.ae) {
        stack.pop_back();
        continue;
      }
      child = *top.ai;
      ++top.ai;
      // The size before the push is the index of the new element: the third one finds size 2. The
      // null gives it a slot that can then be opened or overwritten.
      step = PartStep(top.target->size());
      top.target->push_back(nullptr);
      slot = &top.target->back();
    }
    if (auto f = open(child, *slot)) {
      f->step = std::move(step);
      stack.push_back(*f);  // `top` may move now; it is not used again this turn
    } else {
      *slot = scalar(child);
    }
  }
  return out;
}

// Takes whole numbers from 0 to 4294967295; a string, 1.5, -1 or 4294967296 gives no id rather
// than a cut-off one.
std::optional<CallId> read_id(const Json& message) {
  auto it = message.find("id");
  if (it == message.end()) return std::nullopt;
  if (it->is_number_unsigned()) {
    auto v = it->get<std::uint64_t>();
    if (v > std::numeric_limits<CallId>::max()) return std::nullopt;
    return static_cast<CallId>(v);
  }
  return std::nullopt;
}

// An absent or null list means no parts; otherwise one bad entry refuses the whole list.
// {"at":["files",0,"text"],"size":70000} becomes a path of a member name, an index and a member
// name. The sizes are only recorded here and compared in place_parts.
Result<std::vector<PartPlace>> read_parts(const Json& message) {
  std::vector<PartPlace> places;
  auto it = message.find("parts");
  if (it == message.end() || it->is_null()) return places;
  const std::string expected =
      "\"parts\" must be a list of {\"at\":[member names and indexes],\"size\":bytes}";
  if (!it->is_array() || it->size() > kMaxParts) return make_error(malformed(expected));
  for (const auto& part : *it) {
    if (!part.is_object()) return make_error(malformed(expected));
    auto at = part.find("at");
    auto size = part.find("size");
    if (at == part.end() || size == part.end() || !size->is_number_unsigned()) return make_error(malformed(expected));
    const Json& place = *at;
    // An empty path is refused: place_parts reads the first step of the path, and a text cannot
    // replace the whole argument record.
    if (!place.is_array() || place.empty() || place.size() > kMaxPathSteps) return make_error(malformed(expected));
    PartPath path;
    for (const auto& step : place) {
      if (step.is_string()) {
        path.emplace_back(step.get<std::string>());
      } else if (step.is_number_unsigned()) {
        path.emplace_back(static_cast<std::size_t>(step.get<std::uint64_t>()));
      } else {
        return make_error(malformed(expected));
      }
    }
    places.push_back(PartPlace{std::move(path), size->get<std::uint64_t>()});
  }
  return places;
}

// Reads "args" (absent or null: no arguments), "parts" and the string member `key` of a call.
PageMessage read_request(Json& message, bool is_call) {
  // Read first, so that faults found later can be answered to the call they belong to. Without an
  // id the fault goes out with none.
  auto id = read_id(message);
  if (!id) return ProtocolError{std::nullopt, malformed("\"id\" must be a whole number from 0 to 4294967295")};
  const char* key = is_call ? "cmd" : "op";
  auto name = message.find(key);
  if (name == message.end() || !name->is_string())
    return ProtocolError{id, malformed("\"" + std::string(key) + "\" must be a string")};
  Json args = Json::object();
  if (auto it = message.find("args"); it != message.end() && !it->is_null()) {
    if (!it->is_object()) return ProtocolError{id, malformed("\"args\" must be an object")};
    args = std::move(*it);
  }
  auto parts = read_parts(message);
  if (!parts) return ProtocolError{id, parts.message()};
  // `name` still points at its member, because moving the arguments out left the message's own
  // members in place. The text is taken after the last check, when nothing reads it from the
  // message any more.
  std::string text = std::move(name->get_ref<std::string&>());
  if (is_call) return CallMessage{*id, std::move(text), std::move(args), std::move(parts).value()};
  return ShellMessage{*id, std::move(text), std::move(args), std::move(parts).value()};
}

// `text` as a JSON string; bytes that are not UTF-8 become U+FFFD as nlohmann's dump makes them.
void append_json_text(std::string& out, std::string_view text) {
  if (text::is_valid_utf8(text)) {
    append_json_string(out, text);
  } else {
    out += Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
  }
}

// For ["files",0,"text"] this gives files[0].text.
std::string describe(const PartPath& path) {
  std::string out;
  for (const auto& step : path) {
    if (const auto* key = std::get_if<std::string>(&step))
      out += (out.empty() ? "" : ".") + *key;
    else
      out += "[" + std::to_string(std::get<std::size_t>(step)) + "]";
  }
  return out;
}

Json path_json(const PartPath& path) {
  Json out = Json::array();
  for (const auto& step : path) {
    if (const auto* key = std::get_if<std::string>(&step))
      out.push_back(*key);
    else
      out.push_back(std::get<std::size_t>(step));
  }
  return out;
}

// A message that gives a key twice is refused: inside the arguments in the words of
// argument decoding, for the argument it belongs to.
ProtocolError repeated_key_error(const Json& message, const RepeatedKey& repeated) {
  const auto id = read_id(message);
  const Json* name = nullptr;
  for (const char* key : {"cmd", "op"})
    if (auto it = message.find(key); it != message.end() && it->is_string()) name = &*it;
  const PartPath& at = repeated.object;
  const bool in_args = !at.empty() && std::holds_alternative<std::string>(at.front()) &&
                       std::get<std::string>(at.front()) == "args";
  if (name && in_args) {
    const std::string& command = name->get_ref<const std::string&>();
    // With args {"path":"a","path":"b"} the object's path is just ["args"], so the repeated key is
    // itself the argument to blame. For a repeat inside args.filters[0] the "args" step is cut off
    // and the argument is named as filters[0].
    if (at.size() == 1) return ProtocolError{id, rpc::args_error(command, repeated.key, "the key is given twice")};
    PartPath inner(at.begin() + 1, at.end());
    return ProtocolError{id, rpc::args_error(command, describe(inner),
                                             "the key \"" + repeated.key + "\" is given twice")};
  }
  return ProtocolError{id, malformed("the key \"" + repeated.key + "\" is given twice" +
                                     (at.empty() ? std::string() : " in " + describe(at)))};
}

}  // namespace

std::string malformed(std::string_view what) { return "malformed message: " + std::string(what); }

namespace {

// The text nlohmann's dump gives, written without its per-byte escaping: texts of events and
// answers (terminal output above all) are long runs that need none. Numbers other than
// integers, and strings that are not UTF-8, are left to nlohmann so that the text stays the same.
void append_json_value(std::string& out, const Json& value) {
  // Recurses once per level of nesting. Keys go through the same text writer as string values, so
  // a key with bad UTF-8 cannot spoil the message.
  switch (value.type()) {
    case Json::value_t::object: {
      out.push_back('{');
      bool first = true;
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (!first) out.push_back(',');
        first = false;
        append_json_text(out, it.key());
        out.push_back(':');
        append_json_value(out, it.value());
      }
      out.push_back('}');
      return;
    }
    case Json::value_t::array: {
      out.push_back('[');
      bool first = true;
      for (const auto& item : value) {
        if (!first) out.push_back(',');
        first = false;
        append_json_value(out, item);
      }
      out.push_back(']');
      return;
    }
    case Json::value_t::string: append_json_text(out, value.get_ref<const std::string&>()); return;
    case Json::value_t::number_unsigned: append_json_uint(out, value.get<std::uint64_t>()); return;
    case Json::value_t::number_integer: {
      const std::int64_t v = value.get<std::int64_t>();
      if (v < 0) {
        out.push_back('-');
        // Negated as unsigned because the smallest 64-bit value has no positive counterpart: -5
        // gives 5, and -9223372036854775808 gives 9223372036854775808 without signed overflow.
        append_json_uint(out, std::uint64_t(0) - static_cast<std::uint64_t>(v));
      } else {
        append_json_uint(out, static_cast<std::uint64_t>(v));
      }
      return;
    }
    case Json::value_t::boolean: append_json_bool(out, value.get<bool>()); return;
    case Json::value_t::null: out += "null"; return;
    default: out += value.dump(-1, ' ', false, Json::error_handler_t::replace); return;
  }
}

}  // namespace

std::string dump_json(const Json& value) {
  std::string out;
  append_json_value(out, value);
  return out;
}

// Taken by value, so a caller that moves its text in gets valid text back without a copy; only
// text with bad bytes is rewritten.
std::string valid_utf8(std::string bytes) {
  if (text::is_valid_utf8(bytes)) return bytes;
  return text::to_valid_utf8(bytes);
}

// Checks run from cheap to costly: size first, then depth and syntax in simdjson, then repeated
// keys, and last the shape of the named kind. A fault comes back as a ProtocolError, with an id
// where the branch looks for one and finds it. A text of exactly `max_bytes` passes.
PageMessage parse_page_message(std::string_view text, std::size_t max_bytes) {
  if (text.size() > max_bytes) {
    return ProtocolError{sniff_id(text), "message too large: " + std::to_string(text.size()) +
                                             " bytes (the limit is " + std::to_string(max_bytes) + " bytes)"};
  }
  Json message;
  {
    // Lives in this block so that its memory is freed before the message is examined; the parsed
    // elements point into it, so to_json has to copy them out before the block ends.
    simdjson::dom::parser parser;
    // The second argument sets the depth beyond which parse() below gives DEPTH_ERROR.
    if (parser.allocate(text.size(), kMaxMessageDepth) != simdjson::SUCCESS)
      return ProtocolError{sniff_id(text), "message too large: " + std::to_string(text.size()) +
                                               " bytes do not fit in memory"};
    auto parsed = parser.parse(text.data(), text.size());
    // Whatever the fault, the call it belongs to is answered when its id can be found: a
    // fault without one would leave the caller waiting for good.
    if (parsed.error() != simdjson::SUCCESS) {
      if (parsed.error() == simdjson::DEPTH_ERROR)
        return ProtocolError{sniff_id(text),
                             malformed("nested deeper than " + std::to_string(kMaxMessageDepth) + " levels")};
      return ProtocolError{sniff_id(text), not_json_text(text)};
    }
    std::optional<RepeatedKey> repeated;
    message = to_json(parsed.value_unsafe(), repeated);
    // For another root, such as [{"a":1,"a":2}], the fault below about the expected object is the
    // one to report.
    if (repeated && message.is_object()) return repeated_key_error(message, *repeated);
  }
  if (!message.is_object()) return ProtocolError{std::nullopt, malformed("expected a JSON object")};
  auto kind = message.find("t");
  if (kind == message.end() || !kind->is_string())
    return ProtocolError{read_id(message), malformed("\"t\" must be one of " + std::string(kKinds))};
  const std::string t = kind->get<std::string>();
  if (t == "call") return read_request(message, true);
  if (t == "shell") return read_request(message, false);
  if (t == "listen" || t == "unlisten") {
    auto event = message.find("event");
    // This kind of message has no id to read, so its fault names no call.
    if (event == message.end() || !event->is_string() || event->get_ref<const std::string&>().empty())
      return ProtocolError{std::nullopt, malformed("\"event\" must be a non-empty string")};
    return ListenMessage{event->get<std::string>(), t == "listen"};
  }
  if (t == "ack") {
    auto n = message.find("n");
    if (n == message.end() || !n->is_number_unsigned())
      return ProtocolError{std::nullopt, malformed("\"n\" must be a whole number")};
    return AckMessage{n->get<std::uint64_t>()};
  }
  // dump_json puts the unknown word in quotes and escapes it. The id is still looked for, as the
  // sender of an unknown kind may be waiting for an answer.
  return ProtocolError{read_id(message), malformed("unknown kind " + dump_json(*kind) + ", expected " + std::string(kKinds))};
}

// The first four bytes are the id, lowest byte first, as encode_bytes_frame writes them: 01 02 00
// 00 gives 513. Exactly four bytes is an id with nothing after it; fewer give no id.
std::optional<CallId> binary_message_id(std::string_view message) {
  if (message.size() < 4) return std::nullopt;
  CallId id = 0;
  for (int i = 3; i >= 0; --i) id = (id << 8) | static_cast<unsigned char>(message[static_cast<std::size_t>(i)]);
  return id;
}

// Puts texts[i] at places[i] of the arguments, moving it out of `texts`. Each path must have at
// least one step, as read_parts ensures. A failure at a later part leaves the earlier ones in
// place, so `args` must not be used after an error.
Status place_parts(std::string_view command, Json& args, const std::vector<PartPlace>& places,
                   std::vector<std::string>& texts) {
  if (texts.size() != places.size())
    return make_error(malformed("the message names " + std::to_string(places.size()) + " text parts, " +
                                std::to_string(texts.size()) + " came before it"));
  for (std::size_t i = 0; i < places.size(); ++i) {
    const PartPath& path = places[i].at;
    if (texts[i].size() != places[i].size)
      return make_error(malformed("text part " + std::to_string(i) + " has " + std::to_string(texts[i].size()) +
                                  " bytes, the message says " + std::to_string(places[i].size)));
    Json* at = &args;
    for (std::size_t s = 0; s < path.size(); ++s) {
      const bool last = s + 1 == path.size();
      if (const auto* key = std::get_if<std::string>(&path[s])) {
        // The last member may be missing, as operator[] then makes it null; the ones before it
        // must exist. With args {"file":{}}, ["file","text"] is accepted and ["doc","text"] is
        // refused.
        if (!at->is_object() || (!last && !at->contains(*key)))
          return make_error(malformed("text part " + std::to_string(i) + " has no place " + describe(path) +
                                      " in the arguments"));
        at = &(*at)[*key];
      } else {
        // An index must name an element that is there already: a list is not made longer to fit a
        // part.
        std::size_t index = std::get<std::size_t>(path[s]);
        if (!at->is_array() || index >= at->size())
          return make_error(malformed("text part " + std::to_string(i) + " has no place " + describe(path) +
                                      " in the arguments"));
        at = &(*at)[index];
      }
    }
    // A filled place is no longer null, so two parts that name the same place fail at the second.
    if (!at->is_null())
      return make_error(malformed("the place " + describe(path) + " of text part " + std::to_string(i) +
                                  " already holds a value"));
    std::string& bytes = texts[i];
    std::size_t valid = text::utf8_valid_prefix(bytes);
    if (valid != bytes.size()) {
      // The text belongs to the argument its place starts with.
      std::string key = std::holds_alternative<std::string>(path.front()) ? std::get<std::string>(path.front())
                                                                            : describe(path);
      return make_error("invalid args `" + key + "` for command `" + std::string(command) +
                        "`: the text is not valid UTF-8 (at byte " + std::to_string(valid) + ")");
    }
    *at = Json(std::move(bytes));
  }
  return {};
}

// Borrows the bytes: the view must not outlive the part, and moving the part may invalidate it.
std::string_view part_view(const OutPart& part) {
  if (const auto* s = std::get_if<std::string>(&part)) return *s;
  const auto& b = std::get<rpc::Bytes>(part);
  return std::string_view(reinterpret_cast<const char*>(b.data()), b.size());
}

namespace {

// Most answers have no long text: this finds out without making a path for every value.
bool has_long_string(const Json& value, std::size_t threshold) {
  std::vector<const Json*> stack{&value};
  while (!stack.empty()) {
    const Json* node = stack.back();
    stack.pop_back();
    if (node->is_string()) {
      if (node->get_ref<const std::string&>().size() >= threshold) return true;
    } else if (node->is_structured()) {
      for (const auto& child : *node) stack.push_back(&child);
    }
  }
  return false;
}

}  // namespace

// Moves each string of at least `threshold` bytes to the end of `out` and leaves null in its
// place. The n-th path returned belongs to the n-th part added, which the callers rely on when
// they write sizes. If "a" holds a long text and "b" holds [1, another long text], the paths are
// ["a"] and ["b",1].
std::vector<PartPath> take_long_strings(Json& value, std::size_t threshold, std::vector<OutPart>& out) {
  std::vector<PartPath> paths;
  if (!has_long_string(value, threshold)) return paths;
  struct Visit {
    // Stays valid while other nodes are handled, because strings are replaced by null in place and
    // no container grows or shrinks.
    Json* node;
    PartPath path;
  };
  std::vector<Visit> stack;
  stack.push_back({&value, {}});
  while (!stack.empty()) {
    Visit v = std::move(stack.back());
    stack.pop_back();
    Json& node = *v.node;
    if (node.is_string()) {
      // A value that is itself one long string has an empty path and is left alone; encode_reply
      // and encode_event_batch take it before they call this.
      if (node.get_ref<const std::string&>().size() >= threshold && !v.path.empty()) {
        out.emplace_back(valid_utf8(std::move(node.get_ref<std::string&>())));
        node = nullptr;
        paths.push_back(std::move(v.path));
      }
    } else if (node.is_object()) {
      // Pushed in reverse, so that places come out in document order.
      for (auto it = node.end(); it != node.begin();) {
        --it;
        PartPath p = v.path;
        p.emplace_back(it.key());
        stack.push_back({&it.value(), std::move(p)});
      }
    } else if (node.is_array()) {
      for (std::size_t i = node.size(); i-- > 0;) {
        PartPath p = v.path;
        p.emplace_back(i);
        stack.push_back({&node[i], std::move(p)});
      }
    }
  }
  return paths;
}

// Picks the wire form by the kind of reply and its size. JSON goes as "ok", with long strings as
// parts; raw JSON without texts set apart goes as "ok" when short, or as "json" with the whole
// text in one part; an error goes as "err" at whatever length; bytes go as a header and one part.
OutMessage encode_reply(CallId id, rpc::Reply reply, std::size_t part_threshold) {
  OutMessage out;
  out.id = id;
  std::visit(
      [&](auto&& r) {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, Json>) {
          if (r.is_string() && r.template get_ref<const std::string&>().size() >= part_threshold) {
            // A whole answer that is one long text: the path [] is the value itself.
            out.parts.emplace_back(valid_utf8(std::move(r.template get_ref<std::string&>())));
            // The size is taken after valid_utf8, since repair can change it: one bad byte becomes
            // the three bytes of U+FFFD.
            out.text = "{\"t\":\"ok\",\"id\":" + std::to_string(id) + ",\"v\":null,\"parts\":[{\"at\":[],\"size\":" +
                       std::to_string(part_view(out.parts.back()).size()) + "}]}";
            return;
          }
          auto paths = take_long_strings(r, part_threshold, out.parts);
          if (paths.empty()) {
            out.text = encode_ok(id, r);
            return;
          }
          Json places = Json::array();
          for (std::size_t i = 0; i < paths.size(); ++i)
            places.push_back({{"at", path_json(paths[i])}, {"size", part_view(out.parts[i]).size()}});
          out.text = "{\"t\":\"ok\",\"id\":" + std::to_string(id) + ",\"v\":" + dump_json(r) +
                     ",\"parts\":" + dump_json(places) + "}";
        } else if constexpr (std::is_same_v<R, rpc::RawJson>) {
          if (!r.texts.empty()) {
            Json places = Json::array();
            for (auto& placed : r.texts) {
              out.parts.emplace_back(valid_utf8(std::move(placed.text)));
              places.push_back({{"at", path_json(placed.at)}, {"size", part_view(out.parts.back()).size()}});
            }
            out.text = encode_ok_raw(id, r.text);
            // Takes off the closing brace that encode_ok_raw wrote, so that "parts" can be added
            // to the same object after "v".
            out.text.pop_back();
            out.text += ",\"parts\":" + dump_json(places) + "}";
            return;
          }
          if (r.text.size() < part_threshold) {
            out.text = encode_ok_raw(id, r.text);
            return;
          }
          out.text = "{\"t\":\"json\",\"id\":" + std::to_string(id) + "}";
          std::string text = std::move(r.text);
          // Reached with an empty text only when the threshold is 0; null keeps the part a JSON
          // value, as encode_ok_raw does.
          if (text.empty()) text = "null";
          out.parts.emplace_back(valid_utf8(std::move(text)));
        } else if constexpr (std::is_same_v<R, rpc::ErrorText>) {
          out.text = encode_err(id, r.text);
        } else {
          out.text = encode_bytes_header(id);
          out.parts.emplace_back(std::move(r));
        }
      },
      std::move(reply));
  return out;
}

// Replaces an answer that is too large by an error under the same id, so the caller still hears
// back. Text and parts count together: 100 and 900 bytes pass a limit of 1000, 100 and 901 do not.
OutMessage bounded_answer(CallId id, OutMessage answer, std::size_t max_bytes) {
  std::size_t bytes = answer.text.size();
  for (const auto& part : answer.parts) bytes += part_view(part).size();
  if (bytes <= max_bytes) return answer;
  return OutMessage{encode_err(id, "the answer is " + std::to_string(bytes) + " bytes, more than the " +
                                       std::to_string(max_bytes) + " bytes one message may carry"),
                    {}, 0};
}

std::string encode_ok(CallId id, const Json& value) {
  return "{\"t\":\"ok\",\"id\":" + std::to_string(id) + ",\"v\":" + dump_json(value) + "}";
}

// Pastes the JSON in without parsing it, so `json_text` has to be one complete value; empty text
// counts as null.
std::string encode_ok_raw(CallId id, std::string_view json_text) {
  std::string out = "{\"t\":\"ok\",\"id\":" + std::to_string(id) + ",\"v\":";
  if (json_text.empty()) json_text = "null";
  // A text frame must be UTF-8 or the page drops the connection.
  if (text::is_valid_utf8(json_text))
    out.append(json_text);
  else
    out += text::to_valid_utf8(json_text);
  out += '}';
  return out;
}

std::string encode_err(CallId id, std::string_view text) {
  std::string out = "{\"t\":\"err\",\"id\":" + std::to_string(id) + ",\"e\":";
  append_json_text(out, text);
  out += '}';
  return out;
}

std::string encode_fault(std::string_view text) {
  std::string out = "{\"t\":\"fault\",\"e\":";
  append_json_text(out, text);
  out += '}';
  return out;
}

std::string encode_bytes_header(CallId id) { return "{\"t\":\"bytes\",\"id\":" + std::to_string(id) + "}"; }

std::string encode_bytes_frame(CallId id, std::string_view bytes) {
  std::string frame;
  frame.reserve(4 + bytes.size());
  // Lowest byte first, whatever the machine's own order: id 513 gives 01 02 00 00.
  for (int shift = 0; shift < 32; shift += 8) frame += static_cast<char>((id >> shift) & 0xff);
  frame.append(bytes);
  return frame;
}

std::string encode_bytes_frame(CallId id, const rpc::Bytes& bytes) {
  return encode_bytes_frame(id, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Cuts head and body, as one run of bytes, into messages of at most `piece_bytes`. An empty result
// means that they fit in one message and need no cutting. `piece_bytes` must be larger than the
// five header bytes, or no room is left. With a head of 4, a body of 20 and a limit of 15, the
// pieces carry 10, 10 and 4 bytes.
std::vector<std::string> encode_pieces(std::string_view head, std::string_view body, PieceOf whole,
                                       std::size_t piece_bytes) {
  constexpr std::size_t kPieceHeader = 5;
  std::vector<std::string> pieces;
  const std::size_t total = head.size() + body.size();
  if (total <= piece_bytes) return pieces;
  const std::size_t room = piece_bytes - kPieceHeader;
  pieces.reserve((total + room - 1) / room);
  std::size_t at = 0;
  while (at < total) {
    const std::size_t n = std::min(room, total - at);
    std::string piece;
    piece.reserve(kPieceHeader + n);
    // The header is four zero bytes, which binary_message_id reads as id 0, and a byte with the
    // kind, marked with kMorePieces on each piece but the last.
    piece.append(4, '\0');
    const auto kind = static_cast<unsigned char>(whole);
    piece += static_cast<char>(at + n == total ? kind : kind | kMorePieces);
    // The head is a few bytes; only the first piece can hold any of it.
    if (at < head.size()) {
      const std::size_t from_head = std::min(n, head.size() - at);
      piece.append(head.substr(at, from_head));
      piece.append(body.substr(0, n - from_head));
    } else {
      // Positions count from the start of the head: at 10 with a head of 4, the body goes on from
      // its byte 6.
      piece.append(body.substr(at - head.size(), n));
    }
    pieces.push_back(std::move(piece));
    at += n;
  }
  return pieces;
}

// Writes the events in order as one message. Long strings leave as parts, with paths that start at
// the event's index: a long `data` in the third event is [2,"p","data"]. `id` is used only when
// there are parts.
OutMessage encode_event_batch(std::vector<Event> batch, CallId id, std::size_t part_threshold) {
  OutMessage out;
  std::vector<PartPath> places;
  std::string text = "{\"t\":\"ev\",\"batch\":[";
  for (std::size_t i = 0; i < batch.size(); ++i) {
    auto& event = batch[i];
    // take_long_strings leaves a payload that is one string alone, so it is handled here; the null
    // put in its place makes the call below find nothing.
    if (event.payload.is_string() && event.payload.get_ref<const std::string&>().size() >= part_threshold) {
      out.parts.emplace_back(valid_utf8(std::move(event.payload.get_ref<std::string&>())));
      event.payload = nullptr;
      places.push_back(PartPath{PartStep(i), PartStep(std::string("p"))});
    }
    for (auto& path : take_long_strings(event.payload, part_threshold, out.parts)) {
      PartPath at{PartStep(i), PartStep(std::string("p"))};
      at.insert(at.end(), path.begin(), path.end());
      places.push_back(std::move(at));
    }
    if (i) text += ',';
    text += "{\"name\":";
    append_json_text(text, event.name);
    text += ",\"p\":";
    append_json_value(text, event.payload);
    text += '}';
  }
  text += ']';
  if (!places.empty()) {
    Json list = Json::array();
    for (std::size_t i = 0; i < places.size(); ++i)
      list.push_back({{"at", path_json(places[i])}, {"size", part_view(out.parts[i]).size()}});
    text += ",\"id\":" + std::to_string(id) + ",\"parts\":" + dump_json(list);
    out.id = id;
  }
  text += '}';
  out.text = std::move(text);
  return out;
}

}  // namespace ombrix::shell
