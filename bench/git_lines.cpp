// Line staging and blame through the command table, beside the same git processes run
// directly:
// - `git_apply_lines` staging every changed line of a 20,000-line file with 10,000 changed
//   lines, against the git runs it makes (two cat-file reads, diff-files, apply --check,
//   apply) with the same patch;
// - `git_blame` of a 20,000-line file with 2,000 commits and an edited editor text, against
//   `git blame --porcelain --contents -` of the same bytes.
// Best of several alternating runs; prints the ratios next to their targets.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "files_bench.h"
#include "git/line_staging.h"
#include "platform/process.h"
#include "support/command_harness.h"
#include "support/git_fixture.h"

namespace {

using namespace ombrix;

constexpr int kLines = 20'000;
constexpr int kCommits = 2'000;
constexpr int kRuns = 5;

// Returns git's standard output; `input`, when given, is what git reads on standard input. A
// failure ends the program, so only completed runs are timed.
std::string git_direct(const std::string& root, std::vector<std::string> args, std::optional<std::string> input = {}) {
  auto cmd = platform::ProcessSpec{"git", {"-C", root}};
  cmd.args.insert(cmd.args.end(), args.begin(), args.end());
  auto out = platform::run_process(cmd, std::move(input));
  if (!out || !out->status.success()) {
    std::fprintf(stderr, "git %s failed\n", args.front().c_str());
    std::exit(1);
  }
  return std::move(out->out);
}

void expect_null(const rpc::Reply& reply, const char* what) {
  Json answer = testing::json_of(reply);
  if (!answer.is_null()) {
    std::fprintf(stderr, "%s failed: %s\n", what, testing::error_of(reply).c_str());
    std::exit(1);
  }
}

void bench_staging(testing::CommandHarness& harness, const testing::GitSandbox& sandbox) {
  testing::TempRepo repo(sandbox.path() / "stage");
  std::string before, after;
  for (int i = 0; i < kLines; ++i) {
    // Only odd indexes change, so unchanged lines separate the changed ones and each change is a
    // block of one line: 10,000 blocks in 20,000 lines.
    std::string line = "line " + std::to_string(i) + " of the file, with some words to diff\n";
    before += line;
    after += i % 2 ? "changed " + line : line;
  }
  repo.write("f.txt", before);
  repo.commit_all("base");
  // Written after the commit, so the index holds `before` and the working tree `after`, which is
  // the difference to be staged.
  repo.write("f.txt", after);
  const std::string root = repo.root();

  Json picks = Json::array();
  std::vector<git::LinePick> picked;
  for (int i = 1; i < kLines; i += 2) {
    auto n = static_cast<std::uint64_t>(i + 1);
    picks.push_back(Json{{"oldStart", n}, {"oldCount", 1}, {"newStart", n}, {"newCount", 1}});
    picked.push_back({n, 1, n, 1});
  }
  // `expect` carries fingerprints of the index text and the working text. Each reset restores the
  // first and staging leaves the second alone, so the same arguments serve each run.
  Json args{{"root", root},
            {"path", repo.path("f.txt")},
            {"mode", "stage"},
            {"picks", picks},
            {"expect", Json{{"left", git::text_fingerprint(before)}, {"right", git::text_fingerprint(after)},
                            {"encoding", nullptr}}},
            {"orig", nullptr}};
  // Built before any timing, so the direct side pays for the git runs alone. As all changed lines
  // are picked, applying the patch must yield `after`.
  auto merged = git::merge_picked_lines(git::split_at_newlines(before), git::split_at_newlines(after), picked);
  const std::string patch = *git::write_line_patch("f.txt", *merged);
  // 2 * 20,000 + 10 = 40,010 lines of context, more than the file has, so diff-files prints the
  // whole file as one hunk.
  const std::string context = "-U" + std::to_string(2 * kLines + 10);

  // Puts the index entry back to the committed text and leaves the working file alone. Both sides
  // need it first, because the patch doesn't apply to an index that already has the changes.
  auto reset = [&] { git_direct(root, {"reset", "-q", "--", "f.txt"}); };
  double ours = 1e100, direct = 1e100;
  for (int run = 0; run < kRuns; ++run) {
    reset();
    direct = std::min(direct, bench::best_of(1, [&] {
      git_direct(root, {"--no-optional-locks", "cat-file", "blob", ":0:f.txt"});
      git_direct(root, {"--no-optional-locks", "cat-file", "--filters", ":0:f.txt"});
      git_direct(root, {"--no-optional-locks", "-c", "diff.suppressBlankEmpty=false", "diff-files", "-p", "--no-color",
                        "--no-ext-diff", "--no-textconv", "--no-renames", context, "--", "f.txt"});
      git_direct(root, {"apply", "--whitespace=nowarn", "--cached", "--check"}, patch);
      git_direct(root, {"apply", "--whitespace=nowarn", "--cached"}, patch);
    }));
    // The staged bytes are compared outside the timer. The comma expression prints first, then
    // passes 1 to exit.
    if (repo.staged("f.txt") != after) std::exit((std::fprintf(stderr, "the direct patch did not stage\n"), 1));
    reset();
    ours = std::min(ours, bench::best_of(1, [&] { expect_null(harness.call("git_apply_lines", args), "git_apply_lines"); }));
    if (repo.staged("f.txt") != after) std::exit((std::fprintf(stderr, "git_apply_lines did not stage\n"), 1));
  }
  std::printf("git_apply_lines: %d-line file, %d changed lines staged (%zu-byte patch)\n", kLines, kLines / 2,
              patch.size());
  std::printf("  git processes directly  %8.1f ms\n", direct * 1e3);
  std::printf("  git_apply_lines         %8.1f ms\n", ours * 1e3);
  std::printf("  ratio git_apply_lines / git = %.2f (target <= 1.5)\n", ours / direct);
}

// One fast-import stream, written to `path` (every version of the file is whole, so the
// stream runs to hundreds of megabytes): the first commit adds the file, each later one
// changes 10 lines.
void write_blame_history(const std::string& path, std::vector<std::string>& lines) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::exit((std::perror(path.c_str()), 1));
  for (int i = 0; i < kLines; ++i) lines.push_back("l" + std::to_string(i) + " v0");
  std::string body, head;
  for (int c = 0; c < kCommits; ++c) {
    if (c > 0)
      for (int k = 0; k < 10; ++k) {
        // The ten offsets k * 2003 reach at most 18,027, below 20,000, so one commit changes ten
        // different lines. For c = 1, k = 0 gives 7,919 and k = 9 gives 25,946 % 20,000 = 5,946.
        // The largest sum, about 15.8 million, fits in an int.
        int at = (c * 7919 + k * 2003) % kLines;
        lines[static_cast<std::size_t>(at)] = "l" + std::to_string(at) + " v" + std::to_string(c);
      }
    body.clear();
    for (const auto& l : lines) (body += l) += '\n';
    std::string msg = "commit " + std::to_string(c) + "\n";
    // No `from` is written: within one stream fast-import takes the branch's latest commit as the
    // parent, and the first commit becomes the root.
    head = "commit refs/heads/main\nauthor Author" + std::to_string(c % 17) + " <a" + std::to_string(c % 17) +
           "@example.com> " + std::to_string(1700000000 + c) + " +0000\ncommitter Bench <b@example.com> " +
           std::to_string(1700000000 + c) + " +0000\ndata " + std::to_string(msg.size()) + "\n" + msg +
           "M 100644 inline f.txt\ndata " + std::to_string(body.size()) + "\n";
    std::fwrite(head.data(), 1, head.size(), f);
    std::fwrite(body.data(), 1, body.size(), f);
  }
  std::fclose(f);
}

