/*
 * Checks the history reader at two levels. Handmade strings go straight to the parser and the JSON
 * writer, which pins down odd input byte by byte. The fixture tests instead build real
 * repositories inside a sandbox folder and read them back through the path-based call, so rename
 * following, paging and empty answers are judged on git's real output. A last fixture covers the
 * list of commits ahead of an upstream. Expected lists run from newest to oldest, and the parser's
 * carried file name depends on that order.
 */
#include "git/log.h"

#include <gtest/gtest.h>

#include "support/git_fixture.h"

namespace ombrix::git {
namespace {

using testing::GitSandbox;
using testing::TempRepo;
using namespace std::string_view_literals;

TEST(HistoryParser, FileModeCarriesTheNameBackwards) {
  // Records start with \x1e and their pieces end in NUL. The literals are split because "\0"
  // directly followed by "30" would be read as one octal escape, and the sv suffix keeps the NULs
  // that a plain C string would end at.
  const auto out =
      "\x1e" "s3\0h3\0Ann\0a@x\0" "30\0three\r\n\0\nb.txt\0"
      "\x1e" "s2\0h2\0Ann\0a@x\0" "20\0two\0\r\n\0\0"          // no name listed: keeps b.txt
      "\x1e" "s1\0h1\0Bob\0b@x\0" "x1\0one\0\n\0\r\na.txt\r\n\0"  // first non-empty name
      "\x1e" "short\0record\0"                                    // fewer than 6 pieces
      "\x1e" "s0\0h0\0Cy\0c@x\0" "+5\0zero"sv;
  auto entries = parse_history(out, HistoryMode::File, "now.txt", "/r");
  // The start name "now.txt" appears nowhere because the newest record already lists b.txt. The
  // time "x1" does not parse and becomes 0, while "+5" is read as 5. The record with two pieces is
  // dropped without disturbing the carried name, so s0 still gets a.txt from s1.
  std::vector<HistoryEntry> expected = {
      {"s3", "h3", "Ann", "a@x", 30, "three", "b.txt", "/r"},
      {"s2", "h2", "Ann", "a@x", 20, "two", "b.txt", "/r"},
      {"s1", "h1", "Bob", "b@x", 0, "one", "a.txt", "/r"},
      {"s0", "h0", "Cy", "c@x", 5, "zero", "a.txt", "/r"},
  };
  EXPECT_EQ(entries, expected);

  // Outside file mode the names after the subject are not read: every entry has `rel`.
  for (const auto& e : parse_history(out, HistoryMode::Tree, "dir", "/r")) EXPECT_EQ(e.rel, "dir");
  EXPECT_TRUE(parse_history("", HistoryMode::File, "a", "/r").empty());
  EXPECT_TRUE(parse_history("\x1e\x1e\x1e", HistoryMode::File, "a", "/r").empty());
}

TEST(HistoryJson, KeysInOrderAndEscapes) {
  std::string out;
  // The byte \xFF is not valid UTF-8, so the writer puts U+FFFD (EF BF BD) in its place and the
  // output stays valid JSON text.
  append_history_json(out, {{"s", "h", "A", "a@x", -1, "say \"hi\"", "d/\xFF.txt", "/r"}});
  EXPECT_EQ(out, "[{\"sha\":\"s\",\"short\":\"h\",\"author\":\"A\",\"email\":\"a@x\",\"time\":-1,"
                 "\"summary\":\"say \\\"hi\\\"\",\"rel\":\"d/\xEF\xBF\xBD.txt\",\"root\":\"/r\"}]");
}

class HistoryTest : public ::testing::Test {
 protected:
  // The sandbox must be declared before the repository: members are built in declaration order,
  // and the repository's folder is derived from the sandbox's path.
  GitSandbox sandbox;
  TempRepo repo{sandbox.path() / "repo"};

