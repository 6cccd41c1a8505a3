/*
 * Calls the application's commands by name through a harness and checks each reply as JSON. The
 * fixture gives the harness a table with the real commands and one extra async command that
 * panics, so a crash can be followed from the panic hook into the log file and out again through
 * the command that hands it over. The launch arguments live in the harness, and a test sets them
 * before the call that reads them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <future>

#include "app/app_commands.h"
#include "app/crash_log.h"
#include "rpc/panic.h"
#include "support/command_harness.h"

namespace ombrix::app {
namespace {

namespace fs = std::filesystem;
using ombrix::testing::CommandHarness;

rpc::CommandTable app_table() {
  rpc::CommandTable table;
  register_app_commands(table);
  table.add("async_panics", rpc::CommandKind::Async,
            [](rpc::CommandContext&) -> rpc::Reply { rpc::panic("the index is gone"); });
  return table;
}

struct Fixture : CommandHarness {
  Fixture() : CommandHarness(app_table()) {}
};

Json json_of(const rpc::Reply& r) {
  EXPECT_TRUE(std::holds_alternative<Json>(r));
  return ombrix::testing::json_of(r);
}

TEST(AppCommands, BothAreSynchronous) {
  Fixture f;
  for (const char* name : {"startup_paths", "take_crash_report"}) {
    const rpc::CommandSpec* spec = f.table.find(name);
    ASSERT_NE(spec, nullptr) << name;
    EXPECT_EQ(spec->kind, rpc::CommandKind::Sync) << name;
  }
}

TEST(AppCommands, StartupPathsFiltersTheLaunchArgumentsAgainstTheCurrentFolder) {
  Fixture f;
  ombrix::testing::write_file(f.dir / "a.txt", "a");
  const std::string here = fs::current_path().string();
  // Two of the five arguments survive: the first is the program's own path, "--verbose" is an
  // option and "missing" does not exist. The "." is joined to the current folder as it stands,
  // hence here + "/.".
  f.launch.args = {"/usr/bin/ombrix", (f.dir / "a.txt").string(), "--verbose", (f.dir / "missing").string(), "."};
  EXPECT_EQ(json_of(f.call("startup_paths", Json::object())), Json::array({(f.dir / "a.txt").string(), here + "/."}));
  // Each call filters afresh.
  fs::remove(f.dir / "a.txt");
  EXPECT_EQ(json_of(f.call("startup_paths", Json::object())), Json::array({here + "/."}));
  f.launch.args = {};
  EXPECT_EQ(json_of(f.call("startup_paths", Json::object())), Json::array());
}

TEST(AppCommands, APanicInAnAsyncCommandIsLoggedAndHandedOverByTakeCrashReport) {
  Fixture f;
  // Setting a hook returns the one before it, so this swap reads the current hook; it must come
  // before the install, which replaces it.
  rpc::PanicHook original = rpc::set_panic_hook(nullptr);
  rpc::set_panic_hook(original);
  install_crash_log_hook(f.folders.logs());

  EXPECT_EQ(json_of(f.call("take_crash_report")), Json(nullptr));
  rpc::Reply failed = f.call("async_panics");
  ASSERT_TRUE(std::holds_alternative<rpc::ErrorText>(failed));
  // The second task of this dispatcher.
  EXPECT_EQ(std::get<rpc::ErrorText>(failed).text, "task 2 panicked with message \"the index is gone\"");
  rpc::set_panic_hook(original);

  Json taken = json_of(f.call("take_crash_report"));
  ASSERT_TRUE(taken.is_string());
  EXPECT_EQ(taken.get<std::string>(), (f.folders.logs() / "crash-last.log").string());
  std::string log = ombrix::testing::read_file(taken.get<std::string>());
  EXPECT_EQ(log.rfind("--- Ombrix 1.0.1 panic at unix time ", 0), 0u);
  EXPECT_NE(log.find(":\nthe index is gone\n"), std::string::npos);
  // The first call moved the log away, so a second one finds nothing to report.
  EXPECT_EQ(json_of(f.call("take_crash_report")), Json(nullptr));
}

}  // namespace
}  // namespace ombrix::app
