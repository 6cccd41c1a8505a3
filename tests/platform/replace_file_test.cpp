// The one file-replacement routine: named and unnamed temporary files, the target's identity,
// refusals, and every single failure leaving the target as it was with nothing behind.
#include "platform/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <regex>
#include <string>

#include "support/failing_ops.h"
#include "support/patterns.h"
#include "support/scratch.h"
#include "support/special_files.h"

namespace ombrix::platform {
namespace {

namespace fs = std::filesystem;
using ombrix::testing::FailingOps;
using ombrix::testing::Fault;
using ombrix::testing::read_file;
using ombrix::testing::Role;
using ombrix::testing::ScratchDir;
using ombrix::testing::temp_files_in;
using ombrix::testing::write_file;

struct stat stat_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st;
}

TEST(ReplaceFile, NamedTemporaryFilesFollowTheNameRuleAndRedrawOnCollision) {
  ScratchDir dir;
  write_file(dir / ".ombrix-AAAAAA.tmp", "someone else's");
  FailingOps ops;
  ops.names = {"AAAAAA", "BBBBBB"};
  auto temp = TempFile::create(ops, dir.path().string());
  ASSERT_TRUE(temp) << temp.message();
  EXPECT_EQ(temp->path(), (dir / ".ombrix-BBBBBB.tmp").string());
  EXPECT_EQ(read_file(dir / ".ombrix-AAAAAA.tmp"), "someone else's");
  EXPECT_EQ(stat_of(temp->path()).st_mode & 0777, 0600u);
  std::string path = temp->path();
  { TempFile gone = std::move(temp).value(); }
  EXPECT_FALSE(fs::exists(path));  // not kept: deleted with the object

  // Random parts alone: six of A-Z, a-z, 0-9.
  auto fresh = TempFile::create(system_file_ops(), dir.path().string());
  ASSERT_TRUE(fresh);
  EXPECT_TRUE(std::regex_match(fs::path(fresh->path()).filename().string(),
                               std::regex(R"(\.ombrix-[A-Za-z0-9]{6}\.tmp)")));
}

TEST(ReplaceFile, AnUnnamedTemporaryFileGetsItsNameOnlyToReplaceTheTarget) {
  ScratchDir dir;
  const std::string target = (dir / "big.txt").string();
  write_file(target, "old");
  auto temp = TempFile::create_unnamed(system_file_ops(), dir.path().string());
  ASSERT_TRUE(temp) << temp.message();
  EXPECT_TRUE(temp->path().empty());
  ASSERT_TRUE(temp->write_all("new bytes"));
  EXPECT_TRUE(temp_files_in(dir.path()).empty());  // a crash now would leave nothing behind
  ASSERT_TRUE(temp->sync());
  ASSERT_TRUE(replace_file_atomically(*temp, target));
  EXPECT_EQ(read_file(target), "new bytes");
  EXPECT_TRUE(temp_files_in(dir.path()).empty());

  // Where the file system has no unnamed files the temporary file is named from the start.
  FailingOps ops;
  ops.faults = {{"open_unnamed", Role::Temp, EOPNOTSUPP}};
  auto named = TempFile::create_unnamed(ops, dir.path().string());
  ASSERT_TRUE(named) << named.message();
  EXPECT_FALSE(named->path().empty());
  ASSERT_TRUE(named->write_all("named"));
  ASSERT_TRUE(replace_file_atomically(*named, target));
  EXPECT_EQ(read_file(target), "named");

  // Another failure to make one is the answer, with the folder as its place.
  FailingOps denied;
  denied.faults = {{"open_unnamed", Role::Temp, EACCES}};
  auto none = TempFile::create_unnamed(denied, dir.path().string());
  ASSERT_FALSE(none);
  EXPECT_EQ(none.message(), "Permission denied (os error 13) at path \"" + dir.path().string() + "\"");

  // A name that is taken when the file is named is drawn again.
  write_file(dir / ".ombrix-CCCCCC.tmp", "taken");
  FailingOps collide;
  collide.names = {"CCCCCC", "DDDDDD"};
  auto late = TempFile::create_unnamed(collide, dir.path().string());
  ASSERT_TRUE(late);
  ASSERT_TRUE(late->write_all("late"));
  ASSERT_TRUE(replace_file_atomically(*late, target));
  EXPECT_EQ(read_file(target), "late");
  EXPECT_EQ(read_file(dir / ".ombrix-CCCCCC.tmp"), "taken");
}

TEST(ReplaceFile, TheTargetKeepsItsModeAndOwnerAndANewFileFollowsTheUmask) {
  ScratchDir dir;
  const std::string target = (dir / "script.sh").string();
  write_file(target, "old");
  ASSERT_EQ(::chmod(target.c_str(), 0751), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    // Only root can give a file away; the replacement must take over the owner, and the
    // set-group bit must survive the change of owner.
    ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(target.c_str(), 02751), 0);
  }
  ASSERT_TRUE(write_file_atomically(target, "new"));
  struct stat st = stat_of(target);
  EXPECT_EQ(read_file(target), "new");
  EXPECT_EQ(st.st_mode & 07777, root ? 02751u : 0751u);
  if (root) {
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
  }

  const std::string fresh = (dir / "fresh.txt").string();
  ASSERT_TRUE(write_file_atomically(fresh, "x"));
  EXPECT_EQ(stat_of(fresh).st_mode & 07777, 0666u & ~process_umask());
  const std::string program = (dir / "program").string();
  ASSERT_TRUE(write_file_atomically(program, "x", {nullptr, 0755}));
  EXPECT_EQ(stat_of(program).st_mode & 07777, 0755u & ~process_umask());
  EXPECT_TRUE(temp_files_in(dir.path()).empty());
}

