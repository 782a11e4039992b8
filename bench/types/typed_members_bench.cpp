// Evaluating and rendering modules whose cost is mostly the type checks of typed members: a
// listing of n records of a class with twenty typed properties (scalars, a nullable, a
// constrained Int, a string-literal union and an alias of one, a `Listing<Int>` and a
// `Mapping<String, Int>`); records of unions and aliases of unions; records of constrained
// and sized-integer properties; records holding `Listing<Listing<Int>>`s; records whose listing and
// mapping properties are left undefined; strings cut into characters; calls with alias-typed
// parameters; and constraints that read built-in properties.
#include <benchmark/benchmark.h>

#include <string>

#include "../context/bench_context.h"
#include "core/runtime/stack_guard.h"

namespace {

using namespace vyl::core;
using namespace vyl::core::runtime;

// A module whose `recs` is a `Listing<C>` of n instances of `C`, each made by `instance` (which
// may read `i`), after `declarations`; its hidden `x` is the length of its rendered text.
std::string recordsModule(const std::string& declarations, const std::string& instance, int n) {
  return declarations + "\nrecs: Listing<C> = new Listing {\n  for (i in IntSeq(1, " + std::to_string(n) +
         ")) {\n    new C {\n" + instance + "\n    }\n  }\n}\nhidden x = output.text.length\n";
}

// Each run loads the module into a new context and renders it.
void evaluateEach(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    StackGuard::runWithLargeStack([&] {
      auto texts = std::make_shared<vyl::bench::TextModules>();
      texts->texts["file:///bench/typed.vyl"] = text;
      auto context = vyl::bench::newContext(texts);
      {
        VmContext::Enter enter(*context);
        Ref<VmTyped> module = vyl::bench::loadModule("file:///bench/typed.vyl");
        benchmark::DoNotOptimize(VmUtils::readMember(module.get(), MemberKey(Identifier::get(std::string_view("x")))));
      }
      context->close();
    });
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_TwentyTypedProperties(benchmark::State& state) {
  const char* types[] = {"String",          "Int",        "Boolean", "Float",        "String?",
                         "Int(isPositive)", "\"a\"|\"b\"", "Kind",    "Listing<Int>", "Mapping<String, Int>"};
  const char* values[] = {"\"s\\(i)\"", "i",   "i % 2 == 0", "i * 1.5", "null", "i + 1", "\"b\"", "\"web\"",
                          "new Listing { i; i + 1 }", "new Mapping { [\"k\"] = i }"};
  std::string declarations = "typealias Kind = \"web\"|\"db\"|\"cache\"\nclass C {\n";
  std::string instance;
  for (int p = 0; p < 20; ++p) {
    declarations += "  p" + std::to_string(p) + ": " + types[p % 10] + "\n";
    instance += "      p" + std::to_string(p) + " = " + values[p % 10] + "\n";
  }
  evaluateEach(state, recordsModule(declarations + "}", instance, static_cast<int>(state.range(0))));
}
BENCHMARK(BM_TwentyTypedProperties)->Arg(2000)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Unions(benchmark::State& state) {
  evaluateEach(state, recordsModule(R"v(typealias Env = "dev"|"staging"|"prod"|"test"|"qa"
typealias Num = Int|Float
typealias Val = String|Int|Boolean|Float|Null
class C {
  env: Env
  n: Num
  v: Val
  w: String|Listing<Int>
  m: Int|String|Boolean
  o: (Int|String)?
})v",
                                    R"v(      env = if (i % 2 == 0) "prod" else "qa"
      n = if (i % 3 == 0) i else 1.5
      v = if (i % 2 == 0) "x" else false
      w = "w"
      m = if (i % 2 == 0) true else "s"
      o = if (i % 2 == 0) null else "z")v",
                                    static_cast<int>(state.range(0))));
}
BENCHMARK(BM_Unions)->Arg(5000)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Constraints(benchmark::State& state) {
  evaluateEach(state, recordsModule(R"v(typealias Port = Int(isBetween(1, 65535))
class C {
  a: Int(isPositive)
  b: String(length > 0)
  c: Port
  d: UInt16
  e: Int8
  f: String(!isEmpty, length < 100)
})v",
                                    R"v(      a = i; b = "x\(i)"; c = i % 60000 + 1; d = i; e = i % 100; f = "ab")v",
                                    static_cast<int>(state.range(0))));
}
BENCHMARK(BM_Constraints)->Arg(5000)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_NestedListings(benchmark::State& state) {
  evaluateEach(state, recordsModule(R"v(class C {
  rows: Listing<Listing<Int>>
  m: Mapping<String, Listing<String>>
})v",
                                    R"v(      rows { for (r in IntSeq(1, 5)) { new Listing { for (c in IntSeq(1, 5)) { r * c + i } } } }
      m { ["a"] { "x"; "y" } ["b"] { "z" } })v",
                                    static_cast<int>(state.range(0))));
}
BENCHMARK(BM_NestedListings)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);

// Records of two `Listing` and two `Mapping` properties left undefined: each read checks the type's
// one default.
void BM_UndefinedListings(benchmark::State& state) {
  evaluateEach(state, recordsModule(R"v(class C {
  name: String
  tags: Listing<String>
  ports: Listing<Int>
  labels: Mapping<String, String>
  env: Mapping<String, String>
})v",
                                    R"v(      name = "r\(i)")v", static_cast<int>(state.range(0))));
}
BENCHMARK(BM_UndefinedListings)->Arg(5000)->UseRealTime()->Unit(benchmark::kMillisecond);

// Strings of 22 or 23 characters cut into characters, each checked against `Char`.
void BM_Chars(benchmark::State& state) {
  evaluateEach(state, "x = IntSeq(1, " + std::to_string(state.range(0)) +
                          R"v().fold(0, (acc, i) -> acc + "abcdefghij\(i)klmnopqrs".chars.length))v");
}
BENCHMARK(BM_Chars)->Arg(5000)->UseRealTime()->Unit(benchmark::kMillisecond);

// Calls of a function whose parameters are typed with aliases of a class, of a union of string
// literals and of a constrained Int.
void BM_AliasParameters(benchmark::State& state) {
  evaluateEach(state, R"v(typealias Name = String
typealias Env = "dev"|"prod"|"qa"
typealias Port = Int(isBetween(0, 65535))
function f(n: Name, e: Env, p: Port): Int = p + n.length + e.length
envs = List("dev", "prod", "qa")
x = IntSeq(1, )v" + std::to_string(state.range(0)) +
                          R"v().fold(0, (acc, i) -> acc + f("x", envs[i % 3], i % 60000)))v");
}
BENCHMARK(BM_AliasParameters)->Arg(20000)->UseRealTime()->Unit(benchmark::kMillisecond);

// Records of properties whose constraints read built-in properties of `this` (`isPositive`,
// `length`, `isEmpty`).
void BM_BuiltInPropertiesInConstraints(benchmark::State& state) {
  evaluateEach(state, recordsModule(R"v(class C {
  a: Int(isPositive)
  b: String(length > 3)
  c: String(!isEmpty)
  d: List<Int>(length == 2)
})v",
                                    R"v(      a = i; b = "name\(i)"; c = "c"; d = List(i, i))v",
                                    static_cast<int>(state.range(0))));
}
BENCHMARK(BM_BuiltInPropertiesInConstraints)->Arg(5000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
