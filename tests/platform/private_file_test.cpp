// Private files (a large document's working copy) through the file-operation seam: unnamed
// where the system allows, else a fresh exclusive name, and every failure's text.
#include "platform/private_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/failing_ops.h"
#include "support/scratch.h"

namespace ombrix::platform {
namespace {

using testing::Fault;
using testing::FailingOps;
using testing::Role;
using testing::ScratchDir;

// Masks off the file type and keeps the permission and special bits. A failed fstat gives 0, which
// cannot pass for the expected 0600.
mode_t mode_of(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(PrivateFile, UnnamedWhereTheSystemAllowsElseAFreshName) {
  ScratchDir dir;
  {
    FailingOps ops;
    auto f = create_private_file(ops, dir.path().string(), "ombrix-", true);
    ASSERT_TRUE(f) << f.message();
    // An empty path tells the caller that the file has no name, so there is nothing to unlink
    // later.
    EXPECT_TRUE(f->path.empty());
    EXPECT_EQ(mode_of(f->fd), 0600u);
    ::close(f->fd);
  }
  {
    FailingOps ops;  // no unnamed files here, and the first name is taken
    // EOPNOTSUPP makes the call fall back to a named file. The first scripted name exists already,
    // so the second is drawn.
    ops.faults.push_back(Fault{"open_unnamed", Role::Temp, EOPNOTSUPP});
    testing::write_file(dir / "ombrix-AAAAAA", "someone's");
    ops.names = {"AAAAAA", "BBBBBB"};
    auto f = create_private_file(ops, dir.path().string(), "ombrix-", true);
    ASSERT_TRUE(f) << f.message();
    EXPECT_EQ(f->path, (dir / "ombrix-BBBBBB").string());
    EXPECT_EQ(mode_of(f->fd), 0600u);
    EXPECT_EQ(testing::read_file(dir / "ombrix-AAAAAA"), "someone's");
    ::close(f->fd);
  }
  {
    FailingOps ops;  // never through a link put where the name would be
    // The link's target does not exist, so an open that followed it would create "elsewhere". The
    // link must count as a taken name instead.
    ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), (dir / "ombrix-CCCCCC").c_str()), 0);
    ops.names = {"CCCCCC", "DDDDDD"};
    // With false, no unnamed file is attempted and naming starts at once.
    auto f = create_private_file(ops, dir.path().string(), "ombrix-", false);
    ASSERT_TRUE(f) << f.message();
    EXPECT_EQ(f->path, (dir / "ombrix-DDDDDD").string());
    EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere"));
    ::close(f->fd);
  }
}

TEST(PrivateFile, FailuresNameThePlace) {
  ScratchDir dir;
  {
    FailingOps ops;
    // EACCES, unlike EOPNOTSUPP, does not lead to a named attempt. The error is reported for the
    // folder, as no file name was drawn.
    ops.faults.push_back(Fault{"open_unnamed", Role::Temp, EACCES});
    auto f = create_private_file(ops, dir.path().string(), "ombrix-", true);
    ASSERT_FALSE(f);
    EXPECT_EQ(f.message(), dir.path().string() + ": Permission denied (os error 13)");
  }
  {
    FailingOps ops;
    // A full disk is no name collision, so drawing another name would not help. The message
    // carries the full path that was tried.
    ops.faults.push_back(Fault{"open", Role::Other, ENOSPC});
    ops.names = {"EEEEEE"};
    auto f = create_private_file(ops, dir.path().string(), "ombrix-", false);
    ASSERT_FALSE(f);
    EXPECT_EQ(f.message(), (dir / "ombrix-EEEEEE").string() + ": No space left on device (os error 28)");
  }
  {
    // Each draw gives the same taken name, so the loop can end only by its own limit, and the
    // counter shows that exactly kPrivateFileNames draws were made.
    struct OneName : FileOps {  // every name it may draw is taken
      std::size_t drawn = 0;
      std::string random_name_part(std::size_t) override { return ++drawn, "FFFFFF"; }
    } ops;
    testing::write_file(dir / "ombrix-FFFFFF", "");
    auto f = create_private_file(ops, dir.path().string(), "ombrix-", false);
    ASSERT_FALSE(f);
    EXPECT_EQ(f.message(), "too many temporary files exist at path \"" + dir.path().string() + "\"");
    EXPECT_EQ(ops.drawn, kPrivateFileNames);
  }
}

}  // namespace
}  // namespace ombrix::platform
