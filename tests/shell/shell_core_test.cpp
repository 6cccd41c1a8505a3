/*
 * Runs ShellCore between two recorders: messages go in as a page would send them, PageRecorder
 * keeps what the page is sent and RecordingOperations what the window is asked to do. Synchronous
 * commands are answered before receive returns, so tests may look at the recorder at once. Pool
 * commands, events and the open dialog reach the page through the main loop, so tests for those
 * must pump it, which answer() does while it waits. The fixture's members depend on one another by
 * declaration order, and its pool has to end before the table and dispatcher that running commands
 * use.
 */
#include "shell/core/shell_core.h"

#include <gtest/gtest.h>

#include <thread>

#include "page_recorder.h"
#include "platform/folders.h"
#include "rpc/blocking_pool.h"
#include "rpc/panic.h"
#include "shell/core/main_thread.h"

namespace ombrix::shell {
namespace {

using testing::PageRecorder;
using testing::pump;
using testing::pump_until;
using namespace std::string_literals;

// Records what the core asked of the window; dialogs answer later, as real ones do.
class RecordingOperations : public ShellOperations {
 public:
  void set_title(const std::string& t) override { calls.push_back("title:" + t); }
  void minimize() override { calls.push_back("minimize"); }
  // Maximizing changes only the flag and leaves no entry in `calls`; tests see it through
  // is_maximized.
  void maximize() override { maximized = true; }
  void unmaximize() override { maximized = false; }
  void toggle_maximize() override { maximized = !maximized; }
  bool is_maximized() override { return maximized; }
  void destroy() override { calls.push_back("destroy"); }
  void start_dragging() override { calls.push_back("drag"); }
  // No theme means following the system, which is what a null from the page has to turn into.
  void set_theme(std::optional<Theme> t) override {
    calls.push_back(!t ? "theme:system" : *t == Theme::Dark ? "theme:dark" : "theme:light");
  }
  void raise_window() override { calls.push_back("raise"); }
  void open_dialog(OpenDialogOptions o, Reply reply) override {
    // The two flags are printed as digits, so a dialog for several files and no folders reads
    // "open:10:", followed by the title or "-" and the number of filters.
    calls.push_back("open:" + std::to_string(o.multiple) + std::to_string(o.directory) + ":" +
                    o.title.value_or("-") + ":" + std::to_string(o.filters.size()));
    // The reply is copied into the task because it is called after open_dialog has returned.
    post_main([reply] { reply(Json::array({"/a", "/b"})); });
  }
  void save_dialog(SaveDialogOptions, Reply reply) override { reply(Json(nullptr)); }
  Status answer_dialog(std::uint64_t, const Json&) override { return make_error("no dialog waits"); }
  // The kind is printed as its number with the cancel flag behind it: a warning with a cancel
  // button ends in "11". The reply is given inside the call, so the core has to cope with answers
  // that come at once as well as later.
  void message_dialog(MessageDialogOptions o, Reply reply) override {
    calls.push_back("message:" + o.message + ":" + std::to_string(static_cast<int>(o.kind)) +
                    std::to_string(o.cancel_button));
    reply(Json(true));
  }
  void read_clipboard_text(Reply reply) override { reply(make_error("the clipboard holds no text")); }
  // Throws without having called `reply`, which leaves it to the core to answer the page.
  void write_clipboard_text(std::string, Reply reply) override { throw std::runtime_error("clipboard broke"); (void)reply; }
  Status open_url(const std::string& url) override {
    calls.push_back("open-url:" + url);
    return {};
  }
  Status reveal_item_in_dir(const std::string& p) override { return make_error(p + ": no such file"); }
  RuntimeNames runtime_names() override { return {"GTK 3.24.38", "WebKitGTK 2.50"}; }
  void check_update(Reply reply) override { reply(Json(nullptr)); }
  void download_update(Reply reply) override { reply(Json(nullptr)); }
  void install_update(Reply reply) override { reply(Json(nullptr)); }

