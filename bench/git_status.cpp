// git_status and whole-file staging on a large generated repository, beside the same git
// processes run directly: 100,000 files and 2,000 commits, then 1,000 files modified, 200
// untracked and 50 staged. Prints the ratios against their targets.
#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <cstdio>
#include <string>
#include <vector>

#include "files_bench.h"
#include "git/staging.h"
#include "git/status.h"
#include "platform/process.h"
#include "support/git_fixture.h"

namespace {

using namespace ombrix;

// Must stay above 50,049, because the staged files take indices 50,000 to 50,049 without a wrap.
// The other lists take their index modulo this count.
constexpr int kFiles = 100'000;
constexpr int kCommits = 2'000;

// The full index is part of the name, so no two files collide, and the files spread over 50 * 200
// = 10,000 directories of 10 each. Index 12345 gives 12345 % 50 = 45 and 246 % 200 = 46, hence
// d45/s046/file012345.txt.
std::string file_name(int i) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "d%02d/s%03d/file%06d.txt", i % 50, (i / 50) % 200, i);
  return buf;
}

// One fast-import stream: the first commit adds every file, the others each change 50.
std::string history() {
  std::string s;
  // About 200,000 entries of some 70 bytes come to roughly 14 MB, so the string need not regrow.
  s.reserve(16u << 20);
  for (int c = 0; c < kCommits; ++c) {
    s += "commit refs/heads/main\ncommitter Bench <b@x> " + std::to_string(1700000000 + c) + " +0000\n";
    std::string msg = "commit " + std::to_string(c) + "\n";
    // fast-import reads exactly the announced number of bytes, so the count includes the message's
    // final newline.
    s += "data " + std::to_string(msg.size()) + "\n" + msg;
    auto add = [&](int i, int version) {
      std::string body = "file " + std::to_string(i) + " version " + std::to_string(version) + "\n";
      s += "M 100644 inline " + file_name(i) + "\ndata " + std::to_string(body.size()) + "\n" + body;
    };
    if (c == 0) {
      for (int i = 0; i < kFiles; ++i) add(i, 0);
    } else {
      // Commit 1 rewrites files 50 to 99 and commit 1999 files 99,950 to 99,999, so no file
      // changes twice after the first commit.
      for (int k = 0; k < 50; ++k) add((c * 50 + k) % kFiles, c);
    }
  }
  return s;
}

double seconds(const std::function<void()>& fn) { return bench::best_of(3, fn); }

void git_direct(const std::string& root, std::vector<std::string> args, std::optional<std::string> input = {}) {
  auto cmd = platform::ProcessSpec{"git", {"-C", root}};
  cmd.args.insert(cmd.args.end(), args.begin(), args.end());
  auto out = platform::run_process(cmd, std::move(input));
  // A failed process ends the benchmark, since its short run would otherwise count as a fast one.
  // The message needs args to hold at least one entry.
  if (!out || !out->status.success()) {
    std::fprintf(stderr, "git %s failed\n", args.front().c_str());
    std::exit(1);
  }
}

}  // namespace

int main() {
  testing::GitSandbox sandbox;
  testing::TempRepo repo(sandbox.path() / "big");
  auto t0 = std::chrono::steady_clock::now();
  // fast-import fills only the object store and the refs; the checkout after it writes the index
  // and the working files.
  repo.git({"fast-import", "--quiet"}, history());
  repo.git({"checkout", "-q", "-f", "main"});
  // Steps of 97 give 1,000 different files, up to 96,903, and step over the staged range: 515 * 97
  // = 49,955 and 516 * 97 = 50,052.
  for (int i = 0; i < 1000; ++i) repo.write(file_name(i * 97 % kFiles), "modified\n");
  for (int i = 0; i < 200; ++i) repo.write("new/untracked" + std::to_string(i) + ".txt", "u\n");
  std::vector<std::string> staged;
  for (int i = 0; i < 50; ++i) {
    std::string name = file_name(50'000 + i);
    repo.write(name, "staged\n");
    staged.push_back(name);
  }
  { std::vector<std::string> args = {"add", "--"}; args.insert(args.end(), staged.begin(), staged.end()); repo.git(args); }
  double setup = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("git_status: %d files, %d commits, 1,000 modified, 200 untracked, 50 staged (setup %.1f s)\n", kFiles,
              kCommits, setup);

  const std::string root = repo.root();
  // Warm the file-system cache and git's index stat data once for both sides.
  (void)git::read_status(root);

  std::size_t files_seen = 0;
  double ours = seconds([&] {
    auto st = git::read_status(root);
    if (!st || !*st) {
      std::fprintf(stderr, "git_status failed\n");
      std::exit(1);
    }
    files_seen = (*st)->files.size();
  });
  double direct = seconds([&] {
    git_direct(root, {"rev-parse", "--show-toplevel"});
    // Without optional locks, status does not write a refreshed index back between runs. The last
    // option lists the 200 new files one by one instead of naming their directory once.
    git_direct(root, {"--no-optional-locks", "status", "--porcelain=v2", "--branch", "-z", "--untracked-files=all"});
    git_direct(root, {"rev-parse", "--absolute-git-dir"});
    git_direct(root, {"remote", "-v"});
    git_direct(root, {"stash", "list", "--format=%H"});
    git_direct(root, {"rev-list", "--parents", "-n", "1", "HEAD"});
  });
  std::printf("  git processes directly  %8.1f ms\n", direct * 1e3);
  std::printf("  git_status              %8.1f ms  (%zu files)\n", ours * 1e3, files_seen);
  std::printf("  ratio git_status / git = %.2f (target <= 1.1)\n", ours / direct);

  std::vector<std::string> paths, rels;
  for (int i = 0; i < 10'000; ++i) {
    // 7 * 9,999 = 69,993, so no path repeats. Of these paths 111 differ from HEAD: 104 of the
    // modified files and 7 of those staged during setup.
    rels.push_back(file_name(i * 7 % kFiles));
    paths.push_back(root + "/" + rels.back());
  }
  std::string nul_list = git::nul_list(rels);
  // Returns the index to HEAD but leaves the working files changed, so both sides stage the same
  // work. It is called outside the timed parts.
  auto reset = [&] { git_direct(root, {"reset", "-q"}); };
  double stage_direct = 1e100, stage_ours = 1e100;
  // One run each: git matches every index entry against every path, so a run takes seconds.
  for (int run = 0; run < 1; ++run) {
    reset();
    stage_direct = std::min(stage_direct, bench::best_of(1, [&] {
      git_direct(root, {"add", "-A", "--pathspec-from-file=-", "--pathspec-file-nul"}, nul_list);
    }));
    reset();
    stage_ours = std::min(stage_ours, bench::best_of(1, [&] {
      if (!git::stage_paths(root, paths)) {
        std::fprintf(stderr, "git_stage failed\n");
        std::exit(1);
      }
    }));
  }
  std::printf("  git add --pathspec-from-file (10,000 paths) %8.1f ms\n", stage_direct * 1e3);
  std::printf("  git_stage (10,000 paths)                    %8.1f ms\n", stage_ours * 1e3);
  std::printf("  ratio git_stage / git add = %.2f (target <= 1.1)\n", stage_ours / stage_direct);
  return 0;
}