  // A failed read is recorded as a test failure before an empty list is returned, so tests that
  // expect an empty history still tell "no entries" from an error.
  std::vector<HistoryEntry> history(const std::string& path, std::uint32_t skip = 0, std::uint32_t limit = 100) {
    auto h = read_history(path, HistoryPage{skip, limit});
    if (!h) ADD_FAILURE() << h.message();
    return h ? *h : std::vector<HistoryEntry>{};
  }

  static std::vector<std::string> summaries(const std::vector<HistoryEntry>& h) {
    std::vector<std::string> out;
    for (const auto& e : h) out.push_back(e.summary);
    return out;
  }
  static std::vector<std::string> rels(const std::vector<HistoryEntry>& h) {
    std::vector<std::string> out;
    for (const auto& e : h) out.push_back(e.rel);
    return out;
  }

  // a.txt created, changed, renamed to b.txt, changed; another file in between.
  void renamed_history() {
    repo.write("a.txt", "line one\nline two\nline three\nline four\n");
    repo.commit_all("create a");
    repo.write("a.txt", "line one\nline two\nline three\nline four\nline five\n");
    repo.commit_all("change a");
    repo.write("dir/other.txt", "o\n");
    repo.commit_all("other");
    repo.git({"mv", "a.txt", "b.txt"});
    repo.commit_all("rename to b");
    repo.write("b.txt", "line one\nline two\nline three\nline four\nline five\nline six\n");
    repo.commit_all("change b");
  }
};

TEST_F(HistoryTest, AFileAcrossItsRename) {
  renamed_history();
  auto h = history(repo.path("b.txt"));
  // The commit "other" is missing because it touches only dir/other.txt. The rename commit itself
  // already carries the new name.
  EXPECT_EQ(summaries(h), (std::vector<std::string>{"change b", "rename to b", "change a", "create a"}));
  EXPECT_EQ(rels(h), (std::vector<std::string>{"b.txt", "b.txt", "a.txt", "a.txt"}));
  ASSERT_FALSE(h.empty());
  EXPECT_EQ(h[0].sha, repo.head());
  EXPECT_EQ(h[0].root, repo.root());
  EXPECT_EQ(h[0].author, "Test User");
  EXPECT_EQ(h[0].email, "test@example.com");
  EXPECT_GT(h[0].time, 0);
  // rfind with position 0 can match only at the start, so this checks that the short id is a
  // prefix of the full one.
  EXPECT_EQ(repo.head().rfind(h[0].short_id, 0), 0u);

  // Deleted from the tree: still followed, as a file.
  repo.remove("b.txt");
  EXPECT_EQ(rels(history(repo.path("b.txt"))), (std::vector<std::string>{"b.txt", "b.txt", "a.txt", "a.txt"}));
}

TEST_F(HistoryTest, RootAndFolder) {
  renamed_history();
  auto whole = history(repo.root());
  EXPECT_EQ(summaries(whole), (std::vector<std::string>{"change b", "rename to b", "other", "change a", "create a"}));
  for (const auto& e : whole) EXPECT_EQ(e.rel, "");
  auto folder = history(repo.path("dir"));
  EXPECT_EQ(summaries(folder), (std::vector<std::string>{"other"}));
  EXPECT_EQ(rels(folder), (std::vector<std::string>{"dir"}));
}

TEST_F(HistoryTest, Paging) {
  renamed_history();
  const auto all = summaries(history(repo.root()));
  std::vector<std::string> paged;
  // Five commits in pages of two come back as 2, 2 and 1, and the short page ends the loop.
  for (std::uint32_t skip = 0;; skip += 2) {
    auto page = summaries(history(repo.root(), skip, 2));
    paged.insert(paged.end(), page.begin(), page.end());
    if (page.size() < 2) break;
  }
  EXPECT_EQ(paged, all);
  // A limit of 0 still yields one entry, for a folder and for a followed file alike.
  EXPECT_EQ(history(repo.root(), 0, 0).size(), 1u);
  EXPECT_EQ(history(repo.path("b.txt"), 0, 0).size(), 1u);
  EXPECT_TRUE(history(repo.root(), 99, 10).empty());
  // Skip counts the file's own entries across the rename: of its four, the first is passed over
  // and the next two are returned.
  EXPECT_EQ(summaries(history(repo.path("b.txt"), 1, 2)), (std::vector<std::string>{"rename to b", "change a"}));
}

TEST_F(HistoryTest, EmptyAnswers) {
  // Before the first commit, outside any repository, and a path that no commit touched.
  repo.write("a.txt", "a\n");
  EXPECT_TRUE(history(repo.path("a.txt")).empty());
  EXPECT_TRUE(history(repo.root()).empty());
  testing::write_file(sandbox.path() / "loose.txt", "x");
  EXPECT_TRUE(history((sandbox.path() / "loose.txt").string()).empty());
  EXPECT_TRUE(history((sandbox.path() / "nowhere/deeper/file.txt").string()).empty());
  repo.commit_all("first");
  repo.write("untracked.txt", "u\n");
  EXPECT_TRUE(history(repo.path("untracked.txt")).empty());
}

TEST_F(HistoryTest, SubjectEndingInCarriageReturn) {
  repo.write("a.txt", "a\n");
  repo.git({"add", "a.txt"});
  // Git's usual message cleanup would strip the trailing carriage return, so verbatim mode is
  // needed for it to reach the parser.
  repo.git({"commit", "-q", "--cleanup=verbatim", "-m", "subject\r"});
  auto h = history(repo.path("a.txt"));
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0].summary, "subject");
}

