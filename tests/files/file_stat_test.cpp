// `fs_stat`, `fs_exists`, `fs_normalize` through the dispatcher, and the path helpers.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/paths.h"
#include "support/command_harness.h"

namespace ombrix::files {
namespace {

using ombrix::testing::CommandHarness;
using ombrix::testing::ScratchDir;

// Checks what the path commands answer for files, folders, links and names that cannot be read,
// then tests the path helpers directly. The command tests make real entries in a ScratchDir, send
// the path through a CommandHarness and compare the JSON or the error text. Tests with many inputs
// use a table of cases and print the input on failure. A missing file is an error for fs_stat, but
// a plain false for fs_exists and fs_same_file, and fs_normalize hands the input back.
TEST(FsStat, AnswersTheRecordWithItsKeysInOrder) {
  ScratchDir dir;
  CommandHarness c;
  std::string path = dir / "a.txt";
  ombrix::testing::write_file(path, "12345");
  // The first entry is the access time and the second the modification time. 1600000000 s and
  // 987000000 ns come out as 1600000000987 ms.
  struct timespec times[2] = {{1600000000, 987000000}, {1600000000, 987000000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  // Comparing the dumped text checks the order of the keys, which comparing field by field would
  // not.
  EXPECT_EQ(ombrix::testing::json_of(c.call("fs_stat", Json{{"path", path}})).dump(),
            "{\"path\":\"" + path + "\",\"name\":\"a.txt\",\"size\":5,\"isDir\":false,\"modifiedMs\":1600000000987,"
            "\"readonly\":false}");
}

TEST(FsStat, FollowsLinksAndKeepsTheCallersPath) {
  ScratchDir dir;
  CommandHarness c;
  ombrix::testing::write_file(dir / "target.txt", "0123456789");
  ASSERT_EQ(::symlink((dir / "target.txt").c_str(), (dir / "link").c_str()), 0);
  ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
  ASSERT_EQ(::symlink((dir / "sub").c_str(), (dir / "sublink").c_str()), 0);

  Json link = ombrix::testing::json_of(c.call("fs_stat", Json{{"path", dir / "link"}}));
  EXPECT_EQ(link["path"], (dir / "link").string());
  EXPECT_EQ(link["name"], "link");
  // Ten is the length of the target's content, so the size was read through the link while path
  // and name stayed those of the link.
  EXPECT_EQ(link["size"], 10);
  EXPECT_EQ(link["isDir"], false);

  // The trailing slash must not turn the name into an empty string.
  Json sub = ombrix::testing::json_of(c.call("fs_stat", Json{{"path", dir / "sublink/"}}));
  EXPECT_EQ(sub["name"], "sublink");
  EXPECT_EQ(sub["isDir"], true);
  EXPECT_EQ(sub["size"], 0);  // folders report no size

  Json root = ombrix::testing::json_of(c.call("fs_stat", Json{{"path", "/"}}));
  // The root has no last component, so its name is empty rather than a slash.
  EXPECT_EQ(root["name"], "");
  EXPECT_EQ(root["isDir"], true);
}

TEST(FsStat, NamesThatAreNotUtf8AreAnsweredInTheirWireForm) {
  ScratchDir dir;
  CommandHarness c;
  std::string path = dir / "caf\xE9.txt";  // a Latin-1 name
  ombrix::testing::write_file(path, "x");
  Json stat = ombrix::testing::json_of(c.call("fs_stat", Json{{"path", path}}));
  // The three bytes EE BF A9 encode U+EFE9, whose low byte is the original 0xE9, so the raw byte
  // can be recovered from the name.
  EXPECT_EQ(stat["name"], "caf\xEE\xBF\xA9.txt");  // the wire form of the byte 0xE9
  EXPECT_EQ(stat["size"], 1);
  // Dumping throws on a string that is not UTF-8, so this covers the path in the answer as well as
  // the name.
  EXPECT_NO_THROW(stat.dump());
}

TEST(FsStat, FailuresNameThePath) {
  ScratchDir dir;
  CommandHarness c;
  // The expected message is built by joining the folder with the file name and the error text in
  // one literal, as the message starts with the path.
  EXPECT_EQ(ombrix::testing::error_of(c.call("fs_stat", Json{{"path", dir / "nope"}})),
            dir / "nope: No such file or directory (os error 2)");
  ombrix::testing::write_file(dir / "file", "x");
  // A regular file stands where a folder is needed, which gives error 20 instead of the 2 for a
  // missing name.
  EXPECT_EQ(ombrix::testing::error_of(c.call("fs_stat", Json{{"path", dir / "file/below"}})),
            dir / "file/below: Not a directory (os error 20)");
  EXPECT_EQ(ombrix::testing::error_of(c.call("fs_stat", Json{{"path", 1}})),
            "invalid args `path` for command `fs_stat`: invalid type: integer `1`, expected a string");
}

TEST(FsStat, ReadonlyMeansThisUserMayNotWrite) {
  // Root passes the write permission check whatever the mode bits say, so the expectation below
  // would not hold for it.
  if (::geteuid() == 0) GTEST_SKIP() << "root may write every file";
  ScratchDir dir;
  CommandHarness c;
  ombrix::testing::write_file(dir / "ro", "x");
  ASSERT_EQ(::chmod((dir / "ro").c_str(), 0444), 0);
  EXPECT_EQ(ombrix::testing::json_of(c.call("fs_stat", Json{{"path", dir / "ro"}}))["readonly"], true);
}

TEST(FsExists, IsTrueOnlyWhenTheMetadataCanBeRead) {
  ScratchDir dir;
  CommandHarness c;
  ombrix::testing::write_file(dir / "f", "");
  // The link itself exists but its target does not. Since fs_exists follows links, the case below
  // expects false.
  ASSERT_EQ(::symlink((dir / "gone").c_str(), (dir / "dangling").c_str()), 0);
  struct Case {
    std::string path;
    bool exists;
  };
  // An empty path and a path below a regular file are answered with false too, not with an error.
  for (const auto& k : std::vector<Case>{{dir / "f", true}, {dir.path(), true}, {dir / "missing", false},
                                         {dir / "dangling", false}, {"", false}, {dir / "f/x", false}})
    EXPECT_EQ(ombrix::testing::json_of(c.call("fs_exists", Json{{"path", k.path}})), Json(k.exists)) << k.path;
}

TEST(FsSameFile, IsTrueOnlyForOneFileUnderTwoNames) {
  ScratchDir dir;
  CommandHarness c;
  ombrix::testing::write_file(dir / "a", "1");
  // Same content as the first file on purpose: a comparison by content would wrongly call the two
  // files the same.
  ombrix::testing::write_file(dir / "b", "1");
  ASSERT_EQ(::link((dir / "a").c_str(), (dir / "hard").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "a").c_str(), (dir / "soft").c_str()), 0);
  struct Case {
    std::string a, b;
    bool same;
  };
  // Two equal strings that name a missing file give false, so the answer comes from the files
  // found and not from comparing the paths.
  for (const auto& k : std::vector<Case>{{dir / "a", dir / "a", true},
                                         {dir / "a", dir / "hard", true},
                                         {dir / "a", dir / "soft", true},
                                         {dir / "a", dir / "b", false},
                                         {dir / "a", dir / "missing", false},
                                         {dir / "missing", dir / "missing", false},
                                         {dir / "b", dir / "hard", false}})
    EXPECT_EQ(ombrix::testing::json_of(c.call("fs_same_file", Json{{"a", k.a}, {"b", k.b}})), Json(k.same))
        << k.a << " " << k.b;
}

TEST(FsNormalize, ResolvesLinksAndDotsOrAnswersTheInput) {
  ScratchDir dir;
  CommandHarness c;
  // The temporary folder may be reached through a link, so the expected results start from its
  // resolved path.
  std::string real = platform::canonical_path(dir.path()).value();
  ASSERT_EQ(::mkdir((dir / "a").c_str(), 0755), 0);
  ombrix::testing::write_file(dir / "a/file.txt", "");
  ASSERT_EQ(::symlink((dir / "a").c_str(), (dir / "l").c_str()), 0);
  struct Case {
    std::string in;
    std::string out;
  };
  // Resolving needs the file to exist. The path through the missing folder therefore comes back
  // unchanged, with its dots still in it.
  for (const auto& k : std::vector<Case>{{dir / "a/../a/./file.txt", real + "/a/file.txt"},
                                         {dir / "l/file.txt", real + "/a/file.txt"},
                                         {dir / "a//file.txt", real + "/a/file.txt"},
                                         {dir / "missing/../x", dir / "missing/../x"},
                                         {"", ""}})
    EXPECT_EQ(ombrix::testing::json_of(c.call("fs_normalize", Json{{"path", k.in}})), Json(k.out)) << k.in;
}

TEST(Paths, DisplayPathStripsOnlyTheExtendedLengthPrefix) {
  struct Case {
    std::string in, out;
  };
  // The UNC form gets its two leading backslashes back, but only in capitals: with lower-case unc
  // just the four-character prefix is removed. Three characters are not yet a prefix, so that
  // input stays as it is.
  for (const auto& k : std::vector<Case>{{"\\\\?\\C:\\x", "C:\\x"},
                                         {"\\\\?\\UNC\\server\\share\\x", "\\\\server\\share\\x"},
                                         {"\\\\?\\unc\\server\\x", "unc\\server\\x"},
                                         {"C:\\x", "C:\\x"},
                                         {"\\\\?\\", ""},
                                         {"\\\\?", "\\\\?"},
                                         {"/home/u/file", "/home/u/file"}})
    EXPECT_EQ(platform::display_path(k.in), k.out) << k.in;
}

TEST(Paths, FileNameAndParentFolder) {
  struct Case {
    std::string path, name, parent;
  };
  // A trailing slash is ignored, so /a/b/ has the name b and the parent /a. A path ending in two
  // dots has no name but still has a parent, and a bare file name has an empty parent.
  for (const auto& k : std::vector<Case>{{"/a/b.txt", "b.txt", "/a"},
                                         {"/a/b/", "b", "/a"},
                                         {"/a", "a", "/"},
                                         {"/", "", ""},
                                         {"b.txt", "b.txt", ""},
                                         {"dir/b.txt", "b.txt", "dir"},
                                         {"/a/..", "", "/a"},
                                         {"/a/.", "a", "/a"},
                                         {"", "", ""}}) {
    EXPECT_EQ(platform::file_name(k.path), k.name) << k.path;
    EXPECT_EQ(platform::parent_folder(k.path), k.parent) << k.path;
  }
  EXPECT_EQ(platform::os_error_text(2), "No such file or directory (os error 2)");
  // The quote, the backslash and the line feed each come out as a two-character escape, within
  // added quotes.
  EXPECT_EQ(platform::quoted_path("a\"b\\c\n"), "\"a\\\"b\\\\c\\n\"");
}

}  // namespace
}  // namespace ombrix::files
