// History editing on real repositories, through the dispatcher: actions on one commit,
// continuing, skipping and aborting, the editable range, and the rewrite with its outcomes
// (rewritten, moved, halted and rolled back, stopped on a conflict). Every rewrite leaves the
// old tip in the branch's reflog, and nothing is left in the temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "git/history_rewrite.h"
#include "git/operation_steps.h"
#include "support/command_harness.h"
#include "support/git_fixture.h"

namespace ombrix::git {
namespace {

namespace fs = std::filesystem;
using testing::GitSandbox;
using testing::TempRepo;

// Strips newlines and spaces from the end only; leading ones stay. Git ends its output with a
// newline, so an id read from a command needs this before it can equal one returned by a commit.
std::string trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// Each test gets its own sandbox, repository and dispatcher. The sandbox is declared first because
// the repository and the temporary folder are built from its path, and members are initialised in
// declaration order.
class HistoryEditTest : public ::testing::Test {
 protected:
  GitSandbox sandbox;
  TempRepo repo{sandbox.path() / "repo"};
  testing::CommandHarness harness;
  fs::path tmp = sandbox.path() / "tmp";

  void SetUp() override {
    fs::create_directories(tmp);
    // TMPDIR points into the sandbox so that a temporary file left by a rewrite would show up in
    // tmp_empty().
    sandbox.env().set("TMPDIR", tmp.string());
    // The branch is named here rather than left to git's default, because reflog() and the tests
    // refer to main by name.
    repo.git({"checkout", "-q", "-b", "main"});
    // The user's configuration keeps no reflog: the rewrite must keep one anyway.
    repo.git({"config", "core.logAllRefUpdates", "false"});
  }

  // For requests expected to succeed; error() below sends its request through the same harness but
  // reads the refusal text from the answer.
  Json call(const std::string& name, Json args) { return testing::json_of(harness.call(name, std::move(args))); }
  std::string error(const std::string& name, Json args) { return testing::error_of(harness.call(name, std::move(args))); }

