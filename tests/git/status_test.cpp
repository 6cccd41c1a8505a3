/*
 * Checks how git's status output and the state files in its folder become one status record.
 * Parser tests feed in porcelain text, including damaged records, and compare the result field by
 * field. Repository tests bring a real repository into a given state, such as an unborn branch, a
 * lost upstream, or a merge, rebase or patch series that stopped, and then read its status. The
 * operation tests depend on git stopping midway, so a command that fails is often the expected
 * step there.
 */
#include "git/status.h"

#include <gtest/gtest.h>

#include "support/git_fixture.h"

namespace ombrix::git {
namespace {

using testing::GitSandbox;
using testing::TempRepo;
using namespace std::string_view_literals;

class StatusTest : public ::testing::Test {
 protected:
  // The sandbox is declared first because the repository's path is taken from it.
  GitSandbox sandbox;
  TempRepo repo{sandbox.path() / "repo"};

  // The result has two layers: reading can fail, or it can succeed and find no repository. Both
  // are recorded as failures here, and an empty status comes back so that the test can go on.
  // Tests that expect "no repository" call read_status directly.
  RepoStatus status_of(const std::string& path) {
    auto st = read_status(path);
    if (!st) ADD_FAILURE() << st.message();
    if (!st || !*st) {
      ADD_FAILURE() << "no repository at " << path;
      return {};
    }
    return **st;
  }
  RepoStatus status() { return status_of(repo.root()); }