  std::vector<std::string> calls;
  bool maximized = false;
};

struct StrArgs {
  std::string text;
};

class ShellCoreTest : public ::testing::Test {
 protected:
  // The core's message limit here: above the texts that leave an answer's JSON.
  static constexpr std::size_t kLimit = 100000;

  ShellCoreTest() {
    mark_main_thread();
    // Keeps the texts in the order the command ran. An empty `order` therefore proves that a
    // refused call never reached its body.
    table.add<StrArgs>("echo_sync", rpc::CommandKind::Sync, {rpc::field("text", &StrArgs::text)},
                       [this](rpc::CommandContext&, StrArgs a) -> rpc::Reply {
                         order.push_back(a.text);
                         return Json(a.text);
                       });
    // The zero and 255 would be lost or altered if the bytes were handled as text on their way.
    table.add("bytes_async", rpc::CommandKind::Async, [](rpc::CommandContext&) -> rpc::Reply {
      return rpc::Bytes{1, 2, 3, 0, 255};
    });
    table.add("raw_sync_cmd", rpc::CommandKind::Sync,
              [](rpc::CommandContext&) -> rpc::Reply { return rpc::RawJson{R"({"k":[1,2]})"}; });
    // 70000 bytes are within the message limit of 100000 but long enough to leave the JSON and
    // travel as a part.
    table.add("long_sync", rpc::CommandKind::Sync,
              [](rpc::CommandContext&) -> rpc::Reply { return Json{{"text", std::string(70000, 'L')}}; });
    // One byte over the limit by the text alone, before any JSON is put around it.
    table.add("huge_sync", rpc::CommandKind::Sync,
              [](rpc::CommandContext&) -> rpc::Reply { return Json(std::string(kLimit + 1, 'H')); });
    table.add("panic_sync", rpc::CommandKind::Sync,
              [](rpc::CommandContext&) -> rpc::Reply { rpc::panic("broken invariant"); });
    // Slow enough that the answer comes clearly after the call, so a test can take the page away
    // while the body still runs.
    table.add("slow_async", rpc::CommandKind::Async, [](rpc::CommandContext&) -> rpc::Reply {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      return Json("slow");
    });
    // The window is attached before the page connects, so the first message already finds it.
    // Pumping afterwards runs what is ready on the loop, and the tests start from a quiet one.
    core.set_operations(&ops);
    core.page_connected(page);
    pump();
  }
  // Bodies still running use the table and the dispatcher: they finish first.
  ~ShellCoreTest() override { pool.reset(); }

  void send(const std::string& text) { core.receive(page, text); }

  // The answer of call `id`, waiting for it.
  Json answer(int id) {
    // Stays null if no answer came within the five seconds of pump_until, so a lost answer does
    // not hang the run.
    Json found;
    pump_until([&] {
      // The first message with the id wins, and earlier ones are kept. A test that uses an id
      // again has to clear `texts` first or it will read the old answer.
      for (const auto& m : page->messages())
        if (m.contains("id") && m["id"] == id) {
          found = m;
          return true;
        }
      return false;
    });
    return found;
  }

