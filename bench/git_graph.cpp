// Commit graph pages on generated histories of 100,000 and 1,000,000 commits, each beside the
// `git log` run that gives the same records, run directly. The histories come from
// bench/lib/history.mjs (a main line and 40 long-lived branches that merge main in and are
// merged late, so rows are wider than 16 lanes and lines wait long enough to be cut). Pages of 301, 1200 and 4800 rows at skip 0 and deep
// in the history, all branches, without and with git's commit-graph file. Our side includes
// writing the answer's JSON text. Prints the ratios against their target.
//
//   bench_git_graph [COMMITS...]   (default: 100000 1000000)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "git/graph.h"
#include "platform/process.h"
#include "support/git_fixture.h"

namespace {

using namespace ombrix;

constexpr int kBranches = 40;
constexpr double kTarget = 1.2;
const std::string kLogFormat = "--format=%x1e%H%x00%h%x00%P%x00%an%x00%ae%x00%at%x00%D%x00%s";

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(1);
}

// The generated history's fast-import stream, from the generator the page benchmarks share.
std::string history(int commits) {
  platform::ProcessSpec cmd{"node", {OMBRIX_SOURCE_DIR "/bench/lib/history.mjs", std::to_string(commits)}};
  auto out = platform::run_process(cmd, std::nullopt);
  if (!out || !out->status.success()) fail("node bench/lib/history.mjs failed: " + (out ? out->err : out.message()));
  return std::move(out->out);
}

// The direct run's output, its records counted.
std::size_t git_direct(const std::string& root, const std::vector<std::string>& args) {
  platform::ProcessSpec cmd{"git", {"--no-optional-locks", "-C", root}};
  cmd.args.insert(cmd.args.end(), args.begin(), args.end());
  auto out = platform::run_process(cmd, std::nullopt);
  if (!out || !out->status.success()) fail("git " + args.front() + " failed");
  return static_cast<std::size_t>(std::count(out->out.begin(), out->out.end(), '\x1e'));
}

double seconds(const std::function<void()>& fn) {
  auto t0 = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void bench_history(int commits) {
  testing::GitSandbox sandbox;
  testing::TempRepo repo(sandbox.path() / "history");
  const std::string root = repo.root();
  const double setup = seconds([&] {
    repo.git({"fast-import", "--quiet"}, history(commits));
    repo.git({"checkout", "-q", "-f", "main"});
  });
  std::printf("git graph: %d commits, main and %d long-lived branches (setup %.1f s)\n", commits, kBranches, setup);
  // Our runs take turns with git's, best of `runs` each, so a stall of the shared machine
  // does not decide a ratio.
  const int runs = commits > 200'000 ? 1 : 3;
  const std::uint32_t deep = static_cast<std::uint32_t>(commits / 2);
  for (bool indexed : {false, true}) {
    if (indexed) {
      const double t = seconds([&] {
        if (!git::git_graph_index(root)) fail("git_graph_index failed");
      });
      std::printf(" commit-graph written in %.1f s\n", t);
    }
    for (std::uint32_t skip : {0u, deep}) {
      for (std::uint32_t limit : {301u, 1200u, 4800u}) {
        std::vector<std::string> args{"log",
                                      "-z",
                                      "--topo-order",
                                      "--decorate=full",
                                      kLogFormat,
                                      "--skip=" + std::to_string(skip),
                                      "--max-count=" + std::to_string(limit),
                                      "--exclude=refs/stash",
                                      "--all",
                                      "HEAD"};
        std::size_t direct_rows = 0, our_rows = 0;
        double best_direct = 1e9, best_ours = 1e9;
        for (int i = 0; i < runs; ++i) {
          best_direct = std::min(best_direct, seconds([&] { direct_rows = git_direct(root, args); }));
          best_ours = std::min(best_ours, seconds([&] {
                                 auto rows = git::git_graph(root, git::GraphPage{true, skip, limit, git::GraphOrder::Topo});
                                 if (!rows) fail("git_graph failed: " + rows.message());
                                 std::string answer;
                                 git::append_graph_commits_json(answer, *rows);
                                 our_rows = rows->size();
                               }));
        }
        if (direct_rows != our_rows || our_rows != limit) {
          fail("rows differ: git " + std::to_string(direct_rows) + ", ours " + std::to_string(our_rows));
        }
        char name[96];
        std::snprintf(name, sizeof name, "%s page of %u, skip %u", indexed ? "indexed" : "not indexed", limit, skip);
        std::printf("  %-40s git %9.1f ms   ours %9.1f ms   ratio %.2f (target <= %.1f)\n", name, best_direct * 1e3,
                    best_ours * 1e3, best_ours / best_direct, kTarget);
      }
    }
  }
  // The whole history once, for the layout's figure in the page (which must stay within half
  // of this).
  const double whole = seconds([&] {
    git_direct(root, {"log", "-z", "--topo-order", "--decorate=full", kLogFormat, "--exclude=refs/stash", "--all", "HEAD"});
  });
  std::printf("  whole history log (indexed): %.1f ms\n", whole * 1e3);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {100'000, 1'000'000};
  for (int n : sizes) {
    if (n < 1000) fail("a history needs at least 1000 commits");
    bench_history(n);
  }
  return 0;
}
