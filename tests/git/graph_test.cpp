// The commit graph's commands on real repositories, through the dispatcher: pages and their
// revisions, stash rows, HEAD, the commit-graph file, the whole-history search and one
// commit's details, with the refusals' texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "git/commit_detail.h"
#include "git/graph.h"
#include "support/command_harness.h"
#include "support/git_fixture.h"

namespace ombrix::git {
namespace {

using testing::GitSandbox;
using testing::TempRepo;

// Keeps the object's own key order, so comparing with a list checks the order of the fields as
// well as their names.
std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

std::vector<std::string> shas_of(const Json& rows) {
  std::vector<std::string> shas;
  for (const auto& r : rows) shas.push_back(r["sha"]);
  return shas;
}

class GraphTest : public ::testing::Test {
 protected:
  // Must stay before repo, whose initialiser asks the sandbox for its path.
  GitSandbox sandbox;
  TempRepo repo{sandbox.path() / "repo"};
  testing::CommandHarness harness;

  Json call(const std::string& name, Json args) { return testing::json_of(harness.call(name, std::move(args))); }
  std::string error(const std::string& name, Json args) { return testing::error_of(harness.call(name, std::move(args))); }

  // A null order stands for a caller that states no preference. Skip and limit go out unchanged,
  // so tests can send values outside the accepted range.
  Json page(bool all, std::uint32_t skip = 0, std::uint32_t limit = 300, Json order = nullptr) {
    return call("git_graph", Json{{"root", repo.root()}, {"all", all}, {"skip", skip}, {"limit", limit}, {"order", order}});
  }
  Json search(bool all, const std::string& query, std::uint32_t limit = 200) {
    return call("git_graph_search", Json{{"root", repo.root()}, {"all", all}, {"query", query}, {"limit", limit}});
  }

  // A commit whose author and committer time is `time` seconds after a fixed moment.
  std::string commit_at(const std::string& file, const std::string& message, long time) {
    // The "@" marks a raw count of seconds, which git then does not try to read as a calendar
    // date. Author and committer get the same time, so sorting by either gives the same order.
    const std::string date = "@" + std::to_string(1600000000 + time) + " +0000";
    sandbox.env().set("GIT_AUTHOR_DATE", date);
    sandbox.env().set("GIT_COMMITTER_DATE", date);
    repo.write(file, message + "\n");
    std::string sha = repo.commit_all(message);
    // Cleared so that later commits do not inherit this moment.
    sandbox.env().unset("GIT_AUTHOR_DATE");
    sandbox.env().unset("GIT_COMMITTER_DATE");
    return sha;
  }

