#include "shell/core/protocol.h"

#include <glib.h>

#include <cctype>
#include <limits>

namespace ombrix::shell {
namespace {

constexpr std::string_view kKinds = "call, shell, listen or unlisten";

// Copying, comparing and writing a JSON value recurse once per level of nesting, so a few
// kilobytes of brackets from the page would run the stack out: deeper messages are refused
// while they are read.
constexpr int kMaxDepth = 1024;
struct TooDeep {};

std::string malformed(std::string_view what) { return "malformed message: " + std::string(what); }

// The reader's own text without its "[json.exception.parse_error.101] " prefix.
std::string reader_detail(const char* what) {
  std::string_view text = what;
  if (!text.empty() && text.front() == '[') {
    auto end = text.find("] ");
    if (end != std::string_view::npos) text.remove_prefix(end + 2);
  }
  return std::string(text);
}

// The id of a message too large to read: the page writes "t" and "id" first, so the id
// can be found near the start without parsing the rest.
std::optional<CallId> sniff_id(std::string_view text) {
  std::string_view head = text.substr(0, 256);
  auto at = head.find("\"id\"");
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t i = at + 4;
  while (i < head.size() && (head[i] == ' ' || head[i] == ':')) ++i;
  std::uint64_t value = 0;
  std::size_t digits = 0;
  while (i < head.size() && std::isdigit(static_cast<unsigned char>(head[i])) && digits < 11) {
    value = value * 10 + static_cast<unsigned>(head[i] - '0');
    ++i;
    ++digits;
  }
  if (digits == 0 || value > std::numeric_limits<CallId>::max()) return std::nullopt;
  return static_cast<CallId>(value);
}

std::optional<CallId> read_id(const Json& message) {
  auto it = message.find("id");
  if (it == message.end() || !it->is_number_unsigned()) {
    // nlohmann keeps non-negative integers that were written without a sign as unsigned.
    if (it != message.end() && it->is_number_integer() && it->get<std::int64_t>() >= 0 &&
        it->get<std::int64_t>() <= std::numeric_limits<CallId>::max())
      return static_cast<CallId>(it->get<std::int64_t>());
    return std::nullopt;
  }
  auto v = it->get<std::uint64_t>();
  if (v > std::numeric_limits<CallId>::max()) return std::nullopt;
  return static_cast<CallId>(v);
}

// Reads "args" (absent or null: no arguments) and the string member `key` of a call.
PageMessage read_request(const Json& message, bool is_call) {
  auto id = read_id(message);
  if (!id) return ProtocolError{std::nullopt, malformed("\"id\" must be a whole number from 0 to 4294967295")};
  const char* key = is_call ? "cmd" : "op";
  auto name = message.find(key);
  if (name == message.end() || !name->is_string())
    return ProtocolError{id, malformed("\"" + std::string(key) + "\" must be a string")};
  Json args = Json::object();
  if (auto it = message.find("args"); it != message.end() && !it->is_null()) {
    if (!it->is_object()) return ProtocolError{id, malformed("\"args\" must be an object")};
    args = *it;
  }
  if (is_call) return CallMessage{*id, name->get<std::string>(), std::move(args)};
  return ShellMessage{*id, name->get<std::string>(), std::move(args)};
}

void append_json_string(std::string& out, std::string_view text) { out += dump_json(Json(std::string(text))); }

}  // namespace

std::string dump_json(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

PageMessage parse_page_message(std::string_view text, std::size_t max_bytes) {
  if (text.size() > max_bytes) {
    return ProtocolError{sniff_id(text), "message too large: " + std::to_string(text.size()) +
                                             " bytes (the limit is " + std::to_string(max_bytes) + " bytes)"};
  }
  Json message;
  try {
    message = Json::parse(text.begin(), text.end(), [](int depth, Json::parse_event_t, Json&) {
      if (depth >= kMaxDepth) throw TooDeep{};  // depth counts the levels around the value
      return true;
    });
  } catch (const TooDeep&) {
    return ProtocolError{sniff_id(text), malformed("nested deeper than " + std::to_string(kMaxDepth) + " levels")};
  } catch (const Json::exception& e) {
    return ProtocolError{std::nullopt, malformed("not JSON (" + reader_detail(e.what()) + ")")};
  }
  if (!message.is_object()) return ProtocolError{std::nullopt, malformed("expected a JSON object")};
  auto kind = message.find("t");
  if (kind == message.end() || !kind->is_string())
    return ProtocolError{read_id(message), malformed("\"t\" must be one of " + std::string(kKinds))};
  const auto& t = kind->get_ref<const std::string&>();
  if (t == "call") return read_request(message, true);
  if (t == "shell") return read_request(message, false);
  if (t == "listen" || t == "unlisten") {
    auto event = message.find("event");
    if (event == message.end() || !event->is_string() || event->get_ref<const std::string&>().empty())
      return ProtocolError{std::nullopt, malformed("\"event\" must be a non-empty string")};
    return ListenMessage{event->get<std::string>(), t == "listen"};
  }
  return ProtocolError{read_id(message), malformed("unknown kind " + dump_json(*kind) + ", expected " + std::string(kKinds))};
}

std::string encode_ok(CallId id, const Json& value) {
  return "{\"t\":\"ok\",\"id\":" + std::to_string(id) + ",\"v\":" + dump_json(value) + "}";
}

std::string encode_ok_raw(CallId id, std::string_view json_text) {
  std::string out = "{\"t\":\"ok\",\"id\":" + std::to_string(id) + ",\"v\":";
  if (json_text.empty()) json_text = "null";
  if (g_utf8_validate_len(json_text.data(), json_text.size(), nullptr)) {
    out.append(json_text);
  } else {
    // A text frame must be UTF-8 or the page drops the connection.
    char* valid = g_utf8_make_valid(json_text.data(), static_cast<gssize>(json_text.size()));
    out += valid;
    g_free(valid);
  }
  out += '}';
  return out;
}

std::string encode_err(CallId id, std::string_view text) {
  std::string out = "{\"t\":\"err\",\"id\":" + std::to_string(id) + ",\"e\":";
  append_json_string(out, text);
  out += '}';
  return out;
}

std::string encode_fault(std::string_view text) {
  std::string out = "{\"t\":\"fault\",\"e\":";
  append_json_string(out, text);
  out += '}';
  return out;
}

std::string encode_bytes_header(CallId id) { return "{\"t\":\"bytes\",\"id\":" + std::to_string(id) + "}"; }

std::string encode_bytes_frame(CallId id, const rpc::Bytes& bytes) {
  std::string frame;
  frame.reserve(4 + bytes.size());
  for (int shift = 0; shift < 32; shift += 8) frame += static_cast<char>((id >> shift) & 0xff);
  frame.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return frame;
}

std::string encode_event_batch(const std::vector<Event>& batch) {
  std::string out = "{\"t\":\"ev\",\"batch\":[";
  bool first = true;
  for (const auto& event : batch) {
    if (!first) out += ',';
    first = false;
    out += "{\"name\":";
    append_json_string(out, event.name);
    out += ",\"p\":";
    out += dump_json(event.payload);
    out += '}';
  }
  out += "]}";
  return out;
}

}  // namespace ombrix::shell
