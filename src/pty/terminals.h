// The terminal table of `AppState`: starting terminals into it, reaching them by id, and
// ending them. Each terminal has an exit watcher of its own that reports "pty:exit" when the
// child ends by itself and then takes the terminal out of the table; a terminal taken out by
// a kill reports nothing more.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"
#include "pty/start_plan.h"
#include "rpc/app_state.h"
#include "rpc/events.h"

namespace ombrix::pty {

inline constexpr std::string_view kEndedText = "the terminal has ended";

// Fails with "{cwd} is not an absolute path", "{cwd} is not a folder", kNoShellText, the
// pseudo terminal's own text, or "could not start {label}: {reason}"; nothing keeps running
// after a failure.
Result<rpc::Id> start_terminal(rpc::AppState& state, rpc::EventSink& events, const StartRequest& request);

// Both fail with kEndedText for an id that is not in the table; writing also once the
// terminal's input has ended.
Status write_terminal(rpc::AppState& state, rpc::Id id, std::string data);
Status resize_terminal(rpc::AppState& state, rpc::Id id, std::uint16_t cols, std::uint16_t rows);

// The page has shown `count` more "pty:data" events of the terminal; unknown ids are ignored.
void output_shown(rpc::AppState& state, rpc::Id id, std::uint32_t count);

// Takes the terminal out of the table and ends its tree on a thread of its own, without
// waiting; an unknown id does nothing.
void kill_terminal(rpc::AppState& state, rpc::Id id);
// Empties the table and ends every tree, each on a thread of its own, then waits for them.
void kill_all_terminals(rpc::AppState& state);

}  // namespace ombrix::pty
