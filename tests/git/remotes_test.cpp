// The network operations against local bare remotes (and an ssh:// remote served by a
// stand-in ssh that records how git started it), the remote list and the force-push target.
#include "git/remotes.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <future>

#include "git/github_credentials.h"
#include "remote_fixture.h"
#include "support/command_harness.h"

namespace ombrix::git {
namespace {

using testing::read_file;
using testing::trimmed_text;
using testing::write_script;

// A process that has ended, reaped or not (a zombie whose parent went counts as ended).
bool gone(pid_t pid) {
  if (::kill(pid, 0) != 0) return true;
  std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  auto close = stat.rfind(')');
  return close == std::string::npos || stat.compare(close, 3, ") Z") == 0;
}

class RemoteOpsTest : public ::testing::Test, public testing::RemoteFixture {
 protected:
  std::string run(const std::string& op) {
    auto r = run_remote_operation(work.root(), op);
    return r ? "ok: " + *r : "error: " + r.message();
  }
};

TEST_F(RemoteOpsTest, OnlyTheSevenNamesRun) {
  for (std::string op : {"Fetch", "fetch ", "", "push --force", "checkout"})
    EXPECT_EQ(run(op), "error: unknown remote operation " + op);
}

TEST_F(RemoteOpsTest, FetchAndPullsFollowTheRemote) {
  EXPECT_EQ(run("check"), "ok: Done.");  // quiet, and nothing new
  std::string theirs = push_from_other("b.txt", "b\n");
  EXPECT_NE(run("fetch").find("ok: "), std::string::npos);
  EXPECT_EQ(trimmed_text(work.git({"rev-parse", "origin/main"})), theirs);
  EXPECT_EQ(trimmed_text(work.git({"rev-list", "--count", "main..origin/main"})), "1");  // behind by one
  EXPECT_EQ(run("pull").substr(0, 4), "ok: ");
  EXPECT_EQ(work.head(), theirs);

  // Both sides moved: pull-merge makes a merge commit, pull-rebase puts ours on top.
  push_from_other("c.txt", "c\n");
  work.write("d.txt", "d\n");
  work.commit_all("ours d");
  EXPECT_EQ(run("pull-merge").substr(0, 4), "ok: ");
  EXPECT_EQ(trimmed_text(work.git({"rev-list", "--parents", "-n", "1", "HEAD"})).size(), 3 * 40 + 2);
  EXPECT_EQ(run("push").substr(0, 4), "ok: ");
  std::string theirs_e = push_from_other("e.txt", "e\n");
  work.write("f.txt", "f\n");
  work.commit_all("ours f");
  EXPECT_EQ(run("pull-rebase").substr(0, 4), "ok: ");
  EXPECT_EQ(trimmed_text(work.git({"rev-parse", "HEAD~1"})), theirs_e);
}

TEST_F(RemoteOpsTest, PushChoosesItsUpstream) {
  work.write("b.txt", "b\n");
  std::string ours = work.commit_all("second");
  EXPECT_EQ(run("push").substr(0, 4), "ok: ");
  EXPECT_EQ(remote_tip(), ours);

  // No upstream: published under its own name to "origin", even when another remote sorts first.
  testing::TempRepo mirror(sandbox.path() / "mirror.git", false);
  mirror.git({"init", "--bare", "-q"});
  work.git({"remote", "add", "backup", mirror.root()});
  work.git({"checkout", "-q", "-b", "feature"});
  EXPECT_EQ(run("push").substr(0, 4), "ok: ");
  EXPECT_EQ(remote_tip("feature"), ours);
  EXPECT_EQ(trimmed_text(work.git({"config", "branch.feature.remote"})), "origin");
  EXPECT_FALSE(mirror.try_git({"rev-parse", "--verify", "-q", "refs/heads/feature"}).ok);

  // The remote branch deleted and pruned (upstream gone): push publishes it again.
  bare.git({"branch", "-D", "feature"});
  run("fetch");
  EXPECT_EQ(run("push").substr(0, 4), "ok: ");
  EXPECT_EQ(remote_tip("feature"), ours);

  // Without "origin" the first remote git lists is taken, even one named like an option.
  work.git({"remote", "remove", "origin"});
  work.git({"checkout", "-q", "-b", "solo"});
  EXPECT_EQ(run("push").substr(0, 4), "ok: ");
  EXPECT_EQ(trimmed_text(work.git({"config", "branch.solo.remote"})), "backup");
  work.git({"remote", "add", "--", "-v", mirror.root()});
  work.git({"checkout", "-q", "-b", "dash"});
  EXPECT_EQ(run("push").substr(0, 4), "ok: ");
  EXPECT_EQ(trimmed_text(work.git({"config", "branch.dash.remote"})), "-v");
  EXPECT_TRUE(mirror.try_git({"rev-parse", "--verify", "-q", "refs/heads/dash"}).ok);
}

TEST_F(RemoteOpsTest, PushWithoutAnyRemoteStartsNoPush) {
  testing::TempRepo lonely(sandbox.path() / "lonely");
  lonely.write("a", "a");
  lonely.commit_all("a");
  auto r = run_remote_operation(lonely.root(), "push");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.message(), "this repository has no remote to push to");
}

TEST_F(RemoteOpsTest, ForcePushHoldsToItsLease) {
  work.write("b.txt", "b\n");
  work.commit_all("second");
  run("push");
  auto target = force_push_target(work.root());
  ASSERT_TRUE(target) << target.message();
  EXPECT_EQ(target->branch, "main");
  EXPECT_EQ(target->remote, "origin");
  EXPECT_EQ(target->remote_branch, "main");
  EXPECT_EQ(target->remote_tip, remote_tip());

  // Accepted: the remote still shows what we fetched last.
  work.git({"commit", "-q", "--amend", "-m", "second, reworded"});
  EXPECT_EQ(run("push-force").substr(0, 4), "ok: ");
  EXPECT_EQ(remote_tip(), work.head());

  // Refused: somebody pushed since, and the remote keeps their commit.
  std::string theirs = push_from_other("c.txt", "c\n");
  work.git({"commit", "-q", "--amend", "-m", "again"});
  EXPECT_EQ(run("push-force"), "error: origin/main has commits you have not fetched. Fetch and look at them first.");
  EXPECT_EQ(remote_tip(), theirs);
}

TEST_F(RemoteOpsTest, ForcePushRefusals) {
  // A merge in progress.
  work.git({"checkout", "-q", "-b", "side"});
  work.write("a.txt", "side\n");
  work.commit_all("side");
  work.git({"checkout", "-q", "main"});
  work.write("a.txt", "main\n");
  work.commit_all("main");
  EXPECT_FALSE(work.try_git({"merge", "-q", "side"}).ok);
  EXPECT_EQ(run("push-force"), "error: A merge is in progress. Finish or abort it first.");
  work.git({"merge", "--abort"});

  // A merge setting that names a tag, and a branch without any.
  work.git({"config", "branch.main.merge", "refs/tags/v1"});
  EXPECT_EQ(run("push-force"), "error: main has no remote branch to replace.");
  work.git({"config", "branch.main.merge", "refs/heads/"});
  EXPECT_EQ(run("push-force"), "error: main has no remote branch to replace.");
  work.git({"config", "branch.main.merge", "refs/heads/never-fetched"});
  EXPECT_EQ(run("push-force"), "error: main has no remote branch to replace.");
  work.git({"checkout", "-q", "-b", "untracked-branch"});
  EXPECT_EQ(run("push-force"), "error: untracked-branch has no remote branch to replace.");

  work.git({"checkout", "-q", "--detach"});
  EXPECT_EQ(run("push-force"), "error: You are not on a branch.");
}

TEST_F(RemoteOpsTest, SilentFailuresNameTheOperation) {
  // A git that fails without a word.
  write_script(bin / "git", "exit 1\n");
  EXPECT_EQ(run("pull-rebase"), "error: git pull-rebase failed");
  EXPECT_EQ(run("check"), "error: git check failed");
}

TEST_F(RemoteOpsTest, ListRemotesInGitsOrder) {
  work.git({"remote", "add", "upstream", bare.root()});
  work.git({"remote", "add", "a-mirror", bare.root()});
  auto names = list_remotes(work.root());
  ASSERT_TRUE(names);
  EXPECT_EQ(*names, (std::vector<std::string>{"a-mirror", "origin", "upstream"}));
  EXPECT_EQ(listed_names(" origin \r\n\n\t\nupstream  \n"), (std::vector<std::string>{"origin", "upstream"}));
  EXPECT_FALSE(list_remotes((sandbox.path() / "nowhere").string()));
}

// "check" against an ssh:// remote: the stand-in ssh records its arguments and the variables
// that keep prompts away, then fails like an unreachable host.
class CheckSshTest : public RemoteOpsTest {
 protected:
  void SetUp() override {
    write_script(bin / "ssh", "echo \"$* GCM_INTERACTIVE=${GCM_INTERACTIVE-unset} PROMPT=$GIT_TERMINAL_PROMPT\" >> '" +
                                  log.string() + "'\nexit 255\n");
    work.git({"remote", "set-url", "origin", "ssh://git@host.invalid/o/r.git"});
  }
  std::string ssh_call(const std::string& op = "check") {
    std::filesystem::remove(log);
    run(op);
    return read_file(log);
  }
  std::filesystem::path log = sandbox.path() / "ssh.log";
};

TEST_F(CheckSshTest, BatchModeUnlessTheUserChoseAnSshCommand) {
  std::string plain = ssh_call();
  EXPECT_NE(plain.find("-o BatchMode=yes -o ConnectTimeout=15 "), std::string::npos) << plain;
  EXPECT_NE(plain.find("GCM_INTERACTIVE=never PROMPT=0"), std::string::npos) << plain;

  work.git({"config", "core.sshCommand", "ssh -o Port=2222"});
  std::string configured = ssh_call();
  EXPECT_NE(configured.find("-o Port=2222"), std::string::npos) << configured;
  EXPECT_EQ(configured.find("BatchMode"), std::string::npos) << configured;
  work.git({"config", "--unset", "core.sshCommand"});

  sandbox.env().set("GIT_SSH_COMMAND", "ssh -o User=me");
  std::string from_env = ssh_call();
  EXPECT_NE(from_env.find("-o User=me"), std::string::npos) << from_env;
  EXPECT_EQ(from_env.find("BatchMode"), std::string::npos) << from_env;
  sandbox.env().unset("GIT_SSH_COMMAND");

  // The user's own operations may ask (Git Credential Manager's window): no such settings.
  std::string fetch = ssh_call("fetch");
  EXPECT_EQ(fetch.find("BatchMode"), std::string::npos) << fetch;
  EXPECT_NE(fetch.find("GCM_INTERACTIVE=unset PROMPT=0"), std::string::npos) << fetch;
}

// What git is started with, seen by a stand-in git that records its arguments and hands over
// to the real one.
TEST_F(RemoteOpsTest, CheckArgumentsCarryTheSafeguards) {
  auto real = platform::find_program("git");
  ASSERT_TRUE(real);
  std::filesystem::path log = sandbox.path() / "git.log";
  write_script(bin / "git", "echo \"$*\" >> '" + log.string() + "'\nexec '" + real->string() + "' \"$@\"\n");
  auto last_line = [&] {
    std::string all = trimmed_text(read_file(log));
    return all.substr(all.rfind('\n') + 1);
  };
  const std::string prefix = "--literal-pathspecs -C " + work.root() +
                             " -c core.quotepath=off -c i18n.logOutputEncoding=UTF-8 -c color.ui=false"
                             " -c log.showSignature=false ";
  run("check");
  EXPECT_EQ(last_line(), prefix +
                             "-c http.lowSpeedLimit=1000 -c http.lowSpeedTime=20 -c core.sshCommand=ssh -o BatchMode=yes "
                             "-o ConnectTimeout=15 fetch --prune --no-tags --quiet");
  sandbox.env().set("GIT_SSH_COMMAND", "");  // set, even empty: the user's choice
  run("check");
  EXPECT_EQ(last_line(), prefix + "-c http.lowSpeedLimit=1000 -c http.lowSpeedTime=20 fetch --prune --no-tags --quiet");
  run("fetch");
  EXPECT_EQ(last_line(), prefix + "fetch --all --prune");
}

TEST_F(CheckSshTest, CancelEndsTheRunningOperation) {
  std::filesystem::path pid_file = sandbox.path() / "ssh.pid";
  write_script(bin / "ssh", "echo $$ > '" + pid_file.string() + "'\nexec sleep 60\n");
  testing::CommandHarness harness;
  std::promise<rpc::Reply> answer;
  ASSERT_TRUE(harness.dispatch("git_remote", Json{{"root", work.root()}, {"op", "fetch"}},
                               [&](rpc::Reply r) { answer.set_value(std::move(r)); }));
  ASSERT_TRUE(testing::eventually([&] { return !read_file(pid_file).empty(); }));
  pid_t ssh_pid = std::stoi(read_file(pid_file));
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(testing::json_of(harness.call("git_cancel_remote", Json{{"root", work.root()}})), true);
  auto reply = answer.get_future();
  ASSERT_EQ(reply.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(testing::error_of(reply.get()), "The fetch was cancelled.");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_TRUE(testing::eventually([&] { return gone(ssh_pid); }));  // the whole tree went
  // Nothing running any more.
  EXPECT_EQ(testing::json_of(harness.call("git_cancel_remote", Json{{"root", work.root()}})), false);
}

TEST_F(RemoteOpsTest, CommandsOnTheWire) {
  testing::CommandHarness harness;
  EXPECT_EQ(testing::json_of(harness.call("git_remote", Json{{"root", work.root()}, {"op", "check"}})), "Done.");
  EXPECT_EQ(testing::error_of(harness.call("git_remote", Json{{"root", work.root()}, {"op", "Fetch"}})),
            "unknown remote operation Fetch");
}

}  // namespace
}  // namespace ombrix::git