  // Commits on whatever branch is checked out at that moment and answers the new id, which tests
  // later compare with repo.head(). Two calls with the same file and different text produce
  // changes that depend on each other, which is how the conflict tests are built.
  std::string commit(const std::string& file, const std::string& text, const std::string& message) {
    repo.write(file, text);
    return repo.commit_all(message);
  }
  // Subjects of the commits reachable from HEAD, newest first, so the order is the reverse of the
  // steps in a plan. The split relies on git ending each subject with a newline.
  std::vector<std::string> subjects() {
    std::string out = repo.git({"log", "--format=%s", "HEAD"});
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < out.size()) {
      auto end = out.find('\n', start);
      lines.push_back(out.substr(start, end - start));
      start = end + 1;
    }
    return lines;
  }
  // The branch's reflog as git keeps it: each line holds the old and the new id.
  std::string reflog() { return repo.exists(".git/logs/refs/heads/main") ? repo.read(".git/logs/refs/heads/main") : ""; }
  bool tmp_empty() { return fs::is_empty(tmp); }
  // Only builds the request; the caller sends it. A null base stands for a range that starts at
  // the root commit. The top-level message serves reword, while a plan carries its messages inside
  // the steps.
  Json rewrite(const std::string& action, const std::string& tip, Json base = nullptr, Json steps = Json::array(),
               Json message = nullptr) {
    return Json{{"root", repo.root()}, {"action", action}, {"expectedTip", tip}, {"base", base}, {"steps", steps},
                {"message", message}};
  }
  // One line of a plan. A null message leaves the commit's message alone, and a string replaces
  // it, also on a pick.
  static Json step(const std::string& sha, const std::string& action, Json message = nullptr) {
    return Json{{"sha", sha}, {"action", action}, {"message", message}};
  }
  // Three commits A, B, C on main; answers their ids.
  std::vector<std::string> three() {
    // A braced list is evaluated left to right, so the commits are made in the order A, B, C:
    // index 0 is the root in an empty repository and index 2 the tip. Each adds its own file, so
    // they can be reordered or dropped without conflicts.
    return {commit("a.txt", "a\n", "A"), commit("b.txt", "b\n", "B"), commit("c.txt", "c\n", "C")};
  }
  // A commit-msg hook that refuses every message.
  void refusing_hook() {
    repo.write(".git/hooks/commit-msg", "#!/bin/sh\necho 'error: messages need a ticket' >&2\nexit 1\n");
    // Git ignores a hook that is not executable, so without this the message would be accepted.
    fs::permissions(repo.path(".git/hooks/commit-msg"), fs::perms::owner_all);
  }
};

// Commit actions.

TEST_F(HistoryEditTest, CommitActionsRunTheirGitCommands) {
  auto ids = three();
  // The name is sent with blanks around it and the branch is still called topic: names are trimmed
  // before use.
  EXPECT_EQ(call("git_commit_action", {{"root", repo.root()}, {"action", "branch"}, {"sha", ids[0]}, {"name", "  topic "}}),
            Json(""));
  EXPECT_EQ(trim(repo.git({"rev-parse", "refs/heads/topic"})), ids[0]);
  call("git_commit_action", {{"root", repo.root()}, {"action", "tag"}, {"sha", ids[1]}, {"name", "v1"}});
  EXPECT_EQ(trim(repo.git({"rev-parse", "refs/tags/v1"})), ids[1]);
  // A soft reset from C to B moves the branch and leaves the index alone, so c.txt is still staged
  // with its content.
  call("git_commit_action", {{"root", repo.root()}, {"action", "reset-soft"}, {"sha", ids[1]}, {"name", nullptr}});
  EXPECT_EQ(repo.head(), ids[1]);
  EXPECT_EQ(repo.staged("c.txt"), "c\n");
  EXPECT_NE(reflog().find(ids[2]), std::string::npos) << "the old tip stays in the reflog";
  // The hard reset goes one commit further back, to A, and b.txt leaves the working tree with it.
  call("git_commit_action", {{"root", repo.root()}, {"action", "reset-hard"}, {"sha", ids[0]}, {"name", nullptr}});
  EXPECT_FALSE(repo.exists("b.txt"));
  // No branch points at C any more after the resets, but it can still be checked out by id. The
  // result is a detached HEAD, on which symbolic-ref fails.
  call("git_commit_action", {{"root", repo.root()}, {"action", "checkout"}, {"sha", ids[2]}, {"name", nullptr}});
  EXPECT_EQ(repo.try_git({"symbolic-ref", "-q", "HEAD"}).ok, false);
  call("git_commit_action", {{"root", repo.root()}, {"action", "branch-switch"}, {"sha", ids[1]}, {"name", "work"}});
  EXPECT_EQ(trim(repo.git({"branch", "--show-current"})), "work");
}

TEST_F(HistoryEditTest, CommitActionRefusalsChangeNothing) {
  auto ids = three();
  // Taken before the refusals and compared after them, so a branch or tag created by a refused
  // request would be noticed.
  const std::string refs = repo.git({"show-ref"});
  struct Case {
    std::string action, sha;
    Json name;
    std::string error;
  } cases[] = {
      {"checkout", ids[0].substr(0, 39), nullptr, "not a commit id"},
      {"checkout", ids[0] + "a", nullptr, "not a commit id"},
      {"checkout", "head", nullptr, "not a commit id"},
      {"Checkout", ids[0], nullptr, "unknown action Checkout"},
      {"branch", ids[0], " -x", "\"-x\" is not a valid name"},
      {"tag", ids[0], "a..b", "\"a..b\" is not a valid name"},
      {"branch", ids[0], "   ", "\"\" is not a valid name"},
      {"branch", ids[0], nullptr, "\"\" is not a valid name"},
  };
  // The ids tried are one character short (39), one too long (41) and the word head. Actions are
  // matched with their case, so Checkout is unknown. The name errors quote the trimmed name: " -x"
  // is reported as "-x", and a blank or null name as "".
  for (const auto& c : cases)
    EXPECT_EQ(error("git_commit_action", {{"root", repo.root()}, {"action", c.action}, {"sha", c.sha}, {"name", c.name}}),
              c.error)
        << c.action << " " << c.sha;
  EXPECT_EQ(repo.git({"show-ref"}), refs);
}

TEST_F(HistoryEditTest, CherryPickAndRevertOfAMergeTakeTheFirstParent) {
  auto base = commit("a.txt", "a\n", "A");
  repo.git({"checkout", "-q", "-b", "side"});
  commit("s.txt", "s\n", "S");
  repo.git({"checkout", "-q", "main"});
  commit("m.txt", "m\n", "M");
  repo.git({"merge", "-q", "--no-ff", "-m", "Merge side", "side"});
  const std::string merge = repo.head();
  // Git can't revert or cherry-pick a merge without being told which parent to compare with.
  // Against the first parent, main, the merge's change is the arrival of s.txt, so reverting
  // removes the file and the cherry-pick below brings it back.
  call("git_commit_action", {{"root", repo.root()}, {"action", "revert"}, {"sha", merge}, {"name", nullptr}});
  EXPECT_FALSE(repo.exists("s.txt"));
  call("git_commit_action", {{"root", repo.root()}, {"action", "cherry-pick"}, {"sha", merge}, {"name", nullptr}});
  EXPECT_TRUE(repo.exists("s.txt"));
  (void)base;
}

TEST_F(HistoryEditTest, CherryPickOfAMissingCommitAnswersGitsMessage) {
  three();
  // Forty hex digits have the shape of an id, so the request passes the format check and fails in
  // git. The answer must then be git's text naming the id, not the format error.
  std::string e = error("git_commit_action", {{"root", repo.root()}, {"action", "cherry-pick"},
                                              {"sha", std::string(40, 'd')}, {"name", nullptr}});
  EXPECT_NE(e, "not a commit id");
  EXPECT_NE(e.find("dddddd"), std::string::npos) << e;
}

// Continue, skip, abort.

TEST_F(HistoryEditTest, ContinueSkipAndAbortReadTheOperationFromTheRepository) {
  // With nothing in progress the bogus step is not even looked at: the state of the repository is
  // checked before the step. The same kind of word gets its own error below, once a merge is under
  // way.
  EXPECT_EQ(error("git_continue", {{"root", repo.root()}, {"how", "bogus"}}), "Nothing is in progress.");
  EXPECT_EQ(error("git_abort", {{"root", repo.root()}}), "Nothing is in progress.");
  commit("f.txt", "base\n", "base");
  repo.git({"checkout", "-q", "-b", "side"});
  commit("f.txt", "side\n", "side");
  repo.git({"checkout", "-q", "main"});
  commit("f.txt", "main\n", "main");
  // Both branches changed the single line of f.txt, so the merge stops on a conflict and stays in
  // progress for the requests that follow.
  EXPECT_FALSE(repo.try_git({"merge", "side"}).ok);
  EXPECT_EQ(error("git_continue", {{"root", repo.root()}, {"how", "skip"}}), "A merge has nothing to skip. Abort it instead.");
  EXPECT_EQ(error("git_continue", {{"root", repo.root()}, {"how", "again"}}), "unknown step again");
  // Pressing continue with the files still conflicted reports git's own complaint.
  std::string e = error("git_continue", {{"root", repo.root()}, {"how", "continue"}});
  EXPECT_EQ(e.find(":conflicts"), std::string::npos) << e;
  EXPECT_FALSE(e.empty());
  // Abort answers the name of the operation it ended, which it found in the repository since the
  // request doesn't give one.
  EXPECT_EQ(call("git_abort", {{"root", repo.root()}}), Json("merge"));
  EXPECT_EQ(repo.short_status(), "");
}

TEST_F(HistoryEditTest, SkipIntoAnotherConflictAnswersConflicts) {
  commit("f.txt", "base\n", "base");
  repo.git({"checkout", "-q", "-b", "side"});
  commit("f.txt", "one\n", "one");
  commit("f.txt", "two\n", "two");
  repo.git({"checkout", "-q", "main"});
  commit("f.txt", "main\n", "main");
  repo.git({"checkout", "-q", "side"});
  // Both commits of side rewrite the line that main also changed, so the replay stops at "one"
  // first.
  EXPECT_FALSE(repo.try_git({"rebase", "main"}).ok);
  // Skipping "one" brings up "two", which conflicts as well: this is an ordinary answer with a
  // suffix, not an error. The second skip leaves nothing to replay, so the rebase ends and side
  // points at main's commit.
  EXPECT_EQ(call("git_continue", {{"root", repo.root()}, {"how", "skip"}}), Json("rebase:conflicts"));
  EXPECT_EQ(call("git_continue", {{"root", repo.root()}, {"how", "skip"}}), Json("rebase"));
  EXPECT_EQ(trim(repo.git({"log", "-1", "--format=%s"})), "main");
}

TEST(CleanGitError, KeepsTheTellingLines) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"hint: a\nhint: b\n", ""},
      {"error: one\nhint: two\nfatal: three", "error: one\nfatal: three"},
      {"a\nb\nc\nd\ne", "a\nb\nc"},
      {"error:\nplain", "error:"},
      {"error no colon\nx", "error no colon\nx"},
      // git's progress line: CR-separated pieces and a terminal erase sequence.
      {"Rebasing (2/3)\r\r\x1b[KExecuting: git commit\nwarning: execution failed: x\nneeds a ticket\nYou can fix the problem",
       "Rebasing (2/3)\nneeds a ticket"},
  };
  // Hints are dropped. If lines starting with "error:" or "fatal:" exist, just those remain, so
  // "error:\nplain" loses its second line. Otherwise the first three lines are kept, and "error no
  // colon" counts as plain text. In the progress sample the carriage returns split the first line,
  // and the lines git prints around a failed exec go, leaving the progress count and the hook's
  // own words.
  for (const auto& c : cases) EXPECT_EQ(clean_git_error(c.in), c.out) << c.in;
}

