// What every command handler may use: the shared state records, the event sink, the
// blocking pool, the application's folders and the run's launch information.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/folders.h"
#include "rpc/command.h"
#include "rpc/app_state.h"
#include "rpc/events.h"

namespace ombrix::rpc {

class BlockingPool;

// The command line and working folder of this start.
struct Launch {
  // The program's path first, then the arguments that are not the shell's own options.
  std::vector<std::string> args;
  std::string cwd;
};

struct CommandContext {
  AppState& state;
  std::shared_ptr<HttpState> http;
  EventSink& events;
  BlockingPool& pool;
  const platform::Folders& folders;
  const Launch& launch;
  // The page of the request being handled (the dispatcher sets it for each request).
  CallerId caller = 0;
};

}  // namespace ombrix::rpc
