// Errors thrown and caught in a loop: each run catches 20 errors (`test.catch`) that escape a
// function's chain of n nested `let`s, one a line, as a generated or long hand-written function
// may nest them. Each `let` the error passes adds the frame that the report shows at the
// `let`, a copy of the lines it spans, and the outermost one of the function replaces the rest.
#include <benchmark/benchmark.h>

#include <string>

#include "../context/bench_context.h"

namespace {

using namespace vyl::core;
using namespace vyl::core::runtime;

constexpr int kDepths[] = {8, 100, 400, 900};

// A function `fD` of D nested `let`s and a function `runD` catching n errors thrown in it, for
// each depth.
std::string nestedLetsModule() {
  std::string text = "import \"vyl:test\"\n";
  for (int depth : kDepths) {
    std::string d = std::to_string(depth);
    text += "function f" + d + "(x) =\n";
    for (int i = 0; i < depth; ++i) text += "  let (a" + std::to_string(i) + " = x + " + std::to_string(i) + ")\n";
    text += "  throw(\"failed\")\n";
    text += "run" + d + " = (n) -> IntSeq(1, n).fold(0, (acc, i) -> acc + test.catch(() -> f" + d + "(i)).length)\n";
  }
  return text;
}

const vyl::bench::ModuleFixture& fixture() {
  static vyl::bench::ModuleFixture f("file:///bench/lets.vyl", nestedLetsModule());
  return f;
}

void BM_CatchThroughNestedLets(benchmark::State& state) {
  const auto& f = fixture();
  std::string run = "run" + std::to_string(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(f.call(run.c_str(), Value::ofInt(20)).asInt());
  state.SetItemsProcessed(state.iterations() * 20);
}
BENCHMARK(BM_CatchThroughNestedLets)->Arg(8)->Arg(100)->Arg(400)->Arg(900)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
