// The benchmark driver (warm-up counts, statistics, units, rounding) over a simulated clock,
// and the microbenchmark's repetitions.
#include <cmath>
#include <limits>

#include "core/runtime/vm_data_size.h"
#include "core/runtime/vm_list.h"
#include "core/stdlib/benchmark/benchmark_utils.h"
#include "../cli/cli_process.h"
#include "member_fixture.h"

namespace vyl::core::stdlibtest {
namespace {

using stdlib::benchmark::BenchmarkUtils;

// A clock that a repetition of n calls advances by n * `perCall` nanoseconds.
struct SimulatedWork {
  // The fields are filled by position in the tests: the start time, the cost of one call and an
  // empty log.
  int64_t now = 0;
  int64_t perCall;
  // The size of each repetition in the order requested, which shows how the driver chose its
  // counts.
  std::vector<int64_t> counts;
  // The returned function refers to this object, as the clock does, so the object must outlive
  // both. Time moves only here: reading the clock costs nothing, which makes the results exact.
  BenchmarkUtils::Repetition repetition() {
    return [this](int64_t n) {
      counts.push_back(n);
      now += n * perCall;
      return Value::null();
    };
  }
  BenchmarkUtils::Clock clock() {
    return [this] { return now; };
  }
};

// With 3000 ns the warm-up lasts until 2000 ns have passed in total. At 100 ns per call the counts
// 1, 2, 5, 10 and 20 bring the clock to 100, 300, 800, 1800 and 3800, where it stops. The result,
// 50, is the next count in the series and not the last one run.
TEST(BenchmarkDriver, WarmupCountsGrowOneTwoFiveUntilTwoThirdsOfTheTime) {
  SimulatedWork work{0, 100, {}};
  EXPECT_EQ(BenchmarkUtils::runWarmupIteration(work.repetition(), 3000, work.clock()), 50);
  EXPECT_EQ(work.counts, (std::vector<int64_t>{1, 2, 5, 10, 20}));
  // One call already takes far longer than the whole iteration, so the warm-up ends after it and
  // still returns the following count, 2.
  SimulatedWork slow{0, 1'000'000, {}};
  EXPECT_EQ(BenchmarkUtils::runWarmupIteration(slow.repetition(), 3000, slow.clock()), 2);
  EXPECT_EQ(slow.counts, (std::vector<int64_t>{1}));
}

// The arguments are the number of iterations, the time of each, and whether to keep the samples. A
// sample is the time per call: 50 calls take 5000 ns, which gives 100, and equal samples leave a
// deviation of 0.
TEST(BenchmarkDriver, StatisticsOfTheMeasuredIterations) {
  SimulatedWork work{0, 100, {}};
  BenchmarkUtils::Result r = BenchmarkUtils::measure(3, 3000, true, work.repetition(), work.clock());
  EXPECT_EQ(r.iterations, 3);
  EXPECT_EQ(r.repetitions, 50);
  ASSERT_TRUE(r.samples);
  EXPECT_EQ(*r.samples, (std::vector<double>{100, 100, 100}));
  EXPECT_EQ(r.min, 100);
  EXPECT_EQ(r.mean, 100);
  EXPECT_EQ(r.stdev, 0);
  // A single sample has no deviation, so the result is NaN and not 0. Without the flag the samples
  // are left unset instead of empty.
  BenchmarkUtils::Result one = BenchmarkUtils::measure(1, 3000, false, work.repetition(), work.clock());
  EXPECT_TRUE(std::isnan(one.stdev));
  EXPECT_FALSE(one.samples);
  // With no iterations nothing is called, not even for the warm-up. The minimum and maximum keep
  // their starting values, the largest double and its negative, which any real sample would
  // replace.
  SimulatedWork none{0, 100, {}};
  BenchmarkUtils::Result zero = BenchmarkUtils::measure(0, 3000, true, none.repetition(), none.clock());
  EXPECT_TRUE(none.counts.empty());
  EXPECT_EQ(zero.repetitions, 0);
  EXPECT_EQ(zero.min, std::numeric_limits<double>::max());
  EXPECT_EQ(zero.max, -std::numeric_limits<double>::max());
  EXPECT_TRUE(std::isnan(zero.error));
}

TEST(BenchmarkDriver, RoundingTakesHalvesUp) {
  EXPECT_EQ(BenchmarkUtils::roundHalfUp(2.5), 3);
  // Halves go towards positive infinity, so -2.5 becomes -2; rounding away from zero would give
  // -3.
  EXPECT_EQ(BenchmarkUtils::roundHalfUp(-2.5), -2);
  // This is the largest double below one half. Adding 0.5 to it gives exactly 1.0 in floating
  // point, so a plain `floor(x + 0.5)` would return 1.
  EXPECT_EQ(BenchmarkUtils::roundHalfUp(0.49999999999999994), 0);
  EXPECT_EQ(BenchmarkUtils::roundHalfUp(2000.0 / 3.0 * 2), 1333);
  // Iteration times of any Float amount: saturated, NaN as 0.
  EXPECT_EQ(BenchmarkUtils::roundHalfUp(std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_EQ(BenchmarkUtils::roundHalfUp(std::numeric_limits<double>::infinity()), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(BenchmarkUtils::roundHalfUp(-std::numeric_limits<double>::infinity()), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(BenchmarkUtils::roundHalfUp(1e300), std::numeric_limits<int64_t>::max());
  // -2^63 is exactly representable as a double and fits in the range, so it must come through
  // unchanged at the edge where saturation begins.
  EXPECT_EQ(BenchmarkUtils::roundHalfUp(-9223372036854775808.0), std::numeric_limits<int64_t>::min());
}

TEST(BenchmarkDriver, AnIterationTimeBeyondHalfTheRangeStillWarmsUpForTwoThirdsOfIt) {
  // Two thirds of the longest time are about 6.15e18 ns, reached after the counts 1, 2 and 5.
  SimulatedWork work{0, 1'000'000'000'000'000'000, {}};
  // The clock reaches 1e18, 3e18 and 8e18, still below the Int limit of about 9.22e18; a further
  // repetition of 10 would overflow it. Doubling the iteration time before dividing by three would
  // overflow as well, so the threshold has to be computed another way.
  EXPECT_EQ(BenchmarkUtils::runWarmupIteration(work.repetition(), std::numeric_limits<int64_t>::max(), work.clock()), 10);
  EXPECT_EQ(work.counts, (std::vector<int64_t>{1, 2, 5}));
}

// Reads durations back from a result object for the tests below.
class BenchmarkResults : public MemberTest {
 protected:
  // Reads `name` of the result object as "<amount> <unit ordinal>".
  std::pair<double, DurationUnit> duration(VmTyped* result, const char* name) {
    Value v = VmUtils::readMember(result, MemberKey(Identifier::get(std::string_view(name))));
    auto* d = v.dyn<VmDuration>();
    return {d->getValue(), d->getUnit()};
  }
};

// The mean is given in nanoseconds, and its size decides the unit in which it is reported.
TEST_F(BenchmarkResults, TheMeanChoosesTheUnit) {
  // This source declares only the result class. Its properties are typed `Any`, so numbers,
  // durations and null are all accepted.
  loader_.addSource("vyl:Benchmark", "module vyl.Benchmark\nclass BenchmarkResult { iterations: Any; repetitions: Any; "
                                     "samples: Any; min: Any; max: Any; mean: Any; stdev: Any; error: Any }\n");
  struct Case {
    double mean;
    DurationUnit unit;
    double amount;
  };
  // A unit begins at exactly one whole: 999 stays in nanoseconds, while 1000 becomes 1.0
  // microseconds. A NaN mean is reported in seconds and stays NaN.
  for (const Case& c : {Case{999, DurationUnit::NANOS, 999}, Case{1000, DurationUnit::MICROS, 1.0},
                        Case{2.5e6, DurationUnit::MILLIS, 2.5}, Case{3e9, DurationUnit::SECONDS, 3.0},
                        Case{std::nan(""), DurationUnit::SECONDS, std::nan("")}}) {
    BenchmarkUtils::Result r;
    r.mean = c.mean;
    Ref<VmTyped> result = BenchmarkUtils::createResult(r);
    auto [amount, unit] = duration(result.get(), "mean");
    EXPECT_EQ(unit, c.unit) << c.mean;
    // NaN does not equal itself, so this case needs `isnan` on both sides.
    if (std::isnan(c.amount)) EXPECT_TRUE(std::isnan(amount));
    else EXPECT_EQ(amount, c.amount);
  }
  // A result without samples shows null for that property, not an empty list.
  BenchmarkUtils::Result r;
  Ref<VmTyped> result = BenchmarkUtils::createResult(r);
  EXPECT_TRUE(VmUtils::readMember(result.get(), MemberKey(Identifier::get(std::string_view("samples")))).isNull());
}

}  // namespace
}  // namespace vyl::core::stdlibtest

namespace vyl::core::stdlibtest {
namespace {

TEST_F(BenchmarkResults, MicrobenchmarkEvaluatesTheExpressionEachRepetition) {
  loader_.addSource("vyl:Benchmark", "module vyl.Benchmark\nclass BenchmarkResult { iterations: Any; repetitions: Any; "
                                     "samples: Any; min: Any; max: Any; mean: Any; stdev: Any; error: Any }\n");
  // The expression reads another property, so it is not a constant and can be measured; a literal
  // is refused at the end of this test.
  std::string uri = addModule("bench", "iterations = 2\niterationTime = 1.ms\nisVerbose = true\nexpression = iterations\n");
  Value benchmark = Value::ofHeap(loader_.load(uri));
  Value result = call("vyl.Benchmark#Microbenchmark.run", stdlib::registry::kMethod0, benchmark);
  auto* object = result.dyn<VmTyped>();
  ASSERT_TRUE(object);
  EXPECT_EQ(VmUtils::readMember(object, MemberKey(Identifier::get(std::string_view("iterations")))).asInt(), 2);
  int64_t repetitions = VmUtils::readMember(object, MemberKey(Identifier::get(std::string_view("repetitions")))).asInt();
  // The real clock decides the count, so only a lower bound can hold. It is 2, because the warm-up
  // runs at least one call and returns the count after it.
  EXPECT_GE(repetitions, 2);
  Value samples = VmUtils::readMember(object, MemberKey(Identifier::get(std::string_view("samples"))));
  ASSERT_TRUE(samples.dyn<VmList>());
  // One sample is kept for each iteration, whatever the number of repetitions in it.
  EXPECT_EQ(samples.dyn<VmList>()->getLength(), 2);

  // The body runs in each repetition (a cached value would not fail).
  std::string failing = addModule("failing", "iterations = 1\niterationTime = 1.ms\nisVerbose = false\nexpression = throw(\"boom\")\n");
  EXPECT_EQ(show("vyl.Benchmark#Microbenchmark.run", stdlib::registry::kMethod0, Value::ofHeap(loader_.load(failing))),
            "error: boom");

  // A literal is refused with an error, since there is no evaluation to time.
  std::string constant = addModule("constant", "iterations = 2\niterationTime = 1.ms\nisVerbose = false\nexpression = 42\n");
  EXPECT_EQ(show("vyl.Benchmark#Microbenchmark.run", stdlib::registry::kMethod0, Value::ofHeap(loader_.load(constant))),
            "error: Microbenchmark is a constant expression.");
}

}  // namespace
}  // namespace vyl::core::stdlibtest

namespace vyl::core::stdlibtest {
namespace {

// Output and parser benchmarks load their module anew in every repetition: the module cache
// would answer the first load's module, whose output traces only once.
TEST(BenchmarkModules, OutputAndParserBenchmarksBypassTheModuleCache) {
  // The command runs as a separate process in its own directory, so the module cache under test is
  // that of a real run.
  cli::test::TempDir dir;
  // Each evaluation of this module writes one trace line to the error output, which makes the
  // loads countable.
  dir.write("target.vyl", "x = trace(1)\n");
  // The "uri" entry gives text and a URI together. Its text traces 2 where the file traces 1, so
  // the two sources can be told apart in the output.
  dir.write("bench.vyl",
            "amends \"vyl:Benchmark\"\niterations = 1\niterationTime = 1.ms\n"
            "outputBenchmarks { [\"target\"] { sourceModule = import(\"target.vyl\") } }\n"
            "parserBenchmarks { [\"text\"] { sourceText = \"x = 1\" }\n"
            "  [\"uri\"] { sourceText = \"x = trace(2)\"; sourceUri = \"file://" +
                (dir.path() / "target.vyl").string() + "\" } }\n");
  cli::test::ProcessResult r = cli::test::runVyl(
      {"eval", "-x",
       "let (o = report.outputBenchmarks[\"target\"]) let (p = report.parserBenchmarks)"
       " List(o.iterations, o.repetitions >= 2, p[\"text\"].repetitions >= 2, p[\"uri\"].iterations)",
       "bench.vyl"},
      dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "List(1, true, true, 1)");
  // Counts the occurrences of the trace line. The increment moves past the start of the last hit;
  // without it, `find` would return the same position forever.
  size_t traces = 0;
  for (size_t at = 0; (at = r.err.find("TRACE: 1 = 1", at)) != std::string::npos; ++at) ++traces;
  EXPECT_GE(traces, 3u) << r.err;  // a warm-up call and at least two measured ones
  EXPECT_EQ(r.err.find("TRACE: 2"), std::string::npos) << r.err;  // parsing evaluates nothing
}

}  // namespace
}  // namespace vyl::core::stdlibtest
