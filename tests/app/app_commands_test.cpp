#include <gtest/gtest.h>

#include <filesystem>
#include <future>

#include "app/blocking_pool.h"
#include "app/crash_log.h"
#include "app/dispatcher.h"
#include "app/panic.h"
#include "app/subsystem_commands.h"
#include "support/scratch.h"

namespace ombrix::app {
namespace {

namespace fs = std::filesystem;
using ombrix::testing::ScratchDir;

struct Fixture {
  ScratchDir dir;
  AppState state;
  DiscardEvents events;
  BlockingPool pool;
  platform::Folders folders{dir / "roaming", dir / "local"};
  Launch launch;
  CommandContext ctx{state, std::make_shared<HttpState>(), events, pool, folders, launch};
  CommandTable table;

  Fixture() {
    register_app_commands(table);
    table.add("async_panics", CommandKind::Async, [](CommandContext&) -> Reply { panic("the index is gone"); });
  }

  Reply call(const std::string& name) {
    auto promise = std::make_shared<std::promise<Reply>>();
    auto future = promise->get_future();
    Dispatcher d(table, ctx);
    EXPECT_TRUE(d.dispatch_command(Request{name, Json::object(), Answer([promise](Reply r) { promise->set_value(std::move(r)); })}));
    return future.get();
  }
};

Json json_of(const Reply& r) {
  EXPECT_TRUE(std::holds_alternative<Json>(r));
  return std::holds_alternative<Json>(r) ? std::get<Json>(r) : Json("<not json>");
}

TEST(AppCommands, BothAreSynchronous) {
  Fixture f;
  for (const char* name : {"startup_paths", "take_crash_report"}) {
    const CommandSpec* spec = f.table.find(name);
    ASSERT_NE(spec, nullptr) << name;
    EXPECT_EQ(spec->kind, CommandKind::Sync) << name;
  }
}

TEST(AppCommands, StartupPathsFiltersTheLaunchArgumentsAgainstTheCurrentFolder) {
  Fixture f;
  ombrix::testing::write_file(f.dir / "a.txt", "a");
  const std::string here = fs::current_path().string();
  f.launch.args = {"/usr/bin/ombrix", (f.dir / "a.txt").string(), "--verbose", (f.dir / "missing").string(), "."};
  EXPECT_EQ(json_of(f.call("startup_paths")), Json::array({(f.dir / "a.txt").string(), here + "/."}));
  // Each call filters afresh.
  fs::remove(f.dir / "a.txt");
  EXPECT_EQ(json_of(f.call("startup_paths")), Json::array({here + "/."}));
  f.launch.args = {};
  EXPECT_EQ(json_of(f.call("startup_paths")), Json::array());
}

TEST(AppCommands, APanicInAnAsyncCommandIsLoggedAndHandedOverByTakeCrashReport) {
  Fixture f;
  PanicHook original = set_panic_hook(nullptr);
  set_panic_hook(original);
  install_crash_log_hook(f.folders.logs());

  EXPECT_EQ(json_of(f.call("take_crash_report")), Json(nullptr));
  Reply failed = f.call("async_panics");
  ASSERT_TRUE(std::holds_alternative<ErrorText>(failed));
  EXPECT_EQ(std::get<ErrorText>(failed).text, "task 1 panicked with message \"the index is gone\"");
  set_panic_hook(original);

  Json taken = json_of(f.call("take_crash_report"));
  ASSERT_TRUE(taken.is_string());
  EXPECT_EQ(taken.get<std::string>(), (f.folders.logs() / "crash-last.log").string());
  std::string log = ombrix::testing::read_file(taken.get<std::string>());
  EXPECT_EQ(log.rfind("--- Ombrix 1.0.1 panic at unix time ", 0), 0u);
  EXPECT_NE(log.find(":\nthe index is gone\n"), std::string::npos);
  EXPECT_EQ(json_of(f.call("take_crash_report")), Json(nullptr));
}

}  // namespace
}  // namespace ombrix::app
