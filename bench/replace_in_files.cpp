// Replace in Files against `sed -i` over the same files, in one run, warm cache, median of
// runs (OMBRIX_REPLACE_BENCH_RUNS, default 5): 1,000 files of 100 KiB with 10 matches each.
//   replace (with its backups) <= 1.5x  sed -i followed by `sync -d` of the files
//   undo                       <= 1.0x  the replace
// The replace and its undo alternate within each run, so a busy machine moves both alike.
// Both sides write each file durably: ours through the atomic replacement (written beside,
// fsync'ed, renamed over), the peer by fsync'ing what sed wrote.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bigfile_bench.h"
#include "replace/apply.h"
#include "replace/replacer.h"
#include "replace/undo.h"
#include "timing.h"

namespace {

using namespace ombrix;
using namespace ombrix::bench;
namespace fs = std::filesystem;

std::string file_text(int seed) {
  // 100 KiB of lines, "needle" on ten of them.
  std::string text;
  int line = 0;
  while (text.size() < 100 * 1024) {
    bool match = line % 100 == 7 && line / 100 < 10;
    text += "line " + std::to_string(seed) + ":" + std::to_string(line) + (match ? " the needle is here" : " plain text") +
            " lorem ipsum dolor sit amet, consectetur adipiscing elit\n";
    ++line;
  }
  return text;
}

}  // namespace

int main() {
  testing::ScratchDir tmp;
  const int runs = static_cast<int>(std::max<long>(1, std::strtol(std::getenv("OMBRIX_REPLACE_BENCH_RUNS") ?: "5", nullptr, 10)));
  fs::path data = tmp / "files";
  fs::create_directories(data);
  fs::path undo_dir = tmp / "replace-undo";
  std::vector<replace::ReplaceTarget> targets;
  for (int i = 0; i < 1000; ++i) {
    auto p = data / ("f" + std::to_string(i) + ".txt");
    testing::write_file(p, file_text(i));
    targets.push_back({p.string(), {}, std::nullopt});
  }
  search::SearchQuery query;
  query.pattern = "needle";
  query.case_sensitive = true;
  auto to = replace::Replacer::create(query, "thread");
  if (!to) return 1;
  const std::string sed_to = "sed -i 's/needle/thread/g' " + quoted(data) + "/*.txt && sync -d " + quoted(data) + "/*.txt";
  const std::string sed_back = "sed -i 's/thread/needle/g' " + quoted(data) + "/*.txt && sync -d " + quoted(data) + "/*.txt";

  std::vector<double> ours, undo, peer;
  std::uint64_t replaced = 0, restored = 0;
  for (int r = 0; r < runs; ++r) {
    peer.push_back(run_timed(sed_to));
    run_timed(sed_back);

    fs::remove_all(undo_dir);
    fs::create_directories(undo_dir);
    auto t = Clock::now();
    // With the undo record kept as the command keeps it.
    auto results = replace::apply_replacements(
        targets, *to, replace::BackupFolder{undo_dir, replace::kBackupBudget, std::string("needle \u2192 thread")});
    ours.push_back(ms_since(t));
    std::vector<replace::UndoEntry> entries;
    replaced = 0;
    for (const auto& res : results) {
      replaced += res.replaced;
      if (res.backup && res.digest) entries.push_back({res.path, *res.backup, *res.digest});
    }
    t = Clock::now();
    auto back = replace::restore_replaced_files(entries, undo_dir);
    undo.push_back(ms_since(t));
    restored = 0;
    for (const auto& res : back) restored += res.replaced;
  }
  std::printf("Replace in Files, 1,000 files of 100 KiB with 10 matches each, median of %d runs\n", runs);
  std::printf("  replaced %llu matches, restored %llu files\n", static_cast<unsigned long long>(replaced),
              static_cast<unsigned long long>(restored));
  std::printf("  sed -i + sync -d   %9.1f ms\n", median(peer));
  verdict("replace with backups (limit 1.5x sed -i + fsync)", median(ours), 1.5 * median(peer), "ms");
  std::printf("  undo               %9.1f ms\n", median(undo));
  verdict("undo / replace", median(undo) / median(ours), 1.0, "x");
  return 0;
}
