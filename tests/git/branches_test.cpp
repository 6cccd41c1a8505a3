// Branch list, branch details, branch and tag actions and the push of one ref, on real
// repositories with local bare repositories as remotes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "git/branch_info.h"
#include "git/branches.h"
#include "git/push_ref.h"
#include "git/ref_actions.h"
#include "git/refs.h"
#include "support/command_harness.h"
#include "support/git_fixture.h"

namespace ombrix::git {
namespace {

using testing::GitSandbox;
using testing::TempRepo;

// Builds one record as the parser expects it: six fields that each end in a NUL, then the subject,
// then the byte 1E and a line feed. The subject comes last and has no NUL of its own after it, so
// it may contain one.
std::string record(std::string ref, std::string head, std::string upstream, std::string sha, std::string time,
                   std::string symref, std::string subject) {
  std::string s;
  for (const auto& f : {ref, head, upstream, sha, time, symref}) s += f + std::string(1, '\0');
  return s + subject + "\x1e\n";
}

TEST(BranchListParse, FieldsSkipsAndOrder) {
  // The records are out of order on purpose. The symbolic origin/HEAD, the tag and the trailing
  // piece without its fields must all be left out.
  std::string out = record("refs/remotes/origin/HEAD", "", "", "aaa", "900", "refs/remotes/origin/main", "x") +
                    record("refs/remotes/origin/new", "", "", "bbb", "500", "", "remote newest") +
                    record("refs/heads/a", "", "", "ccc", "100", "", "  same time a ") +
                    record("refs/heads/b", "*", "origin/b", "ddd", "100", "", "same time b") +
                    record("refs/heads/c", "", "", "eee", "bad", "", "no time") +
                    record("refs/heads/d", "", "", "fff", "200", "", std::string("with\0nul", 8)) +
                    record("refs/tags/t", "", "", "ggg", "999", "", "not a branch") + "refs/heads/short\0x\x1e";
  auto list = parse_branch_list(out);
  std::vector<std::string> names;
  for (const auto& e : list) names.push_back(e.name);
  // Local branches come first, newest first, then the remote ones. origin/new has time 500 and
  // still follows c, whose unreadable time counts as 0. The branches a and b tie at 100 and stay
  // in the order of the input.
  EXPECT_EQ(names, (std::vector<std::string>{"d", "a", "b", "c", "origin/new"}));
  EXPECT_EQ(list[1].summary, "  same time a ");
  // The split has to stop after the sixth NUL, or this subject would be cut to "with". Subjects
  // are not trimmed either, as the one of a shows.
  EXPECT_EQ(list[0].summary, std::string("with\0nul", 8));
  // An empty field becomes no value, which is what turns into null on the wire.
  EXPECT_FALSE(list[1].upstream);
  EXPECT_EQ(list[2].upstream, "origin/b");
  EXPECT_TRUE(list[2].current);
  EXPECT_EQ(list[3].time, 0);
  EXPECT_TRUE(list[4].remote);
  EXPECT_EQ(list[4].sha, "bbb");
}

TEST(BranchListParse, TimeField) {
  // The whole field must be a number with at most one sign, so "12a" and " 12" give 0. Values
  // outside 64 bits are not clamped: 9223372036854775807 is kept and 9223372036854775808 gives 0.
  struct Case {
    const char* text;
    std::int64_t time;
  } cases[] = {{"1700000000", 1700000000}, {"+12", 12}, {"-12", -12}, {"", 0}, {"+", 0}, {"-", 0},
               {"12a", 0}, {" 12", 0}, {"9223372036854775807", INT64_MAX}, {"9223372036854775808", 0},
               {"-9223372036854775808", INT64_MIN}, {"-9223372036854775809", 0}};
  for (const auto& c : cases) {
    auto list = parse_branch_list(record("refs/heads/x", "", "", "s", c.text, "", "m"));
    // A bad time must not drop the branch, only its time.
    ASSERT_EQ(list.size(), 1u) << c.text;
    EXPECT_EQ(list[0].time, c.time) << c.text;
  }
}

// Member order matters: the repository lives in a folder of the sandbox, so the sandbox has to be
// built first and torn down last.
class BranchesTest : public ::testing::Test {
 protected:
  GitSandbox sandbox;
  TempRepo repo{sandbox.path() / "repo"};
  testing::CommandHarness harness;

