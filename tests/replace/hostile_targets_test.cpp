// Replace in Files against targets that are not plain files, failures that are exceptions,
// and a run killed half way: every answer names every file, and the undo survives the kill.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <string>

#include "replace/apply.h"
#include "replace/commands.h"
#include "replace/digest.h"
#include "replace/read_bytes.h"
#include "replace/undo.h"
#include "replace/undo_record.h"
#include "replace_support.h"
#include "support/command_harness.h"

namespace ombrix::replace {
namespace {

namespace fs = std::filesystem;
using testing::CommandHarness;
using testing::json_of;
using testing::read_file;
using testing::write_file;

using testing_support::query;
using testing_support::replace_table;

Replacer x_to_y() {
  auto r = Replacer::create(search::SearchQuery{.pattern = "x", .case_sensitive = true}, "y");
  EXPECT_TRUE(r);
  return std::move(r).value();
}

// A FIFO (no writer: opening it to read would wait for ever), an endless device and a folder
// are refused as the search skips them, the files around them are rewritten, and the
// replace lock is free again at once.
TEST(ReplaceInFilesTargets, OnlyRegularFilesAreRead) {
  CommandHarness h{replace_table()};
  auto before = h.dir.write("before.txt", "x");
  auto fifo = h.dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directories(h.dir / "folder");
  auto after = h.dir.write("after.txt", "xx");
  Json files = Json::array();
  for (const auto& p : {before, fifo, fs::path("/dev/zero"), h.dir / "folder", after})
    files.push_back(Json{{"path", p.string()}});
  Json answer =
      json_of(h.call("replace_in_files", Json{{"files", files}, {"query", query("x")}, {"replacement", "y"}}));
  ASSERT_EQ(answer.size(), 5u);
  for (int i : {1, 2, 3}) {
    EXPECT_EQ(answer[i]["error"], kNotRegularText) << answer[i].dump();
    EXPECT_EQ(answer[i]["backup"], Json(nullptr));
  }
  EXPECT_EQ(answer[0]["replaced"], 1);
  EXPECT_EQ(answer[4]["replaced"], 2);
  EXPECT_EQ(read_file(before), "y");
  EXPECT_EQ(read_file(after), "yy");
  // The lock was given back: the undo runs.
  Json undo = json_of(h.call("undo_replace_in_files",
                             Json{{"entries", Json::array({Json{{"path", answer[0]["path"]},
                                                                {"backup", answer[0]["backup"]},
                                                                {"digest", answer[0]["digest"]}}})}}));
  EXPECT_EQ(undo[0]["replaced"], 1);
  EXPECT_EQ(read_file(before), "x");
}

// A file swapped for a FIFO between the look and the read is still refused, never waited on.
TEST(ReplaceInFilesTargets, ReadingRefusesWhatIsNoLongerAFile) {
  testing::ScratchDir dir;
  auto fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto r = read_bytes(platform::system_file_ops(), fifo.string());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.message(), kNotRegularText);
  auto zero = read_bytes(platform::system_file_ops(), "/dev/zero", 1024, "too large");
  ASSERT_FALSE(zero);
  EXPECT_EQ(zero.message(), kNotRegularText);
}

// The system's calls, except that reading one chosen file throws as an allocation would.
struct ThrowingOps : platform::FileOps {
  std::string poisoned;
  int open(const std::string& path, int flags, mode_t mode, int& fd) override {
    if (path == poisoned) throw std::bad_alloc();
    return FileOps::open(path, flags, mode, fd);
  }
};

// One file failing by an exception fails that file alone: the files before and after it
// come back with their backups and digests, so the undo is offered for them.
TEST(ReplaceInFilesTargets, AnExceptionFailsItsFileAlone) {
  testing::ScratchDir dir;
  fs::create_directories(dir / "undo");
  std::vector<ReplaceTarget> targets;
  for (int i = 0; i < 3; ++i) targets.push_back({dir.write("f" + std::to_string(i), "x").string(), {}, std::nullopt});
  ThrowingOps ops;
  ops.poisoned = targets[1].path;
  auto results = apply_replacements(targets, x_to_y(), BackupFolder{dir / "undo"}, ops);
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[1].error, "not enough memory for this file; file left unchanged");
  EXPECT_EQ(read_file(targets[1].path), "x");
  for (int i : {0, 2}) {
    EXPECT_EQ(results[i].replaced, 1) << i;
    ASSERT_TRUE(results[i].backup && results[i].digest) << i;
    EXPECT_EQ(read_file(*results[i].backup), "x");
    EXPECT_EQ(*results[i].digest, content_digest("y"));
  }
}

