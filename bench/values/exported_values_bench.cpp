// Exported values of the usual shape, a few levels of objects, lists and maps: their text,
// equality, hash and destruction, which walk the value with a work list rather than recursing.
#include <benchmark/benchmark.h>

#include "core/exported_values.h"

namespace {

using vyl::core::ExportedValue;
using vyl::core::VObject;

// An object of `width` properties: scalars, a list of scalars, a map and (above depth 0) an
// object one level down.
ExportedValue makeObject(int depth, int width) {
  static auto classInfo = vyl::core::VClassInfo::baseClass("Dynamic");
  VObject::Properties properties;
  for (int i = 0; i < width; ++i) {
    std::string name = "p" + std::to_string(i);
    switch (i % 4) {
      case 0:
        properties.emplace_back(name, int64_t(i));
        break;
      case 1:
        properties.emplace_back(name, std::string("text ") + name);
        break;
      case 2:
        properties.emplace_back(name, ExportedValue::list({int64_t(1), 2.5, true, std::string("x")}));
        break;
      default:
        properties.emplace_back(name, depth > 0 ? makeObject(depth - 1, width)
                                                : ExportedValue::map({{std::string("k"), int64_t(i)}}));
    }
  }
  return ExportedValue(std::shared_ptr<const VObject>(std::make_shared<VObject>(classInfo, std::move(properties))));
}

void BM_ExportedToString(benchmark::State& state) {
  ExportedValue v = makeObject(3, 8);
  for (auto _ : state) benchmark::DoNotOptimize(v.toString());
}
BENCHMARK(BM_ExportedToString);

void BM_ExportedEquals(benchmark::State& state) {
  ExportedValue a = makeObject(3, 8);
  ExportedValue b = makeObject(3, 8);
  for (auto _ : state) benchmark::DoNotOptimize(a == b);
}
BENCHMARK(BM_ExportedEquals);

void BM_ExportedHash(benchmark::State& state) {
  ExportedValue v = makeObject(3, 8);
  for (auto _ : state) benchmark::DoNotOptimize(v.hashCode());
}
BENCHMARK(BM_ExportedHash);

void BM_ExportedBuildAndFree(benchmark::State& state) {
  for (auto _ : state) {
    ExportedValue v = makeObject(3, 8);
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_ExportedBuildAndFree);

// Sets, maps and objects of `state.range(0)` members, equal but in reverse orders: equality must
// find each member's partner without trying every member of the other side.
ExportedValue wideSet(int n, bool reversed) {
  vyl::core::ExportedList elements;
  for (int i = 0; i < n; ++i) elements.push_back(int64_t(reversed ? n - 1 - i : i));
  return ExportedValue::set(std::move(elements));
}

ExportedValue wideMap(int n, bool reversed) {
  vyl::core::ExportedMap entries;
  for (int i = 0; i < n; ++i) {
    int k = reversed ? n - 1 - i : i;
    entries.emplace_back(std::string("key") + std::to_string(k), int64_t(k));
  }
  return ExportedValue::map(std::move(entries));
}

ExportedValue wideObject(int n, bool reversed) {
  VObject::Properties properties;
  for (int i = 0; i < n; ++i) {
    int k = reversed ? n - 1 - i : i;
    properties.emplace_back("p" + std::to_string(k), int64_t(k));
  }
  return ExportedValue(std::shared_ptr<const VObject>(
      std::make_shared<VObject>(vyl::core::VClassInfo::baseClass("Dynamic"), std::move(properties))));
}

template <ExportedValue (*Make)(int, bool)>
void BM_ExportedEqualsWide(benchmark::State& state) {
  ExportedValue a = Make(static_cast<int>(state.range(0)), false);
  ExportedValue b = Make(static_cast<int>(state.range(0)), true);
  for (auto _ : state) benchmark::DoNotOptimize(a == b);
}
// The same set below 200 levels of lists, past the depth where equality stops recursing and walks.
ExportedValue deepWideSet(int n, bool reversed) {
  ExportedValue v = wideSet(n, reversed);
  for (int i = 0; i < 200; ++i) v = ExportedValue::list({std::move(v)});
  return v;
}

BENCHMARK(BM_ExportedEqualsWide<wideSet>)->Name("BM_ExportedEqualsWideSet")->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExportedEqualsWide<wideMap>)->Name("BM_ExportedEqualsWideMap")->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExportedEqualsWide<wideObject>)->Name("BM_ExportedEqualsWideObject")->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExportedEqualsWide<deepWideSet>)->Name("BM_ExportedEqualsDeepWideSet")->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
