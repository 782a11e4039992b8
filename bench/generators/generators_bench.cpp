// Generator bodies: a `for` over 1,000,000 elements building a listing whose elements read
// the loop variable (each keeps its iteration's frame), forced, and rendered to JSON; the same
// over an IntSeq; and a mapping of constant entries (no frame kept, one frame for the loop).
// Also one body of 8,000 sibling loops of one iteration each, built and forced: each loop and
// each member it generates describes only the slots of its own nesting, not of the loops before.
// And 40 nested bodies that each hold a property before a `when`, built and read: each body is
// built once, so the cost grows with the depth, not twice over per level.
// And a function of two parameters whose listing nests two loops, 1,000 by 1,000 elements that
// each read both loop variables and a parameter: built and never read, and built and forced;
// and a mapping of 1,000,000 entries from loops with key and value names and a `when`: every
// generated member keeps its loop's bindings, and what that costs per member is measured.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>

#include "../context/bench_context.h"
#include "core/runtime/vm_int_seq.h"
#include "core/runtime/vm_list.h"
#include "core/runtime/vm_listing_or_mapping.h"
#include "core/runtime/vm_object.h"
#include "core/runtime/vm_string.h"

namespace {

using namespace vyl::core;
using namespace vyl::core::runtime;

constexpr int64_t kCount = 1'000'000;

// The benchmarked module, loaded once into one context: each function builds one object from
// its iterable; `json` renders the built listing with the JSON renderer.
class Fixture {
 public:
  Fixture()
      : module_("file:///bench/generators.vyl",
                "local function build(xs) = new Listing { for (x in xs) { x } }\n"
                "listing = (xs) -> build(xs)\n"
                "json = (xs) -> new JsonRenderer {}.renderDocument(build(xs))\n"
                "mapping = (xs) -> new Mapping { for (x in xs) { [x] = true } }\n") {
    VmList::Builder b;
    for (int64_t i = 0; i < kCount; ++i) b.add(Value::ofInt(i));
    list_ = Value::of(b.buildList());
    seq_ = Value::of(VmIntSeq::create(0, kCount - 1, 1));
  }

  // Builds the object and forces every member value; answers the number of values.
  int64_t build(const char* function, const Value& iterable) {
    Value result = module_.call(function, iterable);
    auto* object = result.as<VmObject>();
    object->force(false);
    return static_cast<int64_t>(object->getCachedValues().size());
  }

  // Builds the listing and renders it; answers the length of the JSON text.
  int64_t json(const Value& iterable) {
    return static_cast<int64_t>(module_.call("json", iterable).asString()->length());
  }

  const Value& list() const { return list_; }
  const Value& seq() const { return seq_; }

 private:
  vyl::bench::ModuleFixture module_;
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
  for (auto _ : state) benchmark::DoNotOptimize(f.build("listing", f.list()));
  reportPeakMemory(state);
}
BENCHMARK(BM_ForListingOverList)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ForListingOverIntSeq(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.build("listing", f.seq()));
  reportPeakMemory(state);
}
BENCHMARK(BM_ForListingOverIntSeq)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ForMappingOfConstants(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.build("mapping", f.list()));
  reportPeakMemory(state);
}
BENCHMARK(BM_ForMappingOfConstants)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ForListingRenderedToJson(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.json(f.list()));
  reportPeakMemory(state);
}
BENCHMARK(BM_ForListingRenderedToJson)->Unit(benchmark::kMillisecond)->Iterations(5);

constexpr int64_t kSiblingLoops = 8'000;

void BM_SiblingLoopsBuiltAndForced(benchmark::State& state) {
  std::string source = "x = new Mapping {\n";
  for (int64_t i = 0; i < kSiblingLoops; ++i)
    source += "  for (v in List(" + std::to_string(i) + ")) { [\"k" + std::to_string(i) + "\"] = v }\n";
  source += "}\n";
  int64_t size = 0;
  for (auto _ : state) {
    vyl::bench::ModuleFixture module("file:///bench/sibling_loops.vyl", source);
    Value x = VmUtils::readMember(module.module(), MemberKey(Identifier::get(std::string_view("x"))));
    x.as<VmObject>()->force(false);
    size = static_cast<int64_t>(x.as<VmObject>()->getCachedValues().size());
    benchmark::DoNotOptimize(size);
  }
  if (size != kSiblingLoops) state.SkipWithError("not every generated entry was forced");
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.SetItemsProcessed(state.iterations() * kSiblingLoops);
}
BENCHMARK(BM_SiblingLoopsBuiltAndForced)->Unit(benchmark::kMillisecond)->Iterations(5);

