// Merge previews and the force-push preview on a generated history, each beside the same git
// runs made directly: a branch 5,000 commits ahead of its target with every commit on its
// remote branch (counts, the pushed listing, the containing remote branch), the same with
// nothing pushed (two counts, no listing), and a force push that would throw away 10,000
// commits. Our side includes reading every output and writing the answer's JSON text.
// Best of 5 alternating runs; prints the ratios.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "git/merge.h"
#include "git/merge_preview.h"
#include "platform/process.h"
#include "support/git_fixture.h"
#include "timing.h"

namespace {

using namespace ombrix;

constexpr int kAhead = 5'000;
constexpr int kLost = 10'000;
constexpr int kRuns = 5;

// `count` commits on `ref`, the first on `from`.
void chain(std::string& s, const std::string& ref, const std::string& from, int count, long& time) {
  // Only the first commit names its parent; fast-import hangs each later one on the tip of `ref`.
  // No file is changed, so each commit keeps the tree of `from`.
  for (int i = 0; i < count; ++i) {
    // `time` is passed by reference and grows by one second per commit, so the chains built one
    // after another never share a date.
    s += "commit " + ref + "\ncommitter Bench <b@x> " + std::to_string(time++) + " +0000\n";
    // The branch's short name goes into the message: refs/heads/pushed gives "pushed commit 0" and
    // a newline, 16 bytes.
    std::string msg = ref.substr(ref.rfind('/') + 1) + " commit " + std::to_string(i) + "\n";
    s += "data " + std::to_string(msg.size()) + "\n" + msg;
    if (i == 0) s += "from " + from + "\n";
  }
}

// main: one commit; pushed and local: kAhead commits each on top of it; lost: kLost.
std::string history() {
  // The byte counts here are written by hand and include the newline: "base" takes 5 and "one"
  // takes 4. If a text changes, its count must follow.
  std::string s = "commit refs/heads/main\ncommitter Bench <b@x> 1700000000 +0000\ndata 5\nbase\n";
  s += "M 100644 inline a.txt\ndata 4\none\n";
  long time = 1700000001;
  chain(s, "refs/heads/pushed", "refs/heads/main", kAhead, time);
  chain(s, "refs/heads/local", "refs/heads/main", kAhead, time);
  chain(s, "refs/heads/lost", "refs/heads/main", kLost, time);
  return s;
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(1);
}

struct DirectRun {
  std::vector<std::string> args;
  // Accepts a nonzero exit, for queries where that is an ordinary answer. A git that can't be
  // started still ends the program.
  bool may_fail = false;
};

// The runs as a shell would make them, with the runner's leading options.
void run_direct(const std::string& root, const std::vector<DirectRun>& runs) {
  for (const auto& r : runs) {
    // Global options have to stand before the subcommand, so each run's own arguments are appended
    // last. The -c settings override the user's configuration, which could otherwise add colour or
    // signature checks to the output.
    platform::ProcessSpec cmd{"git",
                              {"--no-optional-locks", "--literal-pathspecs", "-C", root, "-c", "core.quotepath=off", "-c",
                               "i18n.logOutputEncoding=UTF-8", "-c", "color.ui=false", "-c", "log.showSignature=false"}};
    cmd.args.insert(cmd.args.end(), r.args.begin(), r.args.end());
    auto out = platform::run_process(cmd, std::nullopt);
    if (!out || (!out->status.success() && !r.may_fail)) fail("git " + r.args.front() + " failed");
  }
}

void compare(const char* name, double target, const std::function<void()>& direct, const std::function<void()>& ours) {
  const auto [d, o] = bench::side_by_side(kRuns, bench::Keep::Best, direct, ours);
  std::printf("  %-52s git %8.1f ms   ours %8.1f ms   ratio %.2f (target <= %.2f)\n", name, d * 1e3, o * 1e3, o / d,
              target);
}

std::string log_format() { return "--format=%H%x00%h%x00%s"; }

// The runs of a preview of `branch` onto main, as the command makes them.
std::vector<DirectRun> preview_runs(const std::string& main_sha, const std::string& first_pushed, bool pushed) {
  // HEAD is resolved when git runs, so the list fits only the branch checked out at that moment.
  const std::string range = main_sha + "..HEAD";
  std::vector<DirectRun> runs{{{"rev-parse", "--verify", "-q", "HEAD"}},
                              {{"show-ref", "--verify", "-q", "refs/heads/main"}},
                              {{"rev-parse", "--verify", "-q", "refs/heads/main^{commit}"}},
                              {{"rev-list", "--left-right", "--count", "HEAD..." + main_sha}},
                              {{"rev-list", "--count", "--merges", range}},
                              {{"rev-list", "--count", range}},
                              {{"rev-list", "--count", range, "--not", "--remotes"}}};
  // The two listings and the remote branch lookups are added only for a pushed branch.
  // `first_pushed` is read here alone, so the other case may pass an empty string.
  if (pushed) {
    runs.push_back({{"rev-list", range, "--not", "--remotes"}});
    runs.push_back({{"log", log_format(), "--max-count=100000", range}});
    runs.push_back({{"rev-parse", "--abbrev-ref", "--symbolic-full-name", "@{u}"}, true});
    runs.push_back({{"for-each-ref", "--format=%(refname)", "--contains", first_pushed, "refs/remotes"}});
  }
  runs.push_back({{"log", log_format(), "--max-count=1", "--no-walk", main_sha}});
  return runs;
}

}  // namespace

int main() {
  testing::GitSandbox sandbox;
  testing::TempRepo repo(sandbox.path() / "merge");
  const std::string root = repo.root();
  auto t0 = std::chrono::steady_clock::now();
  repo.git({"fast-import", "--quiet"}, history());
  // Nothing here creates a repository at this path, and the direct runs read local refs only. The
  // remote is still needed for its fetch refspec, through which `@{u}` maps to a ref under
  // refs/remotes/origin.
  repo.git({"remote", "add", "origin", (sandbox.path() / "nowhere.git").string()});
  repo.git({"update-ref", "refs/remotes/origin/pushed", "refs/heads/pushed"});
  repo.git({"update-ref", "refs/remotes/origin/lost", "refs/heads/lost"});
  for (const char* b : {"pushed", "lost"}) {
    repo.git({"config", std::string("branch.") + b + ".remote", "origin"});
    repo.git({"config", std::string("branch.") + b + ".merge", std::string("refs/heads/") + b});
  }
  // Must come after the tracking ref was set: origin/lost keeps the 10,000 commits while the local
  // branch drops back to main, which is what a force push would discard.
  repo.git({"update-ref", "refs/heads/lost", "refs/heads/main"});
  auto sha = [&](const std::string& rev) { return repo.git({"rev-parse", rev}).substr(0, 40); };
  const std::string main_sha = sha("main");
  std::printf("git merge previews: %d commits ahead, %d lost (setup %.1f s)\nbest of %d alternating runs\n", kAhead,
              kLost, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), kRuns);

  auto preview = [&](bool pushed) {
    auto p = git::git_merge_preview(root, "main");
    if (!p) fail(p.message());
    // The condition splits on `pushed`: either the count must be 5,000 and the list exactly
    // kPushedKept long, or the count must be 0. A wrong answer ends the program instead of being
    // timed.
    if (pushed ? p->state.pushed != kAhead || p->state.commits.size() != git::kPushedKept : p->state.pushed != 0)
      fail("unexpected preview");
    std::string out;
    git::append_merge_preview_json(out, *p);
  };

  repo.git({"checkout", "-q", "pushed"});
  // The tip of `pushed` is also where origin/pushed points, so the `--contains` query finds that
  // remote branch.
  const auto pushed_runs = preview_runs(main_sha, sha("pushed"), true);
  compare("merge preview, 5,000 ahead, all pushed", 1.15, [&] { run_direct(root, pushed_runs); },
          [&] { preview(true); });

  // `local` has as many commits as `pushed`, but their messages differ and so do their hashes. No
  // remote ref reaches them, so all 5,000 count as unpushed.
  repo.git({"checkout", "-q", "local"});
  const auto local_runs = preview_runs(main_sha, "", false);
  compare("merge preview, 5,000 ahead, nothing pushed", 1.15, [&] { run_direct(root, local_runs); },
          [&] { preview(false); });

  // With `lost` checked out, HEAD is main's commit, so HEAD..tip holds the 10,000 commits that
  // only the tracking ref reaches.
  repo.git({"checkout", "-q", "lost"});
  const std::string tip = sha("refs/remotes/origin/lost");
  const std::vector<DirectRun> force_runs{{{"symbolic-ref", "-q", "--short", "HEAD"}},
                                          {{"config", "--get", "branch.lost.remote"}},
                                          {{"config", "--get", "branch.lost.merge"}},
                                          {{"rev-parse", "--verify", "-q", "refs/remotes/origin/lost^{commit}"}},
                                          {{"rev-list", "--count", "HEAD.." + tip}},
                                          {{"log", log_format(), "--max-count=50", "HEAD.." + tip}}};
  compare("force-push preview, 10,000 lost", 1.10, [&] { run_direct(root, force_runs); },
          [&] {
            auto p = git::git_force_push_preview(root);
            // `lost` is the full count while the list is cut at kForcePushListed, so each is
            // checked on its own.
            if (!p || p->lost != kLost || p->commits.size() != git::kForcePushListed) fail("unexpected force preview");
            std::string out;
            git::append_force_push_preview_json(out, *p);
          });
  return 0;
}
