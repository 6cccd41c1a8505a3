// Timing pieces of work for the benchmarks: one run, the best or the median of several, and
// two ways of doing the same work measured side by side on a machine that others share.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace ombrix::bench {

// The seconds one call of fn takes.
inline double seconds_of(const std::function<void()>& fn) {
  const auto t0 = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The best of `runs` timings of fn, in seconds.
inline double best_of(int runs, const std::function<void()>& fn) {
  double best = 1e100;
  for (int i = 0; i < runs; ++i) best = std::min(best, seconds_of(fn));
  return best;
}

// The middle value (the upper one of an even count); `v` must not be empty.
inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// What a side-by-side measure keeps of each side's timings.
enum class Keep { Best, Median };

// Seconds of each side of a side-by-side measure.
struct SideBySide {
  double direct = 0;
  double ours = 0;
};

// Runs both sides once untimed (caches warm, files read once), then times each `runs` times
// in turn, the side that goes first changing from run to run so that a stall of the shared
// machine hits both alike; keeps the best or the median of each side.
inline SideBySide side_by_side(int runs, Keep keep, const std::function<void()>& direct,
                               const std::function<void()>& ours) {
  direct();
  ours();
  std::vector<double> d, o;
  for (int i = 0; i < runs; ++i) {
    if (i % 2) {
      o.push_back(seconds_of(ours));
      d.push_back(seconds_of(direct));
    } else {
      d.push_back(seconds_of(direct));
      o.push_back(seconds_of(ours));
    }
  }
  if (keep == Keep::Median) return {median(d), median(o)};
  return {*std::min_element(d.begin(), d.end()), *std::min_element(o.begin(), o.end())};
}

}  // namespace ombrix::bench
