/*
 * Tests how git's log and count output is parsed, how the resulting commits are written as JSON,
 * and how the calls that run git behave on a real repository. The parsing tests use literal bytes,
 * which allows cut-off and malformed records that git would hardly produce. The fixture tests then
 * make small histories and check order, limits, decorations and errors. An empty result and a
 * failed command are kept apart throughout.
 */
#include "git/commit_log.h"

#include <gtest/gtest.h>

#include "support/git_fixture.h"

namespace ombrix::git {
namespace {

using testing::GitSandbox;
using testing::TempRepo;
using namespace std::string_view_literals;
using namespace std::string_literals;

// A line is split at its first two NULs only, so "a\0b\0c\0d" gives sha a, short id b and the
// summary "c\0d". A line without any NUL is not a commit and is skipped.
TEST(CommitSummaries, LinesAndFields) {
  struct Case {
    std::string_view output;
    std::vector<CommitSummary> expected;
  } cases[] = {
      {""sv, {}},
      {"a\0b\0c\n"sv, {{"a", "b", "c"}}},
      {"a\0b\n"sv, {{"a", "b", ""}}},                         // one NUL: no summary
      {"no nul here\n"sv, {}},                                // skipped
      {"\0b\0c\r\n"sv, {{"", "b", "c"}}},                     // empty sha kept; CR before LF dropped
      {"a\0b\0c\0d\n"sv, {{"a", "b", "c\0d"s}}},              // further NULs stay in the summary
      {"a\0b\0 x \nq\0r\0s"sv, {{"a", "b", " x "}, {"q", "r", "s"}}},  // nothing trimmed; last line unended
      {"a\0\xff\0s\n"sv, {{"a", "\xEF\xBF\xBD", "s"}}},
  };
  // PrintToString escapes the NULs, so a failing case can be read.
  for (const auto& c : cases) EXPECT_EQ(parse_commit_summaries(c.output), c.expected) << ::testing::PrintToString(c.output);
}

// Blanks around the number and a plus sign are accepted. 4294967295 is the largest 32-bit value;
// one more gives 0 instead of wrapping round. Since bad text also gives 0, the result alone does
// not tell it from a true zero.
TEST(CommitCount, Parsing) {
  struct Case {
    std::string_view text;
    std::uint32_t expected;
  } cases[] = {{"", 0},         {"12\n", 12},         {" +7 ", 7},          {"12a", 0},
               {"-1", 0},       {"4294967295", 4294967295u}, {"4294967296", 0}, {"99999999999999999999", 0}};
  for (const auto& c : cases) EXPECT_EQ(parse_count(c.text), c.expected) << c.text;
}

TEST(GraphLog, RecordsFieldsAndDecorations) {
  // A record starts with 0x1E and its fields end with NUL: sha, short id, parents, author, email,
  // time, refs, summary. The literals are split where the next character would join the escape:
  // "\0100" would be read as octal 010 and a 0, and "\x1ecut" would take the c as a hex digit. The
  // record with just two fields is dropped without losing the one after it.
  const auto out =
      "\x1e" "s1\0h1\0p1 p2\0Ann\0a@x\0" "100\0HEAD -> refs/heads/main, refs/remotes/origin/main, tag: refs/tags/release\0merge  it\r\n\0"
      "\x1e" "s2\0h2\0\0Bob\0b@x\0\0\0root\0"
      "\x1e" "cut\0short\0"
      "\x1e" "s3\0h3\0p3  \0Cy\0c@x\0x9\0HEAD, refs/stash,  \0one\0"sv;
  auto rows = parse_graph_log(out);
  ASSERT_EQ(rows.size(), 3u);
  // "HEAD -> refs/heads/main" becomes two refs and "tag: " is cut off. The double space inside the
  // summary stays, while its line end goes.
  EXPECT_EQ(rows[0], (GraphCommit{"s1", "h1", {"p1", "p2"}, "Ann", "a@x", 100,
                                  {"HEAD", "refs/heads/main", "refs/remotes/origin/main", "refs/tags/release"},
                                  "merge  it", false}));
  EXPECT_EQ(rows[1], (GraphCommit{"s2", "h2", {}, "Bob", "b@x", 0, {}, "root", false}));
  EXPECT_EQ(rows[2].parents, std::vector<std::string>{"p3"});
  // The time field holds "x9", which is no number and so counts as 0; the record is kept.
  EXPECT_EQ(rows[2].time, 0);
  // The blank piece after the last comma gives no ref.
  EXPECT_EQ(rows[2].refs, (std::vector<std::string>{"HEAD", "refs/stash"}));
  EXPECT_TRUE(parse_graph_log("").empty());
  EXPECT_TRUE(parse_graph_log("\x1e\x1e").empty());
}

TEST(CommitJson, KeysInOrder) {
  std::string out;
  // The quote in the author must be escaped, and a time before 1970 stays a negative number.
  append_graph_commit_json(out, GraphCommit{"s", "h", {"p"}, "A \"q\"", "a@x", -5, {"HEAD"}, "sum", true});
  EXPECT_EQ(out, R"({"sha":"s","short":"h","parents":["p"],"author":"A \"q\"","email":"a@x","time":-5,)"
                 R"("refs":["HEAD"],"summary":"sum","stash":true})");
  out.clear();
  append_commit_summaries_json(out, {{"s", "h", "x"}, {"t", "i", ""}});
  EXPECT_EQ(out, R"([{"sha":"s","short":"h","summary":"x"},{"sha":"t","short":"i","summary":""}])");
}

class CommitLogTest : public ::testing::Test {
 protected:
  GitSandbox sandbox;
  TempRepo repo{sandbox.path() / "repo"};
};

TEST_F(CommitLogTest, SummariesCountsAndLookups) {
  repo.write("a.txt", "1\n");
  const std::string first = repo.commit_all("first");
  repo.write("a.txt", "2\n");
  // The message ends in a carriage return; the summary looked up below must come back without it.
  const std::string second = repo.commit_all("second\r");
  // An annotated tag is an object of its own, yet it must show up among the refs of the commit it
  // points to.
  repo.git({"tag", "-a", "-m", "note", "v1"});

  auto all = git_log_summaries(repo.root(), {"HEAD"}, 100);
  ASSERT_TRUE(all) << all.message();
  ASSERT_EQ(all->size(), 2u);
  EXPECT_EQ((*all)[0].sha, second);
  EXPECT_EQ((*all)[1].summary, "first");
  auto one = git_log_summaries(repo.root(), {"HEAD"}, 1);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->size(), 1u);
  // A valid range that holds no commits: the call succeeds with an empty list.
  auto none = git_log_summaries(repo.root(), {"HEAD..HEAD"}, 100);
  ASSERT_TRUE(none) << none.message();
  EXPECT_TRUE(none->empty());

