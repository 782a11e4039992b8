// Building sets and maps nested in one another level by level (`Set(Set(Set(...)))`, maps keyed
// by maps): each level hashes the one below, whose hash is kept, so the build takes time in
// proportion to the depth rather than to its square.
#include <benchmark/benchmark.h>

#include <optional>

#include "../context/bench_context.h"
#include "core/runtime/vm_function.h"

namespace {

using namespace vyl::core;
using namespace vyl::core::runtime;

class Fixture {
 public:
  Fixture() {
    texts_->texts["file:///bench/nested.vyl"] =
        "sets = (n) -> IntSeq(1, n).fold(Set(0), (s, i) -> Set(s)).length\n"
        "maps = (n) -> IntSeq(1, n).fold(Map(0, 0), (m, i) -> Map(m, i)).length\n";
    context_ = vyl::bench::newContext(texts_);
    enter_.emplace(*context_);
    module_ = vyl::bench::loadModule("file:///bench/nested.vyl");
    sets_ = VmUtils::readMember(module_.get(), MemberKey(Identifier::get(std::string_view("sets"))));
    maps_ = VmUtils::readMember(module_.get(), MemberKey(Identifier::get(std::string_view("maps"))));
  }

  int64_t sets(int64_t depth) { return sets_.as<VmFunction>()->apply(Value::ofInt(depth)).asInt(); }
  int64_t maps(int64_t depth) { return maps_.as<VmFunction>()->apply(Value::ofInt(depth)).asInt(); }

 private:
  std::shared_ptr<vyl::bench::TextModules> texts_ = std::make_shared<vyl::bench::TextModules>();
  std::unique_ptr<VmContext> context_;
  std::optional<VmContext::Enter> enter_;
  Ref<VmTyped> module_;
  Value sets_;
  Value maps_;
};

void BM_BuildNestedSets(benchmark::State& state) {
  static Fixture f;
  for (auto _ : state) benchmark::DoNotOptimize(f.sets(state.range(0)));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildNestedSets)->Arg(8)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_BuildNestedMaps(benchmark::State& state) {
  static Fixture f;
  for (auto _ : state) benchmark::DoNotOptimize(f.maps(state.range(0)));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildNestedMaps)->Arg(8)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
