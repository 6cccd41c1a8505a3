/*
 * Converts the windows' states between a list of label and state pairs and JSON text, and loads
 * and stores that text. Reading goes from the file through the JSON parser to one strict
 * conversion per entry. Writing builds the JSON in list order and hands the text to an atomic
 * replace. Failures come back as error results with a reason, and the lookup and update functions
 * at the end work on the list in memory only.
 */
#include "platform/window_state.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>

#include "platform/replace_file.h"

namespace ombrix::platform {
namespace {

// `out` is written only on success. A number with a fraction part, even 1.0, is refused rather
// than rounded.
template <class Int>
Status read_int(const Json& entry, const char* key, Int& out) {
  auto it = entry.find(key);
  if (it == entry.end()) return make_error(std::string("\"") + key + "\" is missing");
  if (!it->is_number_integer()) return make_error(std::string("\"") + key + "\" is not a whole number");
  // Unsigned values are compared as unsigned, since one above the signed 64-bit range would turn
  // negative if read as signed. For an `x` of 4294967295 the limit is 2147483647, so it is out of
  // range.
  if (it->is_number_unsigned()) {
    auto v = it->get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<Int>::max()))
      return make_error(std::string("\"") + key + "\" is out of range");
    out = static_cast<Int>(v);
    return {};
  }
  auto v = it->get<std::int64_t>();
  // Negative numbers arrive here: -1 is below the minimum of 0 for `width` but fits `x`.
  if (v < static_cast<std::int64_t>(std::numeric_limits<Int>::min()) ||
      v > static_cast<std::int64_t>(std::numeric_limits<Int>::max()))
    return make_error(std::string("\"") + key + "\" is out of range");
  out = static_cast<Int>(v);
  return {};
}

Status read_bool(const Json& entry, const char* key, bool& out) {
  auto it = entry.find(key);
  if (it == entry.end()) return make_error(std::string("\"") + key + "\" is missing");
  if (!it->is_boolean()) return make_error(std::string("\"") + key + "\" is not true or false");
  out = it->get<bool>();
  return {};
}

}  // namespace

std::filesystem::path window_state_path(const Folders& folders) {
  return folders.roaming / kWindowStateFileName;
}

Json window_states_to_json(const WindowStates& states) {
  Json root = Json::object();
  for (const auto& [label, s] : states) {
    Json e = Json::object();
    e["width"] = s.width;
    e["height"] = s.height;
    e["x"] = s.x;
    e["y"] = s.y;
    e["prev_x"] = s.prev_x;
    e["prev_y"] = s.prev_y;
    e["maximized"] = s.maximized;
    e["visible"] = s.visible;
    e["decorated"] = s.decorated;
    e["fullscreen"] = s.fullscreen;
    root[label] = std::move(e);
  }
  return root;
}

std::string window_states_text(const WindowStates& states) {
  // With the default handler, `dump` throws on a label that is not valid UTF-8; `replace` writes
  // U+FFFD instead.
  return window_states_to_json(states).dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

Result<WindowState> window_state_from_json(const Json& entry) {
  if (!entry.is_object()) return make_error("the entry is not an object");
  WindowState s;
  // All ten reads run while the list is built, before the first check, so the error returned is
  // that of the first bad member in this order. The half-filled `s` is then dropped.
  for (Status st : {read_int(entry, "width", s.width), read_int(entry, "height", s.height),
                    read_int(entry, "x", s.x), read_int(entry, "y", s.y),
                    read_int(entry, "prev_x", s.prev_x), read_int(entry, "prev_y", s.prev_y),
                    read_bool(entry, "maximized", s.maximized), read_bool(entry, "visible", s.visible),
                    read_bool(entry, "decorated", s.decorated),
                    read_bool(entry, "fullscreen", s.fullscreen)}) {
    if (!st) return st.error();
  }
  return s;
}

Result<WindowStates> parse_window_states(std::string_view text) {
  // With exceptions off, a syntax error gives a discarded value, which has to be tested before
  // anything else.
  Json root = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (root.is_discarded()) return make_error("the window state is not valid JSON");
  if (!root.is_object()) return make_error("the window state is not a JSON object");
  WindowStates out;
  for (auto it = root.begin(); it != root.end(); ++it) {
    auto s = window_state_from_json(it.value());
    if (s) out.emplace_back(it.key(), *s);
  }
  return out;
}

Result<WindowStates> read_window_states(const std::filesystem::path& file) {
  std::error_code ec;
  // Only a definite "not there" counts as missing. When the check itself fails, `ec` is set and
  // the open below is left to report the reason. An empty file is an error, as it is not valid
  // JSON.
  if (!std::filesystem::exists(file, ec) && !ec) return WindowStates{};
  std::ifstream in(file, std::ios::binary);
  if (!in) return make_error(file.string() + ": " + std::strerror(errno));
  std::ostringstream buf;
  buf << in.rdbuf();
  if (in.bad()) return make_error(file.string() + ": the file could not be read");
  return parse_window_states(buf.str());
}

Status write_window_states(const std::filesystem::path& file, const WindowStates& states, FileOps& ops) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return make_error(file.parent_path().string() + ": " + ec.message());
  return write_file_atomically(file.string(), window_states_text(states), ReplaceOptions{&ops, std::nullopt});
}

// The pointer leads into `states` and is null for an unknown label. Appending to the list can move
// its entries, so don't keep the pointer across `put_window_state`.
const WindowState* find_window_state(const WindowStates& states, std::string_view label) {
  for (const auto& [l, s] : states)
    if (l == label) return &s;
  return nullptr;
}

// A known label keeps its place, so the order in the file stays stable.
void put_window_state(WindowStates& states, std::string_view label, const WindowState& state) {
  for (auto& [l, s] : states) {
    if (l == label) {
      s = state;
      return;
    }
  }
  states.emplace_back(std::string(label), state);
}

}  // namespace ombrix::platform
