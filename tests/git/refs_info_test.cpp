/*
 * Checks how git's listings of tags, upstream branches and remote default branches become values
 * and then JSON. The parsers first run on hand-written bytes, which can hold malformed records
 * that a real repository would not easily produce. The fixture tests then build a small repository
 * with plain git commands, call the library directly, and ask for the same data through the
 * command harness, so the two answers can be compared. Setup order matters there: dates are set
 * before the commit or tag they belong to, and remotes and their references exist before a branch
 * is told to follow them.
 */
#include "git/refs.h"
#include "git/refs_info.h"

#include <gtest/gtest.h>

#include "support/command_harness.h"
#include "support/git_fixture.h"

namespace ombrix::git {
namespace {

using testing::GitSandbox;
using testing::TempRepo;
using namespace std::string_view_literals;
using namespace std::string_literals;

// The third field, when filled, wins over the second: "b" gets ccc, not aaa, while "a" has it
// empty and falls back to bbb. A time that is no number, "x", reads as 0. Records outside
// refs/tags/, without a name after that prefix, or with too few fields are dropped, and the rest
// keep the order of the input.
TEST(TagParser, RecordsAndFields) {
  // The literals break after "\0" where a digit follows, because an octal escape takes up to three
  // digits: "\0200" would be the byte \020 and a "0".
  const auto out =
      "refs/tags/b\0aaa\0ccc\0" "200\0note\x1e\n"
      "refs/tags/a\0bbb\0\0" "x\0sub\0with nul\x1e\r\n"
      "refs/heads/x\0q\0\0" "1\0s\x1e\n"
      "refs/tags\0q\0\0" "1\0s\x1e\n"
      "refs/tags/short\0record\x1e\n"sv;
  auto tags = parse_tags(out);
  EXPECT_EQ(tags, (std::vector<TagEntry>{{"b", "ccc", 200, "note"}, {"a", "bbb", 0, "sub\0with nul"s}}));
  EXPECT_TRUE(parse_tags("").empty());
}

// Only z and a survive: an empty upstream, an empty branch name, a tag and a line without a NUL
// are each skipped. The carriage return after origin/z is cut with the line end.
TEST(UpstreamParser, Lines) {
  const auto out = "refs/heads/z\0origin/z\r\nrefs/heads/a\0up/a\nrefs/heads/none\0\nrefs/heads/\0x\nrefs/tags/t\0o/t\nno nul\n"sv;
  EXPECT_EQ(parse_upstreams(out), (std::map<std::string, std::string>{{"a", "up/a"}, {"z", "origin/z"}}));
}

TEST(RefInfoAnswer, NamesThatReadAlikeOnThePageAreOneMember) {
  // Git allows any bytes in a branch name; the page reads bad ones as U+FFFD, so "\xfe" and
  // "\xff" (and a name holding U+FFFD itself) would be one key written twice.
  RefInfo info;
  // The first three names all read as "a" plus U+FFFD. The entry that stays is origin/three, whose
  // name comes first in byte order, since 0xEF is below 0xFE and 0xFF.
  info.upstreams = {{"a\xfe", "origin/one"}, {"a\xff", "origin/two"}, {"a\xef\xbf\xbd", "origin/three"}, {"b", "origin/b"}};
  std::string out;
  append_ref_info_json(out, info);
  auto parsed = Json::parse(out);
  EXPECT_EQ(parsed["upstreams"], (Json{{"a\xef\xbf\xbd", "origin/three"}, {"b", "origin/b"}})) << out;
  // Written once each, not twice with the parser keeping the last.
  EXPECT_EQ(out.find("origin/one"), std::string::npos) << out;
  EXPECT_EQ(out.find("origin/two"), std::string::npos) << out;
}

class RefsInfoTest : public ::testing::Test {
 protected:
  GitSandbox sandbox;
  TempRepo repo{sandbox.path() / "repo"};
  testing::CommandHarness harness;

