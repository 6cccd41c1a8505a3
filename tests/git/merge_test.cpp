// Merge previews, merges, rebases, the force-push preview and switching branches, on real
// repositories with local bare repositories as remotes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "git/checkout.h"
#include "git/merge.h"
#include "git/merge_preview.h"
#include "git/merge_target.h"
#include "git/status.h"
#include "support/command_harness.h"
#include "support/git_fixture.h"

namespace ombrix::git {
namespace {

using testing::GitSandbox;
using testing::TempRepo;

// Strips the run of line ends at the back and leaves inner ones alone. Git ends its answers with a
// newline, which would otherwise spoil comparisons and revision arguments built from them.
std::string line_of(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

TEST(MergePreviewParse, LineSetsAndContainingBranches) {
  struct SetCase {
    const char* text;
    std::unordered_set<std::string> set;
  } sets[] = {{"", {}},
              {"a\nb\n", {"a", "b"}},
              {"a\r\n  a \nb", {"a", "b"}},
              {"\n\n", {""}},
              {" x\ty \r\n", {"x\ty"}}};
  // Lines are trimmed at both ends but keep inner tabs, and duplicates collapse: "a\r\n  a \nb"
  // gives a and b. An empty text has no lines, while "\n\n" has blank ones that become a single
  // empty string.
  for (const auto& c : sets) EXPECT_EQ(collect_line_set(c.text), c.set) << c.text;

  struct RefCase {
    const char* text;
    std::vector<std::string> names;
  } refs[] = {{"", {}},
              {"refs/remotes/origin/HEAD\nrefs/remotes/origin/main\n", {"origin/main"}},
              {" refs/remotes/a/x \r\nrefs/remotes/b/x\n", {"a/x", "b/x"}},
              {"refs/heads/main\nrefs/remotes/\nrefs/remotes/o/HEADS\n", {"o/HEADS"}},
              {"refs/remotes/o/feature/HEAD\nrefs/remotes/o/x", {"o/x"}}};
  // Only refs below refs/remotes/ count, with that prefix removed and their order kept. A name is
  // skipped when its last component is exactly HEAD, so o/feature/HEAD goes and o/HEADS stays.
  for (const auto& c : refs) EXPECT_EQ(containing_remote_branches(c.text), c.names) << c.text;

  struct CountCase {
    const char* text;
    std::uint32_t left, right;
  } counts[] = {{"3\t120\n", 3, 120}, {"", 0, 0}, {"7", 7, 0}, {"x 5\n", 0, 5}, {" 1  2 3", 1, 2},
                {"4294967296\t1", 0, 1}, {"-1\t+2", 0, 0}};
  // Each side falls back to 0 by itself: "x 5" still yields 5 on the right. 4294967296 is one more
  // than 32 bits can hold and gives 0 instead of wrapping or being clamped. Signs are refused, so
  // "+2" is 0 too, and a third number is ignored.
  for (const auto& c : counts)
    EXPECT_EQ(parse_left_right_counts(c.text), std::make_pair(c.left, c.right)) << c.text;
}

// Gives each test a fresh repository and a command harness. Tests either call the C++ functions
// directly, to look at results and messages, or go through the harness to check the JSON that a
// caller of the commands receives.
class MergeTest : public ::testing::Test {
 protected:
  GitSandbox sandbox;
  TempRepo repo{sandbox.path() / "repo"};
  testing::CommandHarness harness;

  // The subject is built from the file and its text, so writing "one\n" to a gives "a: one", which
  // the preview test relies on. The returned id names the new commit.
  std::string commit(const std::string& file, const std::string& text) {
    repo.write(file, text);
    return repo.commit_all(file + ": " + line_of(text));
  }
  // Adds a commit without touching a file. This keeps the counting tests free of conflicts and of
  // changes to the tree.
  std::string empty_commit(const std::string& message) {
    repo.git({"commit", "-q", "--allow-empty", "-m", message});
    return repo.head();
  }
  // The ^{commit} suffix peels an annotated tag down to its commit and makes git refuse objects
  // that are not commits. Parents can be asked for as well: HEAD^2 is the tip that a merge brought
  // in.
  std::string full(const std::string& rev) const { return line_of(repo.git({"rev-parse", rev + "^{commit}"})); }
  // A remote name may contain a slash: "origin/eu" becomes origin/eu.git, whose parent folder has
  // to exist before the bare repository is made.
  std::string add_remote(const std::string& name) {
    auto path = (sandbox.path() / (name + ".git")).string();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    repo.git({"init", "--bare", "-q", path});
    repo.git({"remote", "add", name, path});
    return path;
  }
  // Refs, HEAD, the index's bytes, the tree's status and one file: what a refusal must keep.
  std::string snapshot() const {
    std::ifstream index(repo.path(".git/index"), std::ios::binary);
    std::stringstream bytes;
    bytes << index.rdbuf();
    // This query fails on a detached HEAD, so it must go through try_git. The commit id added
    // below then tells where HEAD stands.
    auto head = repo.try_git({"symbolic-ref", "-q", "HEAD"});
    // The local configuration is part of the snapshot so that a refusal which had already written
    // an upstream or another setting would show up as a difference.
    return repo.git({"for-each-ref", "--format=%(refname) %(objectname) %(upstream)"}) + "|" + head.out + "|" +
           repo.try_git({"rev-parse", "HEAD"}).out + "|" + bytes.str() + "|" + repo.short_status() + "|" +
           (repo.exists("a") ? repo.read("a") : "") + "|" + repo.git({"config", "--list", "--local"});
  }
  // main: a; feature: two commits of its own; main then one more (diverged, no conflict).
  void diverged() {
    // Each side adds files of its own after this shared commit, which is why the two can be merged
    // without a conflict. The function ends on main, and its callers count on that.
    commit("a", "one\n");
    repo.git({"switch", "-q", "-c", "feature"});
    commit("f1", "f1\n");
    commit("f2", "f2\n");
    repo.git({"switch", "-q", "main"});
    commit("m1", "m1\n");
  }
  // Adds the repository root to the arguments, runs the command through the harness and returns
  // its JSON answer.
  Json call(const std::string& name, Json args) {
    args["root"] = repo.root();
    return testing::json_of(harness.call(name, std::move(args)));
  }
  // The counterpart of call for commands that must fail: it returns the error text the caller
  // would see.
  std::string error(const std::string& name, Json args) {
    args["root"] = repo.root();
    return testing::error_of(harness.call(name, std::move(args)));
  }
};

TEST_F(MergeTest, QualificationKindsAndRefusals) {
  std::string first = commit("a", "one\n");
  std::string second = commit("a", "two\n");
  repo.git({"tag", "main", first});  // same name as the branch, another commit
  // An annotated tag is an object with an id of its own. The expected sha for v1 is nevertheless
  // the commit it points to.
  repo.git({"tag", "-a", "-m", "annotated", "v1", first});
  add_remote("origin");
  repo.git({"push", "-q", "origin", "refs/heads/main:refs/heads/only-remote"});
  repo.git({"fetch", "-q", "origin"});
  // A tree id names an object that exists but cannot be merged, so it belongs among the refusals
  // below.
  std::string tree = line_of(repo.git({"rev-parse", "HEAD^{tree}"}));

  struct Case {
    std::string target;
    const char* ref;  // "" for the full id
    MergeTargetKind kind;
    std::string sha;
  } cases[] = {
      {"main", "refs/heads/main", MergeTargetKind::Branch, second},
      {"  main\t", "refs/heads/main", MergeTargetKind::Branch, second},
      {"refs/heads/main", "refs/heads/main", MergeTargetKind::Branch, second},
      {"origin/only-remote", "refs/remotes/origin/only-remote", MergeTargetKind::Remote, second},
      {"refs/tags/main", "refs/tags/main", MergeTargetKind::Tag, first},
      {"v1", "refs/tags/v1", MergeTargetKind::Tag, first},
      {first.substr(0, 8), "", MergeTargetKind::Commit, first},
      {"HEAD~1", "", MergeTargetKind::Commit, first},
  };
  for (const auto& c : cases) {
    // A bare "main" must give the branch at the second commit, although git by itself prefers a
    // tag of the same name. The tag is reached by its full ref. Targets without a ref, such as
    // HEAD~1, are pinned to the full commit id, so they keep their meaning if HEAD moves.
    auto t = qualify_merge_target(repo.root(), c.target);
    ASSERT_TRUE(t) << c.target << ": " << t.message();
    EXPECT_EQ(t->ref, *c.ref ? std::string(c.ref) : c.sha) << c.target;
    EXPECT_EQ(t->kind, c.kind) << c.target;
    EXPECT_EQ(t->sha, c.sha) << c.target;
  }
  for (std::string bad : {"", "   ", "-x", " --all", "nope", tree.c_str(), "refs/heads/nope"}) {
    auto t = qualify_merge_target(repo.root(), bad);
    ASSERT_FALSE(t) << bad;
    // Repeats the trimming expected of the function, because the message quotes the trimmed text:
    // " --all" is reported as "--all" and three spaces as an empty name.
    std::string trimmed = bad;
    trimmed.erase(0, trimmed.find_first_not_of(" \t"));
    if (trimmed.find_first_not_of(' ') == std::string::npos) trimmed.clear();
    EXPECT_EQ(t.message(), "\"" + trimmed + "\" is not a branch or commit in this repository.") << bad;
  }
}

TEST_F(MergeTest, StartChecks) {
  diverged();
  EXPECT_TRUE(ensure_startable(repo.root(), StartKind::Merge, false));
  // An untracked file does not count as an uncommitted change, so the rebase may still start. The
  // edit to a, which is tracked, does count.
  repo.write("untracked", "x\n");
  EXPECT_TRUE(ensure_startable(repo.root(), StartKind::Rebase, false));
  repo.write("a", "changed\n");
  EXPECT_EQ(ensure_startable(repo.root(), StartKind::Merge, false).message(),
            "There are uncommitted changes to tracked files. Commit or discard them first: a merge is only started "
            "from a clean state.");
  // The last argument permits uncommitted changes, and a success has an empty message.
  EXPECT_EQ(ensure_startable(repo.root(), StartKind::Rebase, true).message(), "");
  EXPECT_EQ(ensure_startable(repo.root(), StartKind::Rebase, false).message(),
            "There are uncommitted changes to tracked files. Commit or discard them first: a rebase is only started "
            "from a clean state.");

  // Every refusal leaves everything as it was (a user's autoStash stashes nothing), and the
  // guard comes before a bad mode.
  repo.git({"config", "rebase.autoStash", "true"});
  std::string before = snapshot();
  EXPECT_EQ(git_merge(repo.root(), "feature", "squash", false).message(),
            "There are uncommitted changes to tracked files. Commit or discard them first: a merge is only started "
            "from a clean state.");
  EXPECT_EQ(git_rebase(repo.root(), "feature").message(),
            "There are uncommitted changes to tracked files. Commit or discard them first: a rebase is only started "
            "from a clean state.");
  EXPECT_EQ(snapshot(), before);
  // With the edit undone the same call gets past the clean-state guard and is now refused for its
  // mode.
  repo.git({"checkout", "-q", "--", "a"});
  before = snapshot();
  EXPECT_EQ(git_merge(repo.root(), "feature", "squash", false).message(), "unknown merge mode squash");
  EXPECT_EQ(git_merge(repo.root(), "-x", "auto", false).message(),
            "\"-x\" is not a branch or commit in this repository.");
  EXPECT_EQ(git_merge(repo.root(), "", "auto", false).message(), "\"\" is not a branch or commit in this repository.");
  EXPECT_EQ(git_merge(repo.root(), "nope", "auto", false).message(),
            "\"nope\" is not a branch or commit in this repository.");
  EXPECT_EQ(snapshot(), before);

  // A rebase needs a branch; a merge on a detached HEAD runs.
  repo.git({"checkout", "-q", "--detach"});
  before = snapshot();
  EXPECT_EQ(git_rebase(repo.root(), "feature").message(), "Switch to a branch first: a rebase moves a branch.");
  EXPECT_EQ(snapshot(), before);
  auto merged = git_merge(repo.root(), "feature", "no-ff", false);
  ASSERT_TRUE(merged) << merged.message();
  // A second parent equal to feature proves that a real merge commit was made, even though no
  // branch moved with it.
  EXPECT_EQ(full("HEAD^2"), full("feature"));
}

TEST_F(MergeTest, MergeModesAndConflictStop) {
  diverged();
  // Kept because the branches made further down start from this commit and not from main, which
  // the first merge moves on.
  std::string main_tip = repo.head();
  // Fast-forward only refuses a diverged history and changes nothing.
  std::string before = snapshot();
  EXPECT_FALSE(git_merge(repo.root(), "feature", "ff-only", false));
  EXPECT_EQ(snapshot(), before);
  // "auto" and "no-ff" both make a merge commit here.
  auto merged = git_merge(repo.root(), "feature", "auto", false);
  ASSERT_TRUE(merged) << merged.message();
  // The first parent is the branch that was merged into and the second the one brought in.
  // Swapping them would change what HEAD^1 and first-parent history mean.
  EXPECT_EQ(full("HEAD^1"), main_tip);
  EXPECT_EQ(full("HEAD^2"), full("feature"));
  EXPECT_EQ(line_of(repo.git({"log", "-1", "--format=%s"})), "Merge branch 'feature'");

  // A fast-forward moves the branch; no-ff on the same history records a merge commit.
  repo.git({"switch", "-q", "-c", "behind", main_tip});
  // Here main already contains the commit that "behind" points to, so git can move the branch
  // forward and both end on the same commit.
  auto ff = git_merge(repo.root(), "main", "ff-only", false);
  ASSERT_TRUE(ff) << ff.message();
  EXPECT_EQ(repo.head(), full("main"));
  repo.git({"reset", "-q", "--hard", main_tip});
  auto noff = git_merge(repo.root(), "feature", "no-ff", false);
  ASSERT_TRUE(noff);
  EXPECT_EQ(line_of(repo.git({"rev-list", "--count", "--merges", main_tip + "..HEAD"})), "1");

  // A conflict stops the merge with git's CONFLICT lines and leaves it in progress.
  repo.git({"switch", "-q", "-c", "left", main_tip});
  // The two branches replace the same line of a, "one", with different text, which git cannot
  // combine on its own.
  commit("a", "left\n");
  repo.git({"switch", "-q", "-c", "right", main_tip});
  commit("a", "right\n");
  auto stopped = git_merge(repo.root(), "left", "no-ff", false);
  ASSERT_FALSE(stopped);
  EXPECT_NE(stopped.message().find("CONFLICT (content): Merge conflict in a"), std::string::npos) << stopped.message();
  EXPECT_EQ(git_operation_in_progress(repo.root()), "merge");
  before = snapshot();
  EXPECT_EQ(git_merge(repo.root(), "feature", "auto", false).message(),
            "A merge is in progress. Finish or abort it first.");
  // The message names the operation that is running, not the one asked for: a rebase is refused
  // with "A merge is in progress".
  EXPECT_EQ(git_rebase(repo.root(), "feature").message(), "A merge is in progress. Finish or abort it first.");
  EXPECT_EQ(snapshot(), before);
}

TEST_F(MergeTest, MergeNamesTheTargetByItsFullRefWhenTheShortNameMisleads) {
  std::string base = commit("a", "one\n");
  repo.git({"switch", "-q", "-c", "dup"});
  std::string dup_tip = commit("d", "branch\n");
  repo.git({"switch", "-q", "main"});
  commit("m", "main\n");
  repo.git({"tag", "dup", base});  // "dup" alone names the tag to git
  auto merged = git_merge(repo.root(), "dup", "no-ff", false);
  ASSERT_TRUE(merged) << merged.message();
  // Had the tag been used, its commit would already be part of main and there would be nothing to
  // merge, so this parent would not be the branch's tip.
  EXPECT_EQ(full("HEAD^2"), dup_tip);

  // A branch whose short name reads as an option.
  repo.git({"reset", "-q", "--hard", "HEAD^1"});
  // Git's branch command rejects a name with a leading dash, so the ref is written directly. The
  // target is then given in full, as the short form would be refused.
  repo.git({"update-ref", "refs/heads/-x", dup_tip});
  merged = git_merge(repo.root(), "refs/heads/-x", "no-ff", false);
  ASSERT_TRUE(merged) << merged.message();
  EXPECT_EQ(full("HEAD^2"), dup_tip);
}

TEST_F(MergeTest, RebaseOverridesTheUsersSettingsAndStopsOnConflicts) {
  commit("a", "one\n");
  std::string base = repo.head();
  repo.git({"switch", "-q", "-c", "side"});
  commit("s", "side\n");
  repo.git({"switch", "-q", "-c", "feature", base});
  // Feature becomes f1, then a merge of side, then f2. A flattened replay on main therefore has
  // three commits: f1, the one from side, and f2.
  std::string f1 = commit("f1", "f1\n");
  repo.git({"branch", "marker"});  // inside the replayed range: updateRefs would move it
  repo.git({"merge", "-q", "--no-ff", "--no-edit", "side"});
  commit("f2", "f2\n");
  repo.git({"switch", "-q", "main"});
  commit("m", "m\n");
  repo.git({"switch", "-q", "feature"});
  for (const char* kv : {"rebase.autoStash=true", "rebase.updateRefs=true", "rebase.rebaseMerges=true"}) {
    // Splits "key=value" at the equals sign into the two arguments that git config takes.
    std::string s = kv;
    repo.git({"config", s.substr(0, s.find('=')), s.substr(s.find('=') + 1)});
  }
  auto done = git_rebase(repo.root(), "main");
  ASSERT_TRUE(done) << done.message();
  // Three steps back from HEAD is main, matching the three replayed commits. The zero merges below
  // show that rebaseMerges was overridden, and the unmoved marker shows the same for updateRefs.
  EXPECT_EQ(full("HEAD~3"), full("main"));
  EXPECT_EQ(line_of(repo.git({"rev-list", "--count", "--merges", "main..HEAD"})), "0");
  EXPECT_EQ(full("marker"), f1);
  EXPECT_EQ(git_operation_in_progress(repo.root()), std::nullopt);

  // A conflicting commit stops the rebase; further starts are refused.
  commit("m", "feature\n");
  repo.git({"switch", "-q", "main"});
  commit("m", "main again\n");
  repo.git({"switch", "-q", "feature"});
  auto stopped = git_rebase(repo.root(), "main");
  ASSERT_FALSE(stopped);
  EXPECT_NE(stopped.message().find("CONFLICT"), std::string::npos) << stopped.message();
  EXPECT_EQ(git_operation_in_progress(repo.root()), "rebase");
  EXPECT_EQ(git_merge(repo.root(), "main", "auto", false).message(),
            "A rebase is in progress. Finish or abort it first.");
}

TEST_F(MergeTest, MergePreviewCountsAndPushedCommits) {
  // With no commit yet, main cannot be resolved either. The answer speaks of the empty repository
  // instead of blaming the target.
  EXPECT_EQ(git_merge_preview(repo.root(), "main").message(), "This repository has no commits yet.");
  commit("a", "one\n");
  add_remote("origin");
  repo.git({"push", "-q", "origin", "main"});
  repo.git({"switch", "-q", "-c", "feature"});

  // Same commit: all zero; the wire form's keys in order.
  Json same = call("git_merge_preview", Json{{"target", "main"}});
  std::vector<std::string> keys;
  // The expected order is not alphabetical, so this holds only while the JSON type keeps keys in
  // insertion order.
  for (auto it = same.begin(); it != same.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"target", "kind", "sha", "short", "summary", "ahead", "behind", "merges",
                                            "pushed", "pushedOn", "pushedCommits"}));
  EXPECT_EQ(same["target"], "refs/heads/main");
  EXPECT_EQ(same["kind"], "branch");
  EXPECT_EQ(same["summary"], "a: one");
  for (const char* k : {"ahead", "behind", "merges", "pushed"}) EXPECT_EQ(same[k], 0) << k;
  // With nothing pushed the field is null and the list is an empty array, so both keys are still
  // present for the caller.
  EXPECT_EQ(same["pushedOn"], nullptr);
  EXPECT_EQ(same["pushedCommits"], Json::array());