  // Two branches that change the same line of "f.txt": "side" and "main" both one commit on
  // top of "base".
  void diverge() {
    // The side branch is created before main moves on, so both changes start from the same commit.
    // The helper ends on main, where merging or picking side must conflict.
    repo.write("f.txt", "base\n");
    repo.commit_all("base");
    repo.git({"branch", "side"});
    repo.write("f.txt", "main\n");
    repo.commit_all("main change");
    repo.git({"checkout", "-q", "side"});
    repo.write("f.txt", "side\n");
    repo.commit_all("side change");
    repo.git({"checkout", "-q", "main"});
  }
};

TEST(PorcelainParser, HeadersAndEveryRecordKind) {
  // Records end with NUL, and the path is whatever follows a fixed number of fields, which is why
  // names with blanks stay whole. A rename takes two NUL-terminated pieces, the new name and then
  // the old one. The literals are split after "\0" so that a following digit does not become part
  // of the escape.
  const auto out =
      "# branch.oid 0123456789abcdef\0# branch.head feature\0# branch.upstream origin/feature\0"
      "# branch.ab +3 -1\0# stash 2\0"
      "1 .M N... 100644 100644 100644 aaa bbb with space.txt\0"
      "2 R. N... 100644 100644 100644 aaa bbb R100 new name.txt\0old name.txt\0"
      "u UU N... 100644 100644 100644 100644 a b c conflict.txt\0"
      "? dir/untracked.txt\0! ignored.o\0"sv;
  PorcelainStatus st = parse_porcelain_status(out, "/r");
  EXPECT_EQ(st.head, "0123456");
  EXPECT_EQ(st.branch, "feature");
  EXPECT_EQ(st.upstream, "origin/feature");
  EXPECT_TRUE(st.ab_seen);
  EXPECT_EQ(st.ahead, 3u);
  EXPECT_EQ(st.behind, 1u);
  // Paths are joined to the given root. The last two flags mark a conflict and an untracked file.
  // The ignored.o record leaves no entry.
  std::vector<StatusFile> expected = {
      {"/r/with space.txt", std::nullopt, ".", "M", false, false},
      {"/r/new name.txt", "/r/old name.txt", "R", ".", false, false},
      {"/r/conflict.txt", std::nullopt, "U", "U", true, false},
      {"/r/dir/untracked.txt", std::nullopt, "?", "?", false, true},
  };
  EXPECT_EQ(st.files, expected);
}

TEST(PorcelainParser, MalformedRecordsAreSkippedOneByOne) {
  // The short rename record is the delicate one: it is dropped, but its source "src.txt" must be
  // consumed with it, or the parser would take that name for the next record. For the counts, "+x"
  // is no number and 99999999999 does not fit in 32 bits; both read as 0.
  const auto out =
      "# branch.oid (initial)\0# branch.head (detached)\0# branch.ab +x -99999999999\0"
      "1 short\0"                                   // too few fields
      "2 R. N... 1 2 a b R100 broken\0src.txt\0"  // too few fields: its source is still consumed
      "12 M. rest\0"                                // type of two characters
      "Z odd\0"
      "1 M. N... 100644 100644 100644 aaa bbb ok.txt\0"
      "2 R. N... 100644 100644 100644 aaa bbb R100 last.txt"sv;  // the stream ends: no source
  PorcelainStatus st = parse_porcelain_status(out, "/r");
  EXPECT_EQ(st.head, std::nullopt);
  EXPECT_EQ(st.branch, std::nullopt);
  EXPECT_EQ(st.ahead, 0u);
  EXPECT_EQ(st.behind, 0u);
  ASSERT_EQ(st.files.size(), 2u);
  EXPECT_EQ(st.files[0].path, "/r/ok.txt");
  // A rename cut off before its source is still listed under its new name, only without an
  // original path.
  EXPECT_EQ(st.files[1].path, "/r/last.txt");
  EXPECT_EQ(st.files[1].orig_path, std::nullopt);
}

TEST(PorcelainParser, CodesAndRemotes) {
  EXPECT_EQ(split_status_code("AM"), (std::pair<std::string, std::string>{"A", "M"}));
  // A missing character is filled with ".", the mark for "unchanged", so callers get two codes
  // even from short input.
  EXPECT_EQ(split_status_code("R"), (std::pair<std::string, std::string>{"R", "."}));
  EXPECT_EQ(split_status_code(""), (std::pair<std::string, std::string>{".", "."}));
  // Only fetch lines count, so origin keeps its https address and not the one for pushing. The
  // suffix includes the blank before "(fetch)": "up" has it and is kept with an empty address,
  // while "short" lacks it and is skipped, as is the line without a tab.
  auto remotes = parse_remotes(
      "origin\thttps://h/o.git (fetch)\r\norigin\tssh://push/o.git (push)\nweird line\n"
      "up\t (fetch)\nshort\t(fetch)\n");
  EXPECT_EQ(remotes, (std::vector<RemoteInfo>{{"origin", "https://h/o.git"}, {"up", ""}}));
}

TEST_F(StatusTest, OutsideARepositoryOrInsideItsGitFolderIsNone) {
  for (const std::string& path : {sandbox.home().string(), repo.path(".git")}) {
    auto st = read_status(path);
    // Being outside a repository is a normal answer, so the call succeeds and holds no status. The
    // inside of .git counts the same way, because it has no working tree.
    ASSERT_TRUE(st) << st.message();
    EXPECT_EQ(*st, std::nullopt) << path;
  }
}

TEST_F(StatusTest, UnbornBranchListsFiles) {
  repo.write("dir/sub/new file.txt", "x");
  RepoStatus st = status();
  EXPECT_EQ(st.root, repo.root());
  EXPECT_EQ(st.branch, "main");
  EXPECT_EQ(st.head, std::nullopt);
  EXPECT_EQ(st.head_parents, std::nullopt);
  EXPECT_EQ(st.operation, std::nullopt);
  ASSERT_EQ(st.files.size(), 1u);
  // The file itself is listed, not its folder as "dir/", which is what git prints by default when
  // a whole folder is untracked.
  EXPECT_EQ(st.files[0], (StatusFile{repo.path("dir/sub/new file.txt"), std::nullopt, "?", "?", false, true}));
}

TEST_F(StatusTest, DetachedHeadAndMergeCommitParents) {
  diverge();
  // The option -X ours settles the conflicting line in favour of main, so the merge finishes and
  // leaves a commit with two parents.
  repo.git({"merge", "-q", "--no-edit", "-X", "ours", "side"});
  RepoStatus merged = status();
  EXPECT_EQ(merged.head_parents, 2u);
  // HEAD~1 follows the first parent, so this is the "main change" commit, which has "base" as its
  // single parent.
  repo.git({"checkout", "-q", "--detach", "HEAD~1"});
  RepoStatus st = status();
  EXPECT_EQ(st.branch, std::nullopt);
  EXPECT_EQ(st.head, repo.head().substr(0, 7));
  EXPECT_EQ(st.head_parents, 1u);
}

TEST_F(StatusTest, FileKindsAndNamesAsGitPrintsThem) {
  repo.write("mod.txt", "1\n");
  repo.write("old.txt", "rename me\n");
  repo.write("gone.txt", "x\n");
  repo.commit_all("first");
  repo.write("mod.txt", "2\n");
  repo.git({"mv", "old.txt", "new.txt"});
  repo.remove("gone.txt");
  // Quotes, a line feed and non-ASCII letters are what git would normally quote in its output. The
  // status must carry the names unquoted.
  repo.write("a \"quoted\"\nname.txt", "q");
  repo.write("caf\xc3\xa9 \xe2\x9c\x93.txt", "u");
  repo.write("raw\xff.txt", "b");
  RepoStatus st = status();
  // The rename was staged by git mv and so carries "R" in the first code, while the edit and the
  // deletion were not staged and use the second. The byte 0xff is not valid UTF-8 and comes out as
  // the replacement character U+FFFD, encoded ef bf bd, so that path no longer matches the name on
  // disk.
  std::vector<StatusFile> expected = {
      {repo.path("gone.txt"), std::nullopt, ".", "D", false, false},
      {repo.path("mod.txt"), std::nullopt, ".", "M", false, false},
      {repo.path("new.txt"), repo.path("old.txt"), "R", ".", false, false},
      {repo.path("a \"quoted\"\nname.txt"), std::nullopt, "?", "?", false, true},
      {repo.path("caf\xc3\xa9 \xe2\x9c\x93.txt"), std::nullopt, "?", "?", false, true},
      {repo.path("raw\xef\xbf\xbd.txt"), std::nullopt, "?", "?", false, true},
  };
  EXPECT_EQ(st.files, expected);
}

TEST_F(StatusTest, UpstreamAheadBehindAndGone) {
  TempRepo remote(sandbox.path() / "remote.git", false);
  remote.git({"init", "-q", "--bare"});
  repo.write("f", "0");
  repo.commit_all("c0");
  repo.git({"remote", "add", "origin", remote.root()});
  repo.git({"push", "-q", "--set-upstream", "origin", "main"});
  // Gives the remote a separate push address, so that the remotes check below can tell which of
  // the two is reported.
  repo.git({"remote", "set-url", "--push", "origin", "/somewhere/else.git"});
  // One commit on the remote that we do not have, three of ours it does not have.
  TempRepo clone(sandbox.path() / "clone", false);
  clone.git({"clone", "-q", remote.root(), "."});
  clone.write("theirs", "t");
  clone.commit_all("theirs");
  clone.git({"push", "-q", "origin", "main"});
  for (int i = 1; i <= 3; ++i) {
    repo.write("f", std::to_string(i));
    repo.commit_all("c" + std::to_string(i));
  }
  // Fetching by path does not use the refspec configured for origin, so it is spelled out here.
  // Without it refs/remotes/origin/main would not move.
  repo.git({"fetch", "-q", remote.root(), "+refs/heads/*:refs/remotes/origin/*"});
  RepoStatus st = status();
  EXPECT_EQ(st.upstream, "origin/main");
  EXPECT_FALSE(st.upstream_gone);
  // c1, c2 and c3 exist only here, and "theirs" only on the remote, which gives 3 ahead and 1
  // behind.
  EXPECT_EQ(st.ahead, 3u);
  EXPECT_EQ(st.behind, 1u);
  EXPECT_EQ(st.remotes, (std::vector<RemoteInfo>{{"origin", remote.root()}}));

  remote.git({"branch", "-D", "main"});
  // Pruning deletes the remote-tracking ref, while the branch configuration still names
  // origin/main. The upstream is therefore still reported, but marked as gone, and with nothing to
  // compare against both counts are 0.
  repo.git({"fetch", "-q", "--prune", remote.root(), "+refs/heads/*:refs/remotes/origin/*"});
  RepoStatus gone = status();
  EXPECT_EQ(gone.upstream, "origin/main");
  EXPECT_TRUE(gone.upstream_gone);
  EXPECT_EQ(gone.ahead, 0u);
  EXPECT_EQ(gone.behind, 0u);
}

TEST_F(StatusTest, MergeStoppedOnConflicts) {
  diverge();
  EXPECT_FALSE(repo.try_git({"merge", "side"}).ok);
  RepoStatus st = status();
  EXPECT_EQ(st.operation, "merge");
  // Only the subject is reported. Git's message file also lists the conflicting files after a
  // failed merge, and none of that may show up here.
  EXPECT_EQ(st.operation_message, "Merge branch 'side'");
  EXPECT_EQ(st.operation_step, std::nullopt);
  ASSERT_EQ(st.files.size(), 1u);
  EXPECT_EQ(st.files[0], (StatusFile{repo.path("f.txt"), std::nullopt, "U", "U", true, false}));
}

TEST_F(StatusTest, CherryPickAndRevertStoppedOnConflicts) {
  diverge();
  EXPECT_FALSE(repo.try_git({"cherry-pick", "side"}).ok);
  EXPECT_EQ(status().operation, "cherry-pick");
  // Ends the first operation, so that the revert below starts from a clean tree and its state is
  // the only one present.
  repo.git({"cherry-pick", "--abort"});
  repo.write("f.txt", "later\n");
  repo.commit_all("later");
  // HEAD~1 is "main change". Undoing it would turn "main" into "base", but the line now says
  // "later", so the revert stops on a conflict.
  EXPECT_FALSE(repo.try_git({"revert", "--no-edit", "HEAD~1"}).ok);
  RepoStatus st = status();
  EXPECT_EQ(st.operation, "revert");
  EXPECT_NE(st.operation_message, std::nullopt);
}

TEST_F(StatusTest, InteractiveRebaseStepCountsNoExecOrComments) {
  repo.write("f", "base");
  std::string base = repo.commit_all("base");
  std::vector<std::string> ids;
  for (int i = 1; i <= 5; ++i) {
    repo.write("f" + std::to_string(i), "x");
    ids.push_back(repo.commit_all("c" + std::to_string(i)));
  }
  // Seven lines are commands, but only the five with a commit count as steps; the exec and x
  // lines, the comment and the blank line do not. The rebase stops at the edit, which is step 2 of
  // 5, where counting the exec lines as well would give a total of 7.
  std::string todo = "pick " + ids[0] + "\nedit " + ids[1] + "\nexec true\n# a comment\n\nx true\npick " + ids[2] +
                     "\npick " + ids[3] + "\npick " + ids[4] + "\n";
  std::string editor = repo.path(".git/todo-editor.sh");
  testing::write_file(repo.path(".git/wanted-todo"), todo);
  testing::write_file(editor, "#!/bin/sh\ncp '" + repo.path(".git/wanted-todo") + "' \"$1\"\n");
  std::filesystem::permissions(editor, std::filesystem::perms::owner_all);
  sandbox.env().set("GIT_SEQUENCE_EDITOR", editor);
  repo.git({"rebase", "-q", "-i", base});
  RepoStatus st = status();
  EXPECT_EQ(st.operation, "rebase");
  ASSERT_TRUE(st.operation_step);
  EXPECT_EQ(*st.operation_step, (std::pair<std::uint32_t, std::uint32_t>{2, 5}));
}

TEST_F(StatusTest, PatchSeriesStepFromNextAndLast) {
  diverge();
  repo.git({"checkout", "-q", "side"});
  repo.write("g.txt", "second patch\n");
  repo.commit_all("second");
  std::string patches = (sandbox.path() / "patches").string();
  repo.git({"format-patch", "-q", "-o", patches, "main..side"});
  repo.git({"checkout", "-q", "main"});
  std::vector<std::string> args = {"am", "-q"};
  for (const auto& e : std::filesystem::directory_iterator(patches)) args.push_back(e.path().string());
  // Directory iteration has no defined order. Format-patch numbers its file names, so sorting puts
  // the patches in order; the offset of 2 leaves "am" and "-q" in front.
  std::sort(args.begin() + 2, args.end());
  // The first patch expects the line "base", but main has "main", so the series stops at patch 1
  // of 2.
  EXPECT_FALSE(repo.try_git(args).ok);
  RepoStatus st = status();
  EXPECT_EQ(st.operation, "am");
  ASSERT_TRUE(st.operation_step);
  EXPECT_EQ(*st.operation_step, (std::pair<std::uint32_t, std::uint32_t>{1, 2}));
}

TEST_F(StatusTest, StashesNewestFirst) {
  repo.write("f", "0");
  repo.commit_all("c0");
  for (int i = 1; i <= 2; ++i) {
    // The stash command puts f back to "0", so the next round has a change to stash again.
    repo.write("f", std::to_string(i));
    repo.git({"stash", "-q"});
  }
  std::string newest = repo.git({"rev-parse", "stash@{0}"});
  // Drops the line feed that git prints after the id.
  newest.pop_back();
  RepoStatus st = status();
  EXPECT_EQ(st.stash, newest);
  EXPECT_EQ(st.stash_count, 2u);
  EXPECT_EQ(stash_ids(repo.root()).size(), 2u);
}

TEST_F(StatusTest, NumberAndTodoFiles) {
  std::string dir = repo.path(".git");
  // Surrounding blanks and a plus sign are accepted. A minus sign, a letter or 4294967296, one
  // more than 32 bits can hold, makes the number absent instead of 0 or a clipped value.
  struct Case {
    std::string text;
    std::optional<std::uint32_t> number;
  } cases[] = {{" 7\n", 7}, {"+3", 3}, {"-1", std::nullopt}, {"x", std::nullopt}, {"4294967296", std::nullopt}};
  for (const auto& c : cases) {
    testing::write_file(dir + "/n", c.text);
    EXPECT_EQ(read_number_file(dir + "/n"), c.number) << c.text;
  }
  EXPECT_EQ(read_number_file(dir + "/absent"), std::nullopt);
  // Five lines count: "p", "  pick a", "exec" alone, "x " and "x". "exec make", the comment and
  // the empty line do not.
  testing::write_file(dir + "/todo", "p\n  pick a\nexec make\nexec\nx \nx\n#c\n\n");
  // "exec" alone (4 characters) and "x" alone count; "x " trims to "x" and counts too.
  EXPECT_EQ(count_todo_steps(dir, "todo"), 5u);
  EXPECT_EQ(count_todo_steps(dir, "absent"), std::nullopt);
}

}  // namespace
}  // namespace ombrix::git
