// Large-file queries against the tools a user would otherwise run, in one run on the same
// generated log (default 2 GiB; OMBRIX_BIGFILE_BENCH_MB or --bigfile-mb=N), warm cache:
//   literal big_search          vs `rg -c` (at most 1.0x) and `grep -c -F` (at most 0.33x)
//   \bERROR\b, user.*timeout    vs `grep -c -E`          (at most 0.5x)
//   case-insensitive            vs `grep -ci`            (at most 0.5x)
//   whole word, literal / regex vs `grep -c -w [-E]`     (at most 0.5x)
//   big_filter and its invert   vs `grep -c`, `grep -vc` (at most 0.5x, equal counts)
//   Replace All (~200,000)      vs `cp` + `sync`         (at most 1.3x; own memory bound)
//   follow of a log written at 50 MB/s: the new last line within 1.3 s
//   cancel of a running search and Replace All: answered within 100 ms
// Every count is printed beside the tool's, and a mismatch fails the run.
#include <thread>

#include "bigfile_bench.h"

namespace {

using namespace ombrix;
using namespace ombrix::bench;

// Count-only (maxResults 0), as `grep -c` and `rg -c` only count.
Json query(const std::string& pattern, bool regex, bool case_sensitive = true, bool dot_all = false,
           bool whole_word = false) {
  return {{"pattern", pattern},      {"isRegex", regex},  {"caseSensitive", case_sensitive},
          {"wholeWord", whole_word}, {"dotAll", dot_all}, {"maxResults", 0}};
}

bool mismatch = false;

void counts(const char* what, std::uint64_t ours, std::uint64_t theirs) {
  std::printf("  %-52s ours %llu, tool %llu%s\n", what, static_cast<unsigned long long>(ours),
              static_cast<unsigned long long>(theirs), ours == theirs ? "" : "  MISMATCH");
  if (ours != theirs) mismatch = true;
}

// Best of three wall times of a tool writing its count into `out`.
double tool(const std::string& command, const std::filesystem::path& out) {
  double best = 1e18;
  for (int i = 0; i < 3; ++i) best = std::min(best, run_timed(command + " > " + quoted(out)));
  return best;
}

template <class Fn>
double best_ms(Fn&& fn) {
  double best = 1e18;
  for (int i = 0; i < 3; ++i) {
    auto t = Clock::now();
    fn();
    best = std::min(best, ms_since(t));
  }
  return best;
}

// The time from big_cancel to the answer of a job started `lead` before it.
double cancel_latency(Bridge& bridge, const std::string& name, Json args, rpc::Id id) {
  std::atomic<bool> answered{false};
  Clock::time_point answered_at;
  std::string text;
  bridge.harness.dispatch(name, rpc::Payload(std::move(args)), [&](rpc::Reply r) {
    answered_at = Clock::now();
    text = testing::error_of(r);
    answered = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto t = Clock::now();
  bridge.call("big_cancel", {{"id", id}});
  while (!answered) std::this_thread::sleep_for(std::chrono::microseconds(100));
  if (text != "cancelled") std::printf("  (%s answered \"%s\" instead of cancelled)\n", name.c_str(), text.c_str());
  return std::chrono::duration<double, std::milli>(answered_at - t).count();
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t mib = size_in_mib(argc, argv);
  testing::ScratchDir tmp;
  testing::ScopedEnv env;
  env.set("TMPDIR", tmp.path().string());  // working copies go beside the data
  auto file = tmp / "bench.log";
  auto out = tmp / "count.txt";
  std::printf("bigfile queries: generating %llu MiB of log lines in %s\n", static_cast<unsigned long long>(mib),
              tmp.path().c_str());
  std::uint64_t lines = generate_log(file, mib << 20);
  std::uint64_t size = std::filesystem::file_size(file);
  std::printf("  %llu bytes, %llu lines; LANG=%s\n", static_cast<unsigned long long>(size),
              static_cast<unsigned long long>(lines), std::getenv("LANG") ? std::getenv("LANG") : "");
  run_timed("cat " + quoted(file) + " > /dev/null");  // into the page cache

  Bridge bridge;
  rpc::Id id = bridge.open_indexed(file);
  const std::string f = quoted(file);

  struct Row {
    const char* what;
    std::string tool_cmd;
    Json q;
    double limit;
  };
  std::vector<Row> rows = {
      {"literal ERROR / rg -c", "rg -c ERROR " + f, query("ERROR", false), 1.0},
      {"literal ERROR / grep -c -F", "grep -c -F ERROR " + f, query("ERROR", false), 0.33},
      {"regex \\bERROR\\b / grep -c -E", "grep -c -E '\\bERROR\\b' " + f, query("\\bERROR\\b", true), 0.5},
      {"regex user.*timeout / grep -c -E", "grep -c -E 'user.*timeout' " + f, query("user.*timeout", true), 0.5},
      {"caseless error / grep -ci", "grep -ci error " + f, query("error", false, false), 0.5},
      {"whole word timeout / grep -c -w", "grep -c -w timeout " + f, query("timeout", false, true, false, true), 0.5},
      {"whole word user|auth / grep -c -w -E", "grep -c -w -E 'user|auth' " + f,
       query("user|auth", true, true, false, true), 0.5},
  };
  struct Result {
    const char* what;
    double ours, theirs, limit;
  };
  std::vector<Result> results;
  for (const Row& row : rows) {
    double theirs = tool(row.tool_cmd, out);
    std::uint64_t tool_count = read_count(out);
    Json answer;
    double ours = best_ms([&] { answer = bridge.call("big_search", {{"id", id}, {"query", row.q}}); });
    // grep and rg count lines; the queries here match at most once per line.
    counts(row.what, answer["total"].get<std::uint64_t>(), tool_count);
    results.push_back({row.what, ours, theirs, row.limit});
  }

  // Filters and their inverts against grep's line counts.
  for (bool invert : {false, true}) {
    double theirs = tool(std::string("grep ") + (invert ? "-vc" : "-c") + " ERROR " + f, out);
    std::uint64_t tool_count = read_count(out);
    Json answer;
    double ours = best_ms([&] {
      answer = bridge.call("big_filter", {{"id", id}, {"query", query("ERROR", false)}, {"invert", invert}});
    });
    const char* what = invert ? "filter -v ERROR / grep -vc (+1)" : "filter ERROR / grep -c";
    // A file that ends with a line break has an empty last line after it, which grep does
    // not count and an inverted filter selects.
    counts(what, answer.get<std::uint64_t>(), tool_count + (invert ? 1 : 0));
    results.push_back({what, ours, theirs, 0.5});
  }
  bridge.call("big_filter_clear", {{"id", id}});

  // Cancels, while the document is still plain.
  double cancel_search = cancel_latency(
      bridge, "big_search",
      {{"id", id}, {"query", query("\\w+ \\w+ \\w+ \\w+ \\w+ \\w+ \\w+ \\w+ zzz", true, true, true)}}, id);
  double cancel_replace = cancel_latency(
      bridge, "big_replace_all",
      {{"id", id}, {"query", query("\\w+ \\w+ \\w+ \\w+ \\w+ \\w+ \\w+ \\w+ zzz|ERROR", true)}, {"replacement", "X"}},
      id);

  // Replace All of every ERROR against a plain copy of the file made durable, best of three
  // each, a quiet disk before every round.
  double cp = 1e18, replace = 1e18;
  std::uint64_t replaced = 0, peak_kib = 0;
  const std::uint64_t base_kib = rss_anon_kib();
  for (int round = 0; round < 3; ++round) {
    rpc::Id doc = bridge.open_indexed(file);
    run_timed("sync");
    std::atomic<bool> sampling{true};
    std::vector<std::pair<Clock::time_point, std::uint64_t>> samples;
    std::thread sampler([&] {
      while (sampling) {
        samples.emplace_back(Clock::now(), rss_anon_kib());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    auto t = Clock::now();
    replaced = bridge.call("big_replace_all", {{"id", doc}, {"query", query("ERROR", false)}, {"replacement", "FAULT"}});
    auto done = Clock::now();
    replace = std::min(replace, ms_since(t));
    sampling = false;
    sampler.join();
    // The last moments belong to the new base's indexing run, which starts before the
    // answer and has a budget of its own.
    for (const auto& [at, kib] : samples)
      if (at + std::chrono::milliseconds(50) < done) peak_kib = std::max(peak_kib, kib);
    bridge.call("big_close", {{"id", doc}});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the working copy goes
    run_timed("sync");
    cp = std::min(cp, run_timed("cp " + f + " " + quoted(tmp / "copy.log") + " && sync"));
    std::filesystem::remove(tmp / "copy.log");
  }
  run_timed("grep -o ERROR " + f + " | wc -l > " + quoted(out));
  counts("Replace All ERROR / grep -o | wc -l", replaced, read_count(out));
  bridge.call("big_close", {{"id", id}});

  // Follow: a writer appends lines at 50 MB/s; the viewer's poll (every second: big_follow,
  // then the last lines) must show a line within 1.3 s of its writing.
  auto grow = tmp / "growing.log";
  generate_log(grow, 64ull << 20);
  rpc::Id gid = bridge.open_indexed(grow);
  std::atomic<bool> writing{true};
  std::vector<Clock::time_point> written_at;
  std::mutex written_mutex;
  std::thread writer([&] {
    std::ofstream w(grow, std::ios::binary | std::ios::app);
    const std::size_t per_tick = 50'000'000 / 100;  // every 10 ms
    std::string pad(80, 'p');
    std::uint64_t seq = 0;
    auto next = Clock::now();
    while (writing) {
      std::string chunk;
      while (chunk.size() < per_tick) chunk += "seq " + std::to_string(seq++) + " " + pad + "\n";
      w.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
      w.flush();
      {
        std::lock_guard<std::mutex> g(written_mutex);
        written_at.resize(seq, Clock::now());
      }
      next += std::chrono::milliseconds(10);
      std::this_thread::sleep_until(next);
    }
  });
  double follow_worst = 0;
  std::uint64_t seen_seq = 0;
  bool first = true;
  for (int poll = 0; poll < 8; ++poll) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    Json r = bridge.call("big_follow", {{"id", gid}});
    std::uint64_t total = r["info"]["totalLines"];
    Json page = bridge.call("big_lines", {{"id", gid}, {"start", total - 2}, {"count", 1}});
    auto now = Clock::now();
    std::string last = page["lines"].empty() ? "" : page["lines"][0].get<std::string>();
    if (last.rfind("seq ", 0) != 0) continue;
    std::uint64_t seq = std::stoull(last.substr(4));
    if (!first && seq > seen_seq) {
      // The oldest line that this poll shows for the first time waited longest.
      std::lock_guard<std::mutex> g(written_mutex);
      follow_worst = std::max(follow_worst, std::chrono::duration<double, std::milli>(now - written_at[seen_seq + 1]).count());
    }
    first = false;
    seen_seq = seq;
  }
  writing = false;
  writer.join();
  bridge.call("big_close", {{"id", gid}});

  std::printf("\nbigfile query results (%llu MiB, %llu lines)\n", static_cast<unsigned long long>(mib),
              static_cast<unsigned long long>(lines));
  for (const auto& r : results) {
    std::printf("  %-52s ours %8.1f ms, tool %8.1f ms\n", r.what, r.ours, r.theirs);
    verdict(r.what, r.ours / r.theirs, r.limit, "x");
  }
  std::printf("  Replace All %.1f ms (%llu replaced); cp + sync %.1f ms\n", replace,
              static_cast<unsigned long long>(replaced), cp);
  verdict("Replace All / (cp + sync)", replace / cp, 1.3, "x");
  unsigned workers = std::min(8u, std::max(1u, std::thread::hardware_concurrency()));
  double bound = (workers + 2) * 17.0 + 8.0;
  verdict("Replace All own memory (anonymous MiB, before re-indexing)", static_cast<double>(peak_kib - std::min(peak_kib, base_kib)) / 1024.0,
          bound, "MiB");
  verdict("follow: new line shown after (ms)", follow_worst, 1300, "ms");
  verdict("cancel of a search answered after (ms)", cancel_search, 100, "ms");
  verdict("cancel of Replace All answered after (ms)", cancel_replace, 100, "ms");
  if (mismatch) {
    std::printf("COUNTS DIFFER\n");
    return 1;
  }
  return 0;
}
