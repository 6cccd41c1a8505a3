// The command core as the program runs it, for tests and benchmarks: real shared state, a
// real blocking pool and a real dispatcher in front of a command table (the program's own
// unless one is given), with the application's folders inside a scratch folder.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/json.h"
#include "platform/folders.h"
#include "rpc/app_state.h"
#include "rpc/blocking_pool.h"
#include "rpc/command.h"
#include "rpc/command_context.h"
#include "rpc/command_table.h"
#include "rpc/dispatcher.h"
#include "support/recording_events.h"
#include "support/scratch.h"

namespace ombrix::testing {

class CommandHarness {
 public:
  CommandHarness();
  explicit CommandHarness(rpc::CommandTable table);
  // Events go to `events` instead of the harness's own recorder (it must outlive the harness).
  CommandHarness(rpc::CommandTable table, rpc::EventSink& events);
  CommandHarness(const CommandHarness&) = delete;
  CommandHarness& operator=(const CommandHarness&) = delete;
  // Waits for the bodies still running, then releases the state in field order.
  ~CommandHarness();

  // Dispatches and waits for the answer; "<no such command NAME>" as an error when the name
  // is not in the table.
  rpc::Reply call(std::string name, rpc::Payload args = Json::object());
  // Dispatches; `on_answer` runs on whichever thread answers. False when the name is unknown.
  bool dispatch(std::string name, rpc::Payload args, std::function<void(rpc::Reply)> on_answer);

  ScratchDir dir;
  RecordingEvents recorded;
  rpc::EventSink& events;
  rpc::AppState state;
  std::shared_ptr<rpc::HttpState> http = std::make_shared<rpc::HttpState>();
  platform::Folders folders{dir / "roaming", dir / "local"};
  rpc::Launch launch;
  rpc::CommandTable table;
  // Reset first by the destructor: its jobs use everything else here.
  std::unique_ptr<rpc::BlockingPool> pool = std::make_unique<rpc::BlockingPool>();
  rpc::CommandContext ctx{state, http, events, *pool, folders, launch};
  rpc::Dispatcher dispatcher{table, ctx};
};

// What an answer holds, with a marker text when it holds something else.
std::string error_of(const rpc::Reply& reply);
std::string bytes_of(const rpc::Reply& reply);
// A JSON answer, whether a value or already-written text (parsed, member order kept, the
// texts that go beside it in their places).
Json json_of(const rpc::Reply& reply);

// A packed text answer taken apart: 4-byte little-endian header length, the JSON header,
// then the text.
struct Unpacked {
  std::string header;
  std::string text;
};
std::optional<Unpacked> unpack(const std::string& reply);

}  // namespace ombrix::testing