  // The message doubles as the file's contents. Repeating a message for the same file would leave
  // nothing to commit, so tests use a new one each time.
  std::string commit(const std::string& file, const std::string& message) {
    repo.write(file, message);
    return repo.commit_all(message);
  }
  // A bare repository named `name` as a remote of `repo`, with what is there pushed to it.
  std::string add_remote(const std::string& name) {
    auto path = (sandbox.path() / (name + ".git")).string();
    repo.git({"init", "--bare", "-q", path});
    repo.git({"remote", "add", name, path});
    return path;
  }
  // A snapshot of every ref with its id and upstream. Tests take one before a refused action and
  // compare it afterwards, which catches a half-done change of any ref.
  std::string refs() const { return repo.git({"for-each-ref", "--format=%(refname) %(objectname) %(upstream)"}); }
  // Reads the bare repository directly, so it shows what really arrived there and not what the
  // remote-tracking branches claim.
  std::string remote_refs(const std::string& path) const {
    return repo.git({"--git-dir=" + path, "for-each-ref", "--format=%(refname) %(objectname)"});
  }
  // The suffix ^{commit} follows an annotated tag to its commit. Cutting at 40 characters drops
  // the line feed and fits SHA-1 ids only.
  std::string full(const std::string& rev) const { return repo.git({"rev-parse", rev + "^{commit}"}).substr(0, 40); }
  // Git picks the length of a short id, so the text is cut at the line feed and not at a fixed
  // length.
  std::string short_id(const std::string& rev) const {
    auto s = repo.git({"rev-parse", "--short", rev + "^{commit}"});
    return s.substr(0, s.find('\n'));
  }
  // Adds the repository's root to the arguments and expects success, while error() below does the
  // same and expects a failure. Tests that need another root call the harness directly.
  Json call(const std::string& name, Json args) {
    args["root"] = repo.root();
    return testing::json_of(harness.call(name, std::move(args)));
  }
  std::string error(const std::string& name, Json args) {
    args["root"] = repo.root();
    return testing::error_of(harness.call(name, std::move(args)));
  }
};

TEST_F(BranchesTest, ListOnTheWire) {
  // A repository without commits has no branches yet, and that is an empty list and not an error.
  EXPECT_EQ(call("git_branches", Json::object()), Json::array());
  commit("a", "first");
  repo.git({"branch", "same"});
  auto origin = add_remote("origin");
  repo.git({"push", "-q", "origin", "main"});
  // This creates the symbolic ref origin/HEAD. The list must skip it, so three entries are
  // expected below and not four.
  repo.git({"remote", "set-head", "origin", "main"});
  repo.git({"branch", "--set-upstream-to=origin/main"});
  Json list = call("git_branches", Json::object());
  ASSERT_EQ(list.size(), 3u) << list.dump();
  std::vector<std::string> keys;
  // Collected by iteration to pin the order in which the keys are sent.
  for (auto it = list[0].begin(); it != list[0].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "remote", "current", "upstream", "sha", "time", "summary"}));
  EXPECT_EQ(list[0]["name"], "main");
  EXPECT_EQ(list[0]["current"], true);
  EXPECT_EQ(list[0]["upstream"], "origin/main");
  EXPECT_EQ(list[1]["name"], "same");
  EXPECT_EQ(list[1]["upstream"], nullptr);
  EXPECT_EQ(list[2]["name"], "origin/main");
  EXPECT_EQ(list[2]["remote"], true);
  EXPECT_EQ(list[2]["sha"], short_id("HEAD"));
  EXPECT_EQ(list[2]["summary"], "first");

