// Revision comparison on a generated repository of 20,000 files, each side beside the same
// git runs made directly: a branch against the working tree with 5,000 files changed there
// (ours copies the index into a private folder; the direct side copies it too), and two
// revisions 5,000 files apart. Our side includes resolving both names, reading the outputs
// and writing the answer's JSON text. Best of 5 alternating runs; prints the ratios.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "git/revision_compare.h"
#include "platform/process.h"
#include "support/git_fixture.h"
#include "timing.h"

namespace {

using namespace ombrix;

constexpr int kFiles = 20'000;
// Has to stay a quarter of kFiles: the loops that make the changes step by 4, and main() checks
// the number of listed files against this.
constexpr int kChanged = 5'000;
constexpr int kRuns = 5;

std::string file_name(int i) {
  char buf[32];
  // Spreads the files over 100 folders of 200 each: 1234 becomes d34/f01234.txt.
  std::snprintf(buf, sizeof buf, "d%02d/f%05d.txt", i % 100, i);
  return buf;
}

// fast-import reads exactly the announced number of bytes, so the body brings its own newline:
// "base" with one gives "data 5".
void data(std::string& s, const std::string& body) { s += "data " + std::to_string(body.size()) + "\n" + body; }

// "base": every file; "main": kChanged of them changed (every fourth file, from 1).
std::string history() {
  std::string s;
  s += "commit refs/heads/base\ncommitter Bench <b@x> 1700000000 +0000\n";
  data(s, "base\n");
  for (int i = 0; i < kFiles; ++i) {
    s += "M 100644 inline " + file_name(i) + "\n";
    data(s, "line one of " + std::to_string(i) + "\nline two\nline three\n");
  }
  s += "commit refs/heads/main\ncommitter Bench <b@x> 1700000100 +0000\n";
  data(s, "next\n");
  // main is a new ref, so without this line its commit would have no parent and hold just the
  // 5,000 changed files. The stream format wants it after the message and before the file changes.
  s += "from refs/heads/base\n";
  for (int i = 1; i < kFiles; i += 4) {
    s += "M 100644 inline " + file_name(i) + "\n";
    data(s, "line one of " + std::to_string(i) + "\nline two changed\nline three\n");
  }
  return s;
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(1);
}

struct DirectRun {
  std::vector<std::string> args;
  // Makes the run read the index copy, so it may be set only when run_direct gets a non-empty
  // index_copy.
  bool private_index = false;
  bool may_fail = false;  // the probes whose failure is an answer
};

// The git runs of one comparison as a shell would make them, with the comparison's
// environment, and the index copied first when `index_copy` names where.
void run_direct(const std::string& root, const std::vector<DirectRun>& runs, const std::string& index_copy) {
  // Copying here and removing at the end both happen inside the timed call, so they count towards
  // the direct side's time.
  if (!index_copy.empty()) {
    std::filesystem::create_directories(std::filesystem::path(index_copy).parent_path());
    std::filesystem::copy_file(root + "/.git/index", index_copy, std::filesystem::copy_options::overwrite_existing);
  }
  for (const auto& r : runs) {
    platform::ProcessSpec cmd{"git", {"--no-optional-locks", "--literal-pathspecs", "-C", root}};
    cmd.args.insert(cmd.args.end(), r.args.begin(), r.args.end());
    cmd.env.push_back({"GIT_OPTIONAL_LOCKS", "0"});
    // git now reads the copy in place of the repository's index, and anything it wrote back would
    // land there too.
    if (r.private_index) cmd.env.push_back({"GIT_INDEX_FILE", index_copy});
    auto out = platform::run_process(cmd, std::nullopt);
    if (!out || (!out->status.success() && !r.may_fail)) fail("git " + r.args.front() + " failed");
  }
  // Removes the parent folder with all it holds, so index_copy needs a folder of its own:
  // tmp/direct/index takes tmp/direct with it.
  if (!index_copy.empty()) std::filesystem::remove_all(std::filesystem::path(index_copy).parent_path());
}

void compare(const char* name, double target, const std::function<void()>& direct, const std::function<void()>& ours) {
  // The direct side comes first in the arguments and in the result. The ratio is ours over git's,
  // so 125 ms against 100 ms prints 1.25; the target is printed beside it and not enforced.
  const auto [d, o] = bench::side_by_side(kRuns, bench::Keep::Best, direct, ours);
  std::printf("  %-52s git %8.1f ms   ours %8.1f ms   ratio %.2f (target <= %.2f)\n", name, d * 1e3, o * 1e3, o / d,
              target);
}

// What resolving a local branch's name takes.
std::vector<DirectRun> resolve_runs(const std::string& branch) {
  // First the form of the name, then whether the branch exists, then its hash. The ^{commit}
  // suffix makes rev-parse fail if the ref does not lead to a commit.
  return {{{"check-ref-format", "--branch", branch}},
          {{"show-ref", "--verify", "-q", "refs/heads/" + branch}},
          {{"rev-parse", "--verify", "-q", "refs/heads/" + branch + "^{commit}"}}};
}

// An empty right leaves one revision, which git compares with the working tree. The closing --
// makes git read the names as revisions and not as paths. --no-ext-diff and --no-textconv keep
// configured external tools out of the timing.
std::vector<std::string> diff(std::vector<std::string> extra, const std::string& left, const std::string& right) {
  std::vector<std::string> args{"diff"};
  args.insert(args.end(), extra.begin(), extra.end());
  for (const char* a : {"-M", "--no-ext-diff", "--no-textconv"}) args.emplace_back(a);
  args.push_back(left);
  if (!right.empty()) args.push_back(right);
  args.emplace_back("--");
  return args;
}

std::vector<std::string> lookup(const std::string& hash) {
  // --no-walk stops at the named commit instead of going on through its ancestors. A 0x1e byte
  // opens the record and NULs separate its eight fields.
  return {"log", "-z", "--no-walk", "--decorate=full",
          "--format=%x1e%H%x00%h%x00%P%x00%an%x00%ae%x00%at%x00%D%x00%s", hash};
}

}  // namespace