  // Four ahead, the older two on origin/feature, no upstream.
  std::string c1 = empty_commit("c1"), c2 = empty_commit("c2");
  repo.git({"push", "-q", "origin", "HEAD:refs/heads/feature"});
  empty_commit("c3");
  empty_commit("c4");
  auto p = git_merge_preview(repo.root(), "main");
  ASSERT_TRUE(p) << p.message();
  EXPECT_EQ(p->ahead, 4u);
  EXPECT_EQ(p->state.pushed, 2u);
  ASSERT_EQ(p->state.commits.size(), 2u);
  EXPECT_EQ(p->state.commits[0].sha, c2);
  EXPECT_EQ(p->state.commits[1].sha, c1);
  // There is no upstream to ask here, so the name comes from the remote branches that contain the
  // pushed commits.
  EXPECT_EQ(p->state.pushed_on, "origin/feature");

  // Fully pushed to its upstream, three ahead of a target, one merge among them.
  repo.git({"reset", "-q", "--hard", "main"});
  repo.git({"switch", "-q", "-c", "other"});
  empty_commit("o1");
  repo.git({"switch", "-q", "feature"});
  empty_commit("c2'");
  // Three commits separate feature from main now: c2', o1 and this merge. The push after it needs
  // force because origin/feature still holds the earlier c1 and c2.
  repo.git({"merge", "-q", "--no-ff", "--no-edit", "other"});
  repo.git({"push", "-q", "-f", "-u", "origin", "feature"});
  p = git_merge_preview(repo.root(), "main");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->ahead, 3u);
  EXPECT_EQ(p->merges, 1u);
  EXPECT_EQ(p->state.pushed, 3u);
  EXPECT_EQ(p->state.commits.size(), 3u);
  EXPECT_EQ(p->state.commits[0].sha, repo.head());
  EXPECT_EQ(p->state.pushed_on, "origin/feature");

