// The search commands through the real dispatcher: events in order, cancellation, a start
// again under the same id, argument errors and the live pattern check.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "rpc/command_table.h"
#include "search/commands.h"
#include "support/command_harness.h"

namespace ombrix::search {
namespace {

using testing::CommandHarness;
using testing::error_of;
using testing::json_of;
using testing::RecordedEvent;

rpc::CommandTable search_table() {
  rpc::CommandTable t;
  register_commands(t);
  return t;
}

// Case is ignored here, and `multiline` follows `regex`. `maxResults` has to be present, since a
// query without it is refused as an argument error.
Json query(std::string pattern, bool regex = false) {
  return {{"pattern", pattern}, {"isRegex", regex},   {"caseSensitive", false}, {"wholeWord", false},
          {"multiline", regex}, {"dotAll", false},    {"include", Json::array()}, {"exclude", Json::array()},
          {"respectGitignore", true}, {"maxResults", 20000}};
}

// Counts the done events of one search and accepts `count` or more. A search started twice under
// one id sends two of them, so waiting for the first would be too early.
bool done_for(const std::vector<RecordedEvent>& events, std::uint32_t id, std::size_t count = 1) {
  std::size_t n = 0;
  for (const auto& e : events)
    if (e.name == "search:done" && e.payload["searchId"] == id) ++n;
  return n >= count;
}

TEST(SearchCommands, ResultsThenDoneAndTheFlagIsGone) {
  CommandHarness h(search_table());
  testing::write_file(h.dir / "a.txt", "alpha\nbeta alpha\n");
  Json args = {{"searchId", 3}, {"roots", {h.dir.path().string()}}, {"query", query("alpha")}};
  // The command answers null without handing back matches; those arrive later as events, which is
  // why the test waits for `search:done` before reading them.
  EXPECT_EQ(json_of(h.call("search_start", args)), Json(nullptr));
  ASSERT_TRUE(h.recorded.wait_until([](auto& ev) { return done_for(ev, 3); }));
  auto events = h.recorded.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "search:results");
  EXPECT_EQ(events[0].payload.dump(),
            Json::parse(R"({"searchId":3,"matches":[)"
                        R"({"path":")" + (h.dir / "a.txt").string() +
                        R"(","line":1,"col":0,"len":5,"preview":"alpha","previewCol":0,"previewCut":false},)"
                        R"({"path":")" + (h.dir / "a.txt").string() +
                        R"(","line":2,"col":5,"len":5,"preview":"beta alpha","previewCol":5,"previewCut":false}]})")
                .dump());
  EXPECT_EQ(events[1].payload.dump(),
            R"({"searchId":3,"filesSearched":1,"matches":2,"truncated":false,"cancelled":false,"cappedPaths":[]})");
  // The search's entry may still be in the table when the done event is seen, so its removal is
  // waited for rather than checked at once.
  EXPECT_TRUE(h.recorded.wait_until([&](auto&) { return h.state.searches.with([](auto& t) { return t.empty(); }); }));
}

// A search that cannot be set up still gets a null answer to its call. The failure comes as an
// error event, followed by a done event marked cancelled, so a listener that waits for done is not
// left hanging.
TEST(SearchCommands, SetUpErrorsGiveErrorThenDone) {
  CommandHarness h(search_table());
  Json args = {{"searchId", 1}, {"roots", Json::array()}, {"query", query("x")}};
  EXPECT_EQ(json_of(h.call("search_start", args)), Json(nullptr));
  ASSERT_TRUE(h.recorded.wait_until([](auto& ev) { return done_for(ev, 1); }));
  auto events = h.recorded.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].payload.dump(), R"({"searchId":1,"error":"no search roots"})");
  EXPECT_EQ(events[1].payload.dump(),
            R"({"searchId":1,"filesSearched":0,"matches":0,"truncated":false,"cancelled":true,"cappedPaths":[]})");
}

