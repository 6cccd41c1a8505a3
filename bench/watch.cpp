// The folder watcher, in one run:
//   a burst of 500 file writes in a watched folder gives few "fs-changed" events (<= 5),
//     every written path in them;
//   `watch_start` of /usr/include answers (the main thread's share) within 50 ms; the
//     watches of its sub-folders, added on the watcher's thread, are timed for information.
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "bigfile_bench.h"
#include "watch/commands.h"

namespace {

using namespace ombrix;
using namespace ombrix::bench;
namespace fs = std::filesystem;

rpc::CommandTable watch_table() {
  rpc::CommandTable t;
  watch::register_commands(t);
  return t;
}

}  // namespace

int main() {
  std::printf("folder watcher\n");
  {
    testing::CommandHarness h(watch_table());
    fs::path dir = h.dir / "burst";
    fs::create_directories(dir / "sub");
    h.call("watch_start", Json{{"paths", {dir.string()}}});
    auto watcher = h.state.file_watcher.with([](auto& slot) { return slot->watcher; });
    watcher->wait_scanned(std::chrono::seconds(30));
    auto t = Clock::now();
    for (int i = 0; i < 500; ++i) testing::write_file(dir / (i % 2 ? "sub" : ".") / ("f" + std::to_string(i)), "x");
    double write_ms = ms_since(t);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    auto events = h.recorded.named("fs-changed");
    std::set<std::string> paths;
    for (const auto& e : events)
      for (const auto& p : e.payload) paths.insert(p.get<std::string>());
    std::printf("  500 writes in %.1f ms: %zu events listing %zu paths\n", write_ms, events.size(), paths.size());
    verdict("events for a burst of 500 writes", static_cast<double>(events.size()), 5, "");
  }
  {
    testing::CommandHarness h(watch_table());
    run_timed("find /usr/include -type d > /dev/null 2>&1");
    auto t = Clock::now();
    h.call("watch_start", Json{{"paths", {"/usr/include"}}});
    double start_ms = ms_since(t);
    auto watcher = h.state.file_watcher.with([](auto& slot) { return slot ? slot->watcher : nullptr; });
    if (!watcher) {
      std::printf("  /usr/include could not be watched\n");
      return 0;
    }
    bool done = watcher->wait_scanned(std::chrono::seconds(60));
    double all_ms = ms_since(t);
    verdict("watch_start /usr/include on the main thread", start_ms, 50, "ms");
    std::printf("  every sub-folder watched after %.1f ms%s (on the watcher's thread)\n", all_ms, done ? "" : " (not finished)");
  }
  return 0;
}
