// The folder watcher's rows of the command table: `watch_start` sets the one watched list
// (kept when it is the same list), `watch_stop` ends watching; each settled batch of
// changes reaches the page as one "fs-changed" event.
#pragma once

#include "platform/watcher.h"
#include "rpc/command_table.h"
#include "rpc/events.h"

namespace ombrix::watch {

void register_commands(rpc::CommandTable& table);

// Sends one batch as "fs-changed": the paths sorted by their bytes, each once, never an
// empty list. Errors met while watching send nothing.
void on_fs_events(rpc::EventSink& events, platform::WatchBatch batch);

}  // namespace ombrix::watch
