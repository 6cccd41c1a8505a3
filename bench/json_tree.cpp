// The large-file JSON tree against jq, on a generated array of objects.
//
//   bench_json_tree [--bigfile-mb=N] [--jq-mb=N]      (defaults 2048 and 256)
//
// On the large file: `big_open` to the root and the first page of 200 children, later pages
// by resume (p50/p99), counting the top array, and the process's own memory. jq holds the
// whole tree in memory (about 7 bytes per byte of input), so `jq length` runs on a second,
// smaller file of the same shape, and the count is compared with it on that same file.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bigfile_bench.h"

namespace {

using namespace ombrix;
using namespace ombrix::bench;

// ~170-byte records with nested arrays and objects, escapes and non-ASCII text.
std::uint64_t generate_array(const std::filesystem::path& path, std::uint64_t bytes) {
  static const char* names[] = {"alpha", "Zürich", "naïve \\\"q\\\"", "東京", "beta, [gamma]", "delta {x}"};
  std::mt19937_64 rng(7);
  std::ofstream out(path, std::ios::binary);
  std::string buf = "[\n";
  std::uint64_t written = 0, count = 0;
  char rec[512];
  while (written < bytes) {
    std::uint64_t r = rng();
    int n = std::snprintf(rec, sizeof rec,
                          "%s  {\"id\": %llu, \"name\": \"%s\", \"score\": %u.%02u, \"active\": %s, "
                          "\"tags\": [\"t%u\", \"t%u\"], \"owner\": {\"uid\": %u, \"note\": null}}",
                          count ? ",\n" : "", static_cast<unsigned long long>(count), names[r % 6],
                          static_cast<unsigned>((r >> 8) % 1000), static_cast<unsigned>((r >> 20) % 100),
                          (r >> 30) & 1 ? "true" : "false", static_cast<unsigned>((r >> 31) % 50),
                          static_cast<unsigned>((r >> 37) % 50), static_cast<unsigned>((r >> 43) % 100000));
    buf.append(rec, static_cast<std::size_t>(n));
    written += static_cast<std::uint64_t>(n);
    ++count;
    if (buf.size() >= (1 << 20)) {
      out.write(buf.data(), static_cast<std::streamsize>(buf.size()));
      buf.clear();
    }
  }
  buf += "\n]\n";
  out.write(buf.data(), static_cast<std::streamsize>(buf.size()));
  return count;
}

std::uint64_t mib_arg(int argc, char** argv, const char* flag, std::uint64_t fallback) {
  std::size_t len = std::strlen(flag);
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], flag, len) == 0) return std::strtoull(argv[i] + len, nullptr, 10);
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t big_mib = size_in_mib(argc, argv);
  std::uint64_t jq_mib = std::max<std::uint64_t>(16, mib_arg(argc, argv, "--jq-mb=", 256));
  testing::ScratchDir dir;
  auto big_file = dir / "big.json";
  auto jq_file = dir / "jq.json";
  std::printf("json tree: generating %llu MiB and %llu MiB arrays of objects\n",
              static_cast<unsigned long long>(big_mib), static_cast<unsigned long long>(jq_mib));
  std::uint64_t big_records = generate_array(big_file, big_mib << 20);
  std::uint64_t jq_records = generate_array(jq_file, jq_mib << 20);
  // Warm cache: both files are read once before anything is timed.
  run_timed("cat " + quoted(big_file) + " " + quoted(jq_file) + " > /dev/null");

  Bridge bridge;
  std::uint64_t rss_before = rss_anon_kib(), rss_peak = rss_before;
  auto sample = [&] { rss_peak = std::max(rss_peak, rss_anon_kib()); };

  auto t = Clock::now();
  rpc::Id id = bridge.call("big_open", {{"path", big_file.string()}})["id"];
  Json root = bridge.call("big_json_root", {{"id", id}});
  Json page = bridge.call("big_json_children", {{"id", id}, {"start", root["start"]}, {"firstIndex", 0}, {"limit", 200}});
  double first_ms = ms_since(t);
  sample();

  // Later pages, each resumed where the previous one stopped.
  std::vector<double> page_ms;
  std::uint64_t shown = page["nodes"].size();
  for (int i = 0; i < 500 && !page["next"].is_null(); ++i) {
    auto tp = Clock::now();
    page = bridge.call("big_json_children",
                       {{"id", id}, {"start", root["start"]}, {"resume", page["next"]}, {"firstIndex", shown}, {"limit", 200}});
    page_ms.push_back(ms_since(tp));
    shown += page["nodes"].size();
  }
  sample();

  while (!bridge.call("big_info", {{"id", id}})["indexed"].get<bool>())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  t = Clock::now();
  std::uint64_t counted = bridge.call("big_json_count", {{"id", id}, {"start", root["start"]}}).get<std::uint64_t>();
  double count_ms = ms_since(t);
  sample();
  if (counted != big_records) {
    std::fprintf(stderr, "big_json_count answered %llu, the file has %llu\n", static_cast<unsigned long long>(counted),
                 static_cast<unsigned long long>(big_records));
    return 1;
  }

  // The same count beside jq on the smaller file, once its background indexer is done (it
  // reads the whole file too, and would share the processor with the count).
  rpc::Id small = bridge.open_indexed(jq_file);
  Json small_root = bridge.call("big_json_root", {{"id", small}});
  t = Clock::now();
  std::uint64_t small_count =
      bridge.call("big_json_count", {{"id", small}, {"start", small_root["start"]}}).get<std::uint64_t>();
  double small_ms = ms_since(t);
  sample();
  auto jq_out = dir / "jq.out";
  double jq_ms = run_timed("jq length " + quoted(jq_file) + " > " + quoted(jq_out));
  std::uint64_t jq_count = read_count(jq_out);
  if (small_count != jq_records || (jq_ms >= 0 && jq_count != jq_records))
    std::fprintf(stderr, "counts differ: ombrix %llu, jq %llu, generated %llu\n",
                 static_cast<unsigned long long>(small_count), static_cast<unsigned long long>(jq_count),
                 static_cast<unsigned long long>(jq_records));

  std::printf("json tree on %llu MiB (%llu records):\n", static_cast<unsigned long long>(big_mib),
              static_cast<unsigned long long>(big_records));
  verdict("big_open + big_json_root + first page of 200 (ms)", first_ms, 50, "ms");
  verdict("later page by resume, p50 (ms)", percentile(page_ms, 0.5), 10, "ms");
  verdict("later page by resume, p99 (ms)", percentile(page_ms, 0.99), 10, "ms");
  std::printf("  %-52s %10.1f ms  (%.2f GB/s)\n", "big_json_count of the top array", count_ms,
              static_cast<double>(big_mib << 20) / (count_ms / 1000) / 1e9);
  std::printf("  on %llu MiB: big_json_count %.1f ms, jq length %.1f ms: %.1fx faster (target >= 20x)  %s\n",
              static_cast<unsigned long long>(jq_mib), small_ms, jq_ms, jq_ms / small_ms,
              jq_ms / small_ms >= 20 ? "ok" : "UNDER");
  double own_mib = static_cast<double>(rss_peak - std::min(rss_peak, rss_before)) / 1024;
  verdict("back end's own memory while browsing (MiB, RssAnon growth)", own_mib, 100, "MiB");
  return 0;
}