  // A newer remote branch still comes after every local branch; detached HEAD marks none.
  repo.git({"checkout", "-q", "--detach"});
  // A committer date in 2033 makes this commit newer than those made by the clock. It is unset
  // right after, so it applies to one commit only.
  sandbox.env().set("GIT_COMMITTER_DATE", "@2000000000 +0000");
  repo.git({"commit", "-q", "--allow-empty", "-m", "newer"});
  sandbox.env().unset("GIT_COMMITTER_DATE");
  // HEAD is detached, so there is no branch name to push under and the full destination has to be
  // spelled out.
  repo.git({"push", "-q", "origin", "HEAD:refs/heads/newer"});
  repo.git({"fetch", "-q", "origin"});
  list = call("git_branches", Json::object());
  ASSERT_EQ(list.size(), 4u);
  // The newer remote branch now leads the remote group, but only after the two local branches.
  EXPECT_EQ(list[2]["name"], "origin/newer");
  for (const auto& e : list) EXPECT_EQ(e["current"], false);
  // A folder without a repository gives an error, unlike the repository without commits above.
  EXPECT_NE(testing::error_of(harness.call("git_branches", Json{{"root", sandbox.home().string()}})), "");
}

TEST_F(BranchesTest, InfoForBranches) {
  commit("a", "first");
  auto origin = add_remote("origin");
  repo.git({"push", "-q", "-u", "origin", "main"});
  repo.git({"branch", "side"});
  repo.git({"checkout", "-q", "side"});
  commit("b", "on side");
  commit("c", "on side again");
  repo.git({"checkout", "-q", "main"});

  // The spaces around the name are trimmed, and the answer carries the trimmed name.
  Json main = call("git_branch_info", {{"kind", "branch"}, {"name", " main "}});
  std::vector<std::string> keys;
  for (auto it = main.begin(); it != main.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "sha", "fullSha", "current", "upstream", "base", "baseSha",
                                            "unmerged", "defaultBranch"}));
  EXPECT_EQ(main["name"], "main");
  EXPECT_EQ(main["fullSha"], full("main"));
  EXPECT_EQ(main["sha"], short_id("main"));
  EXPECT_EQ(main["current"], true);
  EXPECT_EQ(main["upstream"], "origin/main");
  // A branch with an upstream is measured against it. Everything on main was pushed, so nothing is
  // unmerged.
  EXPECT_EQ(main["base"], "origin/main");
  EXPECT_EQ(main["unmerged"], 0);

  Json side = call("git_branch_info", {{"kind", "branch"}, {"name", "side"}});
  EXPECT_EQ(side["current"], false);
  EXPECT_EQ(side["upstream"], nullptr);
  // Without an upstream the branch is measured against HEAD, which is main here. The commits of b
  // and c are missing from it, hence 2.
  EXPECT_EQ(side["base"], "main");
  EXPECT_EQ(side["baseSha"], short_id("HEAD"));
  EXPECT_EQ(side["unmerged"], 2);

  // The upstream's remote-tracking branch is gone: counted against HEAD.
  repo.git({"branch", "-q", "--set-upstream-to=origin/main", "side"});
  // The upstream could be set only while origin/main existed. Deleting the ref afterwards leaves a
  // configured upstream that points at nothing, which must read as none.
  repo.git({"update-ref", "-d", "refs/remotes/origin/main"});
  side = call("git_branch_info", {{"kind", "branch"}, {"name", "side"}});
  EXPECT_EQ(side["upstream"], nullptr);
  EXPECT_EQ(side["base"], "main");
  EXPECT_EQ(side["unmerged"], 2);

  repo.git({"checkout", "-q", "--detach"});
  side = call("git_branch_info", {{"kind", "branch"}, {"name", "side"}});
  // A detached HEAD has no branch name to show, but it is still a commit to count against. It
  // stands where main stands, so the count stays 2.
  EXPECT_EQ(side["base"], nullptr);
  EXPECT_EQ(side["baseSha"], short_id("HEAD"));
  EXPECT_EQ(side["unmerged"], 2);

  // An annotated tag is an object with its own id, so fullSha is right only if the tag is followed
  // to its commit. Tags get no base and no count.
  repo.git({"tag", "-a", "-m", "note", "v1", "side"});
  Json tag = call("git_branch_info", {{"kind", "tag"}, {"name", "v1"}});
  EXPECT_EQ(tag["fullSha"], full("side"));
  EXPECT_EQ(tag["base"], nullptr);
  EXPECT_EQ(tag["unmerged"], 0);
}