TEST(TodoStoppedAtMessage, OnlyTheFirstPendingLineCounts) {
  GitSandbox sandbox;
  auto dir = sandbox.path() / "rebase-merge";
  fs::create_directories(dir);
  auto write = [&](const std::string& text) { testing::TempRepo(dir, false).write("git-rebase-todo", text); };
  struct Case {
    std::string todo;
    bool stopped;
  } cases[] = {
      {"# comment\n\n  exec printf '%s\\n' 'x' | git commit --amend --no-verify --cleanup=whitespace -q -F -\n", true},
      {"pick abc\nexec printf x | git commit --amend --no-verify --cleanup=whitespace -q -F -\n", false},
      {"exec make test\n", false},
      {"", false},
  };
  // Comments, blank lines and indentation are passed over before the first pending line is judged,
  // so the first case counts as stopped. In the second a pick comes first, so the message step is
  // not yet due. An exec of another command is not a message step.
  for (const auto& c : cases) {
    write(c.todo);
    EXPECT_EQ(todo_stopped_at_message(dir), c.stopped) << c.todo;
  }
  // A folder that doesn't exist answers false rather than failing.
  EXPECT_FALSE(todo_stopped_at_message(sandbox.path() / "none"));
}

// The range.

TEST_F(HistoryEditTest, RangeFromTheTipARootAndAnotherBranch) {
  EXPECT_EQ(error("git_history_range", {{"root", repo.root()}, {"from", "HEAD"}}), "This repository has no commits yet.");
  auto ids = three();
  Json r = call("git_history_range", {{"root", repo.root()}, {"from", "HEAD"}});
  // The keys are compared as a sequence, so their order in the answer is part of what is checked,
  // not just their presence.
  std::vector<std::string> keys;
  for (auto it = r.begin(); it != r.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"branch", "tip", "operation", "onBranch", "commits", "total", "base", "pushedOn"}));
  // From HEAD the range holds the tip alone, and its base is the parent, B.
  EXPECT_EQ(r["total"], 1);
  EXPECT_EQ(r["base"]["sha"], ids[1]);
  EXPECT_EQ(r["branch"], "main");
  EXPECT_EQ(r["commits"][0]["parents"], Json::array({ids[1]}));
  // HEAD is accepted in capitals only; anything else has to be a commit id.
  EXPECT_EQ(error("git_history_range", {{"root", repo.root()}, {"from", "head"}}), "not a commit id");
  Json all = call("git_history_range", {{"root", repo.root()}, {"from", ids[0]}});
  EXPECT_EQ(all["total"], 3);
  // A range that reaches the root has no commit below it, so its base is null, the same value a
  // plan over the whole branch sends. The commits are listed newest first, which puts A at index
  // 2.
  EXPECT_TRUE(all["base"].is_null());
  EXPECT_EQ(all["commits"][2]["sha"], ids[0]);
  // A null start asks for the commits not yet pushed. There is no remote-tracking branch here, so
  // that is all three.
  Json unpushed = call("git_history_range", {{"root", repo.root()}, {"from", nullptr}});
  EXPECT_EQ(unpushed["total"], 3);
  EXPECT_EQ(unpushed["commits"][0]["pushed"], false);
  repo.git({"checkout", "-q", "-b", "other", ids[0]});
  const std::string other = commit("o.txt", "o\n", "O");
  repo.git({"checkout", "-q", "main"});
  // A commit that exists but is not an ancestor of main is no error: the answer says so with
  // onBranch and an empty range.
  Json off = call("git_history_range", {{"root", repo.root()}, {"from", other}});
  EXPECT_EQ(off["onBranch"], false);
  EXPECT_EQ(off["total"], 0);
}