TEST(SearchCommands, ArgumentErrorsStartNothing) {
  CommandHarness h(search_table());
  Json q = query("x");
  // Takes one field out of an otherwise complete query, so the error can only be about that field.
  q.erase("maxResults");
  Json args = {{"searchId", 1}, {"roots", {"/"}}, {"query", q}};
  EXPECT_EQ(error_of(h.call("search_start", args)),
            "invalid args `query` for command `search_start`: missing field `maxResults`");
  EXPECT_EQ(h.recorded.size(), 0u);
  // Cancelling an id that is not running is no error, so a cancel that comes after the search has
  // ended does no harm.
  EXPECT_EQ(json_of(h.call("search_cancel", Json{{"searchId", 99}})), Json(nullptr));
  // A root cut at a NUL would search another folder than the one named.
  Json nul = {{"searchId", 2}, {"roots", {h.dir.path().string() + std::string(1, '\0') + "x"}}, {"query", query("x")}};
  EXPECT_EQ(error_of(h.call("search_start", nul)),
            "invalid args `roots` for command `search_start`: a path may not contain a NUL character");
  EXPECT_EQ(h.recorded.size(), 0u);
}

TEST(SearchCommands, CancelAndAStartAgainUnderTheSameId) {
  CommandHarness h(search_table());
  std::string big;
  // One hit per line gives 20 * 200000 = 4000000 in all. The test relies on both searches still
  // being at work when they are stopped, since it expects each to report itself cancelled.
  for (int i = 0; i < 200000; ++i) big += "some text with a hit in it\n";
  for (int f = 0; f < 20; ++f) testing::write_file(h.dir / ("f" + std::to_string(f) + ".txt"), big);
  Json args = {{"searchId", 5}, {"roots", {h.dir.path().string()}}, {"query", query("hit")}};
  ASSERT_EQ(json_of(h.call("search_start", args)), Json(nullptr));
  ASSERT_EQ(json_of(h.call("search_start", args)), Json(nullptr));  // the first one stops
  ASSERT_EQ(json_of(h.call("search_cancel", Json{{"searchId", 5}})), Json(nullptr));
  // Each start owes its own done event, including the one that was replaced, hence the count of
  // two.
  ASSERT_TRUE(h.recorded.wait_until([](auto& ev) { return done_for(ev, 5, 2); }));
  for (const auto& e : h.recorded.named("search:done")) {
    EXPECT_TRUE(e.payload["cancelled"].get<bool>());
    EXPECT_LT(e.payload["matches"].get<std::uint64_t>(), 4000000u);
  }
  // Neither the replaced search nor the cancelled one may leave an entry behind under the shared
  // id.
  EXPECT_TRUE(h.recorded.wait_until([&](auto&) { return h.state.searches.with([](auto& t) { return t.empty(); }); }));
}

TEST(SearchCommands, ValidateRegexAlwaysAnswers) {
  CommandHarness h(search_table());
  // A bad pattern is a normal answer holding the message, and null means that the pattern is
  // valid, as the empty one is. Only a call with missing arguments, like the last one here, gives
  // an error reply.
  auto check = [&](std::string pattern) {
    return json_of(h.call("validate_regex", Json{{"pattern", pattern}, {"caseSensitive", false}, {"wholeWord", true}, {"dotAll", false}}));
  };
  EXPECT_EQ(check("("), Json("missing closing parenthesis"));
  EXPECT_EQ(check("word"), Json(nullptr));
  EXPECT_EQ(check(""), Json(nullptr));
  // The quantifier asks for at least 2 and at most 1 repeats, which no text can satisfy, so it is
  // rejected when the pattern is compiled.
  EXPECT_EQ(check("a{2,1}"), Json("numbers out of order in {} quantifier"));
  EXPECT_NE(error_of(h.call("validate_regex", Json{{"pattern", "x"}})), "");
}

}  // namespace
}  // namespace ombrix::search
