// Generator bodies: a `for` over 1,000,000 elements building a listing whose elements read
// the loop variable (each keeps its iteration's frame), then forced; the same over an IntSeq;
// and a mapping of constant entries (no frame kept, one frame for the whole loop).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "core/ast/lambda/apply_vm_function_nodes.h"
#include "core/ast/node_arena.h"
#include "core/runtime/interim_module_loader.h"
#include "core/runtime/vm_function.h"
#include "core/runtime/vm_int_seq.h"
#include "core/runtime/vm_list.h"
#include "core/runtime/vm_object.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"

namespace {

using namespace vyl::core;
using namespace vyl::core::runtime;

constexpr int64_t kCount = 1'000'000;

// The benchmarked module, loaded once: each function builds one object from its iterable.
class Fixture {
 public:
  Fixture() : session_(loader_) {
    loader_.addSource("file:///bench/generators.vyl",
                      "listing = (xs) -> (Listing) { for (x in xs) { x } }\n"
                      "mapping = (xs) -> (Mapping) { for (x in xs) { [x] = true } }\n");
    module_ = loader_.load("file:///bench/generators.vyl");
    apply_ = ast::makeNode<ast::lambda::ApplyVmFunction1Node>();
    VmList::Builder b;
    for (int64_t i = 0; i < kCount; ++i) b.add(Value::ofInt(i));
    list_ = Value::of(b.buildList());
    seq_ = Value::of(VmIntSeq::create(0, kCount - 1, 1));
  }

  // Builds the object and forces every member value.
  int64_t run(const char* function, const Value& iterable) {
    auto* f = VmUtils::readMember(module_, MemberKey(Identifier::get(std::string_view(function)))).as<VmFunction>();
    Value result = apply_->execute(f, iterable);
    auto* object = result.as<VmObject>();
    object->force(false);
    return static_cast<int64_t>(object->getCachedValues().size());
  }

  const Value& list() const { return list_; }
  const Value& seq() const { return seq_; }

 private:
  InterimModuleLoader loader_;
  InterimModuleLoader::Session session_;
  VmTyped* module_;
  ast::lambda::ApplyVmFunction1Node* apply_;
  Value list_;
  Value seq_;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void reportPeakMemory(benchmark::State& state) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_ForListingOverList(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.run("listing", f.list()));
  reportPeakMemory(state);
}
BENCHMARK(BM_ForListingOverList)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ForListingOverIntSeq(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.run("listing", f.seq()));
  reportPeakMemory(state);
}
BENCHMARK(BM_ForListingOverIntSeq)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ForMappingOfConstants(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.run("mapping", f.list()));
  reportPeakMemory(state);
}
BENCHMARK(BM_ForMappingOfConstants)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
