// Time as the whole-process benchmarks report it: seconds of the steady clock, medians of runs.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace vl::bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace vl::bench
