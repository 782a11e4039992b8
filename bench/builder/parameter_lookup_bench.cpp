// Building a module whose one method has n parameters, all of which its body reads: every read
// resolves a name among the parameters while the tree is built.
#include <benchmark/benchmark.h>

#include <string>

#include "../context/bench_context.h"

namespace {

using namespace vyl::core::runtime;

std::string moduleText(int64_t n) {
  std::string params;
  std::string reads;
  for (int64_t i = 0; i < n; ++i) {
    if (i) {
      params += ", ";
      reads += ", ";
    }
    params += "a" + std::to_string(i);
    reads += "a" + std::to_string(i);
  }
  return "function f(" + params + ") = List(" + reads + ")\nx = 1\n";
}

void BM_BuildMethodOfManyParameters(benchmark::State& state) {
  auto texts = std::make_shared<vyl::bench::TextModules>();
  auto context = vyl::bench::newContext(texts);
  std::string text = moduleText(state.range(0));
  int64_t run = 0;
  {
    VmContext::Enter enter(*context);
    for (auto _ : state) {
      // A new URI each run: a module is built once per context and then cached.
      std::string uri = "file:///params" + std::to_string(run++) + ".vyl";
      texts->texts[uri] = text;
      benchmark::DoNotOptimize(vyl::bench::loadModule(uri).get());
    }
  }
  context->close();
}
BENCHMARK(BM_BuildMethodOfManyParameters)->Arg(250)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

}  // namespace
