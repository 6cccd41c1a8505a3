/*
 * Tests making commits from staged changes and reading a file as it stood at a revision or in the
 * index. The commit tests check the returned summary and short id against what git itself then
 * reports. The show tests share one repository whose main file differs in the commit, the index
 * and the working tree, so the text shows where it was read from. An error, a file that does not
 * exist at the revision, and a file with content are three separate outcomes.
 */
#include "git/commit.h"

#include <gtest/gtest.h>

#include "git/show.h"
#include "support/git_fixture.h"

namespace ombrix::git {
namespace {

using testing::GitSandbox;
using testing::TempRepo;

class CommitTest : public ::testing::Test {
 protected:
  GitSandbox sandbox;
  TempRepo repo{sandbox.path() / "repo"};

  // %B prints the message as stored and git log ends it with a line feed of its own, so a stored
  // message ending in one line feed comes back with two.
  std::string message_of(const std::string& rev) { return repo.git({"log", "-1", "--format=%B", rev}); }
};

TEST_F(CommitTest, CommitsTheStagedChangesWithTheMessageAsGiven) {
  repo.write("a.txt", "1");
  repo.git({"add", "a.txt"});
  repo.write("unstaged.txt", "u");
  auto made = commit_changes(repo.root(), "\n\nSubject line\n\nBody with ümlaut\n\n", false);
  ASSERT_TRUE(made) << made.message();
  EXPECT_EQ(made->summary, "Subject line");
  // The returned id is shortened, so it is compared with as many characters of the full id.
  EXPECT_EQ(made->sha, repo.head().substr(0, made->sha.size()));
  // Without a least length, an empty id would pass the comparison above.
  EXPECT_GE(made->sha.size(), 7u);
  EXPECT_EQ(message_of("HEAD"), "Subject line\n\nBody with ümlaut\n\n");
  EXPECT_EQ(repo.short_status(), "?? unstaged.txt|");
}

TEST_F(CommitTest, AmendWithABlankMessageKeepsTheMessage) {
  repo.write("a.txt", "1");
  repo.commit_all("original message");
  repo.write("b.txt", "2");
  repo.git({"add", "b.txt"});
  // A message of blanks and line ends alone counts as none when amending, and the old one is kept.
  auto amended = commit_changes(repo.root(), "  \n\t\n", true);
  ASSERT_TRUE(amended) << amended.message();
  EXPECT_EQ(amended->summary, "original message");
  // Still one commit: the old one was replaced, not followed by another.
  EXPECT_EQ(repo.git({"rev-list", "--count", "HEAD"}), "1\n");
  EXPECT_EQ(repo.git({"show", "--format=", "--name-only", "HEAD"}), "a.txt\nb.txt\n");

  auto reworded = commit_changes(repo.root(), "new words", true);
  ASSERT_TRUE(reworded) << reworded.message();
  EXPECT_EQ(reworded->summary, "new words");
  EXPECT_EQ(repo.git({"rev-list", "--count", "HEAD"}), "1\n");
}

TEST_F(CommitTest, RefusalsAnswerGitsOwnText) {
  repo.write("a.txt", "1");
  repo.commit_all("first");
  // git prints this refusal on standard output, whereas the hook below writes to standard error,
  // so text from either stream has to reach the message.
  auto nothing = commit_changes(repo.root(), "msg", false);
  ASSERT_FALSE(nothing);
  EXPECT_NE(nothing.message().find("nothing to commit"), std::string::npos) << nothing.message();
  repo.write("a.txt", "2");
  // With a change staged, the empty message is the only reason left to refuse.
  repo.git({"add", "a.txt"});
  auto empty = commit_changes(repo.root(), "", false);
  ASSERT_FALSE(empty);
  EXPECT_NE(empty.message().find("empty commit message"), std::string::npos) << empty.message();
  repo.write(".git/hooks/pre-commit", "#!/bin/sh\necho 'hook says no' >&2\nexit 1\n");
  // git ignores a hook that is not executable, and the commit would then succeed.
  std::filesystem::permissions(repo.path(".git/hooks/pre-commit"), std::filesystem::perms::owner_all);
  auto hooked = commit_changes(repo.root(), "msg", false);
  ASSERT_FALSE(hooked);
  EXPECT_EQ(hooked.message(), "hook says no");
}

class ShowTest : public CommitTest {
 protected:
  void SetUp() override {
    // dir/a.txt ends up in three versions: "committed" in HEAD, "staged" in the index and
    // "working" on disk. The order of writing and adding is what keeps them apart.
    repo.write("dir/a.txt", "committed\n");
    // The length is given because of the NULs: two bytes of byte order mark, then h and i with two
    // bytes each, make 6.
    repo.write("utf16.txt", std::string("\xff\xfeh\0i\0", 6));
    // The 13 bytes are five control bytes, the seven of " binary" and the literal's own closing
    // NUL.
    repo.write("bin.dat", std::string("\x01\x02\0\0\x05 binary", 13));
    repo.commit_all("first");
    repo.write("dir/a.txt", "staged\n");
    repo.git({"add", "dir/a.txt"});
    repo.write("dir/a.txt", "working\n");
    repo.write("dir/new.txt", "new\n");
    repo.git({"add", "dir/new.txt"});
  }