  // Behind: what a merge would bring in.
  repo.git({"switch", "-q", "main"});
  empty_commit("m1");
  empty_commit("m2");
  repo.git({"switch", "-q", "feature"});
  p = git_merge_preview(repo.root(), "main");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->behind, 2u);
  // The summary describes the tip of the target, so it follows main to its newest commit.
  EXPECT_EQ(p->commit.summary, "m2");

  // Refusals.
  EXPECT_EQ(git_merge_preview(repo.root(), "-x").message(), "\"-x\" is not a branch or commit in this repository.");
  // A range needs two dots, which "--all" lacks. "-x..HEAD" has them but starts with a dash, and
  // git would take that for an option.
  EXPECT_EQ(pushed_state(repo.root(), "--all").message(), "not a commit range");
  EXPECT_EQ(pushed_state(repo.root(), "-x..HEAD").message(), "not a commit range");
}

TEST_F(MergeTest, PushedOnPrefersTheUpstreamAndSkipsRemoteHeads) {
  commit("a", "one\n");
  add_remote("a");
  add_remote("b");
  add_remote("origin");
  repo.git({"push", "-q", "origin", "main"});
  repo.git({"fetch", "-q", "origin"});
  repo.git({"switch", "-q", "-c", "x"});
  empty_commit("x1");
  // Fixed as an id before the pushes, so the range keeps meaning "what x adds" whatever happens to
  // the branches.
  std::string base = full("main");

  // Only origin/HEAD and origin/main hold it.
  repo.git({"push", "-q", "origin", "HEAD:main"});
  repo.git({"fetch", "-q", "origin"});
  // Creates origin/HEAD, a pointer to origin/main that sorts before it. Taking the first
  // containing ref without skipping it would report origin/HEAD.
  repo.git({"remote", "set-head", "origin", "main"});
  auto s = pushed_state(repo.root(), base + "..HEAD");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->pushed_on, "origin/main");

  repo.git({"push", "-q", "a", "x"});
  repo.git({"push", "-q", "b", "x"});
  s = pushed_state(repo.root(), base + "..HEAD");
  ASSERT_TRUE(s);
  // Three remotes now hold the commit, and without an upstream the first branch in the list is
  // taken: a/x comes before b/x and origin/main.
  EXPECT_EQ(s->pushed_on, "a/x");
  repo.git({"branch", "--set-upstream-to=b/x"});
  s = pushed_state(repo.root(), base + "..HEAD");
  ASSERT_TRUE(s);
  // The upstream wins over the earlier a/x, since it is among the branches that hold the commit.
  EXPECT_EQ(s->pushed_on, "b/x");

  // Detached HEAD: no upstream, the first containing branch.
  repo.git({"checkout", "-q", "--detach"});
  auto p = git_merge_preview(repo.root(), base);
  ASSERT_TRUE(p) << p.message();
  EXPECT_EQ(p->target.kind, MergeTargetKind::Commit);
  EXPECT_EQ(p->state.pushed_on, "a/x");
}