TEST(ReplaceFile, WhatIsNotARegularFileIsNeverReplaced) {
  ScratchDir dir;
  ombrix::testing::DevNullGuard dev_null;
  for (const auto& f : ombrix::testing::make_special_files(dir)) {
    Status st = write_file_atomically(f.path.string(), "x");
    ASSERT_FALSE(st.ok()) << f.what;
    EXPECT_EQ(st.message(), f.path.string() + (f.folder ? ": Is a directory (os error 21)" : ": not a regular file"));
    EXPECT_TRUE(ombrix::testing::unchanged(f)) << f.what;
    EXPECT_TRUE(ombrix::testing::temp_files_beside(f).empty()) << f.what;

    // The swap itself checks again: the entry may have appeared after the file was written.
    auto temp = TempFile::create(system_file_ops(), dir.path().string());
    ASSERT_TRUE(temp);
    ASSERT_TRUE(temp->write_all("x"));
    Status swapped = replace_file_atomically(*temp, f.path.string());
    ASSERT_FALSE(swapped.ok()) << f.what;
    EXPECT_EQ(swapped.message(), f.folder ? "Is a directory (os error 21)" : "not a regular file");
    std::string left = temp->path();
    { TempFile done = std::move(temp).value(); }
    EXPECT_FALSE(fs::exists(left)) << f.what;
    EXPECT_TRUE(ombrix::testing::unchanged(f)) << f.what;
  }
}

TEST(ReplaceFile, NoSingleFailureDamagesTheTargetOrLeavesATemporaryFile) {
  struct Case {
    Fault fault;
    std::string error;  // empty: the replacement still goes through
  };
  const std::string at_temp = R"( at path "{dir}/\.ombrix-[A-Za-z0-9]{6}\.tmp")";
  const std::vector<Case> cases = {
      {{"open", Role::Temp, EACCES}, "Permission denied \\(os error 13\\)" + at_temp},
      {{"write", Role::Temp, ENOSPC, 1, 2}, "No space left on device \\(os error 28\\)" + at_temp},
      {{"write", Role::Temp, EINTR}, ""},
      {{"fsync", Role::Temp, EIO}, "Input/output error \\(os error 5\\)" + at_temp},
      {{"fchmod", Role::Temp, EPERM}, "{target}: Operation not permitted \\(os error 1\\)"},
      {{"fchown", Role::Temp, EPERM}, ""},
      {{"access", Role::Target, EACCES}, "{target}: Permission denied \\(os error 13\\)"},
      {{"close", Role::Temp, EIO}, "{target}: Input/output error \\(os error 5\\)" + at_temp},
      {{"rename", Role::Temp, EXDEV}, "{target}: Invalid cross-device link \\(os error 18\\)"},
      {{"fsync_folder", Role::Folder, EIO}, ""},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    const std::string target = (dir / "state.json").string();
    write_file(target, "old");
    FailingOps ops;
    ops.target = target;
    ops.faults = {c.fault};
    Status st = write_file_atomically(target, "new", {&ops, std::nullopt});
    const std::string what = c.fault.op + ":" + ombrix::testing::role_name(c.fault.role);
    if (c.error.empty()) {
      EXPECT_TRUE(st.ok()) << what << ": " << st.message();
      EXPECT_EQ(read_file(target), "new") << what;
    } else {
      ASSERT_FALSE(st.ok()) << what;
      std::string pattern = ombrix::testing::fill_pattern(c.error, {{"dir", dir.path().string()}, {"target", target}});
      EXPECT_TRUE(std::regex_match(st.message(), std::regex(pattern))) << what << ": " << st.message();
      EXPECT_EQ(read_file(target), "old") << what;
    }
    EXPECT_TRUE(temp_files_in(dir.path()).empty()) << what;
  }
}

TEST(ReplaceFile, ASaveThroughALinkReplacesWhatTheLinkNames) {
  ScratchDir dir;
  write_file(dir / "real.txt", "old");
  fs::create_symlink(dir / "real.txt", dir / "link.txt");
  EXPECT_EQ(resolve_save_target((dir / "link.txt").string()), fs::canonical(dir / "real.txt").string());
  EXPECT_EQ(resolve_save_target((dir / "real.txt").string()), (dir / "real.txt").string());
  // A link to nothing: the name it points to, in a folder resolved as far as it exists.
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  EXPECT_EQ(resolve_save_target((dir / "dangling").string()), (fs::canonical(dir.path()) / "nowhere").string());
  fs::create_symlink("dangling", dir / "relative");
  EXPECT_EQ(resolve_save_target((dir / "relative").string()), (fs::canonical(dir.path()) / "nowhere").string());
  fs::create_symlink("gone/x", dir / "no-folder");
  EXPECT_EQ(resolve_save_target((dir / "no-folder").string()), (dir / "gone/x").string());
  // A loop has no end: the link itself, which is then no regular file to replace.
  fs::create_symlink("loop", dir / "loop");
  EXPECT_FALSE(find_save_target((dir / "loop").string()));
  EXPECT_EQ(resolve_save_target((dir / "loop").string()), (dir / "loop").string());
  EXPECT_EQ(replace_target_kind(system_file_ops(), (dir / "loop").string()), TargetKind::Special);
  EXPECT_FALSE(write_file_atomically((dir / "loop").string(), "x"));
  EXPECT_TRUE(fs::is_symlink(dir / "loop"));
}

}  // namespace
}  // namespace ombrix::platform
