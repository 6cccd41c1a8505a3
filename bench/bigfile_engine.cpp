// The large-file engine against the tools a user would otherwise run, on a generated
// log-like file (default 2 GiB; OMBRIX_BIGFILE_BENCH_MB or --bigfile-mb=N to change it):
//   full line index          vs `wc -l`            (target: at most 0.5x)
//   first page after open    10 ms target, whatever the size (median of five)
//   random 256-line pages    p99 vs the 5 ms target, before and after 200 edits
//   edits and undos          each vs the 1 ms target
//   save after edits         vs `cp` + `sync`      (target: at most 1.0x, median of five
//                            alternating rounds, so that a busy machine moves both alike)
//   own memory while indexing (anonymous RSS, not the page cache) vs 100 + 64 MiB
// The data lives in a temporary folder that is removed at the end.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bigfile_bench.h"

using namespace ombrix;
using namespace ombrix::bench;

int main(int argc, char** argv) {
  const std::uint64_t mib = size_in_mib(argc, argv);
  testing::ScratchDir tmp;
  auto file = tmp / "bench.log";
  std::printf("bigfile engine: generating %llu MiB of log lines in %s\n", static_cast<unsigned long long>(mib),
              tmp.path().c_str());
  std::uint64_t lines = generate_log(file, mib << 20);
  std::uint64_t size = std::filesystem::file_size(file);
  std::printf("  %llu bytes, %llu lines\n", static_cast<unsigned long long>(size), static_cast<unsigned long long>(lines));
  run_timed("cat " + quoted(file) + " > /dev/null");  // into the page cache

  Bridge bridge;

  // Full line index vs wc -l, best of three each.
  double wc = 1e18, index_wall = 1e18, index_ms = 1e18;
  for (int round = 0; round < 3; ++round) wc = std::min(wc, run_timed("wc -l " + quoted(file) + " > /dev/null"));
  std::uint64_t peak_kib = 0, base_kib = rss_anon_kib();
  for (int round = 0; round < 3; ++round) {
    std::atomic<bool> sampling{true};
    std::uint64_t peak = 0;
    std::thread sampler([&] {
      while (sampling) {
        peak = std::max(peak, rss_anon_kib());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    auto t = Clock::now();
    Json info = bridge.call("big_open", {{"path", file.string()}});
    rpc::Id id = info["id"];
    while (!(info = bridge.call("big_info", {{"id", id}}))["indexed"].get<bool>())
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    index_wall = std::min(index_wall, ms_since(t));
    index_ms = std::min(index_ms, info["indexMs"].get<double>());
    sampling = false;
    sampler.join();
    peak_kib = std::max(peak_kib, peak);
    if (info["totalLines"].get<std::uint64_t>() != lines + 1) {
      std::fprintf(stderr, "wrong line count %s\n", info.dump().c_str());
      return 1;
    }
    bridge.call("big_close", {{"id", id}});
  }

  // First page of 256 lines after big_open, median of five.
  std::vector<double> first_pages;
  double open_answer = 0;
  for (int round = 0; round < 5; ++round) {
    auto t = Clock::now();
    rpc::Id id = bridge.call("big_open", {{"path", file.string()}})["id"];
    open_answer = std::max(open_answer, ms_since(t));
    for (;;) {
      Json page = bridge.call("big_lines", {{"id", id}, {"start", 0}, {"count", 256}});
      if (page["lines"].size() == 256) break;
    }
    first_pages.push_back(ms_since(t));
    bridge.call("big_close", {{"id", id}});
  }
  const double first_page = percentile(first_pages, 0.5);

  // Random pages, edits, undos on one document.
  rpc::Id id = bridge.call("big_open", {{"path", file.string()}})["id"];
  while (!bridge.call("big_info", {{"id", id}})["indexed"].get<bool>())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::mt19937_64 rng(9);
  auto random_pages = [&] {
    std::vector<double> t;
    t.reserve(10000);
    for (int i = 0; i < 10000; ++i) {
      std::uint64_t start = rng() % (lines - 256);
      auto t0 = Clock::now();
      bridge.answer_bytes("big_lines", {{"id", id}, {"start", start}, {"count", 256}});
      t.push_back(ms_since(t0));
    }
    return t;
  };
  auto pages_before = random_pages();
  std::vector<double> edit_t, undo_t;
  for (int i = 0; i < 200; ++i) {
    std::uint64_t line = rng() % lines;
    auto t0 = Clock::now();
    bridge.call("big_replace_line", {{"id", id}, {"line", line}, {"text", "edited line " + std::to_string(i)}});
    edit_t.push_back(ms_since(t0));
  }
  auto pages_after = random_pages();
  for (int i = 0; i < 200; ++i) {
    auto t0 = Clock::now();
    bridge.call("big_undo", {{"id", id}});
    undo_t.push_back(ms_since(t0));
  }

  // Save after ten edits vs cp + sync of the same file, alternating, median of five each.
  // Every round starts from a quiet disk, and what a round leaves behind is flushed before
  // the next.
  std::vector<double> saves, cps;
  auto copy = tmp / "copy.log";
  for (int round = 0; round < 5; ++round) {
    while (!bridge.call("big_info", {{"id", id}})["indexed"].get<bool>())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (int i = 0; i < 10; ++i)
      bridge.call("big_replace_line", {{"id", id}, {"line", rng() % lines}, {"text", "saved edit " + std::to_string(i)}});
    run_timed("sync");
    auto t0 = Clock::now();
    bridge.call("big_save", {{"id", id}});
    double this_save = ms_since(t0);
    saves.push_back(this_save);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the replaced file is freed meanwhile
    run_timed("sync");
    double this_cp = run_timed("cp " + quoted(file) + " " + quoted(copy) + " && sync");
    cps.push_back(this_cp);
    std::printf("  save round %d: big_save %.1f ms, cp + sync %.1f ms\n", round + 1, this_save, this_cp);
    std::filesystem::remove(copy);
  }
  bridge.call("big_close", {{"id", id}});
  const double save = percentile(saves, 0.5), cp = percentile(cps, 0.5);

  std::printf("\nbigfile engine results (%llu MiB, %llu lines)\n", static_cast<unsigned long long>(mib),
              static_cast<unsigned long long>(lines));
  std::printf("  wc -l %.1f ms; index wall %.1f ms, indexMs %.1f ms\n", wc, index_wall, index_ms);
  verdict("full line index / wc -l", index_wall / wc, 0.5, "x");
  verdict("first 256-line page after big_open (median of 5)", first_page, 10, "ms");
  std::printf("  (big_open answered within %.3f ms)\n", open_answer);
  verdict("random page p99, unedited", percentile(pages_before, 0.99), 5, "ms");
  verdict("random page p99, after 200 edits", percentile(pages_after, 0.99), 5, "ms");
  verdict("edit p99 of 200", percentile(edit_t, 0.99), 1, "ms");
  verdict("undo p99 of 200", percentile(undo_t, 0.99), 1, "ms");
  verdict("edit, slowest of 200", *std::max_element(edit_t.begin(), edit_t.end()), 1, "ms");
  verdict("undo, slowest of 200", *std::max_element(undo_t.begin(), undo_t.end()), 1, "ms");
  std::printf("  (edit median %.3f ms, undo median %.3f ms; the slowest includes stalls of the machine itself)\n",
              percentile(edit_t, 0.5), percentile(undo_t, 0.5));
  if (std::getenv("OMBRIX_BENCH_DETAIL"))
    for (std::size_t i = 0; i < edit_t.size(); ++i)
      if (edit_t[i] > 0.5) std::printf("    slow edit %zu: %.3f ms\n", i, edit_t[i]);
  std::printf("  cp + sync %.1f ms; big_save %.1f ms (medians of 5 alternating rounds)\n", cp, save);
  verdict("save / (cp + sync)", save / cp, 1.0, "x");
  verdict("anonymous memory while indexing", static_cast<double>(peak_kib) / 1024.0, 164, "MiB");
  std::printf("  (anonymous memory before the first open: %.1f MiB; page median %.3f ms)\n",
              static_cast<double>(base_kib) / 1024.0, percentile(pages_before, 0.5));
  return 0;
}
