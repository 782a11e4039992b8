// Glob patterns that grow long: a character class of many members, and a run of plain parts
// after a wildcard part, each walked over a small in-memory tree.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/module/module_key.h"
#include "core/security_manager.h"
#include "core/util/glob_resolver.h"

using namespace vyl::core;
using util::GlobResolver;

namespace {

class AllowAll : public SecurityManager {
 public:
  void checkResolveModule(const util::Uri&) override {}
  void checkReadResource(const util::Uri&) override {}
  std::optional<std::filesystem::path> resolveSecurePath(const util::Uri&, bool) override { return std::nullopt; }
};

// Two directories under peer:/d/, each holding the file the pattern's run ends at.
class TwoDirectories : public module::ReaderBase {
 public:
  bool hasHierarchicalUris() const override { return true; }
  bool isGlobbable() const override { return true; }
  std::vector<module::PathElement> listElements(SecurityManager&, const util::Uri& base) override {
    if (base.toString() == "peer:/d/") return {{"s", true}, {"t", true}};
    return {};
  }
  bool hasElement(SecurityManager&, const util::Uri&) override { return true; }
};

void appendUtf8(std::string& out, char32_t c) {
  out += static_cast<char>(0xE0 | (c >> 12));
  out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out += static_cast<char>(0x80 | (c & 0x3F));
}

// A class of n members from the CJK block, compiled: distinct characters (range(1) == 0) or
// distinct two-character ranges (range(1) == 1). Each round's pattern ends in a name of its own,
// so that it is compiled anew rather than taken from the process's cache.
void BM_GlobClassOfManyMembers(benchmark::State& state) {
  std::string pattern = "[";
  for (int64_t i = 0; i < state.range(0); ++i) {
    char32_t c = 0x4E00 + static_cast<char32_t>(2 * i);
    appendUtf8(pattern, c);
    if (state.range(1) == 1) {
      pattern += '-';
      appendUtf8(pattern, c + 1);
    }
  }
  pattern += "]";
  static int64_t round = 0;  // across repetitions too, which would otherwise hit the cache
  for (auto _ : state) benchmark::DoNotOptimize(GlobResolver::toRegexPattern(pattern + std::to_string(round++)));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_GlobClassOfManyMembers)
    ->ArgsProduct({{1000, 4000, 10000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// "peer:/d/*/b/b/.../b/x": n plain parts after the wildcard, resolved for both directories.
void BM_GlobPlainPartsAfterAWildcard(benchmark::State& state) {
  std::string pattern = "peer:/d/*/";
  for (int64_t i = 0; i < state.range(0); ++i) pattern += "b/";
  pattern += "x";
  AllowAll sm;
  TwoDirectories reader;
  for (auto _ : state) {
    auto result = GlobResolver::resolveGlob(sm, reader, nullptr, std::nullopt, pattern);
    if (result.elements().size() != 2) state.SkipWithError("expected two matches");
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_GlobPlainPartsAfterAWildcard)->RangeMultiplier(4)->Range(1000, 16000)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// peer:/d/ over a chain of directories "a/a/.../a" `depth` deep, whose last directory holds the
// file "x.y".
class NestedChain : public module::ReaderBase {
 public:
  explicit NestedChain(int64_t depth) : depth_(depth) {}
  bool hasHierarchicalUris() const override { return true; }
  bool isGlobbable() const override { return true; }
  std::vector<module::PathElement> listElements(SecurityManager&, const util::Uri& base) override {
    std::string path = base.toString();
    int64_t level = static_cast<int64_t>(std::count(path.begin(), path.end(), '/')) - 2;
    if (level < depth_) return {{"a", true}};
    return {{"x.y", false}};
  }
  bool hasElement(SecurityManager&, const util::Uri&) override { return true; }

 private:
  int64_t depth_;
};

// "peer:/d/**.y" over a chain of n nested directories: n + 1 listings, one match at the bottom.
void BM_GlobDoubleStarDownANestedChain(benchmark::State& state) {
  AllowAll sm;
  NestedChain reader(state.range(0));
  for (auto _ : state) {
    auto result = GlobResolver::resolveGlob(sm, reader, nullptr, std::nullopt, "peer:/d/**.y");
    if (result.elements().size() != 1) state.SkipWithError("expected one match");
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_GlobDoubleStarDownANestedChain)->RangeMultiplier(4)->Range(1000, 16000)->Unit(benchmark::kMillisecond);

}  // namespace
