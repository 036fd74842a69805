// Reporting a run of single timed steps (keystrokes, pages, posts, counts)
// to Google Benchmark: the run's manual time is the sum of its steps, and
// the counters give how many there were and the ranks of their times.
#pragma once

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/timing.h"

namespace vexilo::bench {

// `times` in microseconds. Sets the iteration time, the counter `countName`
// (the number of steps; none when null), median_us and p99_us. Callers add
// the counters of their own.
inline void ReportStepTimes(benchmark::State& state, const std::vector<double>& times, const char* countName) {
  double total = 0;
  for (const double t : times) total += t;
  state.SetIterationTime(total / 1e6);
  if (countName != nullptr) state.counters[countName] = static_cast<double>(times.size());
  state.counters["median_us"] = Percentile(times, 0.5);
  state.counters["p99_us"] = Percentile(times, 0.99);
}

}  // namespace vexilo::bench
