// The watcher on real folders: what a burst of changes turns into, how long a path waits,
// folders that appear while watching, file roots, and the watch limit.
#include "platform/watcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "support/scratch.h"

namespace ombrix::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using testing::ScratchDir;
using testing::write_file;

// Every batch the watcher hands over, with the time it came.
struct Batches {
  mutable std::mutex m;
  mutable std::condition_variable cv;
  std::vector<std::pair<steady_clock::time_point, WatchBatch>> got;

  FileWatcher::Handler handler() {
    return [this](WatchBatch b) {
      std::lock_guard lock(m);
      got.emplace_back(steady_clock::now(), std::move(b));
      cv.notify_all();
    };
  }
  std::set<std::string> paths() const {
    std::lock_guard lock(m);
    std::set<std::string> all;
    for (const auto& [at, b] : got) all.insert(b.paths.begin(), b.paths.end());
    return all;
  }
  std::size_t path_batches() const {
    std::lock_guard lock(m);
    return std::count_if(got.begin(), got.end(), [](const auto& g) { return !g.second.paths.empty(); });
  }
  std::vector<std::string> errors() const {
    std::lock_guard lock(m);
    std::vector<std::string> all;
    for (const auto& [at, b] : got) all.insert(all.end(), b.errors.begin(), b.errors.end());
    return all;
  }
  bool wait_for_path(const std::string& path, milliseconds limit = seconds(20)) const {
    std::unique_lock lock(m);
    return cv.wait_for(lock, limit, [&] {
      for (const auto& [at, b] : got)
        if (std::find(b.paths.begin(), b.paths.end(), path) != b.paths.end()) return true;
      return false;
    });
  }
  bool wait_for_error(milliseconds limit = seconds(20)) const {
    std::unique_lock lock(m);
    return cv.wait_for(lock, limit, [&] {
      return std::any_of(got.begin(), got.end(), [](const auto& g) { return !g.second.errors.empty(); });
    });
  }
};

std::shared_ptr<FileWatcher> started(Batches& b, WatcherOptions options = {}) {
  auto w = FileWatcher::start(b.handler(), options);
  EXPECT_TRUE(w) << w.message();
  return *w;
}

TEST(FileWatcher, ABurstOfChangesArrivesInFewBatchesEachPathOnceNotBeforeTheDebounce) {
  ScratchDir dir;
  fs::create_directories(dir / "a" / "b" / "c");
  Batches b;
  // A wide window: the three writes below must fall inside it even when a loaded machine
  // (or a sanitizer build) holds this thread back between them.
  const WatcherOptions options{.debounce = milliseconds(1000)};
  auto w = started(b, options);
  ASSERT_TRUE(w->watch(dir.path().string()));
  ASSERT_TRUE(w->wait_scanned(seconds(20)));

  const auto first = steady_clock::now();
  const std::string once = (dir / "a" / "b" / "c" / "thrice.txt").string();
  for (int i = 0; i < 3; ++i) write_file(once, std::string(i + 1, 'x'));  // three changes well inside the window
  std::set<std::string> expected{once};
  for (int i = 0; i < 500; ++i) {
    auto p = dir / (i % 2 ? "a" : "a/b") / ("f" + std::to_string(i));
    write_file(p, "burst");
    expected.insert(p.string());
  }
  ASSERT_TRUE(b.wait_for_path((dir / "a" / "f499").string()));
  std::this_thread::sleep_for(options.debounce + milliseconds(400));  // nothing more is coming

  std::set<std::string> got = b.paths();
  for (const auto& p : expected) EXPECT_TRUE(got.count(p)) << p;
  EXPECT_LE(b.path_batches(), 6u);
  std::lock_guard lock(b.m);
  EXPECT_GE(b.got.front().first - first, options.debounce);
  std::size_t listed = 0;  // `thrice.txt` is in exactly one batch, once
  for (const auto& [at, batch] : b.got) listed += std::count(batch.paths.begin(), batch.paths.end(), once);
  EXPECT_EQ(listed, 1u);
}

TEST(FileWatcher, AFileWrittenWithoutPauseIsStillHandedOverWhileItIsWritten) {
  ScratchDir dir;
  Batches b;
  auto w = started(b);
  ASSERT_TRUE(w->watch(dir.path().string()));
  const std::string log = (dir / "app.log").string();
  const auto until = steady_clock::now() + milliseconds(2000);
  bool seen_while_writing = false;
  while (steady_clock::now() < until && !seen_while_writing) {
    write_file(log, "line");
    std::this_thread::sleep_for(milliseconds(40));
    seen_while_writing = b.paths().count(log) > 0;
  }
  EXPECT_TRUE(seen_while_writing);
}

TEST(FileWatcher, FoldersMadeWhileWatchingAreWatchedWithWhatTheyAlreadyHold) {
  ScratchDir dir;
  Batches b;
  auto w = started(b, {milliseconds(100)});
  ASSERT_TRUE(w->watch(dir.path().string() + "/"));  // a trailing separator joins names once
  // Made in one go, before the watcher can have seen the new folders.
  fs::create_directories(dir / "new" / "deeper");
  write_file(dir / "new" / "deeper" / "early.txt", "1");
  ASSERT_TRUE(b.wait_for_path((dir / "new" / "deeper" / "early.txt").string()));
  ASSERT_TRUE(w->wait_scanned(seconds(20)));
  write_file(dir / "new" / "deeper" / "late.txt", "2");
  EXPECT_TRUE(b.wait_for_path((dir / "new" / "deeper" / "late.txt").string()));
  EXPECT_TRUE(b.paths().count((dir / "new").string()));
}

TEST(FileWatcher, AWatchedFileIsFollowedThroughReplacementAndItsNeighboursAreNot) {
  ScratchDir dir;
  auto file = dir.write("watched.txt", "1");
  dir.write("neighbour.txt", "1");
  Batches b;
  auto w = started(b, {milliseconds(100)});
  ASSERT_TRUE(w->watch(file.string()));
  write_file(dir / "neighbour.txt", "2");
  write_file(file, "2");
  ASSERT_TRUE(b.wait_for_path(file.string()));
  // Replaced the way editors save: a new file renamed over it.
  {
    std::lock_guard lock(b.m);
    b.got.clear();
  }
  write_file(dir / ".tmp", "3");
  fs::rename(dir / ".tmp", file);
  ASSERT_TRUE(b.wait_for_path(file.string()));
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_EQ(b.paths(), std::set<std::string>{file.string()});
}

TEST(FileWatcher, WhatCannotBeWatchedSaysWhy) {
  ScratchDir dir;
  Batches b;
  auto w = started(b);
  EXPECT_EQ(w->watch((dir / "missing").string()).message(), kNotFileOrFolderText);
  EXPECT_EQ(w->watch("/dev/null").message(), kNotFileOrFolderText);

  auto none = started(b, {milliseconds(300), 0});
  EXPECT_EQ(none->watch(dir.path().string()).message(), kWatchLimitText);

  // A tree larger than the limit: the root is watched, and the rest is reported, not dropped quietly.
  for (int i = 0; i < 5; ++i) fs::create_directories(dir / ("sub" + std::to_string(i)));
  auto few = started(b, {milliseconds(50), 3});
  ASSERT_TRUE(few->watch(dir.path().string()));
  ASSERT_TRUE(b.wait_for_error());
  ASSERT_EQ(b.errors().size(), 1u);
  EXPECT_NE(b.errors()[0].find(kWatchLimitText), std::string::npos);
  EXPECT_TRUE(few->wait_scanned(seconds(20)));
}

}  // namespace
}  // namespace ombrix::platform
