// Folder listing and walking against the shell's tools, in one run, warm cache, median of
// runs that alternate between the two sides (which one goes first alternates too), so that a
// busy machine slows both alike:
//   list_dir and its answer text, for a generated folder of 100,000 files, against
//   `ls -f | wc -l`                                                           <= 1.2x
//   walk_folder of /usr/include against `find /usr/include | wc -l`             <= 2x
// Counts are printed beside the peers' (the peers count "." and ".." or the root as well).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bigfile_bench.h"
#include "explorer/list_dir.h"
#include "explorer/walk_folder.h"

namespace {

using namespace ombrix;
using namespace ombrix::bench;
namespace fs = std::filesystem;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

bool over = false;

template <class Ours>
void compare(const char* label, const std::string& peer, const fs::path& out, Ours ours_run, int runs, double target) {
  std::vector<double> ours, theirs;
  std::size_t count = 0;
  auto time_ours = [&] {
    auto t = Clock::now();
    count = ours_run();
    ours.push_back(ms_since(t));
  };
  for (int i = 0; i < runs; ++i) {
    if (i % 2 == 1) time_ours();
    theirs.push_back(run_timed(peer + " > " + quoted(out)));
    if (i % 2 == 0) time_ours();
  }
  double ratio = median(ours) / median(theirs);
  if (ratio > target) over = true;
  std::printf("  %-34s ours %8.1f ms  peer %8.1f ms  ratio %.2f (target <= %.2f) %s  entries %zu / %llu\n", label,
              median(ours), median(theirs), ratio, target, ratio <= target ? "ok" : "OVER", count,
              static_cast<unsigned long long>(read_count(out)));
}

}  // namespace

int main() {
  testing::ScratchDir tmp;
  testing::ScopedEnv env;
  env.set("HOME", tmp.path().string());  // no global excludes of the user's
  env.set("XDG_CONFIG_HOME", (tmp / "config").string());
  const int runs = 11;
  fs::path out = tmp / "count.txt";
  fs::path big = tmp / "big";
  fs::create_directories(big);
  for (int i = 0; i < 100000; ++i) testing::write_file(big / ("file-" + std::to_string(i) + ".txt"), "");
  for (int i = 0; i < 100; ++i) fs::create_directories(big / ("dir-" + std::to_string(i)));
  std::printf("explorer listing and walking, median of %d runs\n", runs);
  // Ours as the command answers: the listing and its JSON text.
  compare("list_dir 100,100 entries", "ls -f " + quoted(big) + " | wc -l", out,
          [&] {
            auto listing = explorer::list_dir(big.string(), true);
            return explorer::dir_listing_json(*listing).empty() ? 0 : listing->entries.size();
          },
          runs, 1.2);
  run_timed("find /usr/include > /dev/null");
  compare("walk_folder /usr/include", "find /usr/include | wc -l", out,
          [&] { return explorer::walk_folder("/usr/include", 1u << 30).size(); }, runs, 2.0);
  return over ? 1 : 0;
}
