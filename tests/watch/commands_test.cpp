// The watcher commands through the real dispatcher: which calls keep, replace or drop the
// running watcher, and what "fs-changed" carries.
#include "watch/commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "support/command_harness.h"

namespace ombrix::watch {
namespace {

namespace fs = std::filesystem;
using testing::CommandHarness;
using testing::error_of;
using testing::json_of;
using testing::write_file;

rpc::CommandTable watch_table() {
  rpc::CommandTable t;
  register_commands(t);
  return t;
}

struct Watching {
  CommandHarness h{watch_table()};
  rpc::Reply start(std::vector<std::string> paths) { return h.call("watch_start", Json{{"paths", paths}}); }
  std::shared_ptr<platform::FileWatcher> running() {
    return h.state.file_watcher.with([](auto& slot) { return slot ? slot->watcher : nullptr; });
  }
  std::string folder(const std::string& name) {
    fs::create_directories(h.dir / name);
    return (h.dir / name).string();
  }
};

TEST(WatchCommands, TheSameListKeepsTheWatcherAndAnyOtherReplacesOrStopsIt) {
  Watching w;
  std::string a = w.folder("a"), b = w.folder("b");
  EXPECT_TRUE(json_of(w.start({a, b})).is_null());
  auto first = w.running();
  ASSERT_TRUE(first);
  w.start({a, b});
  EXPECT_EQ(w.running(), first);
  w.start({b, a});  // another order is another list
  EXPECT_NE(w.running(), first);
  ASSERT_TRUE(w.running());
  EXPECT_TRUE(json_of(w.start({})).is_null());
  EXPECT_FALSE(w.running());

  w.start({a});
  EXPECT_TRUE(json_of(w.h.call("watch_stop")).is_null());
  EXPECT_FALSE(w.running());
  EXPECT_TRUE(json_of(w.h.call("watch_stop")).is_null());  // nothing running: still fine
}

TEST(WatchCommands, AFailedStartLeavesNothingWatched) {
  Watching w;
  std::string a = w.folder("a");
  w.start({a});
  std::string missing = (w.h.dir / "missing").string();
  EXPECT_EQ(error_of(w.start({a, missing})), missing + ": Input watch path is neither a file nor a directory.");
  EXPECT_FALSE(w.running());
  write_file(fs::path(a) / "after.txt", "x");
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_TRUE(w.h.recorded.named("fs-changed").empty());
}

TEST(WatchCommands, ChangesArriveSortedAndEachPathOnce) {
  Watching w;
  std::string a = w.folder("a");
  w.start({a});
  ASSERT_TRUE(w.running()->wait_scanned(std::chrono::seconds(20)));
  const auto began = std::chrono::steady_clock::now();
  for (const char* name : {"b.txt", "B.txt", "a.txt", "b.txt"}) write_file(fs::path(a) / name, name);
  const auto writing = std::chrono::steady_clock::now() - began;
  const Json expected = Json::array({a + "/B.txt", a + "/a.txt", a + "/b.txt"});
  ASSERT_TRUE(w.h.recorded.wait_until([](const auto& events) {
    std::set<std::string> seen;
    for (const auto& e : events)
      if (e.name == "fs-changed")
        for (const auto& p : e.payload) seen.insert(p.template get<std::string>());
    return seen.size() >= 3;
  }));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  auto events = w.h.recorded.named("fs-changed");
  std::set<std::string> seen;
  std::size_t delivered = 0;
  for (const auto& e : events) {
    std::vector<std::string> paths = e.payload.get<std::vector<std::string>>();
    EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end()));
    EXPECT_EQ(std::adjacent_find(paths.begin(), paths.end()), paths.end()) << "a batch repeats a path";
    seen.insert(paths.begin(), paths.end());
    delivered += paths.size();
  }
  EXPECT_EQ(Json(std::vector<std::string>(seen.begin(), seen.end())), expected);
  // b.txt, written twice before its first change was 300 ms old, leaves once.
  EXPECT_EQ(delivered, seen.size()) << "a path arrived in two batches";
  // Each path leaves at the first check after its first change is 300 ms old. Writes done
  // within less than one check interval (75 ms) fall on one check or on two neighbouring
  // ones, never more; a loaded machine that spread them out proves nothing.
  if (writing < std::chrono::milliseconds(40)) EXPECT_LE(events.size(), 2u);
}

TEST(WatchCommands, BatchesAreCleanedBeforeTheyLeave) {
  testing::RecordingEvents events;
  on_fs_events(events, {{}, {"some watcher error"}});
  on_fs_events(events, {});
  EXPECT_EQ(events.size(), 0u);
  on_fs_events(events, {{"/z", "/bad\xFF", "/a", "/z"}, {}});
  ASSERT_EQ(events.size(), 1u);
  // A name that is not UTF-8 arrives in its wire form, which names it exactly.
  EXPECT_EQ(events.events()[0].payload, Json::array({"/a", "/bad\xEE\xBF\xBF", "/z"}));
  events.set_failing(true);
  EXPECT_NO_THROW(on_fs_events(events, {{"/a"}, {}}));
}

}  // namespace
}  // namespace ombrix::watch
