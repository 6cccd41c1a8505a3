// Undo of Replace in Files through the real dispatcher: only files whose bytes are still what
// the replace wrote come back, byte for byte, and only from the replace's own backups.
#include <gtest/gtest.h>

#include <filesystem>
#include <atomic>
#include <string>
#include <thread>

#include "replace/commands.h"
#include "replace/undo.h"
#include "replace_support.h"
#include "support/command_harness.h"
#include "support/failing_ops.h"

namespace ombrix::replace {
namespace {

namespace fs = std::filesystem;
using testing::CommandHarness;
using testing::json_of;
using testing::read_file;
using testing::write_file;

using testing_support::query;
using testing_support::replace_table;

struct Replaced {
  CommandHarness h{replace_table()};
  std::vector<fs::path> files;
  Json entries = Json::array();

  explicit Replaced(std::vector<std::string> texts) {
    Json targets = Json::array();
    for (std::size_t i = 0; i < texts.size(); ++i) {
      files.push_back(h.dir.write("f" + std::to_string(i), texts[i]));
      targets.push_back(Json{{"path", files.back().string()}});
    }
    Json answer = json_of(h.call("replace_in_files", Json{{"files", targets}, {"query", query("x")}, {"replacement", "y"}}));
    for (const auto& r : answer)
      entries.push_back(Json{{"path", r["path"]}, {"backup", r["backup"]}, {"digest", r["digest"]}});
  }
  Json undo(Json list) { return json_of(h.call("undo_replace_in_files", Json{{"entries", list}})); }
};

TEST(UndoReplaceInFiles, RestoresUnchangedFilesAndKeepsEditedOnes) {
  Replaced r({"x\r\n\xEF\xBB\xBFx", "ax", "bx"});
  write_file(r.files[1], "az");  // edited, same length
  write_file(r.files[2], "bz");
  write_file(r.files[2], "by");  // edited back to what the replace wrote
  Json answer = r.undo(r.entries);
  EXPECT_EQ(answer[0].dump(), Json({{"path", r.files[0].string()}, {"replaced", 1}, {"error", nullptr},
                                    {"backup", nullptr}, {"digest", nullptr}})
                                  .dump());
  EXPECT_EQ(read_file(r.files[0]), "x\r\n\xEF\xBB\xBFx");
  EXPECT_FALSE(fs::exists(r.entries[0]["backup"].get<std::string>()));
  EXPECT_EQ(answer[1]["replaced"], 0);
  EXPECT_EQ(answer[1]["error"], kChangedSinceReplaceText);
  EXPECT_EQ(read_file(r.files[1]), "az");
  EXPECT_TRUE(fs::exists(r.entries[1]["backup"].get<std::string>()));
  EXPECT_EQ(answer[2]["replaced"], 1);
  EXPECT_EQ(read_file(r.files[2]), "bx");
  EXPECT_EQ(r.undo(Json::array()), Json::array());
}

TEST(UndoReplaceInFiles, AcceptsOnlyTheReplacesOwnBackups) {
  Replaced r({"x"});
  auto forged = r.h.dir.write("forged.bak", "evil");
  auto outside_named = r.h.dir / "0.bak";
  write_file(outside_named, "evil");
  auto link_in_folder = r.h.folders.replace_undo() / "7.bak";
  fs::create_symlink(forged, link_in_folder);
  for (fs::path backup : {forged, outside_named, link_in_folder, r.h.folders.replace_undo() / "record.json"}) {
    if (backup.filename() == "record.json") write_file(backup, "{}");
    Json entry = r.entries[0];
    entry["backup"] = backup.string();
    Json answer = r.undo(Json::array({entry}));
    EXPECT_EQ(answer[0]["replaced"], 0) << backup;
    EXPECT_EQ(answer[0]["error"].get<std::string>().rfind("backup missing: ", 0), 0u) << backup;
    EXPECT_EQ(read_file(r.files[0]), "y") << backup;
  }
}

TEST(UndoReplaceInFiles, MissingFileAndMissingBackup) {
  Replaced r({"x", "x"});
  fs::remove(r.files[0]);
  fs::remove(r.entries[1]["backup"].get<std::string>());
  Json answer = r.undo(r.entries);
  EXPECT_EQ(answer[0]["error"], "No such file or directory (os error 2)");
  EXPECT_EQ(answer[1]["error"], "backup missing: No such file or directory (os error 2)");
  EXPECT_EQ(read_file(r.files[1]), "y");
}

TEST(UndoReplaceInFiles, EntriesNeedEveryField) {
  Replaced r({"x"});
  Json entry = r.entries[0];
  entry.erase("digest");
  auto reply = r.h.call("undo_replace_in_files", Json{{"entries", Json::array({entry})}});
  EXPECT_NE(testing::error_of(reply).find("digest"), std::string::npos) << testing::error_of(reply);
  EXPECT_EQ(read_file(r.files[0]), "y");
}

// A replace cut off part-way (the disk filled up under the third file) left the files it
// had written undoable, and the undo brings back exactly what they held.
TEST(UndoReplaceInFiles, APartlyDoneReplaceIsUndoneByteForByte) {
  testing::ScratchDir dir;
  fs::path undo_dir = dir / "undo";
  fs::create_directories(undo_dir);
  std::vector<std::string> before = {"x\r\n1", "\xEF\xBB\xBFx 2", "x 3", "x 4"};
  std::vector<ReplaceTarget> targets;
  for (std::size_t i = 0; i < before.size(); ++i)
    targets.push_back({dir.write("f" + std::to_string(i), before[i]).string(), {}, std::nullopt});
  search::SearchQuery q;
  q.pattern = "x";
  q.case_sensitive = true;
  auto replacer = Replacer::create(q, "yy");
  ASSERT_TRUE(replacer);
  testing::FailingOps ops;  // each original is kept as its backup; the third file's rename fails
  ops.faults.push_back({"rename", testing::Role::Temp, ENOSPC, 3});
  auto results = apply_replacements(targets, *replacer, BackupFolder{undo_dir}, ops);
  ASSERT_TRUE(results[2].error);
  EXPECT_EQ(read_file(targets[2].path), before[2]);

  std::vector<UndoEntry> entries;
  for (const auto& r : results)
    if (r.replaced > 0 && r.backup && r.digest) entries.push_back({r.path, *r.backup, *r.digest});
  ASSERT_EQ(entries.size(), 3u);  // files 0, 1 and 3
  for (const auto& r : restore_replaced_files(entries, undo_dir)) EXPECT_EQ(r.replaced, 1) << r.path << " " << r.error.value_or("");
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(read_file(targets[i].path), before[i]) << i;
}

// An undo that races a new replace never mixes the two: each file ends as the undo left it
// or as the new replace wrote it, and a new replace's backups are never taken for old ones.
TEST(UndoReplaceInFiles, AnUndoRacingANewReplaceNeverMixesThem) {
  for (int round = 0; round < 5; ++round) {
    Replaced r({"x1", "x2", "x3", "x4", "x5", "x6", "x7", "x8"});
    Json targets = Json::array();
    for (const auto& f : r.files) targets.push_back(Json{{"path", f.string()}});
    std::atomic<int> answered{0};
    Json undo_answer;
    r.h.dispatch("undo_replace_in_files", Json{{"entries", r.entries}}, [&](rpc::Reply reply) {
      undo_answer = json_of(reply);
      ++answered;
    });
    r.h.dispatch("replace_in_files", Json{{"files", targets}, {"query", query("y")}, {"replacement", "z"}},
                 [&](rpc::Reply) { ++answered; });
    while (answered < 2) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    for (std::size_t i = 0; i < r.files.size(); ++i) {
      std::string n = std::to_string(i + 1);
      std::string now = read_file(r.files[i]);
      // Undo first: restored, then not matched by "y". Replace first: "y" became "z" and the
      // undo found the file changed.
      if (undo_answer[i]["replaced"] == 1) EXPECT_EQ(now, "x" + n);
      else EXPECT_EQ(now, "z" + n);
    }
  }
}

}  // namespace
}  // namespace ombrix::replace