  const AppRecord context = [] {
    AppRecord a;
    a.product_name = "Ombrix";
    a.version = "1.0.1";
    a.opener_patterns = {"mailto:*", "tel:*", "http://*", "https://*"};
    return a;
  }();
  rpc::AppState state;
  EventQueue events;
  // Optional so that the destructor can end it by hand. Members are destroyed in reverse order,
  // which would otherwise take the core, dispatcher and table away before the pool.
  std::optional<rpc::BlockingPool> pool{std::in_place};
  platform::Folders folders{"/nonexistent/roaming", "/nonexistent/local"};
  rpc::Launch launch;
  // Built from members above it, which must stay declared first. The dispatcher needs the table
  // and this context in turn, and the core needs the dispatcher.
  rpc::CommandContext ctx{state, std::make_shared<rpc::HttpState>(), events, *pool, folders, launch};
  rpc::CommandTable table;
  rpc::Dispatcher dispatcher{table, ctx};
  ShellCore core{context, dispatcher, events, kLimit};
  RecordingOperations ops;
  std::shared_ptr<PageRecorder> page = std::make_shared<PageRecorder>();
  std::vector<std::string> order;

};

TEST_F(ShellCoreTest, CallsReachTheDispatcherInArrivalOrderAndAreAnswered) {
  for (int i = 1; i <= 50; ++i)
    send(R"({"t":"call","id":)" + std::to_string(i) + R"(,"cmd":"echo_sync","args":{"text":"m)" + std::to_string(i) +
         R"("}})");
  // Nothing has pumped the main loop yet: the fifty commands ran inside receive, one after the
  // other.
  ASSERT_EQ(order.size(), 50u);
  for (int i = 1; i <= 50; ++i) EXPECT_EQ(order[i - 1], "m" + std::to_string(i));
  auto messages = page->messages();
  ASSERT_EQ(messages.size(), 50u) << "synchronous answers go out before the next call is read";
  EXPECT_EQ(messages[0], Json::parse(R"({"t":"ok","id":1,"v":"m1"})"));
  EXPECT_EQ(messages[49], Json::parse(R"({"t":"ok","id":50,"v":"m50"})"));

  send(R"({"t":"call","id":51,"cmd":"raw_sync_cmd"})");
  // The raw text is compared, not the parsed value, as JSON written by a command is put into the
  // answer unchanged. The call also shows that "args" may be left out.
  EXPECT_EQ(page->texts.back(), R"({"t":"ok","id":51,"v":{"k":[1,2]}})");
}

TEST_F(ShellCoreTest, UnknownCommandsAndBadArgumentsAnswerTheirTexts) {
  send(R"({"t":"call","id":1,"cmd":"no_such_command"})");
  // Command names are matched with their case, so the upper-case spelling is unknown.
  send(R"({"t":"call","id":2,"cmd":"ECHO_SYNC","args":{"text":"x"}})");
  send(R"({"t":"call","id":3,"cmd":"echo_sync","args":{"text":5}})");
  send(R"({"t":"call","id":4,"cmd":"echo_sync"})");
  EXPECT_EQ(answer(1), Json::parse(R"({"t":"err","id":1,"e":"Command no_such_command not found"})"));
  EXPECT_EQ(answer(2)["e"], "Command ECHO_SYNC not found");
  EXPECT_EQ(answer(3)["e"].get<std::string>().rfind("invalid args `text` for command `echo_sync`: ", 0), 0u);
  // Absent arguments count as an empty object, so the error names the missing key rather than the
  // missing "args".
  EXPECT_EQ(answer(4)["e"], "invalid args `text` for command `echo_sync`: command echo_sync missing required key text");
}

TEST_F(ShellCoreTest, PoolAnswersArriveOnTheMainThreadAndBytesStayRaw) {
  send(R"({"t":"call","id":8,"cmd":"slow_async"})");
  send(R"({"t":"call","id":9,"cmd":"bytes_async"})");
  EXPECT_TRUE(page->texts.empty()) << "asynchronous answers are sent from the main loop";
  // Waiting for the texts covers the binary part too, because the recorder stores both in the same
  // write.
  ASSERT_TRUE(pump_until([&] { return page->texts.size() == 2; }));
  // Looked up by id, not by position: the call that sleeps was sent first but may well be answered
  // last.
  EXPECT_EQ(answer(9), Json::parse(R"({"t":"bytes","id":9})"));
  ASSERT_EQ(page->parts.size(), 1u);
  EXPECT_EQ(page->parts[0].first, 9u);
  EXPECT_EQ(page->parts[0].second, std::string("\x01\x02\x03\x00\xff", 5));
  EXPECT_EQ(answer(8)["v"], "slow");
}