TEST_F(HistoryEditTest, RangeMessagesKeepTheirLinesAndLoseTrailingBlanks) {
  commit("a.txt", "a\n", "A");
  repo.write("b.txt", "b\n");
  repo.git({"add", "."});
  // Verbatim cleanup stores the message as given. With git's default cleanup the trailing blank
  // lines would be gone before the range could be asked for them.
  repo.git({"commit", "-q", "--cleanup=verbatim", "-F", "-"}, std::string("Title\r\n\nBody line\n\n\n"));
  Json r = call("git_history_range", {{"root", repo.root()}, {"from", "HEAD"}});
  EXPECT_EQ(r["commits"][0]["summary"], "Title");
  // The carriage return stays in the message but not in the summary, and the blank lines at the
  // end are cut.
  EXPECT_EQ(r["commits"][0]["message"], "Title\r\n\nBody line");
}

TEST_F(HistoryEditTest, PushedCommitsAreMarkedAndTheirRemoteBranchNamed) {
  auto ids = three();
  // Writing the ref by hand is enough to make commits count as pushed; no remote or push is
  // involved. With origin/main at B, its ancestor A is pushed too, and C is not.
  repo.git({"update-ref", "refs/remotes/origin/main", ids[1]});
  Json r = call("git_history_range", {{"root", repo.root()}, {"from", ids[0]}});
  EXPECT_EQ(r["commits"][0]["pushed"], false);
  EXPECT_EQ(r["commits"][1]["pushed"], true);
  EXPECT_EQ(r["commits"][2]["pushed"], true);
  EXPECT_EQ(r["pushedOn"], "origin/main");
  Json unpushed = call("git_history_range", {{"root", repo.root()}, {"from", nullptr}});
  EXPECT_EQ(unpushed["total"], 1);
  // The unpushed range holds C alone, so there is no remote branch to name.
  EXPECT_TRUE(unpushed["pushedOn"].is_null());
  repo.git({"update-ref", "refs/remotes/origin/main", ids[2]});
  // Once origin/main reaches the tip the unpushed range is empty, and that is a normal answer.
  EXPECT_EQ(call("git_history_range", {{"root", repo.root()}, {"from", nullptr}})["total"], 0);
}