TEST_F(MergeTest, ManyPushedAndLostCommitsAreCapped) {
  commit("a", "one\n");
  std::string base = repo.head();
  add_remote("origin");
  repo.git({"switch", "-q", "-c", "feature"});
  std::vector<std::string> ids;
  for (int i = 0; i < 120; ++i) ids.push_back(empty_commit("c" + std::to_string(i)));
  repo.git({"push", "-q", "-u", "origin", "feature"});
  auto p = git_merge_preview(repo.root(), base);
  ASSERT_TRUE(p);
  // The count covers all 120 commits while the list stops at 50. Newest first, that is ids[119]
  // down to ids[70].
  EXPECT_EQ(p->state.pushed, 120u);
  ASSERT_EQ(p->state.commits.size(), 50u);
  EXPECT_EQ(p->state.commits.front().sha, ids.back());
  EXPECT_EQ(p->state.commits.back().sha, ids[70]);

  // The remote branch holds 70 commits that HEAD lacks.
  repo.git({"reset", "-q", "--hard", ids[49]});
  Json preview = call("git_force_push_preview", Json::object());
  std::vector<std::string> keys;
  for (auto it = preview.begin(); it != preview.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"branch", "upstream", "lost", "commits"}));
  EXPECT_EQ(preview["branch"], "feature");
  EXPECT_EQ(preview["upstream"], "origin/feature");
  EXPECT_EQ(preview["lost"], 70);
  ASSERT_EQ(preview["commits"].size(), 50u);
  EXPECT_EQ(preview["commits"][0]["sha"], ids.back());
  EXPECT_EQ(preview["commits"][49]["summary"], "c70");

  // Nothing to lose; no branch; no remote branch.
  repo.git({"reset", "-q", "--hard", ids.back()});
  // HEAD now contains the whole remote branch plus one commit, so a push would replace nothing.
  empty_commit("ahead");
  auto none = git_force_push_preview(repo.root());
  ASSERT_TRUE(none);
  EXPECT_EQ(none->lost, 0u);
  EXPECT_TRUE(none->commits.empty());
  repo.git({"switch", "-q", "main"});
  EXPECT_EQ(error("git_force_push_preview", Json::object()), "main has no remote branch to replace.");
  repo.git({"checkout", "-q", "--detach"});
  EXPECT_EQ(error("git_force_push_preview", Json::object()), "You are not on a branch.");
}

