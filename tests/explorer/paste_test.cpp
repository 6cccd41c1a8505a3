// Pasting on real files: free names for copies and moves, the into-itself refusal by resolved
// path and exact case, the no-op move, partial failures, and the clipboard after a move.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "explorer/paste.h"
#include "support/command_harness.h"
#include "support/scratch.h"

namespace ombrix::explorer {
namespace {

std::filesystem::path put(const testing::ScratchDir& dir, const std::string& name, std::string_view bytes) {
  std::filesystem::create_directories((dir / name).parent_path());
  return dir.write(name, bytes);
}


namespace fs = std::filesystem;
using testing::CommandHarness;
using testing::json_of;
using testing::read_file;
using testing::write_file;

// A refused or failed source does not fail the command. It is reported in the "error" member of
// its own item, so json_of can read the answer in those cases too.
Json paste(CommandHarness& h, std::vector<std::string> sources, const fs::path& dest, bool mv) {
  return json_of(h.call("files_paste", Json{{"sources", sources}, {"dest", dest.string()}, {"mv", mv}}));
}

TEST(PasteNames, CandidatesForCopiesAndMoves) {
  struct Case {
    const char* name;
    bool dir, move;
    unsigned attempt;
    const char* want;
  };
  // Copies start at " - Copy" and then count from 2, so attempt 1 gives "(2)". Moves have no
  // unnumbered form and use attempt + 2, so attempt 3 gives "(5)". The suffix goes before the last
  // dot, except for a folder or a name whose one dot comes first, where there is no extension to
  // keep.
  for (const auto& c : std::vector<Case>{{"a.txt", false, false, 0, "a - Copy.txt"},
                                         {"a.txt", false, false, 1, "a - Copy (2).txt"},
                                         {"a.txt", false, true, 0, "a (2).txt"},
                                         {"a.tar.gz", false, false, 0, "a.tar - Copy.gz"},
                                         {".gitignore", false, false, 0, ".gitignore - Copy"},
                                         {"notes.2024", true, false, 0, "notes.2024 - Copy"},
                                         {"Makefile", false, true, 3, "Makefile (5)"}})
    EXPECT_EQ(paste_candidate(c.name, c.dir, c.move, c.attempt), c.want) << c.name;
}

TEST(Paste, CopiesIntoTheSameFolderUnderFreeNames) {
  CommandHarness h;
  auto a = put(h.dir, "w/a.txt", "A");
  auto first = paste(h, {a.string()}, h.dir / "w", false);
  // The same request again: "a.txt" and "a - Copy.txt" are both taken by now, so the next
  // candidate is used.
  auto second = paste(h, {a.string()}, h.dir / "w", false);
  EXPECT_EQ(first[0]["to"], (h.dir / "w/a - Copy.txt").string());
  EXPECT_EQ(second[0]["to"], (h.dir / "w/a - Copy (2).txt").string());
  EXPECT_TRUE(second[0]["error"].is_null());
  EXPECT_EQ(read_file(h.dir / "w/a - Copy (2).txt"), "A");
  std::vector<std::string> keys;
  for (auto it = first[0].begin(); it != first[0].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"from", "to", "error"}));
}

TEST(Paste, MovesTakeNumberedNamesAndKeepBothFiles) {
  CommandHarness h;
  auto a = put(h.dir, "src/a.txt", "moved");
  put(h.dir, "dst/a.txt", "resident");
  auto r = paste(h, {a.string()}, h.dir / "dst", true);
  // The move renames itself around the file that is already there; neither content may be lost.
  EXPECT_EQ(r[0]["to"], (h.dir / "dst/a (2).txt").string());
  EXPECT_EQ(read_file(h.dir / "dst/a.txt"), "resident");
  EXPECT_EQ(read_file(h.dir / "dst/a (2).txt"), "moved");
  EXPECT_FALSE(fs::exists(a));
}