void bench_blame(testing::CommandHarness& harness, const testing::GitSandbox& sandbox) {
  testing::TempRepo repo(sandbox.path() / "blame");
  std::vector<std::string> lines;
  const std::string stream = (sandbox.path() / "history.fi").string();
  write_blame_history(stream, lines);
  // The word after the script becomes $0, so the repository is $1 and the stream $2. The
  // redirection feeds the file to git without loading it into this process, and the quotes keep
  // paths with spaces whole.
  bench::run({"sh", "-c", "exec git -C \"$1\" fast-import --quiet < \"$2\"", "sh", repo.root(), stream});
  std::filesystem::remove(stream);
  repo.git({"checkout", "-q", "-f", "main"});
  // The editor's text: the file with a few unsaved edits.
  for (int i = 0; i < kLines; i += 1000) lines[static_cast<std::size_t>(i)] += " edited";
  // Joined with a newline after each line, as in the commits, so the text differs from the
  // committed file only in the 20 lines edited above (0, 1000, up to 19,000), which git can't
  // credit to a commit.
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  const std::string root = repo.root();
  Json args{{"path", repo.path("f.txt")}, {"contents", text}, {"encoding", nullptr}, {"eol", nullptr}};

  std::size_t blamed = 0;
  const auto [direct, ours] = bench::side_by_side(
      kRuns, bench::Keep::Best,
      [&] { git_direct(root, {"--no-optional-locks", "blame", "--porcelain", "--contents", "-", "--", "f.txt"}, text); },
      [&] {
        // Parsing the answer is part of the timed work; `blamed` keeps the count from the last run
        // for the report.
        Json answer = testing::json_of(harness.call("git_blame", args));
        if (!answer.is_object()) std::exit((std::fprintf(stderr, "git_blame failed\n"), 1));
        blamed = answer["lines"].size();
      });
  std::printf("git_blame: %d-line file, %d commits, edited editor text (%zu lines blamed)\n", kLines, kCommits, blamed);
  std::printf("  git blame --porcelain --contents -  %8.1f ms\n", direct * 1e3);
  std::printf("  git_blame                           %8.1f ms\n", ours * 1e3);
  std::printf("  ratio git_blame / git blame = %.2f (target <= 1.1)\n", ours / direct);
}

}  // namespace

int main() {
  testing::GitSandbox sandbox;
  testing::CommandHarness harness;
  bench_staging(harness, sandbox);
  bench_blame(harness, sandbox);
  return 0;
}
