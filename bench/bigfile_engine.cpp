// The large-file engine against the tools a user would otherwise run, on a generated
// log-like file (default 2 GiB; OMBRIX_BIGFILE_BENCH_MB or --bigfile-mb=N to change it):
//   full line index          vs `wc -l`            (target: at most 0.5x)
//   first page after open    50 ms target, whatever the size
//   random 256-line pages    p99 vs the 5 ms target, before and after 200 edits
//   edits and undos          each vs the 1 ms target
//   save after edits         vs `cp` + `sync`      (target: at most 1.2x)
//   own memory while indexing (anonymous RSS, not the page cache) vs 100 + 64 MiB
// The data lives in a temporary folder that is removed at the end.
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/command_list.h"
#include "rpc/blocking_pool.h"
#include "rpc/command_table.h"
#include "rpc/dispatcher.h"

extern char** environ;

namespace {

using namespace ombrix;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

class QuietEvents : public rpc::EventSink {
 public:
  void emit(std::string, Json) override { events.fetch_add(1); }
  std::atomic<std::uint64_t> events{0};
};

struct Bridge {
  rpc::AppState state;
  QuietEvents events;
  rpc::BlockingPool pool;
  platform::Folders folders{"/nonexistent/roaming", "/nonexistent/local"};
  rpc::Launch launch;
  rpc::CommandContext ctx{state, std::make_shared<rpc::HttpState>(), events, pool, folders, launch};
  rpc::CommandTable table = app::build_command_table();
  rpc::Dispatcher dispatcher{table, ctx};
  ~Bridge() { state.big_docs.with([](auto& t) { t.clear(); }); }

  // The answer as JSON; exits on an error answer.
  Json call(const std::string& name, Json args) {
    auto promise = std::make_shared<std::promise<rpc::Reply>>();
    auto future = promise->get_future();
    dispatcher.dispatch_command(rpc::Request{name, rpc::Payload(std::move(args)),
                                             rpc::Answer([promise](rpc::Reply r) { promise->set_value(std::move(r)); })});
    rpc::Reply r = future.get();
    if (auto* e = std::get_if<rpc::ErrorText>(&r)) {
      std::fprintf(stderr, "%s failed: %s\n", name.c_str(), e->text.c_str());
      std::exit(1);
    }
    if (auto* raw = std::get_if<rpc::RawJson>(&r)) return Json::parse(raw->text);
    return std::get<Json>(r);
  }
  // big_lines without parsing the page: the time a caller waits for its answer.
  std::size_t lines_bytes(rpc::Id id, std::uint64_t start, std::uint64_t count) {
    auto promise = std::make_shared<std::promise<rpc::Reply>>();
    auto future = promise->get_future();
    dispatcher.dispatch_command(rpc::Request{"big_lines", rpc::Payload(Json{{"id", id}, {"start", start}, {"count", count}}),
                                             rpc::Answer([promise](rpc::Reply r) { promise->set_value(std::move(r)); })});
    rpc::Reply r = future.get();
    auto* raw = std::get_if<rpc::RawJson>(&r);
    return raw ? raw->text.size() : 0;
  }
};

struct TempFolder {
  std::filesystem::path path;
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ombrix-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::exit(1);
    path = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

// Runs a shell command line (fixed text built here, paths from our own temp folder) and
// answers its wall time in milliseconds.
double run_timed(const std::string& command) {
  const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
  auto t = Clock::now();
  pid_t pid;
  if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return ms_since(t);
}

std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// A log of ~100-byte lines with timestamps, levels, ids and paths; about 1 % errors.
std::uint64_t generate_log(const std::filesystem::path& path, std::uint64_t bytes) {
  static const char* levels[] = {"INFO ", "DEBUG", "INFO ", "WARN ", "INFO ", "TRACE"};
  static const char* words[] = {"request", "response", "cache miss", "db query", "retry", "session", "auth", "queue"};
  std::mt19937_64 rng(42);
  std::ofstream out(path, std::ios::binary);
  std::string buf;
  buf.reserve(1 << 20);
  std::uint64_t written = 0, lines = 0;
  char line[256];
  while (written < bytes) {
    std::uint64_t r = rng();
    const char* level = (r % 100 == 0) ? "ERROR" : levels[(r >> 8) % 6];
    int n = std::snprintf(line, sizeof line,
                          "2024-05-%02u %02u:%02u:%02u.%03u %s [worker-%02u] %s id=%06u path=/api/v1/items/%u took %ums\n",
                          static_cast<unsigned>(1 + (lines / 700000) % 28), static_cast<unsigned>((r >> 12) % 24),
                          static_cast<unsigned>((r >> 17) % 60), static_cast<unsigned>((r >> 23) % 60),
                          static_cast<unsigned>((r >> 29) % 1000), level, static_cast<unsigned>((r >> 39) % 32),
                          words[(r >> 44) % 8], static_cast<unsigned>((r >> 20) % 1000000),
                          static_cast<unsigned>((r >> 30) % 100000), static_cast<unsigned>((r >> 50) % 2000));
    buf.append(line, static_cast<std::size_t>(n));
    written += static_cast<std::uint64_t>(n);
    ++lines;
    if (buf.size() >= (1 << 20) - 256) {
      out.write(buf.data(), static_cast<std::streamsize>(buf.size()));
      buf.clear();
    }
  }
  out.write(buf.data(), static_cast<std::streamsize>(buf.size()));
  return lines;
}

std::uint64_t rss_anon_kib() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "RssAnon:") {
      std::uint64_t kib = 0;
      status >> kib;
      return kib;
    }
    status.ignore(1 << 16, '\n');
  }
  return 0;
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