TEST(Paste, MoveIntoItsOwnFolderIsANoOp) {
  CommandHarness h;
  auto a = put(h.dir, "w/a.txt", "A");
  // The trailing slash makes the destination differ as text from the file's own folder, and it
  // must still be recognised as the same place. Otherwise the file would be renamed to "a
  // (2).txt".
  auto r = paste(h, {a.string()}, h.dir / "w/", true);
  // Null in both members is how the answer says that nothing was done and nothing went wrong.
  EXPECT_TRUE(r[0]["to"].is_null());
  EXPECT_TRUE(r[0]["error"].is_null());
  EXPECT_EQ(read_file(a), "A");
}

TEST(Paste, FolderIntoItselfByResolvedPathAndExactCase) {
  CommandHarness h;
  fs::create_directories(h.dir / "work/src/lib");
  write_file(h.dir / "work/src/lib/x.c", "x");
  // "work/src-old" begins with the text "work/src" without lying inside it, so a plain prefix
  // comparison would wrongly refuse the paste below.
  fs::create_directories(h.dir / "work/src-old");
  fs::create_directories(h.dir / "work/Src");
  // This path shows no sign of "src" but resolves to a folder inside it, so the refusal has to
  // work on resolved paths.
  fs::create_symlink(h.dir / "work/src/lib", h.dir / "alias");
  auto src = (h.dir / "work/src").string();
  const std::string refused = "cannot paste the folder \u201csrc\u201d into itself";
  EXPECT_EQ(paste(h, {src}, h.dir / "work/src/lib", false)[0]["error"], refused);
  EXPECT_EQ(paste(h, {src}, h.dir / "alias", true)[0]["error"], refused);
  EXPECT_EQ(paste(h, {src}, h.dir / "work/src", false)[0]["error"], refused);
  // One of the refused requests was a move, so the source must still be complete.
  EXPECT_TRUE(fs::exists(h.dir / "work/src/lib/x.c"));
  auto beside = paste(h, {src}, h.dir / "work/src-old", false);
  EXPECT_TRUE(beside[0]["error"].is_null());
  EXPECT_EQ(read_file(h.dir / "work/src-old/src/lib/x.c"), "x");
  // Another folder that differs only by case is a real move target on this file system.
  auto moved = paste(h, {(h.dir / "work/src-old/src").string()}, h.dir / "work/Src", true);
  EXPECT_EQ(moved[0]["to"], (h.dir / "work/Src/src").string());
}

TEST(Paste, EachSourceFailsOnItsOwn) {
  CommandHarness h;
  auto ok = put(h.dir, "w/ok.txt", "ok");
  auto missing = (h.dir / "w/missing.txt").string();
  fs::create_directories(h.dir / "dst");
  // The failing sources come first on purpose: the good file after them must still be copied, and
  // the answers keep the order of the sources.
  auto r = paste(h, {missing, "/", ok.string()}, h.dir / "dst", false);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0]["error"], missing + ": No such file or directory (os error 2)");
  EXPECT_EQ(r[1]["error"], "cannot paste a drive root");
  EXPECT_EQ(r[2]["to"], (h.dir / "dst/ok.txt").string());
  EXPECT_EQ(r[0]["from"], missing);
}

TEST(Paste, FailedFolderCopyLeavesNoPartialTree) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  CommandHarness h;
  put(h.dir, "tree/a", "a");
  // Mode 0 makes this file unreadable, so the copy fails inside the tree. Folder order is up to
  // the file system, so "a" may or may not have been copied by then.
  auto closed = put(h.dir, "tree/z-closed", "secret");
  ::chmod(closed.c_str(), 0);
  fs::create_directories(h.dir / "dst");
  auto r = paste(h, {(h.dir / "tree").string()}, h.dir / "dst", false);
  ::chmod(closed.c_str(), 0600);
  EXPECT_EQ(r[0]["error"], "Permission denied (os error 13)");
  EXPECT_TRUE(r[0]["to"].is_null());
  // The failed copy must clear away what it had already made, including the new top folder. A
  // later paste then finds the name free.
  EXPECT_FALSE(fs::exists(h.dir / "dst/tree"));
  EXPECT_EQ(read_file(h.dir / "tree/a"), "a");
}

