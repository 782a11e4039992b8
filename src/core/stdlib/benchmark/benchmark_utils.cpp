// Warm-up and measurement loops, Welford statistics, and the `BenchmarkResult` factory.
#include "core/stdlib/benchmark/benchmark_utils.h"

#include <chrono>
#include <cmath>
#include <limits>

#include "core/runtime/member_key.h"
#include "core/runtime/vm_data_size.h"
#include "core/runtime/vm_list.h"
#include "core/runtime/vm_utils.h"
#include "core/stdlib/vm_object_factory.h"

namespace vyl::core::stdlib::benchmark {

using runtime::DurationUnit;
using runtime::Value;

namespace {

// The host of a result object: the durations made in the unit the mean chose.
struct ResultHost {
  int64_t iterations, repetitions;
  Value samples, min, max, mean, stdev, error;
};
// The object must be a host made by `createResult`; the property getters below rely on that.
const ResultHost& hostOf(runtime::HeapObject* h) { return NativeHost<ResultHost>::of(h); }

const VmObjectFactory& resultFactory() {
  // Built on the first call and kept for the life of the process. Initialisation of a local static
  // runs once even when several threads arrive together.
  static const VmObjectFactory* f = [] {
    auto* made = new VmObjectFactory([] { return VmObjectFactory::stdlibClass("Benchmark", "BenchmarkResult"); });
    made->addIntProperty("iterations", [](runtime::HeapObject* h) { return hostOf(h).iterations; })
        .addIntProperty("repetitions", [](runtime::HeapObject* h) { return hostOf(h).repetitions; })
        .addProperty("samples", [](runtime::HeapObject* h) { return hostOf(h).samples; })
        .addProperty("min", [](runtime::HeapObject* h) { return hostOf(h).min; })
        .addProperty("max", [](runtime::HeapObject* h) { return hostOf(h).max; })
        .addProperty("mean", [](runtime::HeapObject* h) { return hostOf(h).mean; })
        .addProperty("stdev", [](runtime::HeapObject* h) { return hostOf(h).stdev; })
        .addProperty("error", [](runtime::HeapObject* h) { return hostOf(h).error; });
    return made;
  }();
  return *f;
}

// The magnitude is the largest power of ten not above the count, which leaves the leading digit to
// decide the step. For 20 it is 10, the digit is 2, and 20 / 2 * 5 gives 50; for 50 the digit is
// 5, and doubling gives 100. The count must be at least 1.
int64_t nextCount(int64_t count) {
  int64_t magnitude = 1;
  while (magnitude <= count / 10) magnitude *= 10;
  return count / magnitude == 2 ? count / 2 * 5 : count * 2;  // 1 -> 2 -> 5 -> 10 -> 20 -> 50 ...
}

Value readMember(runtime::VmTyped* object, const char* name) {
  return runtime::VmUtils::readMember(object, runtime::MemberKey(runtime::Identifier::get(std::string_view(name))));
}

}  // namespace

int64_t BenchmarkUtils::monotonicNanos() {
  // The epoch of a steady clock is arbitrary, so only differences between two readings mean
  // anything.
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int64_t BenchmarkUtils::roundHalfUp(double x) {
  // An iteration time may be any Float amount: beyond the 64-bit range it saturates, and NaN
  // counts as 0, so that no conversion leaves the range of the result.
  if (std::isnan(x)) return 0;
  // Flooring first makes halves go up for negative numbers too: 2.5 gives 3, while -2.5 floors to
  // -3, is 0.5 above it, and gives -2.
  double rounded = std::floor(x);
  if (x - rounded >= 0.5) rounded += 1;
  // The upper test includes 2^63 itself, which is one more than the largest 64-bit value. The
  // lower test is strict because -2^63 still fits.
  if (rounded >= std::ldexp(1.0, 63)) return std::numeric_limits<int64_t>::max();
  if (rounded < -std::ldexp(1.0, 63)) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(rounded);
}

int64_t BenchmarkUtils::runWarmupIteration(const Repetition& f, int64_t iterationTimeNanos, const Clock& clock) {
  // Doubled in floating point: twice a time beyond 2^62 nanoseconds has no 64-bit value (the
  // product is exact in either form below that).
  const int64_t target = roundHalfUp(2.0 * static_cast<double>(iterationTimeNanos) / 3.0);
  const int64_t start = clock();
  int64_t count = 1;
  while (true) {
    f(count);
    count = nextCount(count);
    // The time is counted from the start of the iteration, over all batches so far. With an
    // iteration time of 150 ns the target is 100; at 10 ns a call, the batches of 1, 2, 5 and 10
    // end at 10, 30, 80 and 180 ns, and 20 is returned. The check follows the call, so even a
    // target of 0 runs one batch.
    if (clock() - start >= target) return count;
  }
}

int64_t BenchmarkUtils::runMeasureIteration(const Repetition& f, int64_t repetitions, const Clock& clock) {
  int64_t start = clock();
  f(repetitions);
  return clock() - start;
}

BenchmarkUtils::Result BenchmarkUtils::measure(uint32_t n, int64_t iterationTimeNanos, bool isVerbose,
                                               const Repetition& f, const Clock& clock) {
  Result result;
  int64_t r = 0;
  // Each warm-up starts again from a count of 1, and only the count of the last one is used for
  // measuring.
  for (uint32_t i = 0; i < n; ++i) r = runWarmupIteration(f, iterationTimeNanos, clock);
  std::vector<double> samples(n);
  double min = std::numeric_limits<double>::max(), max = -std::numeric_limits<double>::max();
  double mean = 0, m2 = 0;
  for (uint32_t i = 0; i < n; ++i) {
    // A sample is the mean time of one call within its iteration, so the statistics describe
    // iteration means and not single calls.
    double x = static_cast<double>(runMeasureIteration(f, r, clock)) / static_cast<double>(r);
    samples[i] = x;
    min = std::min(min, x);
    max = std::max(max, x);
    double d = x - mean;
    mean += d / static_cast<double>(i + 1);
    // One factor is the distance from the old mean, the other from the new one. For samples 2 and
    // 4, the mean goes 2, 3 and `m2` goes 0, 2, so the deviation is the square root of 2 / 1.
    m2 += d * (x - mean);
  }
  double stdev = std::sqrt(m2 / (static_cast<double>(n) - 1));
  result.iterations = n;
  result.repetitions = r;
  result.min = min;
  result.max = max;
  result.mean = mean;
  result.stdev = stdev;
  result.error = stdev / std::sqrt(static_cast<double>(n)) * 2.576;
  if (isVerbose) result.samples = std::move(samples);
  return result;
}

runtime::Ref<runtime::VmTyped> BenchmarkUtils::createResult(const Result& r) {
  // The negated comparison sends a NaN mean to seconds as well. A mean of 1500 ns is shown as 1.5
  // microseconds.
  DurationUnit unit = !(r.mean < 1e9) ? DurationUnit::SECONDS
                      : r.mean < 1000 ? DurationUnit::NANOS
                      : r.mean < 1e6  ? DurationUnit::MICROS
                                      : DurationUnit::MILLIS;
  const double factor = static_cast<double>(runtime::unitInfo(unit).factor);
  auto duration = [&](double nanos) { return Value::of(runtime::VmDuration::create(nanos / factor, unit)); };
  // The values must follow the field order of `ResultHost`. `samples` starts as null and stays so
  // unless the benchmark was verbose.
  ResultHost host{r.iterations, r.repetitions, Value::null(), duration(r.min), duration(r.max),
                  duration(r.mean), duration(r.stdev), duration(r.error)};
  if (r.samples) {
    runtime::VmList::Builder list;
    for (double s : *r.samples) list.add(duration(s));
    host.samples = Value::of(list.buildList());
  }
  return resultFactory().create(runtime::Ref<runtime::HeapObject>(new NativeHost<ResultHost>(std::move(host))));
}

runtime::Ref<runtime::VmTyped> BenchmarkUtils::runBenchmark(runtime::VmTyped* benchmark, const Repetition& f,
                                                            const Clock& clock) {
  Value iterations = readMember(benchmark, "iterations");
  Value iterationTime = readMember(benchmark, "iterationTime");
  Value isVerbose = readMember(benchmark, "isVerbose");
  // `UInt32` counts above 2^31 - 1 are taken as the unsigned counts they are.
  auto n = static_cast<uint32_t>(static_cast<uint64_t>(iterations.asInt()));
  auto* time = iterationTime.dyn<runtime::VmDuration>();
  if (!time) throw runtime::VmExceptionBuilder().bug("`iterationTime` of a benchmark is not a Duration.").build();
  // The factor turns the amount into nanoseconds, so 1.5 ms becomes 1500000.
  int64_t timeNanos = roundHalfUp(time->getValue() * static_cast<double>(runtime::unitInfo(time->getUnit()).factor));
  return createResult(measure(n, timeNanos, isVerbose.isBoolean() && isVerbose.asBoolean(), f, clock));
}

}  // namespace vyl::core::stdlib::benchmark
