/*
 * Checks which test hooks can be run by name, how their bodies are checked and what they answer,
 * against a real ShellCore with a recording page attached. The fixture builds the command state,
 * dispatcher and core as members, connects the page in its constructor and disconnects it before
 * those members go. One test offers no front-end callbacks, the other offers callbacks that store
 * what they receive in locals. Hook answers come back through run() before it returns, while
 * events reach the page later and are waited for with pump_until.
 */
#include "shell/core/test_hooks.h"

#include <gtest/gtest.h>

#include "page_recorder.h"
#include "rpc/blocking_pool.h"
#include "shell/core/main_thread.h"

namespace ombrix::shell {
namespace {

using testing::PageRecorder;
using testing::pump_until;

class TestHooksTest : public ::testing::Test {
 protected:
  TestHooksTest() {
    mark_main_thread();
    core.page_connected(page);
  }
  ~TestHooksTest() override { core.page_disconnected(page.get()); }

  // Runs a hook that answers at once.
  Result<Json> run(TestHooks& hooks, std::string_view name, const Json& body) {
    // The callback writes to this local by reference, so run() suits only hooks that answer before
    // hooks.run returns.
    std::optional<Result<Json>> answer;
    hooks.run(name, body, [&](Result<Json> r) { answer = std::move(r); });
    EXPECT_TRUE(answer.has_value()) << name;
    // A missing answer becomes an error, so a caller that goes on to read message() never touches
    // an empty optional.
    return answer ? std::move(*answer) : Result<Json>(make_error("no answer"));
  }

  const AppRecord app = [] {
    AppRecord a;
    a.product_name = "Ombrix";
    a.version = "1.0.1";
    return a;
  }();
  rpc::AppState state;
  EventQueue events;
  rpc::BlockingPool pool;
  platform::Folders folders{"/nonexistent/roaming", "/nonexistent/local"};
  rpc::Launch launch;
  // Members are built in declaration order: ctx takes the ones above it, dispatcher takes ctx, and
  // core takes dispatcher, so this order must stay.
  rpc::CommandContext ctx{state, std::make_shared<rpc::HttpState>(), events, pool, folders, launch};
  rpc::CommandTable table;
  rpc::Dispatcher dispatcher{table, ctx};
  ShellCore core{app, dispatcher, events};
  std::shared_ptr<PageRecorder> page = std::make_shared<PageRecorder>();
};

TEST_F(TestHooksTest, TheSharedHooksWorkForEveryFrontEndAndTheOthersOnlyWhereOffered) {
  TestHooks bare(core, {});
  for (const char* name : {"drop", "close", "emit"}) EXPECT_TRUE(bare.has(name)) << name;
  for (const char* name : {"state", "dialog", "updater", "drop-pages", "eval", "nothing"}) {
    EXPECT_FALSE(bare.has(name)) << name;
    // Running a hook that was not offered gives the same error as a name that does not exist at
    // all, such as "nothing".
    EXPECT_EQ(run(bare, name, Json::object()).message(), kNoSuchTestHook) << name;
  }

  // Without a drop path of its own, a drop is the "drag-drop" event.
  core.receive(page, R"({"t":"listen","event":"drag-drop"})");
  core.receive(page, R"({"t":"listen","event":"x"})");
  // The 5 among the paths is not a string and is left out: the page sees only "/a" and "/b".
  ASSERT_TRUE(run(bare, "drop", Json{{"paths", {"/a", 5, "/b"}}, {"position", {{"x", 3}, {"y", 4}}}}));
  ASSERT_TRUE(run(bare, "emit", Json{{"events", {{{"name", "x"}, {"payload", 1}}}}}));
  // Pumping starts only after both hooks have run, so the two events are expected in one batch, in
  // the order they were raised.
  ASSERT_TRUE(pump_until([&] { return !page->texts.empty(); }));
  EXPECT_EQ(page->messages().back(),
            Json::parse(R"({"t":"ev","batch":[{"name":"drag-drop","p":{"type":"drop","paths":["/a","/b"],)"
                        R"("position":{"x":3,"y":4}}},{"name":"x","p":1}]})"));

  EXPECT_EQ(run(bare, "drop", Json::object()).message(), "expected {\"paths\":[...]}");
  EXPECT_EQ(run(bare, "emit", Json{{"events", {{{"payload", 1}}}}}).message(), "every event needs a \"name\"");
}

TEST_F(TestHooksTest, AFrontEndsOwnHooksGetTheirBodiesChecked) {
  std::vector<Json> queued;
  // Starts as a non-null value, so the is_null check further down proves that the hook was called.
  Json update = "unset";
  std::string script;
  std::vector<std::string> dropped;
  FrontEndHooks offered;
  offered.state = [] { return Json{{"title", "Ombrix"}}; };
  offered.drop = [&](std::vector<std::string> paths, int x, int y) {
    dropped = paths;
    // The position is appended as text, so one comparison covers the paths and both coordinates.
    dropped.push_back(std::to_string(x) + "," + std::to_string(y));
  };
  offered.queue_dialog_answers = [&](std::vector<Json> answers) {
    queued.insert(queued.end(), answers.begin(), answers.end());
    // The returned total becomes "queued" in the answer: "/a" and null give 2, so a null counts as
    // an answer too.
    return queued.size();
  };
  offered.set_update = [&](Json control) { update = std::move(control); };
  offered.eval = [&](const std::string& s, HookDone done) {
    script = s;
    done(Json(42));
  };
  TestHooks hooks(core, std::move(offered));

  EXPECT_TRUE(hooks.reads_only("state"));
  EXPECT_FALSE(hooks.reads_only("dialog"));
  EXPECT_EQ(run(hooks, "state", Json::object()).value(), Json({{"title", "Ombrix"}}));
  EXPECT_EQ(run(hooks, "dialog", Json{{"answers", {"/a", nullptr}}}).value(), Json({{"queued", 2}}));
  EXPECT_EQ(run(hooks, "dialog", Json{{"answers", "/a"}}).message(), "expected {\"answers\":[...]}");
  // {"none":true} reaches set_update as a JSON null, while a body with only an unknown key is
  // refused.
  ASSERT_TRUE(run(hooks, "updater", Json{{"none", true}}));
  EXPECT_TRUE(update.is_null());
  EXPECT_FALSE(run(hooks, "updater", Json{{"other", 1}}));
  EXPECT_EQ(run(hooks, "eval", Json{{"script", "return 42"}}).value(), 42);
  EXPECT_EQ(script, "return 42");
  EXPECT_EQ(run(hooks, "eval", Json::object()).message(), "expected {\"script\":\"...\"}");
  ASSERT_TRUE(run(hooks, "drop", Json{{"paths", {"/a"}}}));
  // A drop without a "position" lands at 0,0.
  EXPECT_EQ(dropped, (std::vector<std::string>{"/a", "0,0"}));
  EXPECT_FALSE(hooks.has("drop-pages"));
}

}  // namespace
}  // namespace ombrix::shell