// The rewrite.

TEST_F(HistoryEditTest, UndoKeepsTheChangesStagedAndTheOldTipInTheReflog) {
  auto ids = three();
  // Undo moves the branch to the parent and keeps the index, like a soft reset: the content of C
  // is ready to be committed again.
  EXPECT_EQ(call("git_history_rewrite", rewrite("undo", ids[2])), Json(""));
  EXPECT_EQ(repo.head(), ids[1]);
  EXPECT_EQ(repo.staged("c.txt"), "c\n");
  EXPECT_NE(reflog().find(ids[2]), std::string::npos);
}

TEST_F(HistoryEditTest, RefusalsBeforeAnythingIsRewritten) {
  const std::string root_commit = commit("a.txt", "a\n", "A");
  EXPECT_EQ(error("git_history_rewrite", rewrite("undo", root_commit)),
            "This is the first commit: there is nothing to go back to.");
  auto b = commit("b.txt", "b\n", "B");
  // The same id in capitals. It must be refused, since the expected tip is compared character by
  // character, and a shortened id is refused for the same reason.
  std::string upper = b;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string moved = "ombrix-moved: the branch has changed since the question was asked. Nothing was rewritten.";
  const std::string plan_moved = "ombrix-moved: the plan does not match the commits of the branch. Nothing was rewritten.";
  struct Case {
    Json request;
    std::string error;
  } cases[] = {
      {rewrite("undo", upper), moved},
      {rewrite("undo", b.substr(0, 39)), moved},
      {rewrite("undo", root_commit), moved},
      {rewrite("squash", b), "unknown action squash"},
      {rewrite("reword", b, nullptr, Json::array(), " \n "), "A commit needs a message."},
      {rewrite("plan", b, root_commit, Json::array({step(b, "pick"), step(b, "drop")})), plan_moved},
      {rewrite("plan", b, root_commit, Json::array()), plan_moved},
      {rewrite("plan", b, nullptr, Json::array({step(b, "pick")})), plan_moved},
      {rewrite("plan", b, "HEAD", Json::array({step(b, "drop")})), "That commit is not on the current branch."},
      {rewrite("plan", b, nullptr, Json::array({step(root_commit, "drop"), step(b, "fixup")})),
       "There is no commit below to fold into."},
      {rewrite("plan", b, nullptr, Json::array({step(root_commit, "pick", "  "), step(b, "pick")})),
       "A commit needs a message."},
      {rewrite("plan", b, nullptr, Json::array({step(root_commit, "drop"), step(b, "drop")})),
       "Every commit would be dropped: that is a reset, not a history edit."},
      {rewrite("plan", b, nullptr, Json::array({step(root_commit, "pick"), step(b, "edit")})), "unknown step edit"},
  };
  // The request is printed on failure because most rows differ only in their steps.
  for (const auto& c : cases) EXPECT_EQ(error("git_history_rewrite", c.request), c.error) << c.request.dump();
  EXPECT_EQ(repo.head(), b);
  repo.write("a.txt", "dirty\n");
  // This plan would be accepted on a clean tree, so the modified a.txt is the one reason for the
  // refusal.
  EXPECT_EQ(error("git_history_rewrite", rewrite("plan", b, root_commit, Json::array({step(b, "drop")}))),
            "There are uncommitted changes to tracked files. Commit or discard them first: commits are only replayed "
            "from a clean state.");
  // Restored first, so that the next refusal is about the detached HEAD and not about the modified
  // file.
  repo.git({"checkout", "-q", "--", "a.txt"});
  repo.git({"checkout", "-q", "--detach"});
  EXPECT_EQ(error("git_history_rewrite", rewrite("undo", b)),
            "You are not on a branch. Switch to a branch to edit its history.");
  EXPECT_EQ(repo.head(), b);
  EXPECT_TRUE(tmp_empty());
}

