/*
 * Checks when a replace-undo folder is kept: its record.json must be less than seven days old and
 * not dated in the future, otherwise the removal call takes the whole folder away. Age comes from
 * the record's modification time, so the tests write a record, move its time with set_mtime and
 * then ask. The first test probes the age limit against a "now" it passes in, the second runs the
 * removal on real folders, and the last covers unset folders and links.
 */
#include "app/setup.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/scratch.h"

namespace ombrix::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using ombrix::testing::ScratchDir;
using ombrix::testing::write_file;

constexpr nanoseconds kWeek = hours(24 * 7);

// Sets access and modification time alike. The count is split into whole seconds and a rest:
// 1500000000 ns becomes {1, 500000000}. A failed ASSERT returns from this helper only, and the
// calling test goes on.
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
  // "Now" is the stored time plus the age, so the one-nanosecond edges do not depend on how long
  // the test takes to run.
  for (const auto& c : cases)
    EXPECT_EQ(replace_undo_record_fresh(dir.path(), written + duration_cast<system_clock::duration>(c.age)), c.fresh)
        << c.age.count();
}

TEST(ReplaceUndo, StaleFoldersAreRemovedAtStartAndFreshOnesKept) {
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
    write_file(undo / "backups" / "0001", "backup");
    if (c.record_age) {
      write_file(undo / "record.json", "{}");
      // A negative age moves the time forward: -24 hours gives a record dated one day from now.
      set_mtime(undo / "record.json", system_clock::now() - duration_cast<system_clock::duration>(*c.record_age));
    }
    remove_stale_replace_undo(folders);
    // The backups must share the fate of the record; a stale folder is not just emptied of its
    // record.json.
    EXPECT_EQ(fs::exists(undo / "backups" / "0001"), c.kept);
    EXPECT_EQ(fs::exists(undo), c.kept);
  }
}

TEST(ReplaceUndo, MissingFoldersAndLinksAreHandledQuietly) {
  ScratchDir dir;
  platform::Folders folders{dir / "roaming", dir / "local"};
  EXPECT_NO_THROW(remove_stale_replace_undo(folders));  // nothing there
  EXPECT_EQ(replace_undo_dir(platform::Folders{}), std::nullopt);
  EXPECT_FALSE(replace_undo_record_fresh(platform::Folders{}));

  // A link in place of the folder is removed; what it points to is not touched.
  fs::create_directories(dir / "elsewhere");
  write_file(dir / "elsewhere" / "precious", "keep");
  fs::create_directories(dir / "local");
  fs::create_directory_symlink(dir / "elsewhere", dir / "local" / "replace-undo");
  remove_stale_replace_undo(folders);
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "local" / "replace-undo")));
  EXPECT_TRUE(fs::exists(dir / "elsewhere" / "precious"));
}

}  // namespace
}  // namespace ombrix::app