void verdict(const char* what, double value, double limit, const char* unit) {
  std::printf("  %-44s %10.3f %-3s  limit %8.3f  ratio %.3f  %s\n", what, value, unit, limit, value / limit,
              value <= limit ? "ok" : "OVER");
}

std::uint64_t size_in_mib(int argc, char** argv) {
  std::uint64_t mib = 2048;
  if (const char* env = std::getenv("OMBRIX_BIGFILE_BENCH_MB")) mib = std::strtoull(env, nullptr, 10);
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--bigfile-mb=", 13) == 0) mib = std::strtoull(argv[i] + 13, nullptr, 10);
  return std::max<std::uint64_t>(mib, 16);
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t mib = size_in_mib(argc, argv);
  TempFolder tmp;
  auto file = tmp.path / "bench.log";
  std::printf("bigfile engine: generating %llu MiB of log lines in %s\n", static_cast<unsigned long long>(mib),
              tmp.path.c_str());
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

  // First page of 256 lines after big_open, worst of five.
  double first_page = 0, open_answer = 0;
  for (int round = 0; round < 5; ++round) {
    auto t = Clock::now();
    rpc::Id id = bridge.call("big_open", {{"path", file.string()}})["id"];
    open_answer = std::max(open_answer, ms_since(t));
    for (;;) {
      Json page = bridge.call("big_lines", {{"id", id}, {"start", 0}, {"count", 256}});
      if (page["lines"].size() == 256) break;
    }
    first_page = std::max(first_page, ms_since(t));
    bridge.call("big_close", {{"id", id}});
  }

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
      bridge.lines_bytes(id, start, 256);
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

  // Save after ten edits vs cp + sync of the same file, best of three each. Every round
  // starts from a quiet disk, and what a round leaves behind is flushed before the next.
  double cp = 1e18, save = 1e18;
  auto copy = tmp.path / "copy.log";
  for (int round = 0; round < 5; ++round) {
    while (!bridge.call("big_info", {{"id", id}})["indexed"].get<bool>())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (int i = 0; i < 10; ++i)
      bridge.call("big_replace_line", {{"id", id}, {"line", rng() % lines}, {"text", "saved edit " + std::to_string(i)}});
    run_timed("sync");
    auto t0 = Clock::now();
    bridge.call("big_save", {{"id", id}});
    double this_save = ms_since(t0);
    save = std::min(save, this_save);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the replaced file is freed meanwhile
    run_timed("sync");
    double this_cp = run_timed("cp " + quoted(file) + " " + quoted(copy) + " && sync");
    cp = std::min(cp, this_cp);
    std::printf("  save round %d: big_save %.1f ms, cp + sync %.1f ms\n", round + 1, this_save, this_cp);
    std::filesystem::remove(copy);
  }
  bridge.call("big_close", {{"id", id}});

  std::printf("\nbigfile engine results (%llu MiB, %llu lines)\n", static_cast<unsigned long long>(mib),
              static_cast<unsigned long long>(lines));
  std::printf("  wc -l %.1f ms; index wall %.1f ms, indexMs %.1f ms\n", wc, index_wall, index_ms);
  verdict("full line index / wc -l", index_wall / wc, 0.5, "x");
  verdict("first 256-line page after big_open", first_page, 50, "ms");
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
  std::printf("  cp + sync %.1f ms; big_save %.1f ms\n", cp, save);
  verdict("save / (cp + sync)", save / cp, 1.2, "x");
  verdict("anonymous memory while indexing", static_cast<double>(peak_kib) / 1024.0, 164, "MiB");
  std::printf("  (anonymous memory before the first open: %.1f MiB; page median %.3f ms)\n",
              static_cast<double>(base_kib) / 1024.0, percentile(pages_before, 0.5));
  return 0;
}
