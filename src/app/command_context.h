// What every command handler may use: the shared state records, the event sink, the
// application context and the run's launch information.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/events.h"
#include "platform/folders.h"

namespace ombrix::app {

class BlockingPool;
struct AppContext;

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
  const AppContext* app = nullptr;  // set once the application context is built
};

}  // namespace ombrix::app