  // The range leaves out first itself, so only second is counted.
  auto count = git_count(repo.root(), {first + "..HEAD"});
  ASSERT_TRUE(count);
  EXPECT_EQ(*count, 1u);
  // An unknown revision must be an error, not a count of 0.
  EXPECT_FALSE(git_count(repo.root(), {"no-such-branch"}));

  auto row = lookup_commit(repo.root(), second);
  ASSERT_TRUE(row) << row.message();
  EXPECT_EQ(row->sha, second);
  EXPECT_EQ(row->parents, std::vector<std::string>{first});
  EXPECT_EQ(row->refs, (std::vector<std::string>{"HEAD", "refs/heads/main", "refs/tags/v1"}));
  EXPECT_EQ(row->summary, "second");
  EXPECT_GT(row->time, 0);
  auto root_row = lookup_commit(repo.root(), first);
  ASSERT_TRUE(root_row);
  EXPECT_TRUE(root_row->parents.empty());
  // The branch and the tag both point at second, so first carries no refs.
  EXPECT_TRUE(root_row->refs.empty());

  // git succeeds and lists nothing.
  auto empty = lookup_commit(repo.root(), "HEAD..HEAD");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.message(), "not a commit");
}

TEST_F(CommitLogTest, DiffAgainstTreeOrRevisionAndPrivateIndex) {
  repo.write("a.txt", "1\n");
  const std::string first = repo.commit_all("first");
  repo.write("a.txt", "2\n");
  const std::string second = repo.commit_all("second");
  repo.write("a.txt", "3\n");
  repo.write("b.txt", "b\n");
  // git diff does not list untracked files, so b.txt has to be staged to appear.
  repo.git({"add", "b.txt"});

  // Without a right side: the working tree, which has a.txt changed and b.txt staged.
  auto tree = run_git_diff(repo.root(), second, std::nullopt, std::nullopt, {"--name-only", "-z"});
  ASSERT_TRUE(tree) << tree.message();
  EXPECT_EQ(*tree, "a.txt\0b.txt\0"sv);
  // With both sides given, neither the index nor the working tree plays a part, so b.txt is
  // absent. Without -z the name ends in a line feed.
  auto revs = run_git_diff(repo.root(), first, second, std::nullopt, {"--name-only"});
  ASSERT_TRUE(revs);
  EXPECT_EQ(*revs, "a.txt\n");

  // An index path that does not exist yet: git reads an empty index, so b.txt is not listed,
  // and writes nothing there.
  const std::string other = (sandbox.path() / "other-index").string();
  auto listed = run_git_with_index(repo.root(), {"ls-files"}, other);
  ASSERT_TRUE(listed) << listed.message();
  EXPECT_EQ(*listed, "");
  EXPECT_FALSE(std::filesystem::exists(other));

  auto bad = run_git_diff(repo.root(), "no-such", std::nullopt, std::nullopt, {"--name-only"});
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.message().find("no-such"), std::string::npos) << bad.message();
}

}  // namespace
}  // namespace ombrix::git