  // Returns nothing both for an absent file and for an error, but an error also fails the test, so
  // a caller may take an empty result to mean absent.
  std::optional<ShownFile> shown(const std::string& path, const std::string& rev,
                                 std::optional<std::string> rel = std::nullopt) {
    auto s = show_file(path, rev, rel);
    if (!s) ADD_FAILURE() << s.message();
    return s ? *s : std::nullopt;
  }
};

TEST_F(ShowTest, RevisionsAndTheIndex) {
  // Blanks around a revision are dropped, and an empty one or ":" reads the index. A revision that
  // does not exist or starts with a dash gives no file instead of an error; passed on as it is,
  // the latter would be an option to git.
  struct Case {
    std::string rev;
    std::optional<std::string> text;
  } cases[] = {{"HEAD", "committed\n"}, {"  HEAD \n", "committed\n"}, {"", "staged\n"}, {":", "staged\n"},
               {"HEAD~5", std::nullopt}, {"-p", std::nullopt}, {"--output=/tmp/x", std::nullopt}};
  for (const auto& c : cases) {
    auto s = shown(repo.path("dir/a.txt"), c.rev);
    EXPECT_EQ(s ? std::optional<std::string>(s->text) : std::nullopt, c.text) << "rev " << c.rev;
  }
  // Staged but never committed, so HEAD does not have it.
  EXPECT_EQ(shown(repo.path("dir/new.txt"), "HEAD"), std::nullopt);
  EXPECT_EQ(shown(repo.path("dir"), "HEAD"), std::nullopt);  // a tree, not a file
  EXPECT_EQ(shown(sandbox.home().string() + "/x", "HEAD"), std::nullopt);
}

TEST_F(ShowTest, RelativePathGivenIsUsedWithForwardSlashes) {
  // elsewhere.txt does not exist; the text can only come from the relative path, whose backslash
  // must become the slash git uses in its trees.
  auto s = shown(repo.path("elsewhere.txt"), "HEAD", "dir\\a.txt");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->text, "committed\n");
  auto outside = show_file("/etc/hostname", "HEAD", std::nullopt);
  EXPECT_TRUE(outside);  // in no repository: none
  auto st = show_file(repo.path("dir/a.txt"), "HEAD", std::nullopt);
  ASSERT_TRUE(st);
}

TEST_F(ShowTest, DecodingEncodingAndBinary) {
  auto u = shown(repo.path("utf16.txt"), "HEAD");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->text, "hi");
  EXPECT_EQ(u->encoding, "UTF-16LE");
  EXPECT_FALSE(u->binary);
  auto b = shown(repo.path("bin.dat"), "HEAD");
  ASSERT_TRUE(b);
  EXPECT_TRUE(b->binary);
  // 0xE9 followed by a space is not valid UTF-8, so another encoding must be chosen. The literal
  // is split after \xe9 and \xe7 because the e and the a that follow are hex digits and would join
  // the escape.
  auto latin = decode_blob_text("caf\xe9 cr\xe8me br\xfbl\xe9" "e, d\xe9j\xe0 vu, na\xefve fa\xe7" "ade");
  EXPECT_EQ(latin.encoding, "windows-1252");
  EXPECT_EQ(latin.text, "café crème brûlée, déjà vu, naïve façade");
}

TEST_F(ShowTest, FailingFilterOfAnExistingBlobIsAnError) {
  // Attributes in .git/info apply without a tracked .gitattributes file, so the commit and the
  // working tree stay as they were.
  repo.write(".git/info/attributes", "*.txt filter=broken\n");
  repo.git({"config", "filter.broken.smudge", "sh -c 'echo filter exploded >&2; exit 1'"});
  // If the filter were not required, git would pass the content through unfiltered when it fails,
  // and there would be no error to see.
  repo.git({"config", "filter.broken.required", "true"});
  auto s = show_file(repo.path("dir/a.txt"), "HEAD", std::nullopt);
  ASSERT_FALSE(s);
  EXPECT_NE(s.message().find("filter exploded"), std::string::npos) << s.message();
}

}  // namespace
}  // namespace ombrix::git

namespace ombrix::git {
namespace {

TEST_F(ShowTest, ABlobPastTheLimitIsRefusedWithoutReadingItWhole) {
  // 5 << 20 is 5242880 bytes, or 5 MiB: above the limit of 2 MiB used first and below the 8 MiB
  // used after it.
  repo.write("big.txt", std::string(5u << 20, 'x'));
  repo.commit_all("big");
  auto s = show_file(repo.path("big.txt"), "HEAD", std::nullopt, std::size_t{2} << 20);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.message(), "big.txt is larger than 2 MiB at HEAD and is not shown");
  auto fits = show_file(repo.path("big.txt"), "HEAD", std::nullopt, std::size_t{8} << 20);
  // Two checks: the call succeeded, and the file exists at that revision.
  ASSERT_TRUE(fits && *fits);
  EXPECT_EQ((*fits)->text.size(), 5u << 20);
}

}  // namespace
}  // namespace ombrix::git
