// The folder-search rows of the command table: `search_start`, `search_cancel` and
// `validate_regex`, and the events a search sends ("search:results", "search:error",
// "search:done", the last always last).
#pragma once

#include <atomic>
#include <memory>

#include "rpc/command_table.h"
#include "search/folder_search.h"

namespace ombrix::search {

void register_commands(rpc::CommandTable& table);

// The search thread's body: runs the search, sends its events, then removes its own entry
// from the table of cancel flags (not one a later start put under the same id).
void search_worker(rpc::AppState& state, rpc::EventSink& events, SearchJob job);

}  // namespace ombrix::search