TEST_F(MergeTest, CheckoutLocalCreateAndRemoteBranches) {
  std::string base = commit("a", "one\n");
  add_remote("origin");
  // Makes "origin/eu/x" ambiguous: it could be branch eu/x of origin or branch x of origin/eu.
  add_remote("origin/eu");
  repo.git({"switch", "-q", "-c", "feature"});
  std::string remote_tip = empty_commit("remote feature");
  repo.git({"push", "-q", "origin", "feature", "feature:other"});
  repo.git({"push", "-q", "origin/eu", "feature:x"});
  repo.git({"fetch", "-q", "--all"});
  // Putting the local branch on another commit than the remote one lets the test see whether a
  // checkout moves it.
  repo.git({"reset", "-q", "--hard", base});  // local feature stays behind the remote one
  repo.git({"switch", "-q", "main"});
  // Reads the branch name from HEAD itself. A detached HEAD would give an empty string here
  // instead of stopping the test.
  auto head = [&] { return line_of(repo.try_git({"symbolic-ref", "--short", "HEAD"}).out); };
  auto upstream = [&](const std::string& b) {
    return line_of(repo.try_git({"rev-parse", "--abbrev-ref", b + "@{u}"}).out);
  };

  ASSERT_TRUE(git_checkout(repo.root(), " feature ", false));
  EXPECT_EQ(head(), "feature");
  repo.git({"switch", "-q", "main"});
  // The remote branch of an existing local branch: the local one, unmoved.
  ASSERT_TRUE(git_checkout(repo.root(), "origin/feature", false));
  EXPECT_EQ(head(), "feature");
  EXPECT_EQ(repo.head(), base);
  // Without a local branch: made at the remote branch, tracking it.
  ASSERT_TRUE(git_checkout(repo.root(), "origin/other", false));
  EXPECT_EQ(head(), "other");
  EXPECT_EQ(repo.head(), remote_tip);
  EXPECT_EQ(upstream("other"), "origin/other");
  // The longest remote name decides the local name, and the upstream is written out.
  ASSERT_TRUE(git_checkout(repo.root(), "origin/eu/x", false));
  EXPECT_EQ(head(), "x");
  EXPECT_EQ(line_of(repo.git({"config", "branch.x.remote"})), "origin/eu");
  EXPECT_EQ(line_of(repo.git({"config", "branch.x.merge"})), "refs/heads/x");
  EXPECT_EQ(upstream("x"), "origin/eu/x");
  // Splitting at the first slash would have made a local branch eu/x; its absence shows that the
  // longer remote name was matched.
  EXPECT_FALSE(repo.try_git({"show-ref", "--verify", "-q", "refs/heads/eu/x"}).ok);

  // A local branch literally named like a remote branch wins.
  repo.git({"branch", "origin/feature", base});
  ASSERT_TRUE(git_checkout(repo.root(), "origin/feature", false));
  EXPECT_EQ(head(), "origin/feature");
  repo.git({"switch", "-q", "main"});

  // Create: at the current commit; an existing name is git's refusal.
  ASSERT_TRUE(git_checkout(repo.root(), "  fresh", true));
  EXPECT_EQ(head(), "fresh");
  // Shared by the refusals that follow, each of which must leave the repository exactly in this
  // state.
  std::string before = snapshot();
  auto exists = git_checkout(repo.root(), "feature", true);
  ASSERT_FALSE(exists);
  EXPECT_NE(exists.message().find("already exists"), std::string::npos) << exists.message();
  EXPECT_EQ(snapshot(), before);
  auto unknown = git_checkout(repo.root(), "nowhere", false);
  ASSERT_FALSE(unknown);
  EXPECT_NE(unknown.message(), "");
  EXPECT_EQ(snapshot(), before);

  // Names that would read as options never reach git, whichever request.
  for (const char* bad : {"--orphan=x", "--detach", "-", "", "  ", " -b x"}) {
    for (bool create : {false, true}) {
      std::string trimmed = bad;
      trimmed.erase(0, trimmed.find_first_not_of(' '));
      if (trimmed.find_first_not_of(' ') == std::string::npos) trimmed.clear();
      EXPECT_EQ(git_checkout(repo.root(), bad, create).message(), "\"" + trimmed + "\" is not a valid branch name.")
          << bad;
      EXPECT_EQ(snapshot(), before) << bad;
    }
  }
  // "origin/-x" does not itself start with a dash, but the local name derived from it does. The
  // check therefore has to cover the derived name too. The snapshot is taken again because this
  // adds a ref.
  repo.git({"update-ref", "refs/remotes/origin/-x", base});
  before = snapshot();
  EXPECT_EQ(git_checkout(repo.root(), "origin/-x", false).message(), "\"-x\" is not a valid branch name.");
  EXPECT_EQ(snapshot(), before);
}