TEST_F(HistoryTest, PathReachedThroughALink) {
  renamed_history();
  std::filesystem::create_directory_symlink(repo.root(), sandbox.path() / "link");
  // The names are still relative to the repository, with no trace of the link in them.
  auto h = history((sandbox.path() / "link/b.txt").string());
  EXPECT_EQ(rels(h), (std::vector<std::string>{"b.txt", "b.txt", "a.txt", "a.txt"}));
}

class UnpushedTest : public ::testing::Test {
 protected:
  GitSandbox sandbox;
  TempRepo repo{sandbox.path() / "repo"};
};

TEST_F(UnpushedTest, AheadOfUpstream) {
  repo.write("a.txt", "a\n");
  repo.commit_all("base");
  EXPECT_TRUE(unpushed_commits(repo.root()).empty());  // no upstream: not an error
  EXPECT_TRUE(unpushed_commits(sandbox.home().string()).empty());

  // 600 commits ahead of the upstream, made in one fast-import run.
  repo.git({"branch", "upstream"});
  std::string stream;
  for (int i = 0; i < 600; ++i) {
    std::string msg = "c" + std::to_string(i) + "\n";
    stream += "commit refs/heads/main\ncommitter T <t@x> " + std::to_string(1700000000 + i) + " +0000\n";
    // The data length counts bytes including the newline, so "c0\n" is announced as 3. Only the
    // first commit names its parent; the later ones continue the branch within the same stream.
    stream += "data " + std::to_string(msg.size()) + "\n" + msg;
    if (i == 0) stream += "from refs/heads/main^0\n";
  }
  repo.git({"fast-import", "--quiet", "--force"}, stream);
  repo.git({"reset", "-q", "--hard"});
  repo.git({"branch", "-q", "--set-upstream-to=upstream"});
  auto ids = unpushed_commits(repo.root());
  ASSERT_EQ(ids.size(), kMaxUnpushed);
  // The newest commit comes first, so a cut at the limit drops the oldest ones.
  EXPECT_EQ(ids.front(), repo.head());
  EXPECT_EQ(ids.back().size(), 40u);

  // With HEAD detached there is no current branch whose upstream could be compared, which again
  // gives an empty list.
  repo.git({"checkout", "-q", "--detach"});
  EXPECT_TRUE(unpushed_commits(repo.root()).empty());
}

}  // namespace
}  // namespace ombrix::git