TEST_F(BranchesTest, InfoOnAnUnbornHeadCountsEveryCommit) {
  commit("a", "first");
  commit("b", "second");
  repo.git({"branch", "kept"});
  // HEAD now names a branch without a commit. Unlike a detached HEAD it offers nothing to compare
  // with, so baseSha is null too and both commits of the kept branch count.
  repo.git({"checkout", "-q", "--orphan", "fresh"});
  Json kept = call("git_branch_info", {{"kind", "branch"}, {"name", "kept"}});
  EXPECT_EQ(kept["unmerged"], 2);
  EXPECT_EQ(kept["base"], nullptr);
  EXPECT_EQ(kept["baseSha"], nullptr);
}

TEST_F(BranchesTest, InfoForRemoteBranches) {
  commit("a", "first");
  auto origin = add_remote("origin");
  // The second refspec creates another remote branch at main's commit, which therefore has nothing
  // unmerged.
  repo.git({"push", "-q", "origin", "main", "main:refs/heads/merged"});
  repo.git({"checkout", "-q", "-b", "extra"});
  commit("x", "only remote");
  repo.git({"push", "-q", "origin", "extra"});
  repo.git({"checkout", "-q", "main"});
  // With the local branch gone, the extra commit is reached only through origin/extra. It takes -D
  // because that commit is not in main.
  repo.git({"branch", "-q", "-D", "extra"});
  repo.git({"remote", "set-head", "origin", "main"});
  EXPECT_EQ(call("git_branch_info", {{"kind", "remote"}, {"name", "origin/main"}})["defaultBranch"], true);
  Json merged = call("git_branch_info", {{"kind", "remote"}, {"name", "origin/merged"}});
  EXPECT_EQ(merged["defaultBranch"], false);
  EXPECT_EQ(merged["unmerged"], 0);
  EXPECT_EQ(call("git_branch_info", {{"kind", "remote"}, {"name", "origin/extra"}})["unmerged"], 1);
  // Whether a branch is the default one is read from the local origin/HEAD ref. Once that is
  // removed, the same branch is no longer reported as the default.
  repo.git({"remote", "set-head", "origin", "-d"});
  EXPECT_EQ(call("git_branch_info", {{"kind", "remote"}, {"name", "origin/main"}})["defaultBranch"], false);
}

TEST_F(BranchesTest, QualificationRefusals) {
  commit("a", "first");
  // Made with update-ref, as git branch refuses such a name. The ref exists, so the refusal of
  // "-x" below comes from the rule on names and not from a failed lookup.
  repo.git({"update-ref", "refs/heads/-x", "HEAD"});
  struct Case {
    const char* kind;
    const char* name;
    const char* text;
  } cases[] = {
      {"Branch", "main", "unknown kind of ref Branch"},
      {"TAG", "v1", "unknown kind of ref TAG"},
      {"branch", "", "The branch \"\" was not found."},
      {"branch", "   ", "The branch \"\" was not found."},
      {"branch", "-x", "The branch \"-x\" was not found."},
      {"branch", "ma in", "The branch \"ma in\" was not found."},
      {"branch", "main..x", "The branch \"main..x\" was not found."},
      {"remote", "origin/main", "The remote branch \"origin/main\" was not found."},
      {"tag", "missing", "The tag \"missing\" was not found."},
  };
  for (const auto& c : cases) {
    // Kinds must match in case, and the message quotes the trimmed name, so three spaces read as
    // "". The same text must come back over the wire and from qualify_ref itself.
    EXPECT_EQ(error("git_branch_info", {{"kind", c.kind}, {"name", c.name}}), c.text) << c.kind << " " << c.name;
    EXPECT_EQ(qualify_ref(repo.root(), c.kind, c.name).message(), c.text);
  }
  // Tabs are trimmed as well as spaces, and success yields the full ref name.
  EXPECT_EQ(*qualify_ref(repo.root(), "branch", "\tmain "), "refs/heads/main");
}