TEST_F(ShellCoreTest, APanicInASynchronousCommandIsAnsweredAndTheCoreGoesOn) {
  send(R"({"t":"call","id":1,"cmd":"panic_sync"})");
  // find gives 7 only when the phrase is present with exactly seven characters before it; a
  // missing phrase gives npos and fails as well.
  EXPECT_EQ(answer(1)["e"].get<std::string>().find("panicked with message \"broken invariant\""), 7u);
  send(R"({"t":"call","id":2,"cmd":"echo_sync","args":{"text":"after"}})");
  EXPECT_EQ(answer(2)["v"], "after");
}

TEST_F(ShellCoreTest, MalformedAndOversizedMessagesAreAnsweredNotFatal) {
  send("{nope");
  send(R"({"t":"call","id":5,"cmd":"echo_sync","args":"text"})");
  // The text alone fills the limit, so the JSON around it takes the message over.
  send(R"({"t":"call","id":6,"cmd":"echo_sync","args":{"text":")" + std::string(kLimit, 'a') + "\"}}");
  // One byte is too short for the four-byte id of a binary message. With no call to answer, the
  // page gets a fault without an id, as it does for the broken JSON above.
  core.receive_binary(page, "\x01");
  auto m = page->messages();
  // Refusals are written inside receive, so all four are here without pumping.
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(m[0]["t"], "fault");
  EXPECT_EQ(m[0]["e"].get<std::string>().rfind("malformed message: not JSON", 0), 0u);
  EXPECT_EQ(m[1], Json::parse(R"({"t":"err","id":5,"e":"malformed message: \"args\" must be an object"})"));
  EXPECT_EQ(m[2]["id"], 6);
  EXPECT_EQ(m[2]["e"].get<std::string>().rfind("message too large: ", 0), 0u);
  EXPECT_EQ(m[3]["t"], "fault");
  EXPECT_TRUE(order.empty());
}

TEST_F(ShellCoreTest, ShellOperationsOutsideThePageApiAreRefused) {
  for (const char* op : {"window.show", "window.hide", "window.setFocus", "window.setPosition", "window.setSize",
                         "clipboard.readImage", "opener.openPath", "os.hostname", "Window.setTitle"}) {
    // The loop uses id 1 each time round, and answer() would otherwise return the previous
    // operation's refusal. The last name differs from a permitted one only in its capital letter,
    // so names are compared with their case.
    page->texts.clear();
    send(R"({"t":"shell","id":1,"op":")"s + op + R"("})");
    EXPECT_EQ(answer(1)["e"], "shell operation "s + op + " is not allowed");
  }
  EXPECT_TRUE(ops.calls.empty());
}