  // `count` commits on a new branch `branch` (or the current one when empty), made by one
  // git fast-import run, each with the message "{message} {i}".
  void import_chain(int count, const std::string& message) {
    std::string stream;
    // Read before the import because the first commit must name its parent. Later ones need no
    // "from" line: within one stream each continues the branch.
    const std::string parent = repo.head();
    for (int i = 0; i < count; ++i) {
      std::string text = message + " " + std::to_string(i) + "\n";
      stream += "commit refs/heads/main\nmark :" + std::to_string(i + 1) + "\n";
      stream += "author A <a@example.com> " + std::to_string(1000000 + i) + " +0000\n";
      stream += "committer A <a@example.com> " + std::to_string(1000000 + i) + " +0000\n";
      // The size counts bytes including the line feed: "change 0\n" gives "data 9". A wrong count
      // would make fast-import read the following lines as part of the message.
      stream += "data " + std::to_string(text.size()) + "\n" + text;
      if (i == 0) stream += "from " + parent + "\n";
      stream += "\n";
    }
    repo.git({"fast-import", "--quiet"}, stream);
    // fast-import moves the branch without touching the index or the folder, so both are brought
    // to the new tip here.
    repo.git({"reset", "--hard", "-q", "main"});
  }
};

TEST_F(GraphTest, RepositoryWithoutCommits) {
  // A file that was never committed; HEAD names a branch that does not exist yet. This must read
  // as an empty history, not as an error.
  repo.write("a.txt", "1\n");
  for (bool all : {false, true}) EXPECT_EQ(page(all), Json::array()) << all;
  EXPECT_TRUE(call("git_head_sha", Json{{"root", repo.root()}}).is_null());
  EXPECT_EQ(search(true, "a"), Json::array());
}

TEST_F(GraphTest, NoRepositoryAndNoGitAreErrorsNotAnEmptyHistory) {
  std::filesystem::create_directories(sandbox.path() / "plain");
  const std::string plain = (sandbox.path() / "plain").string();
  for (auto [name, args] : {std::pair{"git_graph", Json{{"root", plain}, {"all", true}, {"skip", 0}, {"limit", 10}}},
                             std::pair{"git_graph_search", Json{{"root", plain}, {"all", true}, {"query", "x"}, {"limit", 10}}}}) {
    std::string text = error(name, args);
    EXPECT_NE(text.find("not a git repository"), std::string::npos) << name << ": " << text;
  }
  repo.write("a.txt", "1\n");
  repo.commit_all("first");
  // Set only now, since building the repository above needs git. Without git the page is an error,
  // while git_head_sha answers null and git_graph_indexed answers false.
  sandbox.env().set("PATH", (sandbox.path() / "nothing-here").string());
  std::string text = error("git_graph", Json{{"root", repo.root()}, {"all", false}, {"skip", 0}, {"limit", 10}});
  EXPECT_EQ(text.rfind("could not run git: ", 0), 0u) << text;
  EXPECT_TRUE(call("git_head_sha", Json{{"root", repo.root()}}).is_null());
  EXPECT_EQ(call("git_graph_indexed", Json{{"root", repo.root()}}), false);
}

TEST_F(GraphTest, PageRowsAndSizes) {
  repo.write("a.txt", "1\n");
  const std::string first = repo.commit_all("first");
  // With the first commit this makes 5004, a few more than one page can hold. Times start at
  // 1000000, so the newest, "change 5002", has 1005002.
  import_chain(5003, "change");
  repo.git({"tag", "v1", first});

  Json rows = page(false, 0, 2);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(keys_of(rows[0]),
            (std::vector<std::string>{"sha", "short", "parents", "author", "email", "time", "refs", "summary", "stash"}));
  EXPECT_EQ(rows[0]["sha"], repo.head());
  // HEAD and the branch it points to are separate entries with full ref names.
  EXPECT_EQ(rows[0]["refs"], Json::array({"HEAD", "refs/heads/main"}));
  EXPECT_EQ(rows[0]["summary"], "change 5002");
  EXPECT_EQ(rows[0]["time"], 1005002);
  EXPECT_EQ(rows[0]["parents"], Json::array({rows[1]["sha"]}));

  struct Case {
    std::uint32_t skip, limit;
    std::size_t rows;
  };
  // The limit is held between 1 and 5000: 0 gives one row and 100000 gives 5000. Skipping 5000 of
  // the 5004 commits leaves 4, and skipping all of them gives an empty page rather than an error.
  for (const Case& c : {Case{0, 0, 1}, Case{0, 100000, 5000}, Case{5000, 100000, 4}, Case{5004, 10, 0}}) {
    EXPECT_EQ(page(false, c.skip, c.limit).size(), c.rows) << c.skip << " " << c.limit;
  }
  Json last = page(false, 5003, 10);
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0]["sha"], first);
  EXPECT_EQ(last[0]["parents"], Json::array());
  EXPECT_EQ(last[0]["refs"], Json::array({"refs/tags/v1"}));
}

