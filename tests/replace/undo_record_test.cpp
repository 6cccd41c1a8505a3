/*
 * Checks how long a replace can be undone: when `record.json` counts as fresh, when the folder
 * holding it is deleted, and how the record is stored and answered by the commands. Age comes from
 * the file's modification time, so the tests move that time with `set_mtime` instead of waiting.
 * The first tests call the functions directly with a chosen folder set or "now". The later ones go
 * through `RecordCommands`, which keeps one harness per test so that a `get` sees what an earlier
 * `set` left on disk.
 */
#include "replace/undo_record.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "replace/commands.h"
#include "support/command_harness.h"
#include "support/scratch.h"

namespace ombrix::replace {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using ombrix::testing::ScratchDir;
using ombrix::testing::read_file;
using ombrix::testing::write_file;

constexpr nanoseconds kWeek = hours(24 * 7);

// Splits the time into whole seconds and the remaining nanoseconds, as `timespec` needs:
// 1500000000 ns becomes 1 s and 500000000 ns. Access and modification time get the same value. A
// failed ASSERT leaves only this helper, so the calling test goes on.
void set_mtime(const fs::path& p, system_clock::time_point t) {
  auto ns = duration_cast<nanoseconds>(t.time_since_epoch()).count();
  timespec times[2] = {{ns / 1000000000, ns % 1000000000}, {ns / 1000000000, ns % 1000000000}};
  ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

TEST(ReplaceUndo, RecordIsFreshForJustUnderSevenDays) {
  ScratchDir dir;
  EXPECT_FALSE(replace_undo_record_fresh(dir.path()));  // no record
  write_file(dir / "record.json", "{}");
  set_mtime(dir / "record.json", system_clock::now() - hours(1));
  // The time as the file system keeps it (some keep less than nanoseconds).
  struct stat st {};
  ASSERT_EQ(stat((dir / "record.json").c_str(), &st), 0);
  const system_clock::time_point written{duration_cast<system_clock::duration>(
      seconds(st.st_mtim.tv_sec) + nanoseconds(st.st_mtim.tv_nsec))};
  // Each age is added to `written` to make the "now" that is passed in, so the limits are exact to
  // the nanosecond: fresh means 0 <= age < `kWeek`.
  struct Case {
    nanoseconds age;
    bool fresh;
  } cases[] = {
      {nanoseconds(0), true},
      {kWeek - nanoseconds(100), true},
      {kWeek - nanoseconds(1), true},
      {kWeek, false},  // exactly seven days old is stale
      {kWeek + seconds(1), false},
      {-nanoseconds(1), false},  // written after "now": stale
  };
  for (const auto& c : cases)
    EXPECT_EQ(replace_undo_record_fresh(dir.path(), written + duration_cast<system_clock::duration>(c.age)), c.fresh)
        << c.age.count();
}

TEST(ReplaceUndo, StaleFoldersAreRemovedAtStartAndFreshOnesKept) {
  // A record dated ahead of the clock counts as stale, and so does a folder that has backups but
  // no record.
  struct Case {
    const char* name;
    std::optional<nanoseconds> record_age;  // none: no record.json
    bool kept;
  } cases[] = {
      {"fresh record", hours(1), true},
      {"eight days old", hours(24 * 8), false},
      {"dated in the future", -hours(24), false},
      {"no record", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    platform::Folders folders{dir / "roaming", dir / "local"};
    auto undo = *replace_undo_dir(folders);
    EXPECT_EQ(undo, dir / "local" / "replace-undo");
    fs::create_directories(undo / "backups");
    // With a file in a subfolder, the removal has to be recursive to succeed.
    write_file(undo / "backups" / "0001", "backup");
    if (c.record_age) {
      write_file(undo / "record.json", "{}");
      // Must follow `write_file`, because writing sets the modification time to the present.
      set_mtime(undo / "record.json", system_clock::now() - duration_cast<system_clock::duration>(*c.record_age));
    }
    remove_stale_replace_undo(folders);
    EXPECT_EQ(fs::exists(undo / "backups" / "0001"), c.kept);
    EXPECT_EQ(fs::exists(undo), c.kept);
  }
}

TEST(ReplaceUndo, MissingFoldersAndLinksAreHandledQuietly) {
  ScratchDir dir;
  platform::Folders folders{dir / "roaming", dir / "local"};
  EXPECT_NO_THROW(remove_stale_replace_undo(folders));  // nothing there
  // With no folders configured there is no undo path at all, so the answer is an empty optional
  // and the record is not fresh.
  EXPECT_EQ(replace_undo_dir(platform::Folders{}), std::nullopt);
  EXPECT_FALSE(replace_undo_record_fresh(platform::Folders{}));

  // A link in place of the folder is removed; what it points to is not touched.
  fs::create_directories(dir / "elsewhere");
  write_file(dir / "elsewhere" / "precious", "keep");
  fs::create_directories(dir / "local");
  fs::create_directory_symlink(dir / "elsewhere", dir / "local" / "replace-undo");
  remove_stale_replace_undo(folders);
  // `symlink_status` looks at the link itself. A plain `exists` follows it and would also be false
  // for a link left dangling.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "local" / "replace-undo")));
  EXPECT_TRUE(fs::exists(dir / "elsewhere" / "precious"));
}

// The record through the command table: stored and answered as given, gone with its folder.
struct RecordCommands {
  // The lambda is called on the spot, so the harness is built with a table that already holds the
  // replace commands.
  testing::CommandHarness h{[] {
    rpc::CommandTable t;
    register_commands(t);
    return t;
  }()};
  fs::path dir() const { return h.folders.replace_undo(); }
  rpc::Reply set(Json record) { return h.call("replace_undo_record_set", Json{{"record", record}}); }
  Json get() { return testing::json_of(h.call("replace_undo_record")); }
};

TEST(ReplaceUndoRecord, StoresAnyTextAndAnswersItBackWhileFresh) {
  RecordCommands c;
  EXPECT_TRUE(c.get().is_null());  // nothing stored yet
  // Not JSON, with a non-ASCII character: stored and answered unchanged; judging it is the page's job.
  const std::string text = "{not json \u2192";
  EXPECT_TRUE(testing::json_of(c.set(text)).is_null());
  EXPECT_EQ(read_file(c.dir() / "record.json"), text);
  EXPECT_EQ(c.get(), Json(text));
  c.set("second");  // replaces the first, no leftovers of the longer text
  EXPECT_EQ(c.get(), Json("second"));

  // One second past the week hides the record, and moving the time back within the week shows it
  // again: a stale read answers null but leaves the file in place.
  set_mtime(c.dir() / "record.json", system_clock::now() - hours(24 * 7) - seconds(1));
  EXPECT_TRUE(c.get().is_null());
  set_mtime(c.dir() / "record.json", system_clock::now() - hours(24 * 7) + minutes(1));
  EXPECT_EQ(c.get(), Json("second"));
  set_mtime(c.dir() / "record.json", system_clock::now() + hours(1));
  EXPECT_TRUE(c.get().is_null());

  // Writing the file again makes it fresh, so the null here comes from the content: the byte 0xFF
  // cannot occur in UTF-8.
  write_file(c.dir() / "record.json", "bad \xFF utf-8");
  EXPECT_TRUE(c.get().is_null());
}

TEST(ReplaceUndoRecord, ANullRecordRemovesTheFolderWithEveryBackup) {
  RecordCommands c;
  fs::create_directories(c.dir());
  write_file(c.dir() / "0.bak", "original");
  c.set("{}");
  EXPECT_TRUE(testing::json_of(c.h.call("replace_undo_record_set", Json::object())).is_null());  // missing = null
  EXPECT_FALSE(fs::exists(c.dir()));
  EXPECT_TRUE(c.get().is_null());
  EXPECT_TRUE(testing::json_of(c.set(nullptr)).is_null());  // nothing there: still fine
}

TEST(ReplaceUndoRecord, AFolderThatCannotBeMadeAnswersTheSystemText) {
  RecordCommands c;
  // A regular file stands where the parent folder belongs, so creating anything beneath it fails
  // with ENOTDIR, which is 20 on Linux.
  write_file(c.h.folders.local, "a file where the folder should be");
  EXPECT_EQ(testing::error_of(c.set("{}")), "Not a directory (os error 20)");
  EXPECT_TRUE(c.get().is_null());
}

}  // namespace
}  // namespace ombrix::replace