  // The dates hold for later git commands until the next call. An annotated tag takes its time
  // from the committer date, a commit uses both.
  void at(const std::string& date) {
    sandbox.env().set("GIT_COMMITTER_DATE", date);
    sandbox.env().set("GIT_AUTHOR_DATE", date);
  }
};

TEST_F(RefsInfoTest, TagsNewestFirst) {
  // No tags yet is an empty list, not an error.
  auto none = git_tags(repo.root());
  ASSERT_TRUE(none) << none.message();
  EXPECT_TRUE(none->empty());

  at("1700000000 +0000");
  repo.write("a.txt", "1\n");
  repo.commit_all("first commit");
  // git may print more than seven digits when seven are ambiguous, and ends with a newline, so the
  // text is cut to a fixed length for the prefix comparisons below.
  const std::string first_short = repo.git({"rev-parse", "--short", "HEAD"}).substr(0, 7);
  // A lightweight tag has no date or message of its own; it shows those of its commit, which makes
  // it the oldest of the three.
  repo.git({"tag", "light"});
  at("1700000100 +0000");
  repo.git({"tag", "-a", "-m", "Release one\n\nbody", "annotated"});
  at("1700000200 +0000");
  // A commit without a message checks that an empty summary still gives a complete record.
  repo.git({"commit", "-q", "--allow-empty", "--allow-empty-message", "-m", ""});
  repo.git({"tag", "bare"});

  auto tags = git_tags(repo.root());
  ASSERT_TRUE(tags) << tags.message();
  ASSERT_EQ(tags->size(), 3u);
  // The times end in 200, 100 and 000, so the order is bare, annotated, light, which is neither
  // alphabetical nor, read forwards, the order of creation.
  EXPECT_EQ((*tags)[0].name, "bare");
  EXPECT_EQ((*tags)[0].summary, "");
  EXPECT_EQ((*tags)[0].time, 1700000200);
  EXPECT_EQ((*tags)[1].name, "annotated");
  EXPECT_EQ((*tags)[1].sha.substr(0, 7), first_short);  // the commit, not the tag object
  EXPECT_EQ((*tags)[1].summary, "Release one");
  EXPECT_EQ((*tags)[1].time, 1700000100);
  EXPECT_EQ((*tags)[2].name, "light");
  EXPECT_EQ((*tags)[2].sha.substr(0, 7), first_short);
  EXPECT_EQ((*tags)[2].summary, "first commit");

  Json answer = testing::json_of(harness.call("git_tags", Json{{"root", repo.root()}}));
  ASSERT_TRUE(answer.is_array()) << answer.dump();
  EXPECT_EQ(answer[1].dump(), Json::parse(R"({"name":"annotated","sha":")" + (*tags)[1].sha +
                                          R"(","time":1700000100,"summary":"Release one"})")
                                  .dump());
}

TEST_F(RefsInfoTest, UpstreamsAndRemoteDefaults) {
  repo.write("a.txt", "1\n");
  const std::string tip = repo.commit_all("first");
  // With no remotes both members are still present as empty objects, so a reader need not test for
  // them.
  Json empty = testing::json_of(harness.call("git_ref_info", Json{{"root", repo.root()}}));
  EXPECT_EQ(empty.dump(), R"({"upstreams":{},"defaults":{}})");

  for (const char* remote : {"zed", "origin", "bare"}) repo.git({"remote", "add", remote, "https://example.invalid/r"});
  // The references are written directly because the remotes' address cannot be fetched from.
  for (const char* ref : {"refs/remotes/origin/main", "refs/remotes/origin/dev", "refs/remotes/zed/trunk"})
    repo.git({"update-ref", ref, tip});
  // A remote's default is the branch its HEAD reference points to, so origin answers dev although
  // origin/main exists.
  repo.git({"symbolic-ref", "refs/remotes/origin/HEAD", "refs/remotes/origin/dev"});
  repo.git({"symbolic-ref", "refs/remotes/zed/HEAD", "refs/remotes/zed/trunk"});
  for (const char* branch : {"zeta", "alpha", "plain"}) repo.git({"branch", branch});
  // git accepts an upstream only when the reference exists and belongs to a configured remote,
  // hence the steps above come first.
  repo.git({"branch", "-q", "--set-upstream-to=zed/trunk", "zeta"});
  repo.git({"branch", "-q", "--set-upstream-to=origin/main", "alpha"});
  repo.git({"branch", "-q", "--set-upstream-to=origin/dev", "main"});

  auto info = git_ref_info(repo.root());
  ASSERT_TRUE(info) << info.message();
  EXPECT_EQ(info->upstreams.size(), 3u);
  // Keys in byte order whatever git listed first; "plain" and "bare" have no entry.
  EXPECT_EQ(testing::json_of(harness.call("git_ref_info", Json{{"root", repo.root()}})).dump(),
            R"({"upstreams":{"alpha":"origin/main","main":"origin/dev","zeta":"zed/trunk"},)"
            R"("defaults":{"origin":"dev","zed":"trunk"}})");

  // This remote was added but has no HEAD reference, so it has no default.
  EXPECT_EQ(remote_default_branch(repo.root(), "bare"), std::nullopt);
  EXPECT_EQ(existing_ref(repo.root(), "refs/remotes/origin/main"), std::optional<std::string>("refs/remotes/origin/main"));
  EXPECT_EQ(existing_ref(repo.root(), "refs/remotes/origin/none"), std::nullopt);
  EXPECT_EQ(existing_ref(repo.root(), "main"), std::nullopt);  // a full name is needed
  EXPECT_EQ(existing_ref(repo.root(), ""), std::nullopt);
  EXPECT_EQ(existing_ref(repo.root(), std::nullopt), std::nullopt);
  // Text that looks like an option has to count as a reference that does not exist, not change
  // what git does.
  EXPECT_EQ(existing_ref(repo.root(), "--help"), std::nullopt);
}

TEST_F(RefsInfoTest, ListingFailuresAreGitsText) {
  // The folder must exist, or the failure would be about a missing directory instead of a missing
  // repository.
  const std::string outside = (sandbox.path() / "plain").string();
  std::filesystem::create_directories(outside);
  auto tags = git_tags(outside);
  ASSERT_FALSE(tags);
  EXPECT_NE(tags.message().find("not a git repository"), std::string::npos) << tags.message();
  auto info = git_ref_info(outside);
  ASSERT_FALSE(info);
  EXPECT_NE(info.message().find("not a git repository"), std::string::npos) << info.message();
}

}  // namespace
}  // namespace ombrix::git