TEST_F(GraphTest, OrderAndRevisions) {
  // Two lines of history whose author times interleave: C1 3, B1 2 ... merged by M.
  const std::string a = commit_at("a.txt", "A", 1000);
  repo.git({"switch", "-q", "-c", "side"});
  const std::string b1 = commit_at("b.txt", "B1", 2000);
  const std::string b2 = commit_at("b.txt", "B2", 5000);
  repo.git({"switch", "-q", "main"});
  const std::string c1 = commit_at("c.txt", "C1", 3000);
  const std::string c2 = commit_at("c.txt", "C2", 6000);
  sandbox.env().set("GIT_AUTHOR_DATE", "@1600007000 +0000");
  repo.git({"merge", "-q", "--no-ff", "-m", "M", "side"});
  sandbox.env().unset("GIT_AUTHOR_DATE");
  const std::string m = repo.head();

  // By date the two lines of history alternate: M, C2 at 6000, B2 at 5000, C1 at 3000, B1 at 2000,
  // A at 1000. Topological order keeps each line together instead.
  const std::vector<std::string> by_date{m, c2, b2, c1, b1, a};
  EXPECT_EQ(shas_of(page(false, 0, 10, "date")), by_date);
  const std::string topo = repo.git({"log", "--topo-order", "--format=%H"});
  std::vector<std::string> expected_topo;
  // Each line is a 40-character id. The step goes just past its line feed, so the final one puts
  // at on the end of the text and stops the loop.
  for (std::size_t at = 0; at < topo.size(); at = topo.find('\n', at) + 1) expected_topo.push_back(topo.substr(at, 40));
  // If both orders were equal, the checks below could not tell which one a page used.
  ASSERT_NE(expected_topo, by_date);
  // Only the exact text "date" selects date order. Null, other letter case, empty text and "topo"
  // all give topological order.
  for (Json order : {Json(nullptr), Json("Date"), Json(""), Json("topo")}) {
    EXPECT_EQ(shas_of(page(false, 0, 10, order)), expected_topo) << order.dump();
  }

  // Current branch: HEAD and its upstream, whose own commits are part of the page.
  repo.git({"switch", "-q", "-c", "upstreamed", c1});
  repo.git({"remote", "add", "origin", (sandbox.path() / "none").string()});
  // Writes the tracking ref by hand, so nothing is fetched and the remote's folder need not exist.
  // HEAD is at C1 and the upstream one commit ahead, so C2 can enter the page only through the
  // upstream.
  repo.git({"update-ref", "refs/remotes/origin/upstreamed", c2});
  repo.git({"branch", "-q", "--set-upstream-to=origin/upstreamed"});
  EXPECT_EQ(shas_of(page(false)), (std::vector<std::string>{c2, c1, a}));
  // Detached: only HEAD's history.
  repo.git({"switch", "-q", "--detach", b1});
  EXPECT_EQ(shas_of(page(false)), (std::vector<std::string>{b1, a}));
  // git applies --exclude to the --all that follows it, so it has to come first. HEAD is named as
  // well because a detached HEAD may stand on a commit no ref reaches.
  EXPECT_EQ(graph_revisions(repo.root(), true), (std::vector<std::string>{"--exclude=refs/stash", "--all", "HEAD"}));
  EXPECT_EQ(graph_revisions(repo.root(), false), (std::vector<std::string>{"HEAD"}));
  EXPECT_EQ(page(true).size(), 6u);
}

