// Rendering a mapping amended one entry at a time, thousands of levels deep: the member walk
// finds each key's first and nearest definition once per key, not once per level.
#include <benchmark/benchmark.h>

#include <optional>

#include "../context/bench_context.h"
#include "core/runtime/vm_function.h"
#include "core/runtime/vm_string.h"

namespace {

using namespace vyl::core;
using namespace vyl::core::runtime;

class Fixture {
 public:
  Fixture() {
    texts_->texts["file:///bench/chain.vyl"] =
        "json = (n) -> new JsonRenderer {}.renderDocument(\n"
        "  IntSeq(1, n).fold(new Mapping {}, (m, i) -> (m) { [\"k\\(i)\"] = i }))\n";
    context_ = vyl::bench::newContext(texts_);
    enter_.emplace(*context_);
    module_ = vyl::bench::loadModule("file:///bench/chain.vyl");
    json_ = VmUtils::readMember(module_.get(), MemberKey(Identifier::get(std::string_view("json"))));
  }

  // Builds a fresh chain of `depth` levels and renders it; answers the length of the text.
  int64_t render(int64_t depth) {
    return static_cast<int64_t>(json_.as<VmFunction>()->apply(Value::ofInt(depth)).asString()->length());
  }

 private:
  std::shared_ptr<vyl::bench::TextModules> texts_ = std::make_shared<vyl::bench::TextModules>();
  std::unique_ptr<VmContext> context_;
  std::optional<VmContext::Enter> enter_;
  Ref<VmTyped> module_;
  Value json_;
};

void BM_RenderAmendChain(benchmark::State& state) {
  static Fixture f;
  for (auto _ : state) benchmark::DoNotOptimize(f.render(state.range(0)));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RenderAmendChain)->Arg(8)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace
