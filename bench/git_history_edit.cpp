// The history editor's back end beside git run directly: the editable range over a stretch
// of 1,500 commits (the same git runs the command makes), and a plan of 100 commits
// (reorders, fixups and 20 new messages) beside `git rebase -i` given the same instruction
// list. Best of 5 alternating runs; each plan run starts from the same tip. Prints the
// ratios against their targets.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "files_bench.h"
#include "git/history_rewrite.h"
#include "platform/process.h"
#include "support/command_harness.h"
#include "support/git_fixture.h"

namespace {

using namespace ombrix;

constexpr int kStretch = 1'500;
constexpr int kPlan = 100;
constexpr int kRuns = 5;

// Each commit adds a file of its own (commit 7 writes f7.txt), so no two commits touch the same
// path. That lets the plan reorder and fold them without a conflict, which would stop an
// unattended rebase.
std::string history(int commits) {
  std::string s;
  for (int c = 0; c < commits; ++c) {
    // Marks start at 1 because fast-import reserves mark 0. Dates step by one second, so date
    // order agrees with parent order.
    s += "commit refs/heads/main\nmark :" + std::to_string(c + 1) + "\nauthor Bench <b@x> " + std::to_string(1700000000 + c) +
         " +0000\ncommitter Bench <b@x> " + std::to_string(1700000000 + c) + " +0000\n";
    std::string msg = "change " + std::to_string(c) + "\n\nA body line for commit " + std::to_string(c) + ".\n";
    // fast-import reads exactly as many bytes as `data` announces, so the count is taken from the
    // finished string, newlines included: the body of commit 7 is a digit and a newline, announced
    // as 2.
    s += "data " + std::to_string(msg.size()) + "\n" + msg;
    std::string body = std::to_string(c) + "\n";
    s += "M 100644 inline f" + std::to_string(c) + ".txt\ndata " + std::to_string(body.size()) + "\n" + body;
  }
  return s;
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(1);
}

// Discards git's output and ends the program on failure, so a broken run can't enter the timings.
// `args` must not be empty, since the message names its first entry.
void git_direct(const std::string& root, std::vector<std::string> args, std::vector<platform::EnvChange> env = {}) {
  auto cmd = platform::ProcessSpec{"git", {"-C", root}};
  cmd.args.insert(cmd.args.end(), args.begin(), args.end());
  cmd.env = std::move(env);
  auto out = platform::run_process(cmd);
  if (!out || !out->status.success()) fail("git " + args.front() + " failed");
}

void expect_answer(const rpc::Reply& reply, const char* what) {
  if (std::holds_alternative<rpc::ErrorText>(reply)) fail(std::string(what) + " failed: " + testing::error_of(reply));
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

}  // namespace

int main() {
  testing::GitSandbox sandbox;
  testing::TempRepo repo(sandbox.path() / "history");
  // One commit more than the stretch, because the oldest commit in the range needs a parent: with
  // commits 0 to 1500, HEAD~1499 is commit 1 and `from^` is commit 0.
  repo.git({"fast-import", "--quiet"}, history(kStretch + 1));
  repo.git({"checkout", "-q", "-f", "main"});
  const std::string root = repo.root();
  testing::CommandHarness harness;
  std::printf("git_history_edit: a stretch of %d commits, a plan of %d\n", kStretch, kPlan);

  // The range from the 1,500th commit below the tip.
  const std::string from = repo.git({"rev-parse", "HEAD~" + std::to_string(kStretch - 1)}).substr(0, 40);
  const std::string parent = repo.git({"rev-parse", from + "^"}).substr(0, 40);
  const auto [direct, ours] = bench::side_by_side(
      kRuns, bench::Keep::Best,
      [&] {
        const std::string nl = "--no-optional-locks", range = from + "^..HEAD";
        git_direct(root, {nl, "rev-parse", "--verify", "-q", "HEAD"});
        git_direct(root, {nl, "symbolic-ref", "-q", "--short", "HEAD"});
        git_direct(root, {nl, "rev-parse", "--verify", "-q", "HEAD^{commit}"});
        git_direct(root, {nl, "merge-base", "--is-ancestor", from, "HEAD"});
        git_direct(root, {nl, "rev-list", "--parents", "-n", "1", from});
        git_direct(root, {nl, "log", "--format=%H%x00%h%x00%s", "--max-count=1", "--no-walk", parent});
        git_direct(root, {nl, "rev-list", "--count", range});
        git_direct(root, {nl, "rev-list", range, "--not", "--remotes"});
        // The listing stops at 1,000 of the 1,500 commits, so the total comes from the separate
        // `rev-list --count`. Messages may hold newlines, so records start with byte 0x1e and
        // fields are split by NUL.
        git_direct(root, {nl, "log", "--topo-order", "--format=%x1e%H%x00%h%x00%P%x00%an%x00%ae%x00%at%x00%B",
                          "--max-count=1000", range});
      },
      [&] {
        expect_answer(harness.call("git_history_range", Json{{"root", root}, {"from", from}}), "git_history_range");
      });
  std::printf("  git runs directly       %8.1f ms\n", direct * 1e3);
  std::printf("  git_history_range       %8.1f ms\n", ours * 1e3);
  std::printf("  ratio git_history_range / git = %.2f (target <= 1.2)\n", ours / direct);

  // The plan: the last 100 commits, every fifth pair swapped, every tenth folded into the one
  // below it, 20 given new messages.
  const std::string tip = repo.head();
  const std::string base = repo.git({"rev-parse", "HEAD~" + std::to_string(kPlan)}).substr(0, 40);
  // Oldest first, the order in which a rebase list is applied. `base` itself is excluded, which
  // leaves 100 entries.
  auto shas = lines_of(repo.git({"rev-list", "--reverse", base + "..HEAD"}));
  std::vector<git::HistoryStep> steps;
  for (std::size_t i = 0; i < shas.size(); ++i) {
    // In each ten, places 1 and 2 trade commits: i = 11 takes shas[12] and i = 12 takes shas[11].
    // The list must not end at a place 1, where i + 1 would pass the end; 100 entries end at a
    // place 9.
    std::size_t at = (i % 10 == 1) ? i + 1 : (i % 10 == 2) ? i - 1 : i;  // swap pairs
    // A fixup melts into the step before it, so place 5 joins the pick at place 4, and ten fixups
    // turn 100 commits into 90.
    git::HistoryStep s{shas[at], (i % 10 == 5) ? "fixup" : "pick", std::nullopt};
    if (s.action == "pick" && i % 5 == 0) s.message = "Reworded " + std::to_string(i) + "\n\nit's \"quoted\"";
    steps.push_back(s);
  }
  auto todo = git::build_history_todo(steps, git::hook_run_supported(root));
  if (!todo) fail(todo.message());
  const auto todo_path = sandbox.path() / "bench-todo";
  testing::TempRepo(sandbox.path(), false).write("bench-todo", *todo);
  Json json_steps = Json::array();
  for (const auto& s : steps) json_steps.push_back(Json{{"sha", s.sha}, {"action", s.action}, {"message", s.message ? Json(*s.message) : Json(nullptr)}});
  double plan_ours = 1e100, plan_direct = 1e100;
  for (int i = 0; i < kRuns; ++i) {
    // Both sides rewrite main, so each starts from a reset made outside the timer. Without it the
    // next run would meet a rewritten branch whose tip no longer matches `expectedTip`.
    repo.git({"reset", "-q", "--hard", tip});
    plan_ours = std::min(plan_ours, bench::best_of(1, [&] {
      expect_answer(harness.call("git_history_rewrite", Json{{"root", root}, {"action", "plan"}, {"expectedTip", tip},
                                                             {"base", base}, {"steps", json_steps}, {"message", nullptr}}),
                    "git_history_rewrite");
    }));
    repo.git({"reset", "-q", "--hard", tip});
    plan_direct = std::min(plan_direct, bench::best_of(1, [&] {
      // Git runs the sequence editor through a shell with the path of its own list appended, so
      // `cp` overwrites that list with the prepared one; the quoting keeps the path one word.
      // `true` accepts commit messages as they stand.
      git_direct(root, {"-c", "rebase.autoStash=false", "rebase", "-i", "--empty=keep", "--reschedule-failed-exec", base},
                 {{"GIT_EDITOR", "true"}, {"GIT_SEQUENCE_EDITOR", "cp " + git::shell_quote(todo_path.string())}});
    }));
  }
  std::printf("  git rebase -i directly  %8.1f ms\n", plan_direct * 1e3);
  std::printf("  git_history_rewrite     %8.1f ms\n", plan_ours * 1e3);
  std::printf("  ratio git_history_rewrite / git rebase -i = %.2f (target <= 1.2)\n", plan_ours / plan_direct);
  return 0;
}