TEST_F(GraphTest, StashRowsStandAboveTheirBase) {
  const std::string base = commit_at("a.txt", "base", 1000);
  const std::string top = commit_at("a.txt", "top", 2000);
  // Two stashes on `top`, the newer with untracked files.
  repo.write("a.txt", "3\n");
  repo.git({"stash", "push", "-q", "-m", "older"});
  repo.write("a.txt", "4\n");
  repo.write("u.txt", "u\n");
  repo.git({"stash", "push", "-q", "-u", "-m", "newer"});
  // A third on a commit that no branch reaches any more.
  repo.git({"switch", "-q", "-c", "gone", base});
  // After its branch is deleted, only the stash made on top of it still leads to this commit.
  const std::string lost = commit_at("g.txt", "lost", 3000);
  repo.write("g.txt", "h\n");
  repo.git({"stash", "push", "-q", "-m", "on lost"});
  repo.git({"switch", "-q", "main"});
  repo.git({"branch", "-q", "-D", "gone"});
  auto rev = [&](const std::string& name) { return repo.git({"rev-parse", name}).substr(0, 40); };
  // git numbers stashes from the newest: 0 is the one on lost, 1 is "newer" and 2 is "older". The
  // ids come from git itself, so rows can be told apart without relying on the page's order.
  const std::string newest = rev("stash@{0}"), newer = rev("stash@{1}"), older = rev("stash@{2}");

  Json rows = page(true);
  std::vector<std::string> commits, stashes;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Json& r = rows[i];
    const bool is_stash = r["stash"];
    // The stash flag and the refs/stash label must agree in every row, in both directions.
    EXPECT_EQ(r["refs"].dump().find("refs/stash") != std::string::npos, is_stash) << r.dump();
    (is_stash ? stashes : commits).push_back(r["sha"]);
    if (!is_stash) continue;
    EXPECT_EQ(r["refs"], Json::array({"refs/stash"}));
    // git stores a stash as a merge of its base and the index, with a third parent for untracked
    // files. The row names the base alone; otherwise those helper commits would appear as history.
    ASSERT_EQ(r["parents"].size(), 1u);
    // Directly above its base, or above another stash of the same base.
    std::size_t below = i + 1;
    while (below < rows.size() && rows[below]["stash"] == true) ++below;
    ASSERT_LT(below, rows.size());
    EXPECT_EQ(rows[below]["sha"], r["parents"][0]);
  }
  // Sorted because this check is about which commits appear, not where. lost must be among them
  // although no branch reaches it: its stash brings it in.
  std::sort(commits.begin(), commits.end());
  std::vector<std::string> expected{base, top, lost};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(commits, expected);
  std::vector<std::string> stash_order;
  for (const auto& s : stashes) stash_order.push_back(s == newest ? "newest" : s == newer ? "newer" : s == older ? "older" : s);
  // The two of `top` newer first; the one of `lost` wherever its base stands.
  std::erase(stash_order, "newest");
  EXPECT_EQ(stash_order, (std::vector<std::string>{"newer", "older"}));
  EXPECT_EQ(stashes.size(), 3u);
  for (const auto& r : rows) {
    if (r["sha"] == newer) {
      EXPECT_EQ(r["summary"], "On main: newer");
    }
    if (r["sha"] == newest) {
      EXPECT_EQ(r["parents"], Json::array({lost}));
    }
  }
  // The current branch shows no stash; a page whose rows hold no base shows none either.
  EXPECT_EQ(shas_of(page(false)), (std::vector<std::string>{top, base}));
  // Skip and limit count commits and not stash rows. base is the parent of both top and lost, so
  // it comes third, and with no stash made on it the page holds it alone.
  EXPECT_EQ(shas_of(page(true, 2, 1)), std::vector<std::string>{base});
  // Stashes are never search hits.
  EXPECT_EQ(shas_of(search(true, "on")), std::vector<std::string>{});
}

TEST_F(GraphTest, HeadShaAndSha256) {
  repo.write("a.txt", "1\n");
  const std::string first = repo.commit_all("first");
  EXPECT_EQ(call("git_head_sha", Json{{"root", repo.root()}}), first);

  TempRepo wide{sandbox.path() / "wide", false};
  wide.git({"init", "-q", "--object-format=sha256"});
  wide.write("a.txt", "1\n");
  const std::string sha = wide.commit_all("first");
  // Guards the checks below: SHA-256 ids have 64 digits, and code that assumes 40 would cut or
  // refuse them.
  ASSERT_EQ(sha.size(), 64u);
  EXPECT_EQ(call("git_head_sha", Json{{"root", wide.root()}}), sha);
  Json rows = call("git_graph", Json{{"root", wide.root()}, {"all", true}, {"skip", 0}, {"limit", 5}});
  EXPECT_EQ(shas_of(rows), std::vector<std::string>{sha});
  Json detail = call("git_commit_detail", Json{{"root", wide.root()}, {"sha", sha}});
  EXPECT_EQ(detail["sha"], sha);
}

