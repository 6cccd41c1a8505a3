// Folder search against single-threaded ripgrep (a search has one thread), in one run, warm
// cache, median of 10 runs each, counts printed beside the peer's:
//   /usr/include                              literal <= 1.0x, regex <= 1.5x
//   a generated tree of /usr/include copied N times (default 10; OMBRIX_SEARCH_BENCH_COPIES),
//     with .gitignore files, ignored folders, node_modules and target folders
//   a generated 1 GiB log in line mode (OMBRIX_SEARCH_BENCH_LOG_MB), with the memory it took
//     (OMBRIX_SEARCH_BENCH_LOG_ONLY=1: this one alone)
// The peer runs as `rg -j1 --no-mmap --hidden --no-config -g '!**/.git/**' -g
// '!**/node_modules/**' -g '!**/target/**' --count-matches [-F] [-i] [-w] [-U] PATTERN ROOT`.
#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bigfile_bench.h"
#include "search/folder_search.h"
#include "timing.h"

namespace {

using namespace ombrix;
using namespace ombrix::bench;
namespace fs = std::filesystem;

class Counting : public search::SearchOutput {
 public:
  void results(std::vector<search::SearchMatch>&& batch) override { seen += batch.size(); }
  std::uint64_t seen = 0;
};

struct Case {
  const char* label;
  std::string pattern;
  bool regex;
  bool case_sensitive;
  bool whole_word = false;
};

std::uint64_t env_number(const char* name, std::uint64_t fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtoull(v, nullptr, 10) : fallback;
}

bool over = false;

void compare(const std::string& corpus, const fs::path& root, const Case& c, const fs::path& out, int runs) {
  search::SearchQuery q;
  q.pattern = c.pattern;
  q.is_regex = c.regex;
  q.case_sensitive = c.case_sensitive;
  q.whole_word = c.whole_word;
  q.multiline = c.regex;  // the panel sends every regular expression as a multi-line search
  q.respect_gitignore = true;
  q.max_results = 1000000000;
  std::string rg = "rg -j1 --no-mmap --hidden --no-config -g '!**/.git/**' -g '!**/node_modules/**' -g "
                   "'!**/target/**' --count-matches";
  if (!c.regex) rg += " -F";
  if (!c.case_sensitive) rg += " -i";
  if (c.whole_word) rg += " -w";
  if (c.regex) rg += " -U";
  rg += " -e '" + c.pattern + "' " + quoted(root) + " | awk -F: '{s+=$NF} END {print s+0}' > " + quoted(out);

  std::vector<double> ours, theirs;
  std::uint64_t count = 0;
  for (int i = 0; i < runs; ++i) {
    theirs.push_back(run_timed(rg));
    Counting sink;
    search::SearchJob job{1, {root.string()}, q, nullptr};
    auto t = Clock::now();
    auto summary = search::search_files(job, sink);
    ours.push_back(ms_since(t));
    count = summary ? summary->matches : 0;
  }
  std::uint64_t peer = read_count(out);
  double ratio = median(ours) / median(theirs);
  double limit = c.regex ? 1.5 : 1.0;
  if (ratio > limit) over = true;
  std::printf("  %-14s %-28s ours %9.1f ms  rg -j1 %9.1f ms  ratio %.2f (limit %.1f) %s  matches %llu / %llu%s\n",
              corpus.c_str(), c.label, median(ours), median(theirs), ratio, limit, ratio <= limit ? "ok" : "OVER",
              static_cast<unsigned long long>(count), static_cast<unsigned long long>(peer),
              count == peer ? "" : "  (counts differ)");
}

void copy_tree(const fs::path& from, const fs::path& to) {
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::skip_symlinks);
}

}  // namespace

int main() {
  testing::ScratchDir tmp;
  testing::ScopedEnv env;
  env.set("HOME", tmp.path().string());  // no global excludes of the user's
  env.set("XDG_CONFIG_HOME", (tmp / "config").string());
  fs::path out = tmp / "count.txt";
  const int runs = static_cast<int>(env_number("OMBRIX_SEARCH_BENCH_RUNS", 10));
  std::vector<Case> cases = {
      {"literal PM_RESUME", "PM_RESUME", false, true},
      {"literal -i error_code", "error_code", false, false},
      {"regex \\w+_MAX\\b", "\\w+_MAX\\b", true, true},
      {"regex -i \\s+struct\\s+\\w+", "\\s+struct\\s+\\w+", true, false},
      {"word -w NULL", "NULL", false, true, true},
      {"word -w regex (u)?int\\d+_t", "(u)?int\\d+_t", true, true, true},
  };
  std::printf("folder search against rg -j1, median of %d runs\n", runs);
  // OMBRIX_SEARCH_BENCH_LOG_ONLY=1 runs the log alone (for profiling the line mode).
  const bool log_only = env_number("OMBRIX_SEARCH_BENCH_LOG_ONLY", 0) != 0;
  const fs::path include = "/usr/include";
  if (!log_only) {
  run_timed("cat $(find /usr/include -type f) > /dev/null 2>&1");
  for (const Case& c : cases) compare("/usr/include", include, c, out, runs);

  const std::uint64_t copies = env_number("OMBRIX_SEARCH_BENCH_COPIES", 10);
  fs::path tree = tmp / "tree";
  std::printf("generating a tree of %llu copies of /usr/include with ignore files\n",
              static_cast<unsigned long long>(copies));
  run_timed("git init -q " + quoted(tree));
  testing::write_file(tree / ".gitignore", "*.orig\nignored/\n/copy1/linux/\n");
  for (std::uint64_t i = 0; i < copies; ++i) {
    fs::path dest = tree / ("copy" + std::to_string(i));
    copy_tree(include, dest);
    testing::write_file(dest / ".gitignore", "*.tmp\n!keep.tmp\n");
  }
  copy_tree(include / "linux", tree / "ignored");
  copy_tree(include / "linux", tree / "copy0/node_modules");
  copy_tree(include / "linux", tree / "copy0/target");
  run_timed("cat $(find " + quoted(tree) + " -type f) > /dev/null 2>&1");
  // The peer honours the same .gitignore files: both run inside the repository.
  for (const Case& c : cases) compare("tree x" + std::to_string(copies), tree, c, out, runs);
  fs::remove_all(tree);
  }

  const std::uint64_t log_mb = env_number("OMBRIX_SEARCH_BENCH_LOG_MB", 1024);
  fs::path logs = tmp / "logs";
  fs::create_directories(logs);
  generate_log(logs / "big.log", log_mb << 20);
  run_timed("cat " + quoted(logs / "big.log") + " > /dev/null");
  std::uint64_t rss_before = rss_anon_kib();
  std::vector<Case> log_cases = {{"literal ERROR", "ERROR", false, true},
                                 {"literal -i timeout", "timeout", false, false},
                                 {"word -w timeout", "timeout", false, true, true}};
  for (const Case& c : log_cases) compare(std::to_string(log_mb) + " MiB log", logs, c, out, runs);
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  std::printf("  line mode memory: anonymous RSS %llu KiB before, %llu KiB after, peak RSS %ld KiB\n",
              static_cast<unsigned long long>(rss_before), static_cast<unsigned long long>(rss_anon_kib()),
              usage.ru_maxrss);
  std::printf("folder search: %s\n", over ? "some ratios are OVER their limit" : "every ratio within its limit");
  return 0;
}
