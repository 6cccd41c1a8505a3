// Shared pieces of the text-file benchmarks: running the reference tools, and
// generated text. Data folders and the command harness come from tests/support.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "timing.h"

extern char** environ;

namespace ombrix::bench {

inline constexpr std::size_t kMiB = 1u << 20;

// Runs a program with its standard output going to `out` (or inherited when empty); exits on failure.
inline void run(const std::vector<std::string>& argv, const std::string& out = "") {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!out.empty()) posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
    std::perror(args[0]);
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", args[0]);
    std::exit(1);
  }
}

// A deterministic stream of numbers.
class Lcg {
 public:
  std::uint32_t next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state_ >> 33);
  }
  std::size_t below(std::size_t n) { return next() % n; }

 private:
  std::uint64_t state_ = 42;
};

// Lines of words drawn from `words`, about `bytes` long.
inline std::string text_of(const std::vector<std::string>& words, std::size_t bytes, const std::string& eol = "\n",
                           const std::string& separator = " ") {
  Lcg lcg;
  std::string out;
  out.reserve(bytes + 256);
  while (out.size() < bytes) {
    std::size_t n = 4 + lcg.below(12);
    for (std::size_t i = 0; i < n; ++i) {
      if (i) out += separator;
      out += words[lcg.below(words.size())];
    }
    out += eol;
  }
  return out;
}

inline double mb_per_s(std::size_t bytes, double seconds) { return static_cast<double>(bytes) / 1e6 / seconds; }

}  // namespace ombrix::bench