TEST_F(GraphTest, CommitGraphFile) {
  repo.write("a.txt", "1\n");
  repo.commit_all("first");
  const Json args{{"root", repo.root()}};
  EXPECT_EQ(call("git_graph_indexed", args), false);
  // A folder where the file would be, and no chain, is not an index.
  std::filesystem::create_directories(repo.path(".git/objects/info/commit-graph"));
  EXPECT_EQ(call("git_graph_indexed", args), false);
  std::filesystem::remove(repo.path(".git/objects/info/commit-graph"));
  EXPECT_TRUE(call("git_graph_index", args).is_null());
  EXPECT_EQ(call("git_graph_indexed", args), true);
  // Removes the single file, so the chain written next is the only thing that can make the answer
  // true.
  std::filesystem::remove(repo.path(".git/objects/info/commit-graph"));

  // A linked worktree shares the main repository's chain.
  repo.git({"commit-graph", "write", "--reachable", "--split"});
  ASSERT_TRUE(std::filesystem::is_regular_file(repo.path(".git/objects/info/commit-graphs/commit-graph-chain")));
  const std::string linked = (sandbox.path() / "linked").string();
  // The worktree has no object folder of its own, so the lookup has to go from its .git file to
  // the main repository.
  repo.git({"worktree", "add", "-q", "-b", "other", linked});
  EXPECT_EQ(call("git_graph_indexed", Json{{"root", linked}}), true);
  // Asking about a folder that does not exist gives false, whereas building an index outside a
  // repository, below, is an error with git's text.
  EXPECT_EQ(call("git_graph_indexed", Json{{"root", (sandbox.path() / "nowhere").string()}}), false);

  std::string text = error("git_graph_index", Json{{"root", sandbox.path().string()}});
  EXPECT_NE(text.find("not a git repository"), std::string::npos) << text;
}

TEST_F(GraphTest, CorruptObjectIsGitsError) {
  repo.write("a.txt", "1\n");
  const std::string first = repo.commit_all("first");
  repo.write("a.txt", "2\n");
  repo.commit_all("second");
  // Loose objects are stored under a folder named by the first two digits of the id, with the rest
  // as the file name. The second commit stays readable, so git fails only on reaching its parent.
  // The page must then be an error and not a shortened history.
  std::filesystem::remove(repo.path(".git/objects/" + first.substr(0, 2) + "/" + first.substr(2)));
  std::string text = error("git_graph", Json{{"root", repo.root()}, {"all", false}, {"skip", 0}, {"limit", 10}});
  EXPECT_NE(text.find(first), std::string::npos) << text;
}

