// The language-server table of the shared state: starting a server with its three threads
// (stdin writer, stdout reader, stderr collector), sending it messages, and stopping one or
// all. The reader turns each message of the server's output into an "lsp:msg" event and,
// once the output has ended and the process has exited, removes the server from the table
// and sends "lsp:exit" with the exit code and the end of the server's standard error.
//
// Both ways are bounded. The reader reads only while the page has taken all but a window of
// the server's messages (`messages_taken`); a server whose output waits on the page for
// longer than `ServerLimits::hold` (it writes faster than the page takes, or the page takes
// nothing) is stopped, and so is one whose framing breaks; the reason ends the "stderr" of its
// "lsp:exit". Messages to a server queue up to `ServerLimits::input_bytes`.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/output_window.h"
#include "common/result.h"
#include "rpc/app_state.h"
#include "rpc/events.h"

namespace ombrix::lsp {

struct StartRequest {
  std::string command;            // a program name or path; a relative path counts from cwd
  std::vector<std::string> args;
  std::string cwd;                // the working folder (the project root)
};

struct ServerLimits {
  // The server's messages out to the page and not taken yet. One message may be as large as
  // the framing allows (kMaxFrameBytes); the bytes bound then lets one through at a time.
  OutputWindow::Bound window{32, std::size_t{16} << 20};
  // How long the server's output may go on waiting for the page before it is stopped.
  std::chrono::milliseconds hold{30'000};
  // The bytes of messages queued for a server that does not read them yet.
  std::size_t input_bytes = std::size_t{32} << 20;
};

inline constexpr std::string_view kStoppedText = "the language server has stopped";
inline constexpr std::string_view kStoppedReadingText = "the language server has stopped reading";
inline constexpr std::string_view kNotReadingText = "the language server is not reading";

// The new server's id; "{command} is not installed (not found on PATH)" or
// "could not start {path}: {reason}" otherwise.
Result<rpc::Id> start_server(rpc::AppState& state, rpc::EventSink& events, const StartRequest& request,
                             const ServerLimits& limits = {});

// Frames the message and queues it. kStoppedText for an id that is not in the table,
// kStoppedReadingText once its writer has ended, kNotReadingText while the messages queued
// for it already fill its bound.
Status send_message(rpc::AppState& state, rpc::Id id, std::string_view message);

// The page has taken `count` more "lsp:msg" events of the server; unknown ids are ignored.
void messages_taken(rpc::AppState& state, rpc::Id id, std::uint32_t count);

// Takes the server out of the table and ends its tree on a thread of its own; an unknown
// id does nothing. Its "lsp:exit" follows once the tree has ended.
void stop_server(rpc::AppState& state, rpc::Id id);

// Empties the table and ends every server's tree, each on a thread of its own, waiting for
// all of them.
void stop_all_servers(rpc::AppState& state);

}  // namespace ombrix::lsp
