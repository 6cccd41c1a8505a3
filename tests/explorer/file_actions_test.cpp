// The single-entry file commands on real files: nothing that exists is replaced, folders are
// refused where a file is meant, and the Trash keeps what it takes with its info file.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/command_harness.h"
#include "support/scratch.h"

namespace ombrix::explorer {
namespace {

// Creates the parents first, so a test can name a nested file such as "work/a b.txt" in one step.
std::filesystem::path put(const testing::ScratchDir& dir, const std::string& name, std::string_view bytes) {
  std::filesystem::create_directories((dir / name).parent_path());
  return dir.write(name, bytes);
}


namespace fs = std::filesystem;
using testing::CommandHarness;
using testing::error_of;
using testing::json_of;
using testing::read_file;
using testing::ScopedEnv;
using testing::write_file;

// An error reply holds another alternative of the variant, so get_if yields a null pointer and the
// result is false, as it is for an answer that carries a value.
bool answered_null(const rpc::Reply& r) {
  auto* j = std::get_if<Json>(&r);
  return j && j->is_null();
}

TEST(CreateDir, MakesParentsAndAcceptsAnExistingFolder) {
  CommandHarness h;
  auto deep = h.dir / "a/b/c";
  EXPECT_TRUE(answered_null(h.call("fs_create_dir", Json{{"path", deep.string()}})));
  EXPECT_TRUE(fs::is_directory(deep));
  // Asking again for a folder that is already there succeeds, and a trailing slash makes no
  // difference.
  EXPECT_TRUE(answered_null(h.call("fs_create_dir", Json{{"path", deep.string() + "/"}})));
  auto file = put(h.dir, "f", "keep");
  EXPECT_EQ(error_of(h.call("fs_create_dir", Json{{"path", file.string()}})), "File exists (os error 17)");
  // A file in the middle of the path gives a different error from a file at its end: 20 here, 17
  // above.
  EXPECT_EQ(error_of(h.call("fs_create_dir", Json{{"path", (file / "sub").string()}})),
            "Not a directory (os error 20)");
  EXPECT_EQ(read_file(file), "keep");
}

TEST(CreateFile, MakesAnEmptyFileAndNeverReplacesOne) {
  CommandHarness h;
  auto fresh = h.dir / "new.txt";
  EXPECT_TRUE(answered_null(h.call("fs_create_file", Json{{"path", fresh.string()}})));
  EXPECT_TRUE(fs::is_regular_file(fresh));
  EXPECT_EQ(fs::file_size(fresh), 0u);
  auto taken = put(h.dir, "taken.txt", "keep");
  EXPECT_EQ(error_of(h.call("fs_create_file", Json{{"path", taken.string()}})), "File exists (os error 17)");
  EXPECT_EQ(read_file(taken), "keep");
  // A dangling link is an entry too: nothing is made at its target.
  fs::create_symlink(h.dir / "nowhere", h.dir / "link");
  // fs::exists follows links, so the check after this one looks at the link's target and proves
  // that the refused call did not create a file through the link.
  EXPECT_EQ(error_of(h.call("fs_create_file", Json{{"path", (h.dir / "link").string()}})), "File exists (os error 17)");
  EXPECT_FALSE(fs::exists(h.dir / "nowhere"));
  // Missing parents are not created here, unlike in fs_create_dir.
  EXPECT_EQ(error_of(h.call("fs_create_file", Json{{"path", (h.dir / "missing/x").string()}})),
            "No such file or directory (os error 2)");
}

TEST(Rename, NeverReplacesAnotherFile) {
  CommandHarness h;
  auto a = put(h.dir, "a.txt", "A"), b = put(h.dir, "b.txt", "B");
  EXPECT_EQ(error_of(h.call("fs_rename", Json{{"from", a.string()}, {"to", b.string()}})),
            "cannot rename " + a.string() + " to " + b.string() + ": File exists (os error 17)");
  EXPECT_EQ(read_file(a), "A");
  EXPECT_EQ(read_file(b), "B");
  // A case-only rename beside a different file of that spelling (this file system keeps case).
  auto upper = put(h.dir, "A.txt", "other");
  // The two names differ just by case but belong to two files, so this must be refused like any
  // other taken name. Treating it as a mere change of spelling would overwrite "other".
  EXPECT_EQ(error_of(h.call("fs_rename", Json{{"from", a.string()}, {"to", upper.string()}})),
            "cannot rename " + a.string() + " to " + upper.string() + ": File exists (os error 17)");
  EXPECT_EQ(read_file(upper), "other");
  // With the other file gone the same request is a plain case change and goes through.
  fs::remove(upper);
  EXPECT_TRUE(answered_null(h.call("fs_rename", Json{{"from", a.string()}, {"to", upper.string()}})));
  EXPECT_EQ(read_file(upper), "A");
  EXPECT_FALSE(fs::exists(a));
}

TEST(Rename, MovesFoldersAndNamesBothPathsInErrors) {
  CommandHarness h;
  fs::create_directories(h.dir / "d/in");
  write_file(h.dir / "d/in/x", "x");
  EXPECT_TRUE(answered_null(h.call("fs_rename", Json{{"from", (h.dir / "d").string()}, {"to", (h.dir / "e").string()}})));
  EXPECT_EQ(read_file(h.dir / "e/in/x"), "x");
  EXPECT_EQ(error_of(h.call("fs_rename", Json{{"from", (h.dir / "gone").string()}, {"to", (h.dir / "z").string()}})),
            "cannot rename " + (h.dir / "gone").string() + " to " + (h.dir / "z").string() +
                ": No such file or directory (os error 2)");
  // A folder cannot move below itself; the system reports this as error 22, and the message still
  // carries both paths.
  EXPECT_EQ(error_of(h.call("fs_rename", Json{{"from", (h.dir / "e").string()}, {"to", (h.dir / "e/in/e").string()}})),
            "cannot rename " + (h.dir / "e").string() + " to " + (h.dir / "e/in/e").string() +
                ": Invalid argument (os error 22)");
  // The explicit length 3 keeps the NUL inside the string. A C path would end there and name "a"
  // instead, so the request must fail; the wording is left open.
  EXPECT_NE(error_of(h.call("fs_rename", Json{{"from", std::string("a\0b", 3)}, {"to", "x"}})), "");
}

TEST(Delete, FilesAndLinksOnlyNeverATarget) {
  CommandHarness h;
  auto folder = h.dir / "folder";
  fs::create_directories(folder);
  write_file(folder / "keep", "k");
  auto link = h.dir / "link";
  fs::create_symlink(folder, link);
  EXPECT_EQ(error_of(h.call("fs_delete", Json{{"path", folder.string()}})),
            folder.string() + " is a folder; only a file can be deleted this way.");
  // A link to a folder is judged by what it points at and refused with the folder message,
  // although removing the link itself would not touch the folder.
  EXPECT_EQ(error_of(h.call("fs_delete", Json{{"path", link.string()}})),
            link.string() + " is a folder; only a file can be deleted this way.");
  auto file_link = h.dir / "flink";
  fs::create_symlink(folder / "keep", file_link);
  // For a link to a file the link goes and its target keeps its content.
  EXPECT_TRUE(answered_null(h.call("fs_delete", Json{{"path", file_link.string()}})));
  EXPECT_EQ(read_file(folder / "keep"), "k");
  auto ro = put(h.dir, "ro", "r");
  ::chmod(ro.c_str(), 0444);
  // On POSIX systems removing a name needs write permission on the folder, not on the file, so
  // mode 0444 does not stop the deletion.
  EXPECT_TRUE(answered_null(h.call("fs_delete", Json{{"path", ro.string()}})));
  EXPECT_FALSE(fs::exists(ro));
  EXPECT_EQ(error_of(h.call("fs_delete", Json{{"path", ro.string()}})), "No such file or directory (os error 2)");
}

class TrashTest : public ::testing::Test {
 protected:
  // Points XDG_DATA_HOME into the scratch folder before a command runs, so the Trash used by these
  // tests is data/Trash below it and not the one of the user running them.
  void SetUp() override {
    fs::create_directories(h.dir / "data");
    env.set("XDG_DATA_HOME", (h.dir / "data").string());
  }
  CommandHarness h;
  ScopedEnv env;
};

TEST_F(TrashTest, MovesTheEntryWithItsInfoFile) {
  auto file = put(h.dir, "work/a b.txt", "content");
  fs::create_symlink(file, h.dir / "work/link");
  EXPECT_TRUE(answered_null(h.call("fs_trash", Json{{"path", file.string()}})));
  EXPECT_FALSE(fs::exists(file));
  auto trash = h.dir / "data/Trash";
  EXPECT_EQ(read_file(trash / "files/a b.txt"), "content");
  auto info = read_file(trash / "info/a b.txt.trashinfo");
  // rfind with start position 0 can match only at the beginning, so this tests for a prefix: the
  // header must be the very first line.
  EXPECT_EQ(info.rfind("[Trash Info]\n", 0), 0u) << info;
  // The path is stored percent-encoded with its slashes kept: "a b.txt" becomes "a%20b.txt", while
  // the file under files/ keeps its real name. The date changes from run to run, so just its key
  // is checked.
  EXPECT_NE(info.find("Path=" + (h.dir / "work").string() + "/a%20b.txt\n"), std::string::npos) << info;
  EXPECT_NE(info.find("DeletionDate="), std::string::npos);
  // A link goes itself; a relative path is taken from the current folder.
  auto cwd = fs::current_path();
  // The current folder belongs to the whole process, so it is put back right after the call,
  // before the result is examined. The link's target has already gone to the Trash, so this also
  // covers a link that points nowhere.
  fs::current_path(h.dir / "work");
  auto r = h.call("fs_trash", Json{{"path", "link"}});
  fs::current_path(cwd);
  EXPECT_TRUE(answered_null(r)) << error_of(r);
  // is_symlink does not follow the link, so it holds for a dangling one; fs::exists would answer
  // false here.
  EXPECT_TRUE(fs::is_symlink(trash / "files/link"));
}

TEST_F(TrashTest, FailuresLeaveEverythingInPlace) {
  auto missing = (h.dir / "none/x").string();
  // The folder of the entry is resolved before the entry is moved, and the message names the
  // folder that failed. The last case below has a valid folder and a missing entry, and there any
  // error text will do.
  EXPECT_EQ(error_of(h.call("fs_trash", Json{{"path", missing}})),
            "Could not move " + missing + " to the Trash: its folder " + (h.dir / "none").string() +
                " could not be resolved");
  EXPECT_EQ(error_of(h.call("fs_trash", Json{{"path", "/"}})),
            "Could not move / to the Trash: a root folder cannot be moved to the Trash");
  EXPECT_NE(error_of(h.call("fs_trash", Json{{"path", (h.dir / "gone").string()}})), "");
}

}  // namespace
}  // namespace ombrix::explorer