TEST_F(ShellCoreTest, ShellOperationsAreDecodedAndReachTheFrontEnd) {
  send(R"({"t":"shell","id":1,"op":"window.setTitle","args":{"title":"a.txt — Ombrix"}})");
  send(R"({"t":"shell","id":2,"op":"window.setTitle","args":{"title":7}})");
  send(R"({"t":"shell","id":3,"op":"window.toggleMaximize"})");
  send(R"({"t":"shell","id":4,"op":"window.isMaximized"})");
  send(R"({"t":"shell","id":5,"op":"window.setTheme","args":{"theme":null}})");
  send(R"({"t":"shell","id":6,"op":"window.setTheme","args":{"theme":"sepia"}})");
  send(R"({"t":"shell","id":7,"op":"app.getVersion"})");
  send(R"({"t":"shell","id":8,"op":"app.getName"})");
  send(R"({"t":"shell","id":9,"op":"dialog.open","args":{"multiple":true,"title":"Open File","filters":[{"name":"Text","extensions":["txt"]}]}})");
  send(R"({"t":"shell","id":10,"op":"dialog.open","args":{"filters":[{"name":"Text"}]}})");
  send(R"({"t":"shell","id":11,"op":"dialog.message","args":{"message":"Hi","kind":"warning","okCancel":true}})");
  send(R"({"t":"shell","id":12,"op":"clipboard.readText"})");
  send(R"({"t":"shell","id":13,"op":"opener.revealItemInDir","args":{"path":"/gone"}})");
  send(R"({"t":"shell","id":14,"op":"app.info"})");
  send(R"({"t":"shell","id":15,"op":"path.homeDir"})");
  // An operation with nothing to return answers null, so the page can still tell that it finished.
  EXPECT_EQ(answer(1)["v"], nullptr);
  EXPECT_EQ(answer(2)["e"].get<std::string>().rfind("invalid args `title` for command `window.setTitle`: ", 0), 0u);
  // The toggle sent just before has already taken effect, so operations are carried out in the
  // order they arrive.
  EXPECT_EQ(answer(4)["v"], true);
  EXPECT_EQ(answer(6)["e"],
            "invalid args `theme` for command `window.setTheme`: unknown theme \"sepia\", expected \"light\", \"dark\" or null");
  EXPECT_EQ(answer(7)["v"], "1.0.1");
  EXPECT_EQ(answer(8)["v"], "Ombrix");
  // This dialog replies through the main loop, and its answer appears only because answer() pumps
  // while it waits.
  EXPECT_EQ(answer(9)["v"], Json::array({"/a", "/b"}));
  EXPECT_EQ(answer(10)["e"].get<std::string>().rfind("invalid args `filters` for command `dialog.open`: missing field `extensions`", 0), 0u);
  EXPECT_EQ(answer(11)["v"], true);
  EXPECT_EQ(answer(12)["e"], "the clipboard holds no text");
  EXPECT_EQ(answer(13)["e"], "/gone: no such file");
  EXPECT_EQ(answer(15)["v"], platform::home_folder().string());
  const Json info = answer(14)["v"];
  EXPECT_EQ(info["shell"], "GTK 3.24.38");
  EXPECT_EQ(info["engine"], "WebKitGTK 2.50");
  EXPECT_NE(info["system"].get<std::string>().find("Linux"), std::string::npos);
  EXPECT_TRUE(info["logDir"].is_null() || info["logDir"].get<std::string>().ends_with("/com.ombrix.app/logs"));
  // Only decoded requests get this far: the numeric title, the theme "sepia" and the filter
  // without extensions were refused before the window heard of them. The toggle is missing because
  // it leaves no entry.
  EXPECT_EQ(ops.calls, (std::vector<std::string>{"title:a.txt — Ombrix", "theme:system", "open:10:Open File:1",
                                                 "message:Hi:11"}));
}

TEST_F(ShellCoreTest, TheOpenerOpensOnlyTheAllowedSchemes) {
  struct Case {
    const char* url;
    bool allowed;
  };
  // The permitted patterns come from `context`. The scheme is matched without regard to case, so
  // HTTPS passes, but the pattern includes the slashes, so "https:example.org" does not.
  const Case cases[] = {{"https://example.org/x?y", true}, {"http://localhost:8080", true},
                        {"HTTPS://Example.org", true},     {"mailto:a@b.c", true},
                        {"tel:+123", true},                {"file:///etc/passwd", false},
                        {"javascript:alert(1)", false},    {"ftp://example.org", false},
                        {"https:example.org", false},      {"/etc/passwd", false}};
  int id = 0;
  for (const auto& c : cases) {
    ++id;
    send(R"({"t":"shell","id":)" + std::to_string(id) + R"(,"op":"opener.openUrl","args":{"url":)" +
         dump_json(Json(c.url)) + "}}");
    Json a = answer(id);
    if (c.allowed)
      EXPECT_EQ(a["v"], nullptr) << c.url;
    else
      EXPECT_EQ(a["e"], "opening "s + c.url + " is not allowed") << c.url;
  }
  // Permitted addresses are handed over exactly as the page wrote them, capitals included, and the
  // refused ones never reach the window.
  EXPECT_EQ(ops.calls, (std::vector<std::string>{"open-url:https://example.org/x?y", "open-url:http://localhost:8080",
                                                 "open-url:HTTPS://Example.org", "open-url:mailto:a@b.c",
                                                 "open-url:tel:+123"}));
}

