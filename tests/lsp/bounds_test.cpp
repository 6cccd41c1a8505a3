// What a language server may make the program hold, both ways: its messages wait on the
// page taking them, and one that floods is stopped with its reason; messages for a server
// that does not read queue only up to a bound.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "lsp/lsp_support.h"
#include "lsp/servers.h"
#include "support/command_harness.h"
#include "support/scratch.h"

namespace ombrix::testing {
namespace {

using namespace std::chrono_literals;

// Writes numbered 1 KB "window/logMessage" notifications, as fast as it can, for ever.
const char* kFlood =
    "o = sys.stdout.buffer\n"
    "i = 0\n"
    "while True:\n"
    "    b = b'{\"jsonrpc\":\"2.0\",\"method\":\"window/logMessage\",\"params\":{\"type\":4,\"message\":\"%08d %s\"}}'"
    " % (i, b'x' * 940)\n"
    "    o.write(b'Content-Length: %d\\r\\n\\r\\n' % len(b) + b)\n"
    "    i += 1\n";

std::uint32_t start_with(CommandHarness& h, const std::string& server, const lsp::ServerLimits& limits) {
  auto id = lsp::start_server(h.state, h.events, lsp::StartRequest{server, {}, h.dir.path().string()}, limits);
  EXPECT_TRUE(id) << id.message();
  return id ? *id : 0;
}

// The number each flood message carries, in the order the page got them.
std::vector<long> flood_numbers(const CommandHarness& h, std::uint32_t id) {
  std::vector<long> out;
  for (const auto& msg : lsp_messages(h, id)) {
    Json m = Json::parse(msg);
    out.push_back(std::stol(m["params"]["message"].get<std::string>().substr(0, 8)));
  }
  return out;
}

// The page takes what came, now and then, until stopped.
class SlowPage {
 public:
  SlowPage(CommandHarness& h, std::uint32_t id, std::chrono::milliseconds every)
      : thread_([&h, id, every, this] {
          std::size_t taken = 0;
          while (!done_) {
            std::this_thread::sleep_for(every);
            const std::size_t now = lsp_messages(h, id).size();
            h.call("lsp_ack", Json{{"id", id}, {"count", now - taken}});
            taken = now;
          }
        }) {}
  ~SlowPage() {
    done_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

TEST(LspBounds, AFloodingServerIsHeldByThePageThenStoppedWithItsReason) {
  const std::string reason =
      "Stopped by Ombrix: the server sent messages faster than the editor could take them for 1 s.";
  lsp::ServerLimits limits;
  limits.hold = 1s;
  for (bool page_takes : {false, true}) {
    SCOPED_TRACE(page_takes ? "a page that takes slowly" : "a page that takes nothing");
    CommandHarness h;
    const std::uint32_t id = start_with(h, fake_server(h, "flood.py", kFlood), limits);
    ASSERT_NE(id, 0u);
    std::optional<Json> exit;
    {
      std::optional<SlowPage> page;
      if (page_takes) page.emplace(h, id, 20ms);
      if (!page_takes) {
        // Held at the window.
        std::this_thread::sleep_for(500ms);
        EXPECT_LE(lsp_messages(h, id).size(), 32u);
      }
      exit = wait_lsp_exit(h, id, 20s);
    }
    ASSERT_TRUE(exit) << "the flood went on: " << lsp_messages(h, id).size() << " messages";
    EXPECT_EQ((*exit)["code"], 128 + 9);
    EXPECT_EQ((*exit)["stderr"], reason);
    // What went to the page went whole and in order.
    const auto numbers = flood_numbers(h, id);
    ASSERT_FALSE(numbers.empty());
    for (std::size_t i = 0; i < numbers.size(); ++i) ASSERT_EQ(numbers[i], static_cast<long>(i));
    if (page_takes) EXPECT_GT(numbers.size(), 32u);
    else EXPECT_LE(numbers.size(), 32u);
    EXPECT_EQ(error_of(h.call("lsp_send", Json{{"id", id}, {"msg", "{}"}})), "the language server has stopped");
  }
}

TEST(LspBounds, AServerWithNothingMoreToSayWaitsForASlowPage) {
  lsp::ServerLimits limits;
  limits.hold = 300ms;
  CommandHarness h;
  // Twenty messages, then twenty more once the page has sent one, then the end.
  auto server = fake_server(h, "burst.py",
                            "def burst(start):\n"
                            "    for i in range(start, start + 20):\n"
                            "        b = b'{\"n\":%d}' % i\n"
                            "        sys.stdout.buffer.write(b'Content-Length: %d\\r\\n\\r\\n' % len(b) + b)\n"
                            "    sys.stdout.buffer.flush()\n"
                            "burst(0)\n"
                            "sys.stdin.buffer.read(1)\n"
                            "burst(20)\n");
  const std::uint32_t id = start_with(h, server, limits);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(wait_lsp_messages(h, id, 20));
  // The page takes nothing for a long while; the server has said all it had and is not held.
  std::this_thread::sleep_for(1200ms);
  EXPECT_TRUE(h.recorded.named("lsp:exit").empty());
  EXPECT_EQ(json_of(h.call("lsp_send", Json{{"id", id}, {"msg", "{}"}})), Json(nullptr));
  // The window lets twelve more through; the rest waits until the page takes some.
  ASSERT_TRUE(wait_lsp_messages(h, id, 32));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(lsp_messages(h, id).size(), 32u);
  EXPECT_EQ(json_of(h.call("lsp_ack", Json{{"id", id}, {"count", 32}})), Json(nullptr));
  auto exit = wait_lsp_exit(h, id);
  ASSERT_TRUE(exit);
  EXPECT_EQ((*exit)["code"], 0);
  EXPECT_EQ((*exit)["stderr"], "");
  const auto messages = lsp_messages(h, id);
  ASSERT_EQ(messages.size(), 40u);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(messages[i], "{\"n\":" + std::to_string(i) + "}");
  // An id the table does not know takes acknowledgements as nothing.
  EXPECT_EQ(json_of(h.call("lsp_ack", Json{{"id", 999}, {"count", 5}})), Json(nullptr));
}

TEST(LspBounds, MessagesForAServerThatDoesNotReadQueueOnlyUpToABound) {
  CommandHarness h;
  const auto go = h.dir / "go";
  // Reads nothing until told, then everything.
  auto server = fake_server(h, "deaf.py",
                            "while not os.path.exists(" + Json(go.string()).dump() + "): time.sleep(0.01)\n"
                            "while sys.stdin.buffer.read(65536): pass\n");
  auto id = start_lsp(h, server, {}, h.dir.path().string());
  ASSERT_TRUE(id);
  const std::string message(1 << 20, 'x');
  const std::string queued = "<not an error>";
  std::string error;
  std::size_t sent = 0;
  while (sent < 64) {
    error = error_of(h.call("lsp_send", Json{{"id", *id}, {"msg", message}}));
    if (error != queued) break;
    ++sent;
  }
  EXPECT_EQ(error, "the language server is not reading");
  // The queue's 32 MiB, the message the writer is on and what the pipe took.
  EXPECT_GE(sent, 32u);
  EXPECT_LE(sent, 34u);
  // Once it reads, the queue drains and messages go again.
  write_file(go, "");
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  do {
    error = error_of(h.call("lsp_send", Json{{"id", *id}, {"msg", message}}));
    if (error == queued) break;
    std::this_thread::sleep_for(20ms);
  } while (std::chrono::steady_clock::now() < deadline);
  EXPECT_EQ(error, queued);
  EXPECT_EQ(json_of(h.call("lsp_stop", Json{{"id", *id}})), Json(nullptr));
  ASSERT_TRUE(wait_lsp_exit(h, *id));
}

}  // namespace
}  // namespace ombrix::testing