TEST_F(BranchesTest, SplitRemoteBranchPrefersTheLongestRemote) {
  commit("a", "first");
  add_remote("up");
  // One remote's name is now a prefix of the other's. "up/stream/topic" could also be read as
  // branch stream/topic on up, and the longer remote name must win.
  repo.git({"remote", "add", "up/stream", (sandbox.path() / "up.git").string()});
  auto split = split_remote_branch(repo.root(), "up/stream/topic");
  ASSERT_TRUE(split);
  EXPECT_EQ(split->first, "up/stream");
  EXPECT_EQ(split->second, "topic");
  EXPECT_EQ(split_remote_branch(repo.root(), "up/x")->second, "x");
  // A remote name with nothing after the slash is no branch, and neither is a path under a remote
  // that is not configured.
  EXPECT_FALSE(split_remote_branch(repo.root(), "up/"));
  EXPECT_FALSE(split_remote_branch(repo.root(), "other/x"));
}

TEST_F(BranchesTest, DeleteNotMergedThenForcedOnlyWithTheFullId) {
  commit("a", "first");
  repo.git({"checkout", "-q", "-b", "topic"});
  const std::string tip = commit("t", "topic work");
  repo.git({"checkout", "-q", "main"});
  const std::string before = refs();

  // A fixed word and not a sentence, so a caller can recognize it and ask before it sends the
  // forced action.
  EXPECT_EQ(error("git_ref_action", {{"action", "branch-delete"}, {"name", "topic"}}), "NOT_MERGED");
  EXPECT_EQ(refs(), before);
  const std::string changed = "\"topic\" changed while the question was open. Nothing was deleted.";
  // Each of these ids is refused: the right commit in short form, an empty one, zeros, and the
  // full id of another commit. Only the full id of the branch's present tip confirms a forced
  // delete.
  for (const std::string& shown : {short_id("topic"), std::string(), std::string(40, '0'), full("main")}) {
    EXPECT_EQ(error("git_ref_action", {{"action", "branch-delete-force"}, {"name", "topic"}, {"arg", shown}}), changed)
        << shown;
    EXPECT_EQ(refs(), before);
  }
  // The branch moved after the question: the id shown then no longer deletes it.
  repo.git({"update-ref", "refs/heads/topic", full("main")});
  EXPECT_EQ(error("git_ref_action", {{"action", "branch-delete-force"}, {"name", "topic"}, {"arg", tip}}), changed);
  repo.git({"update-ref", "refs/heads/topic", tip});

  // Name and id are both trimmed. The answer is the short id of the deleted tip, and it can still
  // be resolved here because deleting a branch leaves its commit in the repository.
  EXPECT_EQ(call("git_ref_action", {{"action", "branch-delete-force"}, {"name", " topic "}, {"arg", " " + tip + " "}}),
            short_id(tip));
  EXPECT_FALSE(repo.try_git({"show-ref", "--verify", "-q", "refs/heads/topic"}).ok);

  // This branch stands on main's commit, so the plain delete goes through without a question.
  repo.git({"branch", "merged"});
  EXPECT_EQ(call("git_ref_action", {{"action", "branch-delete"}, {"name", "merged"}}), short_id("main"));
  EXPECT_EQ(error("git_ref_action", {{"action", "branch-delete"}, {"name", "main"}}),
            "You are on main. Switch to another branch first.");
  // The branch that is checked out is refused even with the right full id.
  EXPECT_EQ(error("git_ref_action", {{"action", "branch-delete-force"}, {"name", "main"}, {"arg", full("main")}}),
            "You are on main. Switch to another branch first.");
}