TEST_F(ShellCoreTest, WithoutAWindowOnlyTheApplicationsOwnOperationsRun) {
  // A second core over the same dispatcher and events, without set_operations, so it has no window
  // to turn to.
  ShellCore bare{context, dispatcher, events, kLimit};
  auto other = std::make_shared<PageRecorder>();
  bare.page_connected(other);
  bare.receive(other, R"({"t":"shell","id":1,"op":"app.getVersion"})");
  bare.receive(other, R"({"t":"shell","id":2,"op":"window.minimize"})");
  bare.receive(other, R"({"t":"shell","id":3,"op":"window.show"})");
  ASSERT_TRUE(pump_until([&] { return other->texts.size() == 3; }));
  auto m = other->messages();
  EXPECT_EQ(m[0]["v"], "1.0.1");
  EXPECT_EQ(m[1]["e"], "shell operation window.minimize is not available without a window");
  // Whether an operation is permitted is decided before whether there is a window: window.show
  // gets the same refusal here as it does with one.
  EXPECT_EQ(m[2]["e"], "shell operation window.show is not allowed");
  bare.page_disconnected(other.get());
}

TEST_F(ShellCoreTest, AFailingOperationIsAnsweredAndContained) {
  send(R"({"t":"shell","id":1,"op":"clipboard.writeText","args":{"text":"x"}})");
  // The exception's own text follows the operation's name. The page gets one ordinary error answer
  // and nothing escapes from receive.
  EXPECT_EQ(answer(1)["e"], "shell operation clipboard.writeText failed: clipboard broke");
}

TEST_F(ShellCoreTest, CloseAsksThePageWhenItListensElseDestroys) {
  send(R"({"t":"shell","id":1,"op":"window.close"})");
  // No one listens yet, so the window is destroyed at once, without a turn of the main loop.
  EXPECT_EQ(ops.calls, (std::vector<std::string>{"destroy"}));

  ops.calls.clear();
  send(R"({"t":"listen","event":"close-requested"})");
  core.request_close();
  // Events are sent to the page from the main loop, so the close request shows up only after
  // pumping.
  pump();
  EXPECT_TRUE(ops.calls.empty()) << "the page's close guard decides";
  EXPECT_EQ(page->texts.back(), R"({"t":"ev","batch":[{"name":"close-requested","p":null}]})");

  send(R"({"t":"unlisten","event":"close-requested"})");
  // With the listener gone there is nobody left to decide, and closing goes straight to destroying
  // again.
  core.request_close();
  EXPECT_EQ(ops.calls, (std::vector<std::string>{"destroy"}));
}