TEST_F(GraphTest, SearchRuns) {
  const std::string a = commit_at("a.txt", "Fix the [parser].", 1000);
  const std::string b = commit_at("b.txt", "fixup of everything", 2000);
  repo.git({"tag", "Release-1", a});
  repo.git({"branch", "feature/Parser-work", b});
  repo.git({"remote", "add", "origin", (sandbox.path() / "none").string()});
  repo.git({"update-ref", "refs/remotes/origin/main", b});
  // origin/HEAD points to the same commit as origin/main. It is listed among a hit's refs but may
  // not cause a hit itself.
  repo.git({"symbolic-ref", "refs/remotes/origin/HEAD", "refs/remotes/origin/main"});
  // A commit outside the current branch, reached by a tag only.
  repo.git({"switch", "-q", "--orphan", "elsewhere"});
  const std::string outside = commit_at("o.txt", "outside parser", 3000);
  repo.git({"tag", "parser-outside"});
  repo.git({"switch", "-q", "main"});
  // With the branch gone, only the tag leads to the outside commit. It is therefore missing from
  // text searches of the current branch, yet still found by its id.
  repo.git({"branch", "-q", "-D", "elsewhere"});

  struct Case {
    bool all;
    std::string query;
    std::vector<std::string> found;
  };
  // Results are compared in order, newest first. An id is looked up from four digits on: three
  // digits find nothing, and neither does a full id with one digit too many.
  const std::vector<Case> cases{
      {false, "   ", {}},
      {false, "FIX", {b, a}},               // message, case ignored
      {false, "[parser].", {a}},            // brackets and dots only themselves
      {false, "*", {}},
      {false, "test USER", {b, a}},         // author name, case ignored
      {false, "parser", {b, a}},            // a's message, b's branch
      {true, "parser", {outside, b, a}},    // and the tag of a commit outside the branch
      {false, "release", {a}},              // a tag, whatever the case
      {false, "origin/main", {b}},          // a remote branch
      {false, "HEAD", {}},                  // a remote's default pointer never matches alone
      {false, outside.substr(0, 4), {outside}},  // by id, wherever the commit is
      {false, outside.substr(0, 3), {}},
      {false, outside + "0", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shas_of(search(c.all, c.query)), c.found) << c.all << " \"" << c.query << "\"";
  }
  // Every ref name of a found commit, also those that do not match.
  Json hits = search(false, "parser-work");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0]["refs"], Json::array({"HEAD", "refs/heads/main", "refs/remotes/origin/main", "refs/remotes/origin/HEAD",
                                          "refs/heads/feature/Parser-work"}));
  // Found by message and by author: once.
  sandbox.env().set("GIT_AUTHOR_NAME", "Fixer");
  // Message and author both contain "fixer", so two kinds of match meet in one commit, which must
  // still be listed once.
  const std::string c = commit_at("c.txt", "fix by Fixer", 4000);
  sandbox.env().unset("GIT_AUTHOR_NAME");
  EXPECT_EQ(shas_of(search(false, "fixer")), std::vector<std::string>{c});
  // Three commits match "fix", so the single hit shows that a limit of 0 is raised to 1.
  EXPECT_EQ(search(false, "fix", 0).size(), 1u);
}

TEST_F(GraphTest, SearchCaps) {
  repo.write("a.txt", "1\n");
  repo.commit_all("start");
  import_chain(1005, "change");
  // 1005 commits match, but a search returns at most 1000 whatever limit is asked for.
  EXPECT_EQ(search(false, "change", 5000).size(), 1000u);
  Json hits = search(false, "change", 200);
  ASSERT_EQ(hits.size(), 200u);
  EXPECT_EQ(hits[0]["summary"], "change 1004");
  // The newest hits are kept: 200 rows starting at 1004 end at 1004 - 199 = 805.
  EXPECT_EQ(hits[199]["summary"], "change 805");
}

TEST(GraphRefNames, Matching) {
  const std::string listed =
      "refs/heads/main\r\nrefs/heads/Topic\n  refs/tags/v1-topic \nrefs/remotes/origin/HEAD\nrefs/notes/topic\n"
      "refs\nrefs/remotes/origin/topic";
  // Only the part after refs/heads/, refs/tags/ or refs/remotes/ is searched, ignoring case, so
  // "head" does not match through "refs/heads/". refs/notes/topic is left out, as is a remote's
  // HEAD. Line ends and blanks around a name are removed, and a last line without a line feed
  // still counts.
  EXPECT_EQ(matching_ref_names(listed, "TOPIC", 200),
            (std::vector<std::string>{"refs/heads/Topic", "refs/tags/v1-topic", "refs/remotes/origin/topic"}));
  // The limit ends the list after two names, in the order given, so the remote branch is dropped.
  EXPECT_EQ(matching_ref_names(listed, "topic", 2), (std::vector<std::string>{"refs/heads/Topic", "refs/tags/v1-topic"}));
  EXPECT_EQ(matching_ref_names(listed, "head", 200), std::vector<std::string>{});
}

