/*
 * Checks staging, unstaging and discarding of absolute paths, and the splitting of long path lists
 * into several git runs. Each fixture test starts from one commit with three tracked files and an
 * ignore rule for *.o, changes files, calls one command, and then reads the short status and the
 * files' contents. Discarding treats two kinds of files differently: tracked ones go back to their
 * content in the index, untracked ones move to the sandbox's Trash. Several tests cover failures,
 * above all that a refused or failed call destroys nothing of the user's.
 */
#include "git/staging.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/git_fixture.h"

namespace ombrix::git {
namespace {

using testing::GitSandbox;
using testing::TempRepo;
namespace fs = std::filesystem;

class StagingTest : public ::testing::Test {
 protected:
  GitSandbox sandbox;
  TempRepo repo{sandbox.path() / "repo"};

  void SetUp() override {
    repo.write("a.txt", "a1\n");
    repo.write("b.txt", "b1\n");
    repo.write("dir/c.txt", "c1\n");
    repo.write(".gitignore", "*.o\n");
    repo.commit_all("first");
  }

  // The names in the Trash's files folder.
  std::vector<std::string> trashed() {
    std::vector<std::string> names;
    // The Trash does not exist until something is moved there, so a missing folder counts as
    // empty.
    if (!fs::exists(sandbox.trash() / "files")) return names;
    for (const auto& e : fs::directory_iterator(sandbox.trash() / "files")) names.push_back(e.path().filename());
    // Directory listings come in no fixed order; sorting makes them comparable with a written
    // list.
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(StagingTest, StageCountsEditsDeletionsNewFilesAndFolders) {
  repo.write("a.txt", "a2\n");
  repo.remove("b.txt");
  repo.write("dir/new one.txt", "n\n");
  repo.write("dir/deeper/x.txt", "x\n");
  // A quote, a newline and a byte that is not UTF-8: the name must travel both ways as raw bytes,
  // without git's quoting.
  const std::string odd = "we\"ird\nna me\xff.txt";
  repo.write(odd, "o\n");
  // A deleted file is passed like any other path and its deletion is staged. The folder brings in
  // both new files below it, one of them a level deeper.
  ASSERT_TRUE(stage_paths(repo.root(), {repo.path("a.txt"), repo.path("b.txt"), repo.path("dir"), repo.path(odd)}));
  EXPECT_EQ(repo.short_status(),
            "M  a.txt|D  b.txt|A  dir/deeper/x.txt|A  dir/new one.txt|A  " + odd + "|");
}

// PATH leads to no git, so a call that tried to start it would fail. Success shows that an empty
// list is answered beforehand; handed on to git, it could come to mean the whole tree.
TEST_F(StagingTest, EmptyListRunsNothing) {
  sandbox.env().set("PATH", (sandbox.path() / "nothing").string());
  EXPECT_TRUE(stage_paths(repo.root(), {}));
  EXPECT_TRUE(unstage_paths(repo.root(), {}));
  EXPECT_TRUE(discard_paths(repo.root(), {}));
}

TEST_F(StagingTest, OnePathOutsideFailsTheWholeCommandFirst) {
  repo.write("a.txt", "a2\n");
  repo.write("b.txt", "b2\n");
  // Swaps the last four letters, "repo", for "REPO", which on Linux is another folder.
  const std::string wrong_case = repo.root().substr(0, repo.root().size() - 4) + "REPO/b.txt";
  // The third path has the root as a prefix of its text but belongs to a sibling folder, repo2.
  for (const std::string& outside : {std::string("/etc/passwd"), wrong_case, repo.root() + "2/x"}) {
    auto staged = stage_paths(repo.root(), {repo.path("a.txt"), outside});
    ASSERT_FALSE(staged);
    EXPECT_EQ(staged.message(), outside + " is not inside the repository " + repo.root());
    EXPECT_FALSE(discard_paths(repo.root(), {repo.path("a.txt"), outside}));
  }
  // a.txt came first and was valid, yet it was neither staged nor reverted: the whole list is
  // checked before anything is changed.
  EXPECT_EQ(repo.short_status(), " M a.txt| M b.txt|");
  EXPECT_EQ(repo.read("a.txt"), "a2\n");
}

TEST_F(StagingTest, PathsThroughALinkIntoTheRepositoryAreAccepted) {
  repo.write("dir/c.txt", "c2\n");
  // The link lies outside the repository and points into it, so the path must be resolved before
  // it can be matched with the root.
  fs::create_directory_symlink(repo.path("dir"), sandbox.path() / "shortcut");
  ASSERT_TRUE(stage_paths(repo.root(), {(sandbox.path() / "shortcut/c.txt").string()}));
  EXPECT_EQ(repo.short_status(), "M  dir/c.txt|");
}

TEST_F(StagingTest, UnstageKeepsTheWorkingTree) {
  repo.write("a.txt", "a2\n");
  repo.write("n.txt", "new\n");
  repo.git({"add", "-A"});
  ASSERT_TRUE(unstage_paths(repo.root(), {repo.path("a.txt"), repo.path("n.txt")}));
  // Only the index goes back to the commit: the edit in a.txt stays as an unstaged change and the
  // new file becomes untracked again.
  EXPECT_EQ(repo.short_status(), " M a.txt|?? n.txt|");
  EXPECT_EQ(repo.read("a.txt"), "a2\n");
}

// Without a commit there is no HEAD to restore the index from, so the entries have to be removed
// from it instead. A folder covers the files below it, and a path that was not in the index must
// not make the call fail.
TEST_F(StagingTest, UnstageBeforeTheFirstCommitLeavesFilesUntracked) {
  TempRepo fresh(sandbox.path() / "fresh");
  fresh.write("x.txt", "x");
  fresh.write("sub/y.txt", "y");
  fresh.git({"add", "-A"});
  fresh.write("untracked.txt", "u");
  ASSERT_TRUE(unstage_paths(fresh.root(), {fresh.path("x.txt"), fresh.path("sub"), fresh.path("untracked.txt")}));
  EXPECT_EQ(fresh.short_status(), "?? sub/y.txt|?? untracked.txt|?? x.txt|");
  EXPECT_EQ(fresh.read("sub/y.txt"), "y");
}

// Discarding goes back to the index, not to the last commit. a.txt returns to its staged text,
// while b.txt has nothing staged and so returns to the committed one.
TEST_F(StagingTest, DiscardKeepsStagedContentAndDropsLaterEdits) {
  repo.write("a.txt", "staged\n");
  repo.git({"add", "a.txt"});
  repo.write("a.txt", "later edit\n");
  repo.write("b.txt", "b2\n");
  ASSERT_TRUE(discard_paths(repo.root(), {repo.path("a.txt"), repo.path("b.txt")}));
  EXPECT_EQ(repo.read("a.txt"), "staged\n");
  EXPECT_EQ(repo.read("b.txt"), "b1\n");
  EXPECT_EQ(repo.short_status(), "M  a.txt|");
}

// One call mixes an untracked folder with an edited tracked file. build.o matches the *.o rule and
// must survive, though it lies in the folder that was passed.
TEST_F(StagingTest, DiscardSendsUntrackedFilesToTheTrashAndLeavesIgnoredOnes) {
  repo.write("junk/one.txt", "1");
  repo.write("junk/deep/two.txt", "2");
  repo.write("junk/build.o", "ignored");
  repo.write("a.txt", "edited\n");
  ASSERT_TRUE(discard_paths(repo.root(), {repo.path("junk"), repo.path("a.txt")}));
  EXPECT_EQ(repo.read("a.txt"), "a1\n");
  EXPECT_FALSE(repo.exists("junk/one.txt"));
  EXPECT_FALSE(repo.exists("junk/deep/two.txt"));
  EXPECT_TRUE(repo.exists("junk/build.o"));
  EXPECT_TRUE(repo.exists("junk/deep"));  // folders stay
  EXPECT_EQ(trashed(), (std::vector<std::string>{"one.txt", "two.txt"}));
  // The Trash keeps a small record beside each file with the full path it came from, which is what
  // makes restoring possible. The search stops before the date, since that changes with each run.
  std::string info = testing::read_file(sandbox.trash() / "info/two.txt.trashinfo");
  EXPECT_NE(info.find("[Trash Info]\nPath=" + repo.path("junk/deep/two.txt") + "\nDeletionDate="), std::string::npos)
      << info;
  EXPECT_EQ(testing::read_file(sandbox.trash() / "files/two.txt"), "2");
}

TEST_F(StagingTest, SameNameTwiceInTheTrashKeepsBoth) {
  repo.write("x/same.txt", "first");
  repo.write("y/same.txt", "second");
  ASSERT_TRUE(discard_paths(repo.root(), {repo.path("x"), repo.path("y")}));
  // The later file gets a number after its whole name, so the first one is not overwritten.
  EXPECT_EQ(trashed(), (std::vector<std::string>{"same.txt", "same.txt.2"}));
  EXPECT_EQ(testing::read_file(sandbox.trash() / "files/same.txt.2"), "second");
}

TEST_F(StagingTest, UnavailableTrashFailsAndDeletesNothing) {
  fs::create_directories(sandbox.trash().parent_path());
  // A plain file where the Trash folder belongs makes it impossible to create anything inside.
  testing::write_file(sandbox.trash(), "not a folder");
  repo.write("keep me.txt", "precious");
  repo.write("a.txt", "edited\n");
  auto discarded = discard_paths(repo.root(), {repo.path("keep me.txt"), repo.path("a.txt")});
  ASSERT_FALSE(discarded);
  // Only the start of the message is fixed; the system's reason follows it.
  EXPECT_EQ(discarded.message().rfind("Could not move " + repo.path("keep me.txt") + " to the Trash: ", 0), 0u)
      << discarded.message();
  EXPECT_EQ(repo.read("keep me.txt"), "precious");
  EXPECT_EQ(repo.read("a.txt"), "a1\n");  // the tracked part is done before the Trash
}

// Both branches changed a.txt, so it is unmerged and the index has no single version to go back
// to. Git refuses, its message is passed on, and the file with the conflict in it stays as it was.
TEST_F(StagingTest, DiscardOfAConflictedFileAnswersGitsRefusal) {
  repo.git({"branch", "side"});
  repo.write("a.txt", "main\n");
  repo.commit_all("main");
  repo.git({"checkout", "-q", "side"});
  repo.write("a.txt", "side\n");
  repo.commit_all("side");
  repo.git({"checkout", "-q", "main"});
  EXPECT_FALSE(repo.try_git({"merge", "side"}).ok);
  const std::string before = repo.read("a.txt");
  auto discarded = discard_paths(repo.root(), {repo.path("a.txt")});
  ASSERT_FALSE(discarded);
  EXPECT_NE(discarded.message().find("a.txt"), std::string::npos) << discarded.message();
  EXPECT_EQ(repo.read("a.txt"), before);
}

TEST_F(StagingTest, CorruptIndexAnswersGitsText) {
  testing::write_file(repo.path(".git/index"), "garbage that is not an index");
  repo.write("a.txt", "a2\n");
  auto staged = stage_paths(repo.root(), {repo.path("a.txt")});
  ASSERT_FALSE(staged);
  EXPECT_NE(staged.message().find("index"), std::string::npos) << staged.message();
  EXPECT_EQ(repo.read("a.txt"), "a2\n");
}

// Batches are limited by the length of the paths, not by a fixed number of them. Nine full batches
// of 1043 make 9387, which leaves 613 of the 10000. A path too long to share gets a batch of its
// own, and "b" is not moved forward to join "a", so the order is kept.
TEST(LsFilesBatches, WeightRule) {
  std::vector<std::string> paths(10'000, std::string(20, 'p'));
  auto batches = ls_files_batches(paths);
  ASSERT_EQ(batches.size(), 10u);
  for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(batches[i].size(), 1043u) << i;
  EXPECT_EQ(batches[9].size(), 613u);
  auto lone = ls_files_batches({"a", std::string(30'000, 'x'), "b"});
  ASSERT_EQ(lone.size(), 3u);
  EXPECT_EQ(lone[1].size(), 1u);
  EXPECT_EQ(ls_files_batches({}).size(), 1u);  // one run with no path
}

TEST_F(StagingTest, LsFilesBatchedListsInOrderAcrossBatches) {
  std::vector<std::string> rels;
  for (int i = 0; i < 1500; ++i) {
    // Counting from 10000 gives each number five digits, so sorting by name equals the order of
    // creation.
    std::string name = "many/file-" + std::to_string(10000 + i) + ".txt";
    repo.write(name, "x");
    rels.push_back(name);
  }
  // Guards the test itself: with a single batch it would say nothing about joining results.
  ASSERT_GT(ls_files_batches(rels).size(), 1u);
  auto listed = ls_files_batched(repo.root(), {"--others", "--exclude-standard"}, rels);
  ASSERT_TRUE(listed) << listed.message();
  // The lists are joined in the order of the batches, with nothing lost or doubled where one batch
  // ends and the next begins.
  EXPECT_EQ(*listed, rels);
}

}  // namespace
}  // namespace ombrix::git