TEST_F(HistoryEditTest, AMergeInTheRangeIsRefused) {
  commit("a.txt", "a\n", "A");
  repo.git({"checkout", "-q", "-b", "side"});
  commit("s.txt", "s\n", "S");
  repo.git({"checkout", "-q", "main"});
  commit("m.txt", "m\n", "M");
  repo.git({"merge", "-q", "--no-ff", "-m", "Merge side", "side"});
  const std::string merge = repo.head();
  const std::string top = commit("t.txt", "t\n", "T");
  // The steps name only the top commit although the range runs down to the root. The answer is
  // still about the merge, so the range is searched for merges before the plan is matched against
  // it.
  EXPECT_EQ(error("git_history_rewrite", rewrite("plan", top, nullptr, Json::array({step(top, "pick")}))),
            "The merge commit " + merge.substr(0, 7) + " is among these commits. Ombrix does not rewrite across a merge.");
  // Makes the merge itself the tip, because reword and undo act on the tip and have refusals of
  // their own.
  repo.git({"reset", "-q", "--hard", merge});
  EXPECT_EQ(error("git_history_rewrite", rewrite("reword", merge, nullptr, Json::array(), "x")),
            "A merge commit can't be edited here.");
  EXPECT_EQ(error("git_history_rewrite", rewrite("undo", merge)),
            "The last commit is a merge commit: it can't be undone here.");
}

TEST_F(HistoryEditTest, RewordOfTheTipWithAndWithoutAHook) {
  auto ids = three();
  // The line endings become plain newlines and the blank lines at the end are cut before the
  // message is stored.
  call("git_history_rewrite", rewrite("reword", ids[2], nullptr, Json::array(), "New title\r\n\nit's done\n\n"));
  EXPECT_EQ(trim(repo.git({"log", "-1", "--format=%B"})), "New title\n\nit's done");
  EXPECT_NE(reflog().find(ids[2]), std::string::npos);
  EXPECT_FALSE(fs::exists(repo.path(".git/ombrix-message")));
  // Installed only now, since it would have refused the first reword as well.
  refusing_hook();
  const std::string tip = repo.head();
  std::string e = error("git_history_rewrite", rewrite("reword", tip, nullptr, Json::array(), "Another"));
  // Compared in full: the hook's output follows a fixed first line. The check doesn't depend on
  // hook_run_supported, unlike the plan tests below.
  EXPECT_EQ(e, "The commit-msg hook refused the message:\nerror: messages need a ticket");
  EXPECT_EQ(repo.head(), tip);
  EXPECT_FALSE(fs::exists(repo.path(".git/ombrix-message")));
}

TEST_F(HistoryEditTest, APlanReordersFoldsDropsAndRewordsInOneReplay) {
  auto base = commit("base.txt", "x\n", "Base");
  auto ids = three();
  auto d = commit("d.txt", "d\n", "D");
  // Oldest first: C moved below A, B folded into A, D dropped, A given a message with quotes.
  Json steps = Json::array({step(ids[2], "pick"), step(ids[0], "pick", "A: it's \"new\"\n\nsecond"), step(ids[1], "fixup"),
                            step(d, "drop")});
  call("git_history_rewrite", rewrite("plan", d, base, steps));
  // Newest first: A with its new message, then C, then Base. B has no subject of its own because
  // it was folded, and D is gone.
  EXPECT_EQ(subjects(), (std::vector<std::string>{"A: it's \"new\"", "C", "Base"}));
  EXPECT_EQ(trim(repo.git({"log", "-1", "--format=%B"})), "A: it's \"new\"\n\nsecond");
  // B's change survives inside A even though its message doesn't, while D's file goes with the
  // dropped commit.
  EXPECT_TRUE(repo.exists("b.txt"));
  EXPECT_FALSE(repo.exists("d.txt"));
  EXPECT_NE(reflog().find(d), std::string::npos) << "the old tip stays in the reflog";
  // REBASE_HEAD must not resolve after the replay, or the repository would still carry a trace of
  // a rebase.
  EXPECT_FALSE(repo.try_git({"rev-parse", "-q", "--verify", "REBASE_HEAD"}).ok);
  EXPECT_FALSE(fs::exists(repo.path(".git/ombrix-message")));
  EXPECT_TRUE(tmp_empty());
}