TEST_F(BranchesTest, RenameRules) {
  commit("a", "first");
  auto origin = add_remote("origin");
  repo.git({"push", "-q", "origin", "main:refs/heads/feature"});
  // Gives the branch an upstream, which the rename below has to carry over and report.
  repo.git({"branch", "--track", "feature", "origin/feature"});
  repo.git({"branch", "other"});
  const std::string before = refs();
  struct Case {
    const char* to;
    const char* text;
  } refusals[] = {
      {"feature", "The branch is already called \"feature\"."},
      {"other", "A branch named \"other\" already exists."},
      {"", "\"\" is not a valid name"},
      {"-x", "\"-x\" is not a valid name"},
      {"has space", "\"has space\" is not a valid name"},
      {"a..b", "\"a..b\" is not a valid name"},
  };
  for (const auto& c : refusals) {
    // A rename to the same name gets a message of its own, ahead of the check for an existing
    // branch. The snapshot shows that no refusal touched a ref.
    EXPECT_EQ(error("git_ref_action", {{"action", "branch-rename"}, {"name", "feature"}, {"arg", c.to}}), c.text) << c.to;
    EXPECT_EQ(refs(), before);
  }
  // The new name differs only in case. The answer is the upstream, which still has the old name
  // because a rename changes nothing on the remote. A branch without an upstream answers with an
  // empty string, as the second rename shows.
  EXPECT_EQ(call("git_ref_action", {{"action", "branch-rename"}, {"name", "feature"}, {"arg", " Feature "}}),
            "origin/feature");
  // Git sorts refs by bytes, so the capital F comes before main. Exactly three branches also
  // proves that no temporary name was left behind.
  EXPECT_EQ(repo.git({"for-each-ref", "--format=%(refname)", "refs/heads"}),
            "refs/heads/Feature\nrefs/heads/main\nrefs/heads/other\n");
  EXPECT_EQ(call("git_ref_action", {{"action", "branch-rename"}, {"name", "other"}, {"arg", "renamed"}}), "");
  EXPECT_EQ(error("git_ref_action", {{"action", "branch-rename"}, {"name", "gone"}, {"arg", "x"}}),
            "The branch \"gone\" was not found.");
}

TEST_F(BranchesTest, CaseOnlyRenameThatFailsIsPutBack) {
  commit("a", "first");
  repo.git({"branch", "topic"});
  // A lock on the new name makes the second step fail.
  repo.write(".git/refs/heads/TOPIC.lock", "");
  const std::string before = refs();
  auto answer = error("git_ref_action", {{"action", "branch-rename"}, {"name", "topic"}, {"arg", "TOPIC"}});
  // The caller sees git's own complaint with the name of the lock file. The snapshot then shows
  // that the branch is back under its old name with the same id.
  EXPECT_NE(answer.find("TOPIC.lock"), std::string::npos) << answer;
  EXPECT_EQ(refs(), before);
  // The number counts up from 0 until a name is free. That 0 is free here also shows that the
  // failed rename cleaned up after itself.
  EXPECT_EQ(*free_temporary_branch_name(repo.root(), "TOPIC"), "TOPIC-renaming-0");
  repo.git({"branch", "TOPIC-renaming-0"});
  EXPECT_EQ(*free_temporary_branch_name(repo.root(), "TOPIC"), "TOPIC-renaming-1");
}

TEST_F(BranchesTest, UpstreamsTagsAndUnknownActions) {
  commit("a", "first");
  auto origin = add_remote("origin");
  repo.git({"push", "-q", "origin", "main"});
  const std::string before = refs();
  // Blank text and a name that starts with a dash get the same answer as a missing argument, and
  // none of them changes the upstream.
  for (const char* arg : {"", "  ", "-x"})
    EXPECT_EQ(error("git_ref_action", {{"action", "upstream-set"}, {"name", "main"}, {"arg", arg}}),
              "Choose a remote branch to track.");
  EXPECT_EQ(error("git_ref_action", {{"action", "upstream-set"}, {"name", "main"}}), "Choose a remote branch to track.");
  // Action names must match in case, so "Tag-delete" is unknown.
  EXPECT_EQ(error("git_ref_action", {{"action", "Tag-delete"}, {"name", "main"}}), "unknown action Tag-delete");
  EXPECT_EQ(refs(), before);
  auto set = call("git_ref_action", {{"action", "upstream-set"}, {"name", "main"}, {"arg", "origin/main"}});
  EXPECT_NE(set.get<std::string>().find("origin/main"), std::string::npos);
  // Asks git itself, because the name main@{u} resolves only while an upstream is set. The same
  // query has to fail after upstream-unset.
  EXPECT_EQ(repo.git({"rev-parse", "--abbrev-ref", "main@{u}"}), "origin/main\n");
  call("git_ref_action", {{"action", "upstream-unset"}, {"name", "main"}});
  EXPECT_FALSE(repo.try_git({"rev-parse", "--abbrev-ref", "main@{u}"}).ok);

  repo.git({"tag", "v1"});
  EXPECT_EQ(call("git_ref_action", {{"action", "tag-delete"}, {"name", " v1 "}}), short_id("HEAD"));
  // A tag that names no commit is still deleted, with an empty id.
  repo.git({"tag", "blob", repo.git({"hash-object", "-w", "a"}).substr(0, 40)});
  EXPECT_EQ(call("git_ref_action", {{"action", "tag-delete"}, {"name", "blob"}}), "");
  EXPECT_EQ(repo.git({"tag"}), "");
}

