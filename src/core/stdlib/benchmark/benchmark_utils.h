// `BenchmarkUtils`: the driver shared by the three kinds of benchmark (warm-up, measurement,
// statistics) and the `BenchmarkResult` objects it makes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/runtime/value.h"
#include "core/runtime/vm_typed.h"

namespace vyl::core::stdlib::benchmark {

class BenchmarkUtils {
 public:
  BenchmarkUtils() = delete;

  // Runs the benchmarked operation n times in a row; returns the last result.
  using Repetition = std::function<runtime::Value(int64_t n)>;
  // The monotonic clock, in nanoseconds.
  using Clock = std::function<int64_t()>;
  static int64_t monotonicNanos();

  // The native form of a result: times in nanoseconds, the samples when kept.
  struct Result {
    int64_t iterations = 0;
    int64_t repetitions = 0;
    std::optional<std::vector<double>> samples;
    double min = 0, max = 0, mean = 0, stdev = 0, error = 0;
  };

  // Reads `iterations`, `iterationTime` and `isVerbose` of the benchmark object, warms up,
  // measures and returns a `BenchmarkResult` object.
  static runtime::Ref<runtime::VmTyped> runBenchmark(runtime::VmTyped* benchmark, const Repetition& f,
                                                     const Clock& clock = monotonicNanos);
  // The statistics of `iterations` iterations of `repetitions` calls each.
  static Result measure(uint32_t iterations, int64_t iterationTimeNanos, bool isVerbose, const Repetition& f,
                        const Clock& clock);
  // One warm-up iteration: counts 1, 2, 5, 10, 20, 50, ... until two thirds of the iteration
  // time have passed; returns the count that follows the last one used (at least 2).
  static int64_t runWarmupIteration(const Repetition& f, int64_t iterationTimeNanos, const Clock& clock);
  static int64_t runMeasureIteration(const Repetition& f, int64_t repetitions, const Clock& clock);
  // The result object: durations in the unit the mean calls for.
  static runtime::Ref<runtime::VmTyped> createResult(const Result& result);
  // Rounding to the nearest integer, halves up (towards positive infinity).
  static int64_t roundHalfUp(double x);
};

}  // namespace vyl::core::stdlib::benchmark