TEST_F(HistoryEditTest, ASingleDropWithABaseIsAHardReset) {
  auto ids = three();
  // Dropping the whole range is allowed here because B remains as the base to land on. With a null
  // base the same plan is refused, since no commit would be left.
  call("git_history_rewrite", rewrite("plan", ids[2], ids[1], Json::array({step(ids[2], "drop")})));
  EXPECT_EQ(repo.head(), ids[1]);
  EXPECT_FALSE(repo.exists("c.txt"));
  EXPECT_NE(reflog().find(ids[2]), std::string::npos);
}

TEST_F(HistoryEditTest, APlanOverTheWholeBranchPassesRoot) {
  auto ids = three();
  call("git_history_rewrite",
       rewrite("plan", ids[2], nullptr, Json::array({step(ids[1], "pick"), step(ids[0], "pick"), step(ids[2], "pick")})));
  EXPECT_EQ(subjects(), (std::vector<std::string>{"C", "A", "B"}));
}

TEST_F(HistoryEditTest, AHookThatRefusesHaltsAndRollsBack) {
  auto base = commit("base.txt", "x\n", "Base");
  auto ids = three();
  refusing_hook();
  std::string e = error("git_history_rewrite",
                        rewrite("plan", ids[2], base,
                                Json::array({step(ids[0], "pick", "Reworded"), step(ids[1], "pick"), step(ids[2], "pick")})));
  if (hook_run_supported(repo.root())) {
    // rfind from position 0 tests for a prefix: the marker has to open the text.
    EXPECT_EQ(e.rfind("ombrix-halted: ", 0), 0u) << e;
    EXPECT_NE(e.find("error: messages need a ticket"), std::string::npos) << e;
  } else {
    // Skipping returns from the test, so the rollback checks below run only where the hook could
    // refuse.
    GTEST_SKIP() << "this git runs no hook by name";
  }
  // The rollback puts the branch back on its old tip, with no rebase in progress and nothing
  // changed in the working tree.
  EXPECT_EQ(repo.head(), ids[2]);
  EXPECT_FALSE(fs::exists(repo.path(".git/rebase-merge")));
  EXPECT_EQ(repo.short_status(), "");
  EXPECT_TRUE(tmp_empty());
}

TEST_F(HistoryEditTest, AConflictLeavesTheRebaseStoppedAndContinueReportsTheMessageStep) {
  auto base = commit("f.txt", "1\n", "Base");
  auto a = commit("f.txt", "2\n", "A");
  auto b = commit("f.txt", "3\n", "B");
  // B before A: B's change does not apply to Base.
  std::string e = error("git_history_rewrite",
                        rewrite("plan", b, base, Json::array({step(b, "pick", "B first"), step(a, "pick")})));
  // A conflict is left for the user to resolve, so it must not carry the marker of a replay that
  // was rolled back.
  EXPECT_EQ(e.find("ombrix-halted"), std::string::npos) << e;
  EXPECT_TRUE(fs::exists(repo.path(".git/rebase-merge")));
  EXPECT_EQ(trim(repo.git({"rev-parse", "refs/heads/main"})), b) << "the branch moves only when the replay ends";
  EXPECT_TRUE(tmp_empty());
  // Resolve, and make the message step fail: continue names it.
  repo.write("f.txt", "3\n");
  // Staging the file marks the conflict as resolved, which git requires before it continues.
  repo.git({"add", "f.txt"});
  // Called for the executable permission; the next write replaces the script with one whose
  // message starts with "fatal:".
  refusing_hook();
  repo.write(".git/hooks/commit-msg", "#!/bin/sh\necho 'fatal: no ticket' >&2\nexit 1\n");
  // Placed after the conflict checks so that they still run where hooks can't be run by name.
  if (!hook_run_supported(repo.root())) GTEST_SKIP() << "this git runs no hook by name";
  // Commit the resolution first: the message step comes right after it.
  std::string failed = error("git_continue", {{"root", repo.root()}, {"how", "continue"}});
  EXPECT_EQ(failed.rfind("ombrix-message-failed: ", 0), 0u) << failed;
  EXPECT_NE(failed.find("fatal: no ticket"), std::string::npos) << failed;
  EXPECT_EQ(call("git_abort", {{"root", repo.root()}}), Json("rebase"));
  // The branch had not moved during the replay, so aborting returns to the old tip even though B
  // was already committed on the detached HEAD.
  EXPECT_EQ(repo.head(), b);
}

