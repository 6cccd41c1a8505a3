// git_branches on 20,000 branches and git_branch_info on one tracked branch, through the
// command table, beside the same git processes run directly. Best of 5 alternating runs;
// prints the ratios against their targets.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "files_bench.h"
#include "git/branches.h"
#include "platform/process.h"
#include "support/command_harness.h"
#include "support/git_fixture.h"

namespace {

using namespace ombrix;

// Counts commits as well as local branches: main plus topic/b00001 to topic/b19999 make 20,000.
constexpr int kBranches = 20'000;
constexpr int kRuns = 5;

// A line of history with one branch at every commit and a remote-tracking branch behind main.
std::string history() {
  std::string s;
  s.reserve(8u << 20);
  for (int c = 0; c < kBranches; ++c) {
    // Without a from line fast-import takes main's current tip as the parent, which keeps the
    // history a single line. Marks are c + 1, so the first commit is :1 and main ends at :20000.
    s += "commit refs/heads/main\nmark :" + std::to_string(c + 1) + "\ncommitter Bench <b@x> " +
         std::to_string(1700000000 + c) + " +0000\n";
    std::string msg = "change " + std::to_string(c) + "\n";
    // The count is in bytes and must be exact, newline included: "change 7" and its newline give
    // "data 9".
    s += "data " + std::to_string(msg.size()) + "\n" + msg;
    std::string body = std::to_string(c) + "\n";
    // Names repeat after 100 commits, so the tree stays at 100 small files, while the body is c
    // itself and so differs from the one it replaces.
    s += "M 100644 inline f" + std::to_string(c % 100) + ".txt\ndata " + std::to_string(body.size()) + "\n" + body;
  }
  // Branch c sits on mark c: b00001 on the first commit, b19999 on the one just before main's tip.
  for (int c = 1; c < kBranches; ++c) {
    char name[32];
    std::snprintf(name, sizeof name, "topic/b%05d", c);
    s += std::string("reset refs/heads/") + name + "\nfrom :" + std::to_string(c) + "\n\n";
  }
  // This is mark 19960, 40 commits behind main's tip, so the direct rev-list count in main() comes
  // to 40.
  s += "reset refs/remotes/origin/main\nfrom :" + std::to_string(kBranches - 40) + "\n\n";
  return s;
}

// args may open with git's own options, such as --no-optional-locks, because they land after -C
// root and ahead of the subcommand.
void git_direct(const std::string& root, std::vector<std::string> args) {
  auto cmd = platform::ProcessSpec{"git", {"-C", root}};
  cmd.args.insert(cmd.args.end(), args.begin(), args.end());
  auto out = platform::run_process(cmd);
  if (!out) {
    std::fprintf(stderr, "git %s could not run\n", args.front().c_str());
    std::exit(1);
  }
}

// An error reply ends the program, so a quick failure cannot pass for a fast run.
void expect_answer(const rpc::Reply& reply, const char* what) {
  if (std::holds_alternative<rpc::ErrorText>(reply)) {
    std::fprintf(stderr, "%s failed: %s\n", what, testing::error_of(reply).c_str());
    std::exit(1);
  }
}

// The best of each side's runs, ours first.
std::pair<double, double> compare(const std::function<void()>& ours, const std::function<void()>& direct) {
  // side_by_side takes the direct side first, while compare takes and returns ours first. Reading
  // the result by field name keeps the two from being swapped.
  const auto t = bench::side_by_side(kRuns, bench::Keep::Best, direct, ours);
  return {t.ours, t.direct};
}

}  // namespace

int main() {
  testing::GitSandbox sandbox;
  testing::TempRepo repo(sandbox.path() / "branches");
  auto t0 = std::chrono::steady_clock::now();
  repo.git({"fast-import", "--quiet"}, history());
  // fast-import fills neither the index nor the working tree; this checkout does, and it puts HEAD
  // on main, which the symbolic-ref run below asks about.
  repo.git({"checkout", "-q", "-f", "main"});
  repo.git({"config", "branch.main.remote", "origin"});
  repo.git({"config", "branch.main.merge", "refs/heads/main"});
  repo.git({"config", "remote.origin.url", (sandbox.path() / "none.git").string()});
  // Gathers the refs into the single packed-refs file, so that listing them does not mean opening
  // a loose file for each branch.
  repo.git({"pack-refs", "--all"});
  double setup = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("git_branches: %d branches (setup %.1f s)\n", kBranches, setup);

  const std::string root = repo.root();
  testing::CommandHarness harness;
  std::size_t listed = 0;
  auto list = [&] {
    auto reply = harness.call("git_branches", Json{{"root", root}});
    expect_answer(reply, "git_branches");
  };
  // An untimed call that supplies the entry count and takes the first-call costs before compare
  // starts.
  listed = testing::json_of(harness.call("git_branches", Json{{"root", root}})).size();
  auto [ours, direct] = compare(list, [&] {
    git_direct(root, {"--no-optional-locks", "for-each-ref", git::kBranchListFormat, "refs/heads", "refs/remotes"});
  });
  std::printf("  for-each-ref directly   %8.1f ms\n", direct * 1e3);
  std::printf("  git_branches            %8.1f ms  (%zu entries)\n", ours * 1e3, listed);
  std::printf("  ratio git_branches / for-each-ref = %.2f (target <= 1.1)\n", ours / direct);

  auto info = [&] {
    auto reply = harness.call("git_branch_info", Json{{"root", root}, {"kind", "branch"}, {"name", "main"}});
    expect_answer(reply, "git_branch_info");
  };
  info();
  auto [info_ours, info_direct] = compare(info, [&] {
    const std::string nl = "--no-optional-locks";
    // These eight runs check the branch, read its full and short ids, ask for the current branch
    // and the upstream, then check the upstream, read its short id and count the commits ahead.
    // Their output is not used: the names are fixed here, so no step depends on parsing an earlier
    // one.
    git_direct(root, {nl, "show-ref", "--verify", "-q", "refs/heads/main"});
    git_direct(root, {nl, "rev-parse", "--verify", "-q", "refs/heads/main^{commit}"});
    git_direct(root, {nl, "rev-parse", "--short", "--verify", "-q", "refs/heads/main^{commit}"});
    git_direct(root, {nl, "symbolic-ref", "-q", "--short", "HEAD"});
    git_direct(root, {nl, "for-each-ref", "--format=%(upstream)", "refs/heads/main"});
    git_direct(root, {nl, "show-ref", "--verify", "-q", "refs/remotes/origin/main"});
    git_direct(root, {nl, "rev-parse", "--short", "--verify", "-q", "refs/remotes/origin/main^{commit}"});
    git_direct(root, {nl, "rev-list", "--count", "refs/heads/main", "--not", "refs/remotes/origin/main"});
  });
  std::printf("  git runs directly       %8.1f ms\n", info_direct * 1e3);
  std::printf("  git_branch_info         %8.1f ms\n", info_ours * 1e3);
  std::printf("  ratio git_branch_info / git = %.2f (target <= 1.1)\n", info_ours / info_direct);
  return 0;
}