TEST_F(ShellCoreTest, TextsSentAheadOfACallReachItsArgumentsAndLongAnswerTextsLeaveTheJson) {
  const std::string text(3000, 'q');
  // Builds a binary message as the page sends it: the call's id in four bytes, then the text.
  auto frame = [](CallId id, const std::string& t) { return encode_bytes_frame(id, std::string_view(t)); };
  // The part goes first and is held until the call with the same id claims it; the other order
  // would be a call whose part is missing.
  core.receive_binary(page, frame(7, text));
  send(R"({"t":"call","id":7,"cmd":"echo_sync","args":{"text":null},"parts":[{"at":["text"],"size":3000}]})");
  ASSERT_EQ(order.size(), 1u);
  EXPECT_EQ(order[0], text);
  // 3000 bytes are short enough to stay in the answer's JSON, unlike the 70000 of the next call.
  EXPECT_EQ(answer(7)["v"], text);
  // A long answer text goes back as a part after its header.
  send(R"({"t":"call","id":12,"cmd":"long_sync"})");
  EXPECT_EQ(Json::parse(page->texts.back()),
            Json::parse(R"({"t":"ok","id":12,"v":{"text":null},"parts":[{"at":["text"],"size":70000}]})"));
  ASSERT_EQ(page->parts.size(), 1u);
  EXPECT_EQ(page->parts[0], std::make_pair(CallId{12}, std::string(70000, 'L')));

  // A part that no call follows, and a call whose part never came.
  core.receive_binary(page, frame(8, "orphan"));
  send(R"({"t":"call","id":9,"cmd":"echo_sync","args":{"text":"x"}})");
  send(R"({"t":"call","id":10,"cmd":"echo_sync","args":{"text":null},"parts":[{"at":["text"],"size":1}]})");
  auto m = page->messages();
  // The orphaned part is noticed only when a call with another id arrives. The fault for call 8
  // therefore comes just before the answer to call 9, which is itself carried out as usual.
  EXPECT_EQ(m[m.size() - 3],
            Json::parse(R"({"t":"fault","e":"malformed message: 1 text parts for call 8 were not followed by that call"})"));
  EXPECT_EQ(m[m.size() - 2]["v"], "x");
  EXPECT_EQ(m.back()["e"], "malformed message: the message names 1 text parts, 0 came before it");
  // Parts count towards the message size.
  core.receive_binary(page, frame(11, std::string(kLimit / 2, 'a')));
  // The two halves add up to exactly the limit, so the JSON of the call is what takes the total
  // over it. The call names only one of the two parts, but the size is what gets reported.
  core.receive_binary(page, frame(11, std::string(kLimit / 2, 'b')));
  send(R"({"t":"call","id":11,"cmd":"echo_sync","args":{"text":null},"parts":[{"at":["text"],"size":)" +
       std::to_string(kLimit / 2) + "}]}");
  EXPECT_EQ(answer(11)["e"].get<std::string>().rfind("message too large: ", 0), 0u);
  // Only calls 7 and 9 ran echo_sync; the refused ones never got there.
  EXPECT_EQ(order.size(), 2u);
}

TEST_F(ShellCoreTest, APageThatLeavesTooMuchUnreadIsGivenUpOnAndItsRestsGo) {
  // An answer here is 424 bytes, so two fit with some room to spare, and a third exceeds the limit
  // whatever the cost per message is.
  page->set_unread_limit(2 * (430 + kUnreadMessageCost) + 100);
  // Two held rests that differ only in the page they belong to, so the end of the test can tell
  // freeing by owner from freeing everything.
  state.pending_rests.with([&](auto& t) {
    t[1] = rpc::HeldRest{"mine", page->page_id()};
    t[2] = rpc::HeldRest{"another page's", page->page_id() + 1};
  });
  auto call = [&](int i) {
    send(R"({"t":"call","id":)" + std::to_string(i) + R"(,"cmd":"echo_sync","args":{"text":")" + std::string(400, 'x') +
         "\"}}");
  };
  // Each answer is some 430 bytes and a message's cost: two fit, and once they are read two more.
  call(1);
  call(2);
  // The page confirms both messages, which frees their room. Without this the third answer would
  // already be too much.
  send(R"({"t":"ack","n":2})");
  EXPECT_EQ(page->unread_bytes(), 0u);
  call(3);
  call(4);
  // Only the two answers since the acknowledgement count, each with its bytes and the fixed cost.
  EXPECT_EQ(page->unread_bytes(), page->texts[2].size() + page->texts[3].size() + 2 * kUnreadMessageCost);
  EXPECT_TRUE(page->drops.empty());
  call(5);
  call(6);
  // The fifth answer passes the limit and the sixth finds the link already given up, so the reason
  // is reported once and not again.
  ASSERT_EQ(page->drops.size(), 1u);
  EXPECT_EQ(page->drops[0].rfind("the page left ", 0), 0u) << page->drops[0];
  EXPECT_TRUE(page->dropped());
  EXPECT_EQ(page->unread_bytes(), 0u);
  EXPECT_EQ(page->texts.size(), 4u) << "nothing is sent after the link gave up";

  // The core is told that the page went, as whoever owns the connection would do, and uses the
  // page's id to find the rests it held.
  core.page_disconnected(page.get());
  state.pending_rests.with([&](auto& t) {
    EXPECT_EQ(t.count(1), 0u) << "the rest of the page that went is freed";
    EXPECT_EQ(t.count(2), 1u);
  });
}