TEST_F(GraphTest, CommitDetail) {
  sandbox.env().set("GIT_AUTHOR_EMAIL", "");
  repo.write("a.txt", "1\n");
  repo.git({"add", "-A"});
  // verbatim stops git from tidying the message, so the leading blanks and the three final line
  // feeds are really stored. The expected message shows that only the end is trimmed.
  repo.git({"commit", "-q", "--cleanup=verbatim", "-m", "  root message\n\nbody\n\n\n"});
  const std::string root = repo.head();
  sandbox.env().unset("GIT_AUTHOR_EMAIL");
  repo.git({"switch", "-q", "-c", "side"});
  repo.write("b.txt", "b\n");
  repo.write("c.txt", "c\n");
  repo.commit_all("side");
  repo.git({"switch", "-q", "main"});
  repo.write("a.txt", "2\n");
  repo.commit_all("main");
  repo.git({"merge", "-q", "--no-ff", "-m", "merge", "side"});
  const std::string merge = repo.head();

  Json d = call("git_commit_detail", Json{{"root", repo.root()}, {"sha", root}});
  EXPECT_EQ(keys_of(d), (std::vector<std::string>{"sha", "parents", "author", "email", "time", "committer",
                                                   "committerEmail", "commitTime", "message", "stat", "files"}));
  EXPECT_EQ(d["parents"], Json::array());
  EXPECT_EQ(d["email"], "");
  EXPECT_EQ(d["message"], "  root message\n\nbody");
  EXPECT_TRUE(d["time"].is_number_integer());
  EXPECT_GT(d["commitTime"].get<long>(), 1000000000L);
  // A root commit has no parent to compare with, so all of its content counts as added.
  EXPECT_EQ(d["stat"], "1 file changed, 1 insertion(+)");

  std::string upper = merge;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  // An id in capitals is accepted, and the answer carries it in lower case.
  Json m = call("git_commit_detail", Json{{"root", repo.root()}, {"sha", upper}});
  EXPECT_EQ(m["sha"], merge);
  EXPECT_EQ(m["parents"].size(), 2u);
  // The merge is compared with its first parent, main. Only the files from side, b.txt and c.txt,
  // are new there; the change to a.txt was already on main.
  EXPECT_EQ(m["stat"], "2 files changed, 2 insertions(+)");
  ASSERT_EQ(m["files"].size(), 2u);
  EXPECT_EQ(m["files"][0]["rel"], "b.txt");

  // The text must be a full id made of hex digits. 39 or 41 digits, a "g", and names such as HEAD
  // are refused, and so is "-p", which git would take for an option.
  for (std::string bad : {merge.substr(0, 39), merge + "a", "g" + merge.substr(1), std::string("HEAD"), std::string("-p")}) {
    EXPECT_EQ(error("git_commit_detail", Json{{"root", repo.root()}, {"sha", bad}}), "not a commit id") << bad;
  }
  // This has the shape of an id, so it passes that check and git reports the missing object. Its
  // wording is left open; only an error is required.
  const std::string missing(40, 'a');
  EXPECT_FALSE(error("git_commit_detail", Json{{"root", repo.root()}, {"sha", missing}}).empty());
}

TEST(CommitDetailReader, Pieces) {
  using namespace std::literals;
  // Nine fields separated by NUL; the sv suffix keeps the whole literal, where a plain C string
  // would end at the first NUL. "+12" reads as 12, and "x" is no number and gives 0.
  auto d = parse_commit_detail(" abc \0p1  p2\0N\0e\0+12\0C\0ce\0x\0msg\0with nul \t\n\n"sv);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->sha, "abc");
  EXPECT_EQ(d->parents, (std::vector<std::string>{"p1", "p2"}));
  EXPECT_EQ(d->time, 12);
  EXPECT_EQ(d->commit_time, 0);
  // Only the first eight NULs separate fields, so one inside the message stays. The length is 3 +
  // 1 + 8 = 12, with the blanks and line feeds at the end removed.
  EXPECT_EQ(d->message, std::string("msg\0with nul", 12));
  // Seven NULs make only eight fields, so the message is missing and nothing is returned.
  EXPECT_FALSE(parse_commit_detail("a\0b\0c\0d\0e\0f\0g\0"sv));
}

}  // namespace
}  // namespace ombrix::git