TEST_F(BranchesTest, PushBranchesAndTags) {
  commit("a", "first");
  // A second remote that sorts before origin. It shows that origin is chosen by name and not
  // because it comes first.
  auto other = add_remote("aaa");
  auto origin = add_remote("origin");
  repo.git({"branch", "topic"});
  Json pushed = call("git_push_ref", {{"kind", "branch"}, {"name", " topic "}});
  std::vector<std::string> keys;
  for (auto it = pushed.begin(); it != pushed.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"remote", "branch", "upToDate", "tracking", "was", "gone"}));
  // A first push without an upstream goes to origin under the branch's own name and sets the
  // upstream. A value in tracking says that it was set by this push.
  EXPECT_EQ(pushed, (Json{{"remote", "origin"}, {"branch", "topic"}, {"upToDate", false}, {"tracking", "origin/topic"},
                          {"was", nullptr}, {"gone", false}}));
  EXPECT_EQ(repo.git({"rev-parse", "--abbrev-ref", "topic@{u}"}), "origin/topic\n");
  EXPECT_EQ(remote_refs(other), "");
  // Nothing is left to send the second time, which is reported as up to date and not as an error.
  EXPECT_EQ(call("git_push_ref", {{"kind", "branch"}, {"name", "topic"}})["upToDate"], true);

  // An upstream on another remote under another name: pushed there, upstream unchanged.
  repo.git({"push", "-q", "aaa", "main:refs/heads/elsewhere"});
  repo.git({"branch", "-q", "--set-upstream-to=aaa/elsewhere", "main"});
  commit("b", "second");
  pushed = call("git_push_ref", {{"kind", "branch"}, {"name", "main"}});
  EXPECT_EQ(pushed["remote"], "aaa");
  EXPECT_EQ(pushed["branch"], "elsewhere");
  // Null because the upstream was already there and stays as it is. The remote then holds
  // elsewhere at main's new commit and no branch called main.
  EXPECT_EQ(pushed["tracking"], nullptr);
  EXPECT_EQ(remote_refs(other), "refs/heads/elsewhere " + full("main") + "\n");

  // An upstream in the same repository counts as none.
  repo.git({"branch", "-q", "local"});
  // Here the upstream is the local branch main and not one on a remote, so it gives no place to
  // push to. The push falls back to origin and sets origin/local.
  repo.git({"branch", "-q", "--set-upstream-to=main", "local"});
  EXPECT_EQ(call("git_push_ref", {{"kind", "branch"}, {"name", "local"}})["tracking"], "origin/local");

  repo.git({"tag", "v1"});
  pushed = call("git_push_ref", {{"kind", "tag"}, {"name", "v1"}});
  // Tags have no upstream, so the push goes to origin although main follows aaa. The branch field
  // carries the tag's name.
  EXPECT_EQ(pushed["remote"], "origin");
  EXPECT_EQ(pushed["branch"], "v1");
  EXPECT_EQ(pushed["upToDate"], false);
  EXPECT_EQ(call("git_push_ref", {{"kind", "tag"}, {"name", "v1"}})["upToDate"], true);
  EXPECT_EQ(error("git_push_ref", {{"kind", "Tag"}, {"name", "v1"}}), "unknown kind of push Tag");
  EXPECT_EQ(error("git_push_ref", {{"kind", "branch"}, {"name", "-f"}}), "The branch \"-f\" was not found.");
}