constexpr int kNestedBodies = 40;

void BM_NestedGeneratorBodiesBuilt(benchmark::State& state) {
  std::string value = "1";
  for (int i = 0; i < kNestedBodies; ++i) value = "new Dynamic { a = " + value + "; when (true) { b = 2 } }";
  std::string source = "x = " + value + "\n";
  bool allRead = true;
  for (auto _ : state) {
    vyl::bench::ModuleFixture module("file:///bench/nested_generator_bodies.vyl", source);
    Value v = VmUtils::readMember(module.module(), MemberKey(Identifier::get(std::string_view("x"))));
    for (int i = 0; i < kNestedBodies; ++i)
      v = VmUtils::readMember(v.as<VmObject>(), MemberKey(Identifier::get(std::string_view("a"))));
    allRead = allRead && v.isInt() && v.asInt() == 1;
  }
  if (!allRead) state.SkipWithError("the innermost value was not read");
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_NestedGeneratorBodiesBuilt)->Unit(benchmark::kMillisecond)->Iterations(5);

constexpr int64_t kSide = 1'000;

// The nested loops' module: `grid` builds the listing, `mapping` the mapping.
vyl::bench::ModuleFixture& nestedModule() {
  static vyl::bench::ModuleFixture module(
      "file:///bench/nested_loops.vyl",
      "local function build(n, scale) = new Listing {\n"
      "  for (i in IntSeq(1, n)) { for (j in IntSeq(1, n)) { i * j * scale } }\n"
      "}\n"
      "grid = (n) -> build(n, 3)\n"
      "local function table(n, m) = new Mapping {\n"
      "  for (i in IntSeq(1, n)) {\n"
      "    for (k, v in m) { when (v % 2 == 0) { [i * 1000 + k] = v + i } else { [i * 1000 + k] = v - i } }\n"
      "  }\n"
      "}\n"
      "local m = IntSeq(0, 999).fold(Map(), (acc, k) -> acc.put(k, k))\n"
      "mapping = (n) -> table(n, m)\n");
  return module;
}

void reportNested(benchmark::State& state, int64_t size) {
  if (size != kSide * kSide) state.SkipWithError("not every member was generated");
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void BM_NestedForListingBuiltUnread(benchmark::State& state) {
  vyl::bench::ModuleFixture& module = nestedModule();
  int64_t size = 0;
  for (auto _ : state) {
    Value result = module.call("grid", Value::ofInt(kSide));
    size = result.as<VmListing>()->getLength();
    benchmark::DoNotOptimize(size);
  }
  reportNested(state, size);
}
BENCHMARK(BM_NestedForListingBuiltUnread)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_NestedForListingForced(benchmark::State& state) {
  vyl::bench::ModuleFixture& module = nestedModule();
  int64_t size = 0;
  for (auto _ : state) {
    Value result = module.call("grid", Value::ofInt(kSide));
    result.as<VmObject>()->force(false);
    size = static_cast<int64_t>(result.as<VmObject>()->getCachedValues().size());
  }
  reportNested(state, size);
}
BENCHMARK(BM_NestedForListingForced)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_NestedForMappingForced(benchmark::State& state) {
  vyl::bench::ModuleFixture& module = nestedModule();
  int64_t size = 0;
  for (auto _ : state) {
    Value result = module.call("mapping", Value::ofInt(kSide));
    result.as<VmObject>()->force(false);
    size = static_cast<int64_t>(result.as<VmObject>()->getCachedValues().size());
  }
  reportNested(state, size);
}
BENCHMARK(BM_NestedForMappingForced)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
