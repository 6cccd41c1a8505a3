// File history, a commit's files and the stash list on a generated repository, each beside
// the one git command it runs, run directly: 20,000 commits over 10,000 files, one file
// renamed 50 times along the way, a last commit that changes all 10,000 files, and 1,000
// stashes. Our side includes writing the answer's JSON text, and a history page also finds
// the repository first (one more git run). Prints the ratios against their targets.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "git/changed_files.h"
#include "git/log.h"
#include "git/stash.h"
#include "platform/process.h"
#include "support/git_fixture.h"
#include "timing.h"

namespace {

using namespace ombrix;

constexpr int kCommits = 20'000;
constexpr int kFiles = 10'000;
constexpr int kRenames = 50;
constexpr int kRenameEvery = 390;  // commits between two renames of the followed file
constexpr int kStashes = 1'000;
constexpr double kTarget = 1.1;

std::string file_name(int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "f/%02d/%05d.txt", i % 100, i);
  return buf;
}

std::string followed_name(int generation) { return "tracked/name" + std::to_string(generation) + ".txt"; }

void data(std::string& s, const std::string& body) { s += "data " + std::to_string(body.size()) + "\n" + body; }

void modify(std::string& s, const std::string& path, const std::string& body) {
  s += "M 100644 inline " + path + "\n";
  data(s, body);
}

// One fast-import stream for the whole history: the first commit adds every file and the
// followed one, each later commit changes one file, every kRenameEvery-th renames the
// followed file (a pure rename) and the one after it changes it, and the last commit
// changes all kFiles files.
std::string history() {
  std::string s;
  s.reserve(8u << 20);
  const std::string followed_body = [] {
    std::string b;
    for (int i = 0; i < 40; ++i) b += "line " + std::to_string(i) + " of the followed file\n";
    return b;
  }();
  int generation = 0;
  for (int c = 0; c < kCommits; ++c) {
    s += "commit refs/heads/main\ncommitter Bench <b@x> " + std::to_string(1700000000 + c) + " +0000\n";
    data(s, "commit " + std::to_string(c) + "\n");
    if (c == 0) {
      for (int i = 0; i < kFiles; ++i) modify(s, file_name(i), "file " + std::to_string(i) + "\n");
      modify(s, followed_name(0), followed_body);
    } else if (c == kCommits - 1) {
      for (int i = 0; i < kFiles; ++i) modify(s, file_name(i), "last " + std::to_string(i) + "\n");
    } else if (c % kRenameEvery == 0 && generation < kRenames) {
      s += "R " + followed_name(generation) + " " + followed_name(generation + 1) + "\n";
      ++generation;
    } else if (c % kRenameEvery == 1) {
      modify(s, followed_name(generation), followed_body + "changed in " + std::to_string(c) + "\n");
    } else {
      modify(s, file_name(c % kFiles), "file " + std::to_string(c % kFiles) + " at " + std::to_string(c) + "\n");
    }
  }
  return s;
}

// kStashes stash commits (each a merge of its base and an index commit, as git makes them)
// on a scratch branch, their ids exported as marks 1..2*kStashes.
std::string stash_commits(const std::string& base) {
  std::string s;
  for (int k = 0; k < kStashes; ++k) {
    const std::string when = std::to_string(1710000000 + k);
    s += "commit refs/heads/bench-index\nmark :" + std::to_string(2 * k + 1) + "\ncommitter Bench <b@x> " + when +
         " +0000\n";
    data(s, "index on main: " + std::to_string(k) + "\n");
    s += "from " + base + "\n";
    s += "commit refs/heads/bench-stash\nmark :" + std::to_string(2 * k + 2) + "\ncommitter Bench <b@x> " + when +
         " +0000\n";
    data(s, "On main: stash " + std::to_string(k) + "\n");
    s += "from " + base + "\nmerge :" + std::to_string(2 * k + 1) + "\n";
    modify(s, file_name(k), "stashed " + std::to_string(k) + "\n");
  }
  return s;
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(1);
}

void git_direct(const std::string& root, std::vector<std::string> args) {
  platform::ProcessSpec cmd{"git", {"--no-optional-locks", "-C", root}};
  cmd.args.insert(cmd.args.end(), args.begin(), args.end());
  auto out = platform::run_process(cmd, std::nullopt);
  if (!out || !out->status.success()) fail("git " + args.front() + " failed");
}