TEST_F(ShellCoreTest, AnAnswerLargerThanAMessageIsRefusedAndTheConnectionStays) {
  send(R"({"t":"call","id":1,"cmd":"echo_sync","args":{"text":"first"}})");  // left unread
  // The answer is 100001 bytes. An error under the same id takes its place, so the caller is not
  // left waiting, and the link is not dropped as it is for a page that stops reading.
  send(R"({"t":"call","id":2,"cmd":"huge_sync"})");
  Json refused = answer(2);
  EXPECT_EQ(refused["t"], "err");
  EXPECT_EQ(refused["e"].get<std::string>().rfind("the answer is ", 0), 0u) << refused;
  EXPECT_NE(refused["e"].get<std::string>().find("more than the 100000 bytes one message may carry"),
            std::string::npos);
  EXPECT_TRUE(page->parts.empty());
  EXPECT_TRUE(page->drops.empty());
  send(R"({"t":"call","id":3,"cmd":"echo_sync","args":{"text":"after"}})");
  EXPECT_EQ(answer(3)["v"], "after");
}

TEST_F(ShellCoreTest, ACallWithANumberNoArgumentHoldsIsAnswered) {
  send(R"({"t":"call","id":4,"cmd":"echo_sync","args":{"text":"x","n":1e400}})");
  send(R"({"t":"call","id":5,"cmd":"echo_sync","args":{"text":"x","n":18446744073709551616}})");
  for (int id : {4, 5}) {
    EXPECT_EQ(answer(id)["t"], "err");
    EXPECT_EQ(answer(id)["e"].get<std::string>().rfind("malformed message: a number is out of range", 0), 0u);
  }
  // The "text" argument was valid, but a number that cannot be held refuses the call as a whole,
  // even under a key the command does not ask for.
  EXPECT_TRUE(order.empty());
}

TEST_F(ShellCoreTest, APageThatNeverReadsShortAnswersIsGivenUpOnByWhatTheyHold) {
  // Short answers cost more to hold than their bytes: a page that reads none is given up on
  // long before their bytes alone reach the limit.
  constexpr std::size_t kLimitHere = 64 << 10;
  page->set_unread_limit(kLimitHere);
  int sent = 0;
  // The cap ends the loop if the page is never given up on, and the check below then fails instead
  // of the test running forever.
  while (page->drops.empty() && sent < 10000)
    send(R"({"t":"call","id":)" + std::to_string(++sent) + R"(,"cmd":"echo_sync","args":{"text":"x"}})");
  ASSERT_EQ(page->drops.size(), 1u);
  std::size_t bytes = 0;
  for (const auto& t : page->texts) bytes += t.size();
  EXPECT_LE(page->texts.size() * kUnreadMessageCost, kLimitHere);
  // The first answer is only 25 bytes, so counting bytes alone would let thousands pile up. The
  // limit of 65536 has to be reached while the texts hold less than 16384.
  EXPECT_LT(bytes, kLimitHere / 4) << "the bound counts what holding each message costs";
}

TEST_F(ShellCoreTest, AnswersForAPageThatWentAwayAreDropped) {
  send(R"({"t":"call","id":1,"cmd":"slow_async"})");
  // Shows that neither the core nor the command still running keeps the page alive: after the
  // fixture lets go, no owner is left.
  std::weak_ptr<PageRecorder> gone = page;
  core.page_disconnected(page.get());
  page.reset();
  EXPECT_TRUE(gone.expired());
  // Twice as long as the command sleeps, so it has normally finished by the time pump() runs what
  // it left on the main loop.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  pump();
  // Getting here is the result: the late answer found no page and was let go without touching the
  // freed one.
  SUCCEED();
}

}  // namespace
}  // namespace ombrix::shell
