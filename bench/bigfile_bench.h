// Shared pieces of the large-file benchmarks: the command core through the test harness, the
// generated log file, running the reference tools, memory and verdict lines.
#pragma once

#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support/command_harness.h"

extern char** environ;

namespace ombrix::bench {

using Clock = std::chrono::steady_clock;

inline double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// The program's commands as the page reaches them.
struct Bridge {
  testing::CommandHarness harness;
  ~Bridge() { harness.state.big_docs.with([](auto& t) { t.clear(); }); }

  rpc::Reply raw(const std::string& name, Json args) { return harness.call(name, std::move(args)); }
  // The answer as JSON; exits on an error answer.
  Json call(const std::string& name, Json args) {
    rpc::Reply r = raw(name, std::move(args));
    if (auto* e = std::get_if<rpc::ErrorText>(&r)) {
      std::fprintf(stderr, "%s failed: %s\n", name.c_str(), e->text.c_str());
      std::exit(1);
    }
    return testing::json_of(r);
  }
  // The size of an answer, without parsing it: the time a caller waits for it.
  std::size_t answer_bytes(const std::string& name, Json args) {
    rpc::Reply r = raw(name, std::move(args));
    if (auto* t = std::get_if<rpc::RawJson>(&r)) return t->text.size();
    if (auto* j = std::get_if<Json>(&r)) return j->dump().size();
    return 0;
  }
  rpc::Id open_indexed(const std::filesystem::path& file) {
    rpc::Id id = call("big_open", {{"path", file.string()}})["id"];
    while (!call("big_info", {{"id", id}})["indexed"].get<bool>())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return id;
  }
};

// Runs a shell command line (fixed text built here, paths from our own temporary folder)
// and answers its wall time in milliseconds.
inline double run_timed(const std::string& command) {
  const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
  auto t = Clock::now();
  pid_t pid;
  if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return ms_since(t);
}

inline std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// A log of ~100-byte lines with timestamps, levels, ids and paths; about 1 % errors and a
// few user time-outs.
inline std::uint64_t generate_log(const std::filesystem::path& path, std::uint64_t bytes) {
  static const char* levels[] = {"INFO ", "DEBUG", "INFO ", "WARN ", "INFO ", "TRACE"};
  static const char* words[] = {"request", "response", "cache miss", "db query", "retry", "session", "auth", "queue",
                                "user login", "user timeout", "user logout", "timeout"};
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
                          words[(r >> 44) % 12], static_cast<unsigned>((r >> 20) % 1000000),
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

inline std::uint64_t rss_anon_kib() {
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

inline double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

inline void verdict(const char* what, double value, double limit, const char* unit) {
  std::printf("  %-52s %10.3f %-3s  limit %8.3f  ratio %.3f  %s\n", what, value, unit, limit, value / limit,
              value <= limit ? "ok" : "OVER");
}

// The size of the generated file: default 2 GiB; OMBRIX_BIGFILE_BENCH_MB or --bigfile-mb=N.
inline std::uint64_t size_in_mib(int argc, char** argv) {
  std::uint64_t mib = 2048;
  if (const char* env = std::getenv("OMBRIX_BIGFILE_BENCH_MB")) mib = std::strtoull(env, nullptr, 10);
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--bigfile-mb=", 13) == 0) mib = std::strtoull(argv[i] + 13, nullptr, 10);
  return std::max<std::uint64_t>(mib, 16);
}

// The first integer a tool printed into `file`.
inline std::uint64_t read_count(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::uint64_t n = 0;
  in >> n;
  return n;
}

}  // namespace ombrix::bench