int main() {
  testing::GitSandbox sandbox;
  std::filesystem::create_directories(sandbox.path() / "tmp");
  sandbox.env().set("TMPDIR", (sandbox.path() / "tmp").string());
  testing::TempRepo repo(sandbox.path() / "compare");
  const std::string root = repo.root();
  auto t0 = std::chrono::steady_clock::now();
  repo.git({"fast-import", "--quiet"}, history());
  repo.git({"checkout", "-q", "-f", "main"});
  // rev-parse ends its output with a newline; the cut leaves the 40 hex digits of the SHA-1 id.
  const std::string base = repo.git({"rev-parse", "base"}).substr(0, 40);
  const std::string head = repo.head();
  // kChanged files changed in the working tree: every fourth file, from 2.
  for (int i = 2; i < kFiles; i += 4) repo.write(file_name(i), "edited " + std::to_string(i) + "\n");
  // Brings the index's file times and sizes up to date, so the timed diffs need not reread
  // unchanged files. The edited files still differ, and -q keeps that from being an error.
  repo.git({"update-index", "-q", "--refresh"});
  std::printf("git comparison: %d files, %d changed (setup %.1f s)\nbest of %d alternating runs\n", kFiles, kChanged,
              std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), kRuns);

  const std::string index_copy = (sandbox.path() / "tmp/direct/index").string();
  std::vector<DirectRun> tree_runs = resolve_runs("main");
  // Runs without the private index because --git-path index would answer with GIT_INDEX_FILE's
  // path if that were set.
  tree_runs.push_back({{"rev-parse", "--git-path", "index"}});
  tree_runs.push_back({diff({"--name-status", "-z"}, head, ""), true});
  tree_runs.push_back({{"ls-files", "-u", "-z"}, true});
  tree_runs.push_back({diff({"--shortstat"}, head, ""), true});
  tree_runs.push_back({{"rev-parse", "--verify", "-q", "HEAD"}});
  tree_runs.push_back({{"rev-parse", "--verify", "-q", "HEAD^{commit}"}});
  // main is checked out, so the commit under the working tree is also the left side, and both
  // counts are 0.
  tree_runs.push_back({{"rev-list", "--left-right", "--count", head + "..." + head}});
  tree_runs.push_back({{"ls-files", "--others", "--exclude-standard", "-z"}, true});
  // One lookup for each side of the comparison; here both sides name the same commit.
  tree_runs.push_back({lookup(head)});
  tree_runs.push_back({lookup(head)});

  std::size_t changed = 0;
  compare(
      "git_diff_files main against the working tree", 1.25, [&] { run_direct(root, tree_runs, index_copy); },
      [&] {
        // The missing second revision stands for the working tree.
        auto r = git::git_diff_files(root, "main", std::nullopt);
        if (!r) fail("git_diff_files failed: " + r.message());
        std::string answer;
        git::append_diff_files_json(answer, *r);
        changed = r->files.size();
      });
  // Files 2, 6, up to 19998 were edited, which makes 5,000. The check shows that the ratio printed
  // above was measured on a full answer.
  if (changed != kChanged) fail("the working-tree comparison listed " + std::to_string(changed) + " files");

  // Three runs for each name and five more. No index copy is passed, since none of these runs sets
  // private_index.
  std::vector<DirectRun> rev_runs = resolve_runs("base");
  for (auto& r : resolve_runs("main")) rev_runs.push_back(r);
  rev_runs.push_back({diff({"--name-status", "-z"}, base, head)});
  rev_runs.push_back({diff({"--shortstat"}, base, head)});
  // base is main's parent, so the left count is 0 and the right one 1.
  rev_runs.push_back({{"rev-list", "--left-right", "--count", base + "..." + head}});
  rev_runs.push_back({lookup(base)});
  rev_runs.push_back({lookup(head)});
  compare(
      "git_diff_files base against main", 1.1, [&] { run_direct(root, rev_runs, ""); },
      [&] {
        auto r = git::git_diff_files(root, "base", std::string("main"));
        if (!r) fail("git_diff_files failed: " + r.message());
        std::string answer;
        git::append_diff_files_json(answer, *r);
        changed = r->files.size();
      });
  // The second comparison has overwritten the count by now. It looks at commits alone, so the
  // working tree's edits play no part: files 1, 5, up to 19997 differ, again 5,000.
  if (changed != kChanged) fail("the two-revision comparison listed " + std::to_string(changed) + " files");
  return 0;
}