TEST(Paste, CopyKeepsModeAndFollowsFileLinks) {
  CommandHarness h;
  auto tool = put(h.dir, "w/tool.sh", "#!/bin/sh\n");
  ::chmod(tool.c_str(), 0755);
  fs::create_symlink(tool, h.dir / "w/tool-link");
  fs::create_directories(h.dir / "dst");
  auto r = paste(h, {tool.string(), (h.dir / "w/tool-link").string()}, h.dir / "dst", false);
  struct stat st {};
  ASSERT_EQ(::stat((h.dir / "dst/tool.sh").c_str(), &st), 0);
  // The mask removes the file type bits that st_mode also carries and leaves the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  // A link named directly as a source is followed and arrives as an ordinary file with the
  // target's content. Links found inside a pasted folder are treated differently, as the next test
  // shows.
  EXPECT_FALSE(fs::is_symlink(h.dir / "dst/tool-link"));
  EXPECT_EQ(read_file(h.dir / "dst/tool-link"), "#!/bin/sh\n");
}

// Links inside a pasted folder are copied as links: one to a file elsewhere, one that points
// nowhere and one that loops all arrive as they were, with the rest of the tree. A pasted link
// that cannot be followed arrives as a link too.
TEST(Paste, LinksInsideAFolderAreCopiedAsLinks) {
  CommandHarness h;
  put(h.dir, "tree/a.txt", "a");
  put(h.dir, "tree/sub/b.txt", "b");
  auto outside = put(h.dir, "elsewhere.txt", "outside");
  fs::create_symlink(outside, h.dir / "tree/to-file");
  fs::create_symlink("nowhere", h.dir / "tree/dangling");
  fs::create_symlink("loop", h.dir / "tree/sub/loop");
  // The target is relative, so the copied link leads to the copied "sub" and not back into the
  // source tree.
  fs::create_symlink("sub", h.dir / "tree/to-folder");
  fs::create_symlink("gone", h.dir / "lone-dangling");
  fs::create_directories(h.dir / "dst");
  auto r = paste(h, {(h.dir / "tree").string(), (h.dir / "lone-dangling").string()}, h.dir / "dst", false);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_TRUE(r[0]["error"].is_null()) << r[0]["error"];
  EXPECT_TRUE(r[1]["error"].is_null()) << r[1]["error"];
  auto copy = h.dir / "dst/tree";
  EXPECT_EQ(read_file(copy / "a.txt"), "a");
  EXPECT_EQ(read_file(copy / "sub/b.txt"), "b");
  struct Link {
    const char* at;
    fs::path holds;
  } links[] = {{"to-file", outside}, {"dangling", "nowhere"}, {"sub/loop", "loop"}, {"to-folder", "sub"}};
  for (const auto& l : links) {
    EXPECT_TRUE(fs::is_symlink(copy / l.at)) << l.at;
    std::error_code ec;
    // read_symlink returns the stored target without resolving it, so relative, dangling and
    // looping links can be compared exactly. With the error code it returns an empty path on
    // failure instead of throwing, which then counts as a mismatch.
    EXPECT_EQ(fs::read_symlink(copy / l.at, ec), l.holds) << l.at;
  }
  EXPECT_TRUE(fs::is_symlink(h.dir / "dst/lone-dangling"));
  EXPECT_EQ(read_file(outside), "outside");
}

TEST(Paste, MovePasteEmptiesTheClipboard) {
  CommandHarness h;
  auto a = put(h.dir, "w/a.txt", "A");
  fs::create_directories(h.dir / "dst");
  h.call("files_to_clipboard", Json{{"paths", {a.string()}}, {"cut", true}});
  auto clip = json_of(h.call("files_from_clipboard"));
  ASSERT_EQ(clip["paths"].size(), 1u);
  // Passes on the paths as the clipboard returned them, so the whole cut and paste round trip is
  // covered.
  paste(h, clip["paths"].get<std::vector<std::string>>(), h.dir / "dst", true);
  auto after = json_of(h.call("files_from_clipboard"));
  // The cut paths no longer exist after the move, so leaving them on the clipboard would offer a
  // second paste that can only fail.
  EXPECT_TRUE(after["paths"].empty());
  EXPECT_EQ(read_file(h.dir / "dst/a.txt"), "A");
}

}  // namespace
}  // namespace ombrix::explorer
