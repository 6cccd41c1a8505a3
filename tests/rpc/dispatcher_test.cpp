/*
 * Runs small commands through the dispatcher to pin down how names are matched, how arguments are
 * decoded or refused, how exceptions become error answers, and how sync and async commands run
 * side by side. `test_table` registers the commands, and `Fixture` turns the answer callback into
 * a blocking call, so many tests are one call and a comparison of exact texts. The remaining tests
 * take single parts on their own: the pool that runs blocking jobs, and the answer object that
 * passes on one reply only.
 */
#include "rpc/dispatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <thread>

#include "rpc/blocking_pool.h"
#include "rpc/panic.h"
#include "support/command_harness.h"

namespace ombrix::rpc {
namespace {

// `path`, `paths` and `program` are registered with readers that refuse NUL characters, while
// `content` uses the plain reader and may hold them.
struct SystemArgs {
  std::string path;
  std::optional<std::vector<std::string>> paths;
  std::optional<std::string> program;
  std::string content;
};

// Covers the kinds of argument the decoding texts differ on: a string, an optional number, a
// narrow integer with a range to exceed, and an optional list.
struct TwoArgs {
  std::string path;
  std::optional<std::uint64_t> head;
  std::uint16_t cols = 0;
  std::optional<std::vector<std::string>> list;
};

// The order of the fields in each list matters: arguments are decoded in that order, and the first
// bad one decides the error text.
CommandTable test_table() {
  CommandTable table;
  table.add<TwoArgs>("fs_twoargs", CommandKind::Sync,
                     {field("path", &TwoArgs::path), field("head", &TwoArgs::head),
                      field("cols", &TwoArgs::cols), field("list", &TwoArgs::list)},
                     [](CommandContext&, TwoArgs a) -> Reply {
                       // The keys are added one by one in the order that a later test compares in
                       // the dumped text. Empty optionals are written as null, so an absent
                       // argument and a null one look alike in the answer.
                       Json j;
                       j["path"] = a.path;
                       j["head"] = a.head ? Json(*a.head) : Json(nullptr);
                       j["cols"] = a.cols;
                       j["list"] = a.list ? Json(*a.list) : Json(nullptr);
                       return j;
                     });
  table.add<SystemArgs>("fs_systemargs", CommandKind::Sync,
                        {path_field("path", &SystemArgs::path), path_field("paths", &SystemArgs::paths),
                         system_field("program", &SystemArgs::program), field("content", &SystemArgs::content)},
                        [](CommandContext&, SystemArgs a) -> Reply {
                          return Json{{"path", a.path}, {"content", a.content}};
                        });
  // The quotes and the newline in the message show that the answer escapes it, while the panic
  // hook gets it raw.
  table.add("sync_panics", CommandKind::Sync, [](CommandContext&) -> Reply { panic("boom \"x\"\n"); });
  table.add("async_throws", CommandKind::Async,
            [](CommandContext&) -> Reply { throw std::runtime_error("bad"); });
  // An int is not a `std::exception`, so there is no message to report and the answer says only
  // that the task panicked.
  table.add("async_silent", CommandKind::Async, [](CommandContext&) -> Reply { throw 42; });
  table.add("async_sleepy", CommandKind::Async, [](CommandContext&) -> Reply {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return Json("slow");
  });
  table.add("sync_quick", CommandKind::Sync, [](CommandContext&) -> Reply { return Json("quick"); });
  return table;
}

struct Fixture : ombrix::testing::CommandHarness {
  Fixture() : CommandHarness(test_table()) {}

