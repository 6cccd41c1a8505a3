/*
 * Checks the queue that carries events from the program's threads to its pages. emit() may be
 * called on any thread and never delivers at once; the delivery runs later on the main thread,
 * when pump() lets it, and sends a page the events it subscribed to as one batch. So a test pumps
 * after emitting and before it looks at the texts the recorder holds. One event name, open-paths,
 * is kept until somebody subscribes, while ordinary ones without a listener are dropped.
 */
#include "shell/core/event_queue.h"

#include <gtest/gtest.h>

#include <thread>

#include "page_recorder.h"
#include "shell/core/main_thread.h"

namespace ombrix::shell {
namespace {

using testing::PageRecorder;
using testing::pump;

class EventQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's thread has to count as the main thread before anything is pumped, and the pump
    // clears deliveries left by an earlier test.
    mark_main_thread();
    pump();
  }
  EventQueue queue;
  // Shared, because the queue does not keep a page alive: a later test drops this pointer and the
  // subscription ends with it.
  std::shared_ptr<PageRecorder> page = std::make_shared<PageRecorder>();
};

TEST_F(EventQueueTest, EventsOfOneTurnGoOutAsOneBatchInEmitOrder) {
  queue.attach(page);
  queue.subscribe(page.get(), "pty:data");
  queue.subscribe(page.get(), "pty:exit");
  // From several threads one after another, then from the main thread.
  for (int t = 0; t < 3; ++t) {
    // Joined at once, so the threads run one after another and the order 0 to 299 is fixed.
    std::thread([&, t] {
      for (int i = 0; i < 100; ++i) queue.emit("pty:data", t * 100 + i);
    }).join();
  }
  queue.emit("pty:exit", 1);
  EXPECT_TRUE(page->texts.empty()) << "emit never delivers at once";
  pump();
  ASSERT_EQ(page->texts.size(), 1u);
  Json batch = page->messages()[0];
  EXPECT_EQ(batch["t"], "ev");
  ASSERT_EQ(batch["batch"].size(), 301u);
  for (int i = 0; i < 300; ++i) {
    EXPECT_EQ(batch["batch"][i]["name"], "pty:data");
    EXPECT_EQ(batch["batch"][i]["p"], i);
  }
  EXPECT_EQ(batch["batch"][300]["name"], "pty:exit");

  queue.emit("pty:data", 1000);
  pump();
  EXPECT_EQ(page->texts.size(), 2u) << "a later turn is a new batch";
}

TEST_F(EventQueueTest, EmitFromManyThreadsAtOnceLosesNothing) {
  queue.attach(page);
  queue.subscribe(page.get(), "search:results");
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) queue.emit("search:results", Json{{"t", t}, {"i", i}});
    });
  for (auto& t : threads) t.join();
  pump();
  // Threads may interleave in any way, so only the order within a thread is checked, by the number
  // expected next from it.
  std::vector<int> next(8, 0);
  std::size_t total = 0;
  for (const auto& m : page->messages())
    for (const auto& e : m["batch"]) {
      int t = e["p"]["t"], i = e["p"]["i"];
      EXPECT_EQ(i, next[t]++) << "one thread's events stay in its order";
      ++total;
    }
  EXPECT_EQ(total, 8u * 500u);
}

TEST_F(EventQueueTest, OnlyEventsThePageListensToAreSent) {
  queue.attach(page);
  queue.subscribe(page.get(), "fs-changed");
  queue.emit("pty:data", "x");
  queue.emit("fs-changed", Json::array({"/a"}));
  pump();
  ASSERT_EQ(page->texts.size(), 1u);
  EXPECT_EQ(page->messages()[0]["batch"], Json::parse(R"([{"name":"fs-changed","p":["/a"]}])"));

  queue.unsubscribe(page.get(), "fs-changed");
  queue.emit("fs-changed", Json::array({"/b"}));
  pump();
  EXPECT_EQ(page->texts.size(), 1u);
  EXPECT_EQ(queue.held_count(), 0u) << "ordinary events are dropped, not held";
}

TEST_F(EventQueueTest, OpenPathsWaitsForTheFirstSubscriber) {
  // Before any page and while the page has not subscribed yet.
  queue.emit("open-paths", Json::array({"/first"}));
  pump();
  queue.attach(page);
  queue.emit("open-paths", Json::array({"/second"}));
  pump();
  EXPECT_TRUE(page->texts.empty());
  EXPECT_EQ(queue.held_count(), 2u);

  // Subscribing sends what was held at once, with no pump, and both events leave in one batch in
  // the order they were emitted.
  queue.subscribe(page.get(), "open-paths");
  ASSERT_EQ(page->texts.size(), 1u);
  EXPECT_EQ(page->messages()[0]["batch"],
            Json::parse(R"([{"name":"open-paths","p":["/first"]},{"name":"open-paths","p":["/second"]}])"));
  EXPECT_EQ(queue.held_count(), 0u);

  queue.emit("open-paths", Json::array());
  pump();
  EXPECT_EQ(page->texts.size(), 2u) << "from then on it is delivered like any event";
}

TEST_F(EventQueueTest, EveryListeningPageGetsTheEventAndAGonePageIsForgotten) {
  auto other = std::make_shared<PageRecorder>();
  queue.attach(page);
  queue.attach(other);
  queue.subscribe(page.get(), "lsp:msg");
  queue.subscribe(other.get(), "lsp:msg");
  EXPECT_TRUE(queue.subscribed("lsp:msg"));
  queue.emit("lsp:msg", 1);
  pump();
  EXPECT_EQ(page->texts.size(), 1u);
  EXPECT_EQ(other->texts.size(), 1u);

  queue.detach(other.get());
  queue.emit("lsp:msg", 2);
  pump();
  EXPECT_EQ(page->texts.size(), 2u);
  EXPECT_EQ(other->texts.size(), 1u);

  // This was the last owner, and the other page is already detached, so nobody listens any more.
  page.reset();  // the page's link went away without a goodbye
  EXPECT_FALSE(queue.subscribed("lsp:msg"));
  queue.emit("lsp:msg", 3);
  pump();
}

TEST_F(EventQueueTest, ADeliveryAfterTheQueueIsGoneDoesNothing) {
  auto short_lived = std::make_unique<EventQueue>();
  short_lived->emit("x", 1);
  short_lived.reset();
  pump();  // the scheduled delivery finds no queue and must not touch freed memory
  SUCCEED();
}

}  // namespace
}  // namespace ombrix::shell
