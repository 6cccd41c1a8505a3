// Handlers of the folder-watcher commands.
#include "watch/commands.h"

#include <cstdio>
#include <set>
#include <string_view>

#include "platform/paths.h"

namespace ombrix::watch {
namespace {

using rpc::CommandContext;
using rpc::CommandKind;
using rpc::field;
using rpc::Reply;

struct StartArgs {
  std::vector<std::string> paths;
};

// The slot's lock is held for the whole call, the new watcher's start included, so that
// two calls never interleave; the watcher's own threads never take it.
Reply watch_start_command(CommandContext& ctx, StartArgs a) {
  return ctx.state.file_watcher.with([&](std::optional<rpc::WatcherSlot>& slot) -> Reply {
    if (slot && slot->paths == a.paths) return Json(nullptr);
    slot.reset();
    if (a.paths.empty()) return Json(nullptr);
    auto watcher = platform::FileWatcher::start(
        [&events = ctx.events](platform::WatchBatch batch) { on_fs_events(events, std::move(batch)); });
    if (!watcher) return rpc::error_reply(watcher.message());
    for (const auto& path : a.paths)
      if (auto s = (*watcher)->watch(path); !s) return rpc::error_reply(path + ": " + s.message());
    slot = rpc::WatcherSlot{std::move(*watcher), std::move(a.paths)};
    return Json(nullptr);
  });
}

Reply watch_stop_command(CommandContext& ctx) {
  ctx.state.file_watcher.with([](std::optional<rpc::WatcherSlot>& slot) { slot.reset(); });
  return Json(nullptr);
}

}  // namespace

void on_fs_events(rpc::EventSink& events, platform::WatchBatch batch) {
  for (const auto& e : batch.errors) {
    // The page has no place for these; a tree that outgrew the system's watch limit would
    // otherwise stop updating without a word anywhere.
    if (e.find(platform::kWatchLimitText) != std::string::npos) std::fprintf(stderr, "ombrix: watching %s\n", e.c_str());
  }
  std::set<std::string> paths;  // byte order of UTF-8 is code-point order
  for (const auto& p : batch.paths) paths.insert(platform::path_to_wire(p));
  if (paths.empty()) return;
  Json list = Json::array();
  for (const auto& p : paths) list.push_back(p);
  try {
    events.emit("fs-changed", std::move(list));
  } catch (const std::exception&) {
    // A page that went away misses the batch; the next one finds it again.
  }
}

void register_commands(rpc::CommandTable& table) {
  table.add<StartArgs>("watch_start", CommandKind::Sync, {rpc::path_field("paths", &StartArgs::paths)},
                       watch_start_command);
  table.add("watch_stop", CommandKind::Sync, watch_stop_command);
}

}  // namespace ombrix::watch