TEST_F(HistoryEditTest, AContinuedRewriteKeepsTheOldTipInTheReflog) {
  auto base = commit("f.txt", "1\n", "Base");
  auto a = commit("f.txt", "2\n", "A");
  auto b = commit("f.txt", "3\n", "B");
  // The answer is ignored: the conflict is expected, and the loop below depends on the rebase
  // being left stopped.
  error("git_history_rewrite", rewrite("plan", b, base, Json::array({step(b, "pick"), step(a, "pick")})));
  repo.write("f.txt", "3\n");
  repo.git({"add", "f.txt"});
  // Continuing may stop again on A; resolve every stop the same way until the replay ends.
  for (int i = 0; i < 3 && fs::exists(repo.path(".git/rebase-merge")); ++i) {
    auto answer = harness.call("git_continue", Json{{"root", repo.root()}, {"how", "continue"}});
    if (fs::exists(repo.path(".git/rebase-merge"))) {
      repo.write("f.txt", "2\n");
      repo.git({"add", "f.txt"});
    }
    (void)answer;
  }
  // An assertion, because the checks on the head and the reflog mean nothing while the rebase is
  // still stopped.
  ASSERT_FALSE(fs::exists(repo.path(".git/rebase-merge")));
  EXPECT_NE(repo.head(), b);
  EXPECT_NE(reflog().find(b), std::string::npos) << "the old tip stays in the reflog";
}

TEST(HistoryTodo, ByteExactWithAndWithoutHookSupport) {
  const std::string A(40, 'a'), B(40, 'b'), C(40, 'c'), D(40, 'd');
  std::vector<HistoryStep> steps{{A, "pick", std::nullopt}, {B, "fixup", std::nullopt},
                                 {C, "pick", "Fix: it's done\r\n\nDetails\n\n"}, {D, "drop", std::nullopt}};
  auto plain = build_history_todo(steps, false);
  ASSERT_TRUE(plain) << plain.message();
  EXPECT_EQ(*plain, "pick " + A + "\nfixup " + B + "\npick " + C +
                        "\nexec printf '%s\\n' 'Fix: it'\\''s done' '' 'Details' | git commit --amend --no-verify "
                        "--cleanup=whitespace -q -F -\n");
  // With hook support the message is written to a file in the git folder, so the hook can read or
  // change it before the amend takes it from there. The commands are joined with &&, so a refusal
  // ends the step before the amend.
  auto hooked = build_history_todo(steps, true);
  ASSERT_TRUE(hooked);
  EXPECT_EQ(*hooked, "pick " + A + "\nfixup " + B + "\npick " + C +
                         "\nexec f=\"$(git rev-parse --git-path ombrix-message)\" && printf '%s\\n' 'Fix: it'\\''s done' "
                         "'' 'Details' >\"$f\" && git hook run --ignore-missing commit-msg -- \"$f\" && git commit "
                         "--amend --no-verify --cleanup=whitespace -q -F \"$f\"\n");
  // A message waits for the fixups folded after its pick; a drop between does not stop the fold.
  std::vector<HistoryStep> fold{{A, "pick", "M"}, {B, "drop", std::nullopt}, {C, "fixup", std::nullopt}};
  // If the message step came directly after the pick, the exec would run before C is folded in.
  // The dropped B leaves no line, so C follows A.
  EXPECT_EQ(*build_history_todo(fold, false),
            "pick " + A + "\nfixup " + C + "\nexec printf '%s\\n' 'M' | git commit --amend --no-verify --cleanup=whitespace -q -F -\n");
  EXPECT_EQ(build_history_todo({{A.substr(1), "pick", std::nullopt}}, false).message(), "not a commit id");
  // A single quote can't be escaped inside single quotes in the shell, so the string is closed, an
  // escaped quote added, and the string opened again.
  EXPECT_EQ(shell_quote("it's"), "'it'\\''s'");
}

}  // namespace
}  // namespace ombrix::git