  // Dispatches and waits for the answer; nullopt when the name is not in the table.
  std::optional<Reply> call(std::string name, Payload args) {
    // A promise cannot be copied, so the callback shares ownership of it, and the answer may
    // arrive from another thread. A name that is not in the table makes `dispatch` return false,
    // and the function then returns without waiting on the future.
    auto promise = std::make_shared<std::promise<Reply>>();
    auto future = promise->get_future();
    if (!dispatch(std::move(name), std::move(args), [promise](Reply r) { promise->set_value(std::move(r)); }))
      return std::nullopt;
    return future.get();
  }
};

// Gives a marker text when there is no reply or it is not an error, so a comparison fails readably
// instead of throwing on the wrong variant.
std::string error_of(const std::optional<Reply>& r) {
  if (!r || !std::holds_alternative<ErrorText>(*r)) return "<not an error>";
  return std::get<ErrorText>(*r).text;
}

TEST(Dispatcher, NamesMatchExactly) {
  Fixture f;
  for (std::string name : {"FS_TWOARGS", "fs_twoargs ", "fs_twoarg", "", "short", "a_name_that_is_far_too_long"})
    EXPECT_FALSE(f.call(name, Json::object())) << name;
  // The asked name is put in unchanged: its own trailing space and the one in the sentence make
  // two.
  EXPECT_EQ(Dispatcher::not_found_text("fs_stat "), "Command fs_stat  not found");
}

TEST(Dispatcher, DecodesArgumentsInOrderWithExactTexts) {
  Fixture f;
  struct Case {
    Payload args;
    std::string error;
  };
  const std::string pre = "invalid args ";
  // The second case has two bad arguments and reports only `path`, the earlier field. 70000 and -1
  // lie outside 0 to 65535, and 5.0 is refused for its type although its value is whole. A bytes
  // payload has no keys, so the first field already fails.
  std::vector<Case> cases = {
      {Json::object(), "invalid args `path` for command `fs_twoargs`: command fs_twoargs missing required key path"},
      {Json{{"path", 5}, {"cols", -1}},
       "invalid args `path` for command `fs_twoargs`: invalid type: integer `5`, expected a string"},
      {Json{{"path", "p"}, {"cols", 70000}},
       "invalid args `cols` for command `fs_twoargs`: invalid value: integer `70000`, expected u16"},
      {Json{{"path", "p"}, {"cols", -1}},
       "invalid args `cols` for command `fs_twoargs`: invalid value: integer `-1`, expected u16"},
      {Json{{"path", "p"}, {"cols", 5.0}},
       "invalid args `cols` for command `fs_twoargs`: invalid type: floating point `5.0`, expected u16"},
      {Json{{"path", "p"}, {"head", "x"}, {"cols", 1}},
       "invalid args `head` for command `fs_twoargs`: invalid type: string \"x\", expected u64"},
      {Json{{"path", "p"}, {"cols", 1}, {"list", {"a", 1}}},
       "invalid args `list` for command `fs_twoargs`: invalid type: integer `1`, expected a string"},
      {Bytes{1, 2, 3},
       "invalid args `path` for command `fs_twoargs`: command fs_twoargs expected a value for key path but the "
       "IPC call used a bytes payload"},
  };
  for (auto& c : cases) EXPECT_EQ(error_of(f.call("fs_twoargs", c.args)), c.error);
}

TEST(Dispatcher, TextsHandedToTheSystemMayNotHoldNul) {
  Fixture f;
  using namespace std::string_literals;
  // The `s` suffix keeps the whole length. Without it the string would end at the NUL and hold
  // just "a.txt".
  const std::string nul = "a.txt\0.json"s;
  struct Case {
    Json args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {Json{{"path", nul}}, "invalid args `path` for command `fs_systemargs`: a path may not contain a NUL character"},
      {Json{{"path", "/a"}, {"paths", {"/b", "/c\0"s}}},
       "invalid args `paths` for command `fs_systemargs`: a path may not contain a NUL character"},
      {Json{{"path", "/a"}, {"program", "sh\0-c"s}},
       "invalid args `program` for command `fs_systemargs`: a text handed to the system may not contain a NUL character"},
      // A wrong type is still the reader's own text.
      {Json{{"path", 5}}, "invalid args `path` for command `fs_systemargs`: invalid type: integer `5`, expected a string"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(f.call("fs_systemargs", c.args)), c.error) << c.args.dump();
  // A document's text may hold any character.
  auto ok = f.call("fs_systemargs", Json{{"path", "/a"}, {"paths", nullptr}, {"content", "x\0y"s}});
  ASSERT_TRUE(ok && std::holds_alternative<Json>(*ok));
  EXPECT_EQ(std::get<Json>(*ok)["content"], "x\0y"s);
}

TEST(Dispatcher, ATextArgumentIsMovedIntoItsRecordNotCopied) {
  struct TextArgs {
    std::string text;
  };
  CommandTable table;
  const char* seen = nullptr;
  table.add<TextArgs>("big_textarg", CommandKind::Sync, {field("text", &TextArgs::text)},
                      [&](CommandContext&, TextArgs a) -> Reply {
                        seen = a.text.data();
                        return Json(a.text.size());
                      });
  ombrix::testing::CommandHarness h(std::move(table));
  // One MiB is far too long for a string's inline storage, so the text lives in a heap buffer
  // whose address survives a move but not a copy.
  Payload args = Json{{"text", std::string(1 << 20, 'x')}};
  const char* sent = std::get<Json>(args)["text"].get_ref<const std::string&>().data();
  // The command is run directly on `args`, so the address noted just before belongs to the very
  // string that the decoder reads.
  Reply r = h.table.find("big_textarg")->run(h.ctx, args);
  EXPECT_EQ(std::get<Json>(r), 1 << 20);
  EXPECT_EQ(seen, sent);
}

TEST(Dispatcher, OptionalArgumentsAcceptAbsentAndNullAndIgnoreExtraKeys) {
  Fixture f;
  // `head` is null, `list` is absent and both come back as null; 65535 is the largest value `cols`
  // can take.
  auto r = f.call("fs_twoargs", Json{{"path", "p"}, {"head", nullptr}, {"cols", 65535}, {"extra", true}});
  ASSERT_TRUE(r && std::holds_alternative<Json>(*r));
  EXPECT_EQ(std::get<Json>(*r).dump(), R"({"path":"p","head":null,"cols":65535,"list":null})");
}

TEST(Dispatcher, PanicsAreAnsweredAndTheProgramGoesOn) {
  Fixture f;
  std::vector<std::string> seen;
  // The hook captures `seen` by reference, so the previous hook has to be put back before this
  // test ends.
  auto previous = set_panic_hook([&](const PanicInfo& i) { seen.push_back(i.message); });
  EXPECT_EQ(error_of(f.call("sync_panics", Json::object())),
            "task 1 panicked with message \"boom \\\"x\\\"\\n\"");
  // Task ids count the dispatcher's calls.
  EXPECT_EQ(error_of(f.call("async_throws", Json::object())), "task 2 panicked with message \"bad\"");
  EXPECT_EQ(error_of(f.call("async_silent", Json::object())), "task 3 panicked");
  set_panic_hook(previous);
  EXPECT_EQ(seen, (std::vector<std::string>{"boom \"x\"\n", "bad", ""}));
}

// A zero wait only looks at the state. The quick answer must be there as soon as its dispatch
// returns, while the slow command, sent first, is still in its 200 ms sleep. The final `get` also
// keeps the promises alive until the slow callback has used them.
TEST(Dispatcher, SyncCallIsNotHeldBehindAsyncOnes) {
  Fixture f;
  Dispatcher d(f.table, f.ctx);
  std::promise<Reply> slow, quick;
  auto slow_f = slow.get_future();
  auto quick_f = quick.get_future();
  d.dispatch_command(Request{"async_sleepy", Json::object(), Answer([&](Reply r) { slow.set_value(r); })});
  d.dispatch_command(Request{"sync_quick", Json::object(), Answer([&](Reply r) { quick.set_value(r); })});
  EXPECT_EQ(quick_f.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_EQ(slow_f.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  EXPECT_EQ(std::get<Json>(slow_f.get()), Json("slow"));
}

TEST(BlockingPool, GrowsWhileJobsBlock) {
  BlockingPool pool(8, std::chrono::milliseconds(50));
  std::promise<void> release;
  // The future is shared so that each job can hold its own copy and all of them can wait on the
  // same gate.
  auto gate = release.get_future().share();
  std::atomic<int> started{0};
  for (int i = 0; i < 4; ++i)
    pool.spawn([&, gate] {
      ++started;
      gate.wait();
    });
  // Polls for about a second at most. No job can finish before the gate opens, so four started
  // jobs mean four threads in use at once.
  for (int i = 0; i < 200 && started < 4; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(started.load(), 4);  // no job waited behind another
  release.set_value();
}

// The second `send` is dropped without an error, so a caller never gets two replies to one
// request.
TEST(Answer, SendsOnlyOnce) {
  int count = 0;
  Answer a([&](Reply) { ++count; });
  a.send(Json(1));
  a.send(Json(2));
  EXPECT_EQ(count, 1);
  EXPECT_TRUE(a.answered());
}

}  // namespace
}  // namespace ombrix::rpc

namespace ombrix::rpc {
namespace {

// An idle pool is reported at once even with a zero limit. A job held at the gate makes the 50 ms
// wait give up, and once released it ends well within the ten seconds.
TEST(BlockingPool, WaitsUntilIdleOrGivesUp) {
  BlockingPool pool(4, std::chrono::seconds(10));
  EXPECT_TRUE(pool.wait_until_idle(std::chrono::milliseconds(0)));
  std::promise<void> release;
  auto gate = release.get_future().share();
  pool.spawn([gate] { gate.wait(); });
  EXPECT_FALSE(pool.wait_until_idle(std::chrono::milliseconds(50)));
  release.set_value();
  EXPECT_TRUE(pool.wait_until_idle(std::chrono::seconds(10)));
}

}  // namespace
}  // namespace ombrix::rpc