// The system's calls; the rename that puts the nth rewritten file in place tells the test
// and waits to be killed.
struct StallingOps : platform::FileOps {
  std::string folder;
  int stall_at = 0;
  int signal_fd = -1;
  int renames = 0;
  int rename(const std::string& from, const std::string& to) override {
    if (platform_folder(to) == folder && ++renames == stall_at) {
      char c = 1;
      (void)!::write(signal_fd, &c, 1);
      for (;;) ::pause();
    }
    return FileOps::rename(from, to);
  }
  static std::string platform_folder(const std::string& p) { return fs::path(p).parent_path().string(); }
};

// `kill -9` in the middle of a 400-file replace: after the restart the record is there,
// names every file that may have been rewritten, and the undo puts every file back.
TEST(ReplaceInFilesTargets, AKilledReplaceLeavesItsUndo) {
  CommandHarness h{replace_table()};
  const fs::path files_dir = h.dir / "files";
  fs::create_directories(files_dir);
  std::vector<ReplaceTarget> targets;
  std::vector<std::string> before;
  for (int i = 0; i < 400; ++i) {
    before.push_back("x " + std::to_string(i) + "\n");
    write_file(files_dir / ("f" + std::to_string(i)), before.back());
    targets.push_back({(files_dir / ("f" + std::to_string(i))).string(), {}, std::nullopt});
  }
  const fs::path undo_dir = h.folders.replace_undo();
  fs::create_directories(undo_dir);
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(pipe_fds[0]);
    StallingOps ops;
    ops.folder = files_dir.string();
    ops.stall_at = 200;
    ops.signal_fd = pipe_fds[1];
    auto replacer = Replacer::create(search::SearchQuery{.pattern = "x", .case_sensitive = true}, "y");
    if (!replacer) ::_exit(2);
    apply_replacements(targets, *replacer, BackupFolder{undo_dir, kBackupBudget, "x \u2192 y"}, ops);
    ::_exit(3);  // never reached: the kill comes first
  }
  ::close(pipe_fds[1]);
  char c = 0;
  ASSERT_EQ(::read(pipe_fds[0], &c, 1), 1) << "the replace never reached its 200th file";
  ::close(pipe_fds[0]);
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(read_file(targets[198].path), "y 198\n");
  EXPECT_EQ(read_file(targets[199].path), "x 199\n");  // its write never happened

  remove_stale_replace_undo(h.folders);  // the next start keeps a fresh record
  Json record = json_of(h.call("replace_undo_record", Json::object()));
  ASSERT_TRUE(record.is_string()) << record.dump();
  Json parsed = Json::parse(record.get<std::string>());
  EXPECT_EQ(parsed["summary"], "x \u2192 y");
  ASSERT_EQ(parsed["entries"].size(), 200u);
  Json undo = json_of(h.call("undo_replace_in_files", Json{{"entries", parsed["entries"]}}));
  for (const auto& r : undo) EXPECT_EQ(r["replaced"], 1) << r.dump();
  for (int i = 0; i < 400; ++i) EXPECT_EQ(read_file(targets[i].path), before[i]) << i;
}

// The journal a kill cuts mid-line answers its whole lines; a finished replace leaves the
// interface's record naming only the files it rewrote.
TEST(ReplaceInFilesTargets, JournalLinesAndTheFinishedRecord) {
  CommandHarness h{replace_table()};
  const fs::path undo_dir = h.folders.replace_undo();
  fs::create_directories(undo_dir);
  write_file(undo_dir / "record.journal",
             "\"a \\u2192 b\"\n{\"path\":\"/p/1\",\"backup\":\"/u/0.bak\",\"digest\":\"d0\"}\n{\"path\":\"/p/2\",\"ba");
  EXPECT_EQ(replace_undo_record(h.folders),
            undo_record_text({{"/p/1", "/u/0.bak", "d0"}}, "a \u2192 b"));
  EXPECT_EQ(undo_record_text({{"/p/1", "/u/0.bak", "d0"}}, "a \u2192 b"),
            "{\"entries\":[{\"path\":\"/p/1\",\"backup\":\"/u/0.bak\",\"digest\":\"d0\"}],\"summary\":\"a \u2192 b\"}");

  auto ok = h.dir.write("ok.txt", "x");
  auto none = h.dir.write("none.txt", "nothing");
  Json files = Json::array({Json{{"path", ok.string()}}, Json{{"path", none.string()}},
                            Json{{"path", (h.dir / "missing").string()}}});
  Json answer = json_of(h.call("replace_in_files", Json{{"files", files}, {"query", query("x")}, {"replacement", "y"}}));
  EXPECT_FALSE(fs::exists(undo_dir / "record.journal"));
  EXPECT_EQ(read_file(undo_dir / "record.json"),
            undo_record_text({{ok.string(), answer[0]["backup"].get<std::string>(), content_digest("y")}},
                             "x \u2192 y"));
  // The interface's own record then takes its place.
  h.call("replace_undo_record_set", Json{{"record", "{}"}});
  EXPECT_EQ(read_file(undo_dir / "record.json"), "{}");
}

}  // namespace
}  // namespace ombrix::replace
