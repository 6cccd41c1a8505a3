// The windows' saved size, position and state between runs: ".window-state.json" in the
// roaming folder, one object per window label with the members width, height, x, y, prev_x,
// prev_y, maximized, visible, decorated and fullscreen, in that order, written indented.
//
// Sizes and positions are physical pixels. "x"/"y" is where the window was when the state
// was taken (the maximized position while maximized); "prev_x"/"prev_y" is its last position
// in the normal state, which is where a maximized window goes back to when it is restored.
// "width"/"height" is always the normal-state size.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "platform/file_ops.h"
#include "platform/folders.h"

namespace ombrix::platform {

inline constexpr const char* kWindowStateFileName = ".window-state.json";

struct WindowState {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t prev_x = 0;
  std::int32_t prev_y = 0;
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;

  bool operator==(const WindowState&) const = default;
};

// Label and state, in the order the file lists them.
using WindowStates = std::vector<std::pair<std::string, WindowState>>;

std::filesystem::path window_state_path(const Folders& folders);

Json window_states_to_json(const WindowStates& states);
// The file's text: indented by two spaces, with a final line feed.
std::string window_states_text(const WindowStates& states);

// Reads one entry; fails with the reason when a member is missing or of the wrong kind or
// range.
Result<WindowState> window_state_from_json(const Json& entry);

// The entries of a file's text. Text that is not a JSON object fails; an entry that cannot be
// read is left out, so one damaged window does not cost the others their state.
Result<WindowStates> parse_window_states(std::string_view text);

// A missing file gives no entries.
Result<WindowStates> read_window_states(const std::filesystem::path& file);

// Creates the folder when needed and replaces the file atomically.
Status write_window_states(const std::filesystem::path& file, const WindowStates& states,
                           FileOps& ops = system_file_ops());

const WindowState* find_window_state(const WindowStates& states, std::string_view label);
// Replaces the entry of `label`, or appends it.
void put_window_state(WindowStates& states, std::string_view label, const WindowState& state);

}  // namespace ombrix::platform