TEST_F(MergeTest, CommandsOnTheWire) {
  diverged();
  EXPECT_EQ(call("git_checkout", Json{{"name", "feature"}, {"create", false}}), nullptr);
  // Leaving out "create" is an error that names the missing argument; it is not silently taken as
  // false.
  EXPECT_NE(error("git_checkout", Json{{"name", "main"}}).find("create"), std::string::npos);
  EXPECT_EQ(call("git_checkout", Json{{"name", "main"}, {"create", false}}), nullptr);
  // allowDirty is null here and absent in the next merge call, and both are accepted: the next one
  // gets as far as the mode check.
  Json merged = call("git_merge", Json{{"target", "feature"}, {"mode", "no-ff"}, {"allowDirty", nullptr}});
  ASSERT_TRUE(merged.is_string()) << merged.dump();
  EXPECT_EQ(error("git_merge", Json{{"target", "feature"}, {"mode", "bogus"}}), "unknown merge mode bogus");
  repo.write("a", "dirty\n");
  Json dirty = call("git_merge", Json{{"target", "refs/heads/feature"}, {"mode", "auto"}, {"allowDirty", true}});
  EXPECT_TRUE(dirty.is_string()) << dirty.dump();  // already up to date, allowed with the change
  // The rebase is refused over the same edit that the merge was just allowed to keep.
  EXPECT_EQ(error("git_rebase", Json{{"target", "feature"}}),
            "There are uncommitted changes to tracked files. Commit or discard them first: a rebase is only started "
            "from a clean state.");
}

}  // namespace
}  // namespace ombrix::git