TEST_F(BranchesTest, PushWithoutRemotesOrToARefusingRemote) {
  commit("a", "first");
  repo.git({"tag", "v1"});
  const std::string before = refs();
  // Both kinds are refused before anything is changed, as the snapshot confirms.
  EXPECT_EQ(error("git_push_ref", {{"kind", "branch"}, {"name", "main"}}), "this repository has no remote to push to");
  EXPECT_EQ(error("git_push_ref", {{"kind", "tag"}, {"name", "v1"}}), "this repository has no remote to push to");
  EXPECT_EQ(refs(), before);

  auto origin = add_remote("origin");
  std::filesystem::create_directories(std::filesystem::path(origin) / "hooks");
  {
    // The inner block closes the stream before git runs the script. Otherwise the text might still
    // be in the buffer, or the system might refuse to run a file that is open for writing.
    std::ofstream hook(std::filesystem::path(origin) / "hooks/pre-receive");
    // A pre-receive hook that exits with 1 rejects the whole push, and git passes its error output
    // on to the pushing side. The test looks for that line in the error.
    hook << "#!/bin/sh\necho refused by policy >&2\nexit 1\n";
  }
  // Git skips a hook that is not executable, and the push would then succeed.
  std::filesystem::permissions(std::filesystem::path(origin) / "hooks/pre-receive",
                               std::filesystem::perms::owner_all);
  auto refused = error("git_push_ref", {{"kind", "branch"}, {"name", "main"}});
  EXPECT_NE(refused.find("refused by policy"), std::string::npos) << refused;
  // A refused push must not leave an upstream behind, or the branch would seem to follow something
  // that was never created.
  EXPECT_FALSE(repo.try_git({"rev-parse", "--abbrev-ref", "main@{u}"}).ok);
  EXPECT_EQ(remote_refs(origin), "");
}

TEST_F(BranchesTest, DeleteOnTheRemote) {
  commit("a", "first");
  auto origin = add_remote("origin");
  repo.git({"push", "-q", "origin", "main", "main:refs/heads/old", "main:refs/heads/gone"});
  // The refusal below depends on this ref, since it tells which branch is origin's default.
  repo.git({"remote", "set-head", "origin", "main"});
  const std::string before = refs();

  EXPECT_EQ(error("git_push_ref", {{"kind", "delete"}, {"name", "origin/main"}}), "main is origin's default branch.");
  EXPECT_EQ(refs(), before);
  EXPECT_EQ(error("git_push_ref", {{"kind", "delete"}, {"name", "origin/none"}}),
            "The remote branch \"origin/none\" was not found.");
  // Creates a remote-tracking ref for a remote that is not configured. The ref is found, so the
  // refusal comes from the later step that splits the name into remote and branch.
  repo.git({"update-ref", "refs/remotes/stray/x", "HEAD"});
  EXPECT_EQ(error("git_push_ref", {{"kind", "delete"}, {"name", "stray/x"}}),
            "\"stray/x\" is not a branch on a remote of this repository.");

  Json deleted = call("git_push_ref", {{"kind", "delete"}, {"name", "origin/old"}});
  // The field was keeps the short id of the deleted branch, so the answer still says where it
  // stood.
  EXPECT_EQ(deleted, (Json{{"remote", "origin"}, {"branch", "old"}, {"upToDate", false}, {"tracking", nullptr},
                           {"was", short_id("main")}, {"gone", false}}));
  // The local remote-tracking branch has to go along with the branch on the remote.
  EXPECT_FALSE(repo.try_git({"show-ref", "--verify", "-q", "refs/remotes/origin/old"}).ok);

  // Someone else deleted it already: the stale remote-tracking branch goes too.
  repo.git({"--git-dir=" + origin, "update-ref", "-d", "refs/heads/gone"});
  deleted = call("git_push_ref", {{"kind", "delete"}, {"name", "origin/gone"}});
  EXPECT_EQ(deleted["gone"], true);
  // The remote no longer has this branch, so the id can only come from the stale local ref and
  // must be read before that is removed.
  EXPECT_EQ(deleted["was"], short_id("main"));
  EXPECT_FALSE(repo.try_git({"show-ref", "--verify", "-q", "refs/remotes/origin/gone"}).ok);
  // Both deletions left main alone on the remote, still at its own commit.
  EXPECT_EQ(remote_refs(origin), "refs/heads/main " + full("main") + "\n");
}

}  // namespace
}  // namespace ombrix::git
