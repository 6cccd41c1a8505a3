// The language-server table of the shared state: starting a server with its three threads
// (stdin writer, stdout reader, stderr collector), sending it messages, and stopping one or
// all. The reader turns each message of the server's output into an "lsp:msg" event and,
// once the output has ended and the process has exited, removes the server from the table
// and sends "lsp:exit" with the exit code and the end of the server's standard error.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "rpc/app_state.h"
#include "rpc/events.h"

namespace ombrix::lsp {

struct StartRequest {
  std::string command;            // a program name or path; a relative path counts from cwd
  std::vector<std::string> args;
  std::string cwd;                // the working folder (the project root)
};

// The new server's id; "{command} is not installed (not found on PATH)" or
// "could not start {path}: {reason}" otherwise.
Result<rpc::Id> start_server(rpc::AppState& state, rpc::EventSink& events, const StartRequest& request);

// Frames the message and queues it. "the language server has stopped" for an id that is not
// in the table, "the language server has stopped reading" once its writer has ended.
Status send_message(rpc::AppState& state, rpc::Id id, std::string_view message);

// Takes the server out of the table and ends its tree on a thread of its own; an unknown
// id does nothing. Its "lsp:exit" follows once the tree has ended.
void stop_server(rpc::AppState& state, rpc::Id id);

// Empties the table and ends every server's tree, each on a thread of its own, waiting for
// all of them.
void stop_all_servers(rpc::AppState& state);

}  // namespace ombrix::lsp