// Runs git directly and ours `runs` times each, in turn, and prints the medians and their ratio.
void compare(const char* name, int runs, const std::function<void()>& direct, const std::function<void()>& ours) {
  const auto [md, mo] = bench::side_by_side(runs, bench::Keep::Median, direct, ours);
  std::printf("  %-44s git %8.1f ms   ours %8.1f ms   ratio %.2f (target <= %.1f)\n", name, md * 1e3, mo * 1e3,
              mo / md, kTarget);
}

}  // namespace

int main() {
  testing::GitSandbox sandbox;
  testing::TempRepo repo(sandbox.path() / "history");
  const std::string root = repo.root();
  auto t0 = std::chrono::steady_clock::now();
  repo.git({"fast-import", "--quiet"}, history());
  repo.git({"checkout", "-q", "-f", "main"});
  const std::string head = repo.head();

  // The stash list is the reflog of refs/stash: written as git writes it, oldest first.
  const std::string marks = (sandbox.path() / "marks").string();
  repo.git({"fast-import", "--quiet", "--export-marks=" + marks}, stash_commits(head));
  std::map<int, std::string> ids;
  {
    std::istringstream in(testing::read_file(marks));
    std::string mark, sha;
    while (in >> mark >> sha) ids[std::atoi(mark.c_str() + 1)] = sha;
  }
  std::string reflog, previous(40, '0');
  for (int k = 0; k < kStashes; ++k) {
    const std::string& sha = ids[2 * k + 2];
    reflog += previous + " " + sha + " Bench <b@x> " + std::to_string(1710000000 + k) + " +0000\tOn main: stash " +
              std::to_string(k) + "\n";
    previous = sha;
  }
  repo.git({"update-ref", "--no-deref", "refs/stash", previous});
  testing::write_file(root + "/.git/logs/refs/stash", reflog);
  repo.git({"branch", "-q", "-D", "bench-index", "bench-stash"});
  double setup = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("git history: %d commits, %d files, a file renamed %d times, %d stashes (setup %.1f s)\n", kCommits,
              kFiles, kRenames, kStashes, setup);

  const std::string format = "--format=%x1e%H%x00%h%x00%an%x00%ae%x00%at%x00%s";
  auto history_of = [&](const std::string& path, std::uint32_t skip, std::uint32_t limit) {
    auto h = git::read_history(path, git::HistoryPage{skip, limit});
    if (!h) fail("git_log failed: " + h.message());
    return std::move(*h);
  };
  std::printf("medians of interleaved runs\n");

  std::size_t page_size = 0;
  compare(
      "git_log of the root, skip 10,000, limit 30", 11,
      [&] { git_direct(root, {"log", "-z", format, "--skip=10000", "--max-count=30"}); },
      [&] {
        auto page = history_of(root, 10'000, 30);
        std::string answer;
        git::append_history_json(answer, page);
        page_size = page.size();
      });
  if (page_size != 30) fail("git_log answered " + std::to_string(page_size) + " entries, not 30");

  const std::string followed = root + "/" + followed_name(kRenames);
  std::set<std::string> names;
  compare(
      "git_log --follow of a file renamed 50 times", 5,
      [&] {
        git_direct(root, {"log", "-z", format, "--skip=0", "--max-count=1000", "--follow", "--name-only", "--",
                          followed_name(kRenames)});
      },
      [&] {
        auto history = history_of(followed, 0, 1000);
        std::string answer;
        git::append_history_json(answer, history);
        names.clear();
        for (const auto& e : history) names.insert(e.rel);
      });
  if (names.size() != kRenames + 1) fail("git_log --follow found " + std::to_string(names.size()) + " names");

  std::size_t changed = 0;
  compare(
      "git_commit_files of a commit of 10,000 files", 11,
      [&] { git_direct(root, {"show", "--format=", "--name-status", "-z", "-M", "--diff-merges=first-parent", head}); },
      [&] {
        auto files = git::commit_files(root, head);
        if (!files) fail("git_commit_files failed: " + files.message());
        std::string answer;
        git::append_changed_files_json(answer, *files);
        changed = files->size();
      });
  if (changed != kFiles) fail("git_commit_files listed " + std::to_string(changed) + " files");

  std::size_t listed = 0;
  compare(
      "git_stash_list of 1,000 stashes", 11,
      [&] { git_direct(root, {"stash", "list", "-z", "--format=%x1e%H%x00%h%x00%P%x00%an%x00%ae%x00%ct%x00%s"}); },
      [&] {
        auto list = git::list_stashes(root);
        if (!list) fail("git_stash_list failed: " + list.message());
        std::string answer;
        git::append_stash_list_json(answer, *list);
        listed = list->size();
      });
  if (listed != kStashes) fail("git_stash_list listed " + std::to_string(listed) + " stashes");
  return 0;
}
