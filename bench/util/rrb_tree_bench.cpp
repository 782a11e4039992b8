// The persistent vector against std::vector: append, index, concatenate, iterate.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "bench_values.h"
#include "core/util/rrb_tree.h"

namespace {

using vyl::bench::Handle;
using vyl::core::util::RrbTree;

// Compares RrbTree with std::vector on appending, indexing, iterating and concatenating, with
// Handle elements and, for some of the reads, plain 64-bit integers. The make and valueOf helpers
// turn a position into an element and an element back into a number, so one template serves both
// types. Inputs are built outside the timed loops except where building is what is timed. Reads go
// into a sum that is handed to DoNotOptimize, without which they could be dropped. This counter is
// shared by the Handles made here.
std::uint32_t counter = 0;

// The branch is picked at compile time and only that one is instantiated for T, so
// make<std::int64_t>(5) is 5 and make<Handle>(5) is a Handle built from the counter and 5.
template <class T>
T make(std::int64_t i) {
  if constexpr (std::is_same_v<T, Handle>) {
    return Handle(&counter, i);
  } else {
    return static_cast<T>(i);
  }
}
template <class T>
std::int64_t valueOf(const T& x) {
  if constexpr (std::is_same_v<T, Handle>) {
    return x.payload();
  } else {
    return x;
  }
}

// Appends the elements for 0 to n - 1 to a mutable builder and then gives the builder up:
// immutable() is called on an rvalue, and the builder is not used again.
template <class T>
typename RrbTree<T>::ImRrbt tree(std::int64_t n) {
  typename RrbTree<T>::MutRrbt builder;
  for (std::int64_t i = 0; i < n; ++i) builder.append(make<T>(i));
  return std::move(builder).immutable();
}
template <class T>
std::vector<T> vec(std::int64_t n) {
  std::vector<T> out;
  for (std::int64_t i = 0; i < n; ++i) out.push_back(make<T>(i));
  return out;
}
// The same elements as tree<T>(n), joined from pieces of uneven sizes, so that the inner nodes
// are unevenly filled and lookups search their size tables.
template <class T>
typename RrbTree<T>::ImRrbt joinedTree(std::int64_t n) {
  // A fixed seed gives the same piece sizes in every run, so timings of the joined tree stay
  // comparable.
  std::mt19937 random(11);
  typename RrbTree<T>::ImRrbt out;
  for (std::int64_t start = 0; start < n;) {
    // A piece has 45 to 2044 elements, cut down to what is left at the end; for n = 32 there is a
    // single piece of 32.
    const std::int64_t length = std::min<std::int64_t>(n - start, 45 + static_cast<std::int64_t>(random() % 2000));
    typename RrbTree<T>::MutRrbt piece;
    for (std::int64_t i = start; i < start + length; ++i) piece.append(make<T>(i));
    out = out.join(std::move(piece).immutable());
    start += length;
  }
  return out;
}
std::vector<std::int32_t> randomIndexes(std::int64_t n) {
  std::mt19937 random(7);
  std::vector<std::int32_t> out(4096);
  // The remainder keeps each index within 0 to n - 1, so n must be above zero. Indexes may repeat.
  for (auto& i : out) i = static_cast<std::int32_t>(random() % static_cast<std::uint64_t>(n));
  return out;
}

// Append

template <class T>
void BM_AppendBuilder(benchmark::State& state) {
  for (auto _ : state) {
    auto v = tree<T>(state.range(0));
    benchmark::DoNotOptimize(v);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
template <class T>
void BM_AppendPersistent(benchmark::State& state) {
  for (auto _ : state) {
    typename RrbTree<T>::ImRrbt v;
    // Each step assigns the vector that append returns over the one before it, so the cost of
    // replacing the old value is timed too.
    for (std::int64_t i = 0; i < state.range(0); ++i) v = v.append(make<T>(i));
    benchmark::DoNotOptimize(v);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
template <class T>
void BM_AppendStdVector(benchmark::State& state) {
  for (auto _ : state) {
    auto v = vec<T>(state.range(0));
    benchmark::DoNotOptimize(v);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Index

// Random reads of v, whatever its shape.
template <class T>
[[gnu::always_inline]] inline void indexRandom(benchmark::State& state, const typename RrbTree<T>::ImRrbt& v) {
  // Indexes are drawn from the benchmark argument, not from v.size(), so a caller must pass a v of
  // at least that many elements.
  auto indexes = randomIndexes(state.range(0));
  std::int64_t sum = 0;
  for (auto _ : state) {
    for (std::int32_t i : indexes) sum += valueOf(v.get(i));
  }
  benchmark::DoNotOptimize(sum);
  // One pass makes 4096 reads whatever the size of v, so items are counted from the index list.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(indexes.size()));
}
template <class T>
void BM_IndexRandom(benchmark::State& state) {
  indexRandom<T>(state, tree<T>(state.range(0)));
}
template <class T>
void BM_IndexRandomJoined(benchmark::State& state) {
  indexRandom<T>(state, joinedTree<T>(state.range(0)));
}
// The second part of a cut at the first leaf's end: the same even leaves, with an empty focus.
template <class T>
void BM_IndexRandomCut(benchmark::State& state) {
  // The 32 extra elements make up for those cut off: for 1000, a tree of 1032 leaves 1000, and
  // indexes up to 999 stay in range.
  indexRandom<T>(state, tree<T>(state.range(0) + 32).split(32).second);
}
// One element put in front: a focus of one at the start, the tree built by appends behind it.
template <class T>
void BM_IndexRandomPrepended(benchmark::State& state) {
  // Starts one short so that the inserted element brings the size back to the argument: 999 and 1
  // for 1000.
  indexRandom<T>(state, tree<T>(state.range(0) - 1).insert(0, make<T>(-1)));
}
// The same reads from a std::vector, through `operator[]` or through the bounds-checked `at`.
// `at` is checked as the tree's own `get` is: the test and its throw keep the compiler from
// vectorising the loop, as they do for the tree.
template <class T, bool checked>
void indexRandomStd(benchmark::State& state) {
  auto v = vec<T>(state.range(0));
  auto indexes = randomIndexes(state.range(0));
  std::int64_t sum = 0;
  for (auto _ : state) {
    for (std::int32_t i : indexes) {
      const auto at = static_cast<std::size_t>(i);
      if constexpr (checked) {
        sum += valueOf(v.at(at));
      } else {
        sum += valueOf(v[at]);
      }
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(indexes.size()));
}
template <class T>
void BM_IndexRandomStdVector(benchmark::State& state) {
  indexRandomStd<T, false>(state);
}
template <class T>
void BM_IndexRandomStdVectorAt(benchmark::State& state) {
  indexRandomStd<T, true>(state);
}
template <class T>
void BM_IndexSequential(benchmark::State& state) {
  auto v = tree<T>(state.range(0));
  std::int64_t sum = 0;
  for (auto _ : state) {
    for (std::int32_t i = 0; i < v.size(); ++i) sum += valueOf(v.get(i));
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
template <class T>
void BM_IndexSequentialStdVector(benchmark::State& state) {
  auto v = vec<T>(state.range(0));
  std::int64_t sum = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < v.size(); ++i) sum += valueOf(v[i]);
    // Tells the compiler that memory may have changed, so it cannot reuse one pass's reads for the
    // next.
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Iterate

template <class T>
void BM_Iterate(benchmark::State& state) {
  auto v = tree<T>(state.range(0));
  // The sum is carried from pass to pass and not reset. With a million integers a pass adds
  // 499,999,500,000, so 64 bits have room for about 18 million passes.
  std::int64_t sum = 0;
  for (auto _ : state) {
    for (const T& x : v) sum += valueOf(x);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
template <class T>
void BM_IterateForEach(benchmark::State& state) {
  auto v = tree<T>(state.range(0));
  std::int64_t sum = 0;
  for (auto _ : state) {
    v.forEach([&](const T& x) { sum += valueOf(x); });
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
template <class T>
void BM_IterateReverseCursor(benchmark::State& state) {
  auto v = tree<T>(state.range(0));
  std::int64_t sum = 0;
  for (auto _ : state) {
    // A new cursor per pass starts past the last element, so the first previous() gives the
    // element at size - 1.
    auto cursor = v.listIterator(v.size());
    while (cursor.hasPrevious()) sum += valueOf(cursor.previous());
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
template <class T>
void BM_IterateStdVector(benchmark::State& state) {
  auto v = vec<T>(state.range(0));
  std::int64_t sum = 0;
  for (auto _ : state) {
    for (const T& x : v) sum += valueOf(x);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Concatenate: two halves into one

template <class T>
void BM_Join(benchmark::State& state) {
  auto a = tree<T>(state.range(0) / 2);
  auto b = tree<T>(state.range(0) / 2);
  for (auto _ : state) {
    // The same a and b serve every pass, so join must leave both unchanged.
    auto joined = a.join(b);
    benchmark::DoNotOptimize(joined);
  }
}
template <class T>
void BM_ConcatElementwise(benchmark::State& state) {
  auto a = tree<T>(state.range(0) / 2);
  auto b = tree<T>(state.range(0) / 2);
  for (auto _ : state) {
    auto joined = a.concat(b);
    benchmark::DoNotOptimize(joined);
  }
}
template <class T>
void BM_ConcatStdVector(benchmark::State& state) {
  auto a = vec<T>(state.range(0) / 2);
  auto b = vec<T>(state.range(0) / 2);
  for (auto _ : state) {
    // The copy keeps a intact for the next pass, because insert changes the vector it is called
    // on.
    std::vector<T> joined = a;
    joined.insert(joined.end(), b.begin(), b.end());
    benchmark::DoNotOptimize(joined);
  }
}

// Expands to calls chained onto BENCHMARK(...). The concatenation benchmarks halve the size, so 32
// means 16 and 16. Zero would not work as a size, as randomIndexes takes a remainder by it.
#define SIZES ->Arg(32)->Arg(1000)->Arg(100000)->Arg(1000000)
BENCHMARK(BM_AppendBuilder<Handle>) SIZES;
BENCHMARK(BM_AppendPersistent<Handle>) SIZES;
BENCHMARK(BM_AppendStdVector<Handle>) SIZES;
BENCHMARK(BM_IndexRandom<Handle>) SIZES;
BENCHMARK(BM_IndexRandomJoined<Handle>) SIZES;
BENCHMARK(BM_IndexRandomCut<Handle>) SIZES;
BENCHMARK(BM_IndexRandomPrepended<Handle>) SIZES;
BENCHMARK(BM_IndexRandomStdVector<Handle>) SIZES;
BENCHMARK(BM_IndexRandomStdVectorAt<Handle>) SIZES;
BENCHMARK(BM_IndexSequential<Handle>) SIZES;
BENCHMARK(BM_IndexSequentialStdVector<Handle>) SIZES;
BENCHMARK(BM_IndexRandom<std::int64_t>) SIZES;
BENCHMARK(BM_IndexRandomStdVector<std::int64_t>) SIZES;
BENCHMARK(BM_Iterate<Handle>) SIZES;
BENCHMARK(BM_IterateForEach<Handle>) SIZES;
BENCHMARK(BM_IterateReverseCursor<Handle>) SIZES;
BENCHMARK(BM_IterateStdVector<Handle>) SIZES;
BENCHMARK(BM_Iterate<std::int64_t>) SIZES;
BENCHMARK(BM_IterateForEach<std::int64_t>) SIZES;
BENCHMARK(BM_IterateStdVector<std::int64_t>) SIZES;
BENCHMARK(BM_Join<Handle>) SIZES;
BENCHMARK(BM_ConcatElementwise<Handle>) SIZES;
BENCHMARK(BM_ConcatStdVector<Handle>) SIZES;

}  // namespace
