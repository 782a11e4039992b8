// Evaluating a module that declares a chain of n type aliases, each naming the one before
// (plain, generic, nullable), and checks one property through the last: each alias's body
// holds a use of the one before, which every use of it copies. And a chain of n classes, each
// extending the one before, whose every declaration checks that its superclass's chain does
// not lead back to it, and whose member tables are asked of the last; and methods of such a
// chain found by name, through `super` and from every class, and properties alike. And a long
// union of string literals, every member of which is checked against it. And an instance of every
// class of a chain tested against a class near its top, a long union of classes, and a listing
// cast again and again to a Listing of a long union of string literals.
#include <benchmark/benchmark.h>

#include <string>

#include "../context/bench_context.h"
#include "core/runtime/stack_guard.h"

namespace {

using namespace vyl::core;
using namespace vyl::core::runtime;

// The module text of a chain of `n` aliases; `next(i)` declares alias i from alias i - 1.
template <class Next>
std::string chainModule(const std::string& first, Next next, int n, const std::string& use) {
  std::string text = first + "\n";
  for (int i = 1; i < n; ++i) text += next(i) + "\n";
  return text + use + "\n";
}

// Each run loads the module into a new context, on a thread with the stack that the command
// line evaluates on (resolving the last alias resolves the whole chain, one call per alias).
void evaluateEach(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    StackGuard::runWithLargeStack([&] {
      auto texts = std::make_shared<vyl::bench::TextModules>();
      texts->texts["file:///bench/chain.vyl"] = text;
      auto context = vyl::bench::newContext(texts);
      {
        VmContext::Enter enter(*context);
        Ref<VmTyped> module = vyl::bench::loadModule("file:///bench/chain.vyl");
        benchmark::DoNotOptimize(VmUtils::readMember(module.get(), MemberKey(Identifier::get(std::string_view("x")))));
      }
      context->close();
    });
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_AliasChain(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  auto last = std::to_string(n - 1);
  evaluateEach(state, chainModule(
                          "typealias A0 = Int",
                          [](int i) { return "typealias A" + std::to_string(i) + " = A" + std::to_string(i - 1); }, n,
                          "x: A" + last + " = 1"));
}
BENCHMARK(BM_AliasChain)->Arg(8)->Arg(1000)->Arg(8000)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_GenericAliasChain(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  auto last = std::to_string(n - 1);
  evaluateEach(state, chainModule(
                          "typealias G0<T> = List<T>",
                          [](int i) {
                            return "typealias G" + std::to_string(i) + "<T> = G" + std::to_string(i - 1) + "<T>";
                          },
                          n, "x: G" + last + "<Int> = List(1)"));
}
BENCHMARK(BM_GenericAliasChain)->Arg(8)->Arg(1000)->Arg(3000)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_NullableAliasChain(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  auto last = std::to_string(n - 1);
  evaluateEach(state, chainModule(
                          "typealias N0 = Int",
                          [](int i) { return "typealias N" + std::to_string(i) + " = N" + std::to_string(i - 1) + "?"; },
                          n, "x: N" + last + " = 1"));
}
BENCHMARK(BM_NullableAliasChain)->Arg(8)->Arg(1000)->Arg(8000)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ClassChain(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  evaluateEach(state, chainModule(
                          "open class C0 { p0 = 0 }",
                          [](int i) { return "open class C" + std::to_string(i) + " extends C" + std::to_string(i - 1); },
                          n, "x = new C" + std::to_string(n - 1) + " {}.p0"));
}
BENCHMARK(BM_ClassChain)->Arg(8)->Arg(1000)->Arg(8000)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same chain with a property and a method in each class, read and called at the bottom:
// the member tables of the last class.
void BM_ClassChainWithMembers(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  evaluateEach(state, chainModule(
                          "open class C0 { p0 = 0; function f0() = 0 }",
                          [](int i) {
                            auto s = std::to_string(i);
                            return "open class C" + s + " extends C" + std::to_string(i - 1) + " { p" + s + " = " + s +
                                   "; function f" + s + "() = " + s + " }";
                          },
                          n, "x = new C" + std::to_string(n - 1) + " {}.f0() + new C" + std::to_string(n - 1) + " {}.p0"));
}
BENCHMARK(BM_ClassChainWithMembers)->Arg(8)->Arg(1000)->Arg(8000)->UseRealTime()->Unit(benchmark::kMillisecond);

// A chain of n classes, each declaring a hidden property, under a class that redeclares the
// first one hidden; two instances of the last are hashed and compared (a set of both): the
// hidden and the regular names of every class of the chain.
void BM_ClassChainWithHiddenMembers(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  evaluateEach(state, chainModule(
                          "open class C0 { hidden h0 = 0; p0 = 0 }",
                          [](int i) {
                            auto s = std::to_string(i);
                            return "open class C" + s + " extends C" + std::to_string(i - 1) + " { hidden h" + s + " = " + s +
                                   "; p" + s + " = " + s + " }";
                          },
                          n,
                          "class D extends C" + std::to_string(n - 1) + " { hidden h0 = 1 }\n" +
                              "x = Set(new D {}, new D {}).length"));
}
BENCHMARK(BM_ClassChainWithHiddenMembers)->Arg(8)->Arg(1000)->Arg(8000)->UseRealTime()->Unit(benchmark::kMillisecond);

// The chain of `BM_ClassChainWithMembers`, with an instance of every class amended (its
// property checked against the class) and its method called: a property and a method lookup
// in every class of the chain.
void BM_ClassChainUsedAtEveryLevel(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  std::string uses = "x = new Listing {\n";
  for (int i = 0; i < n; ++i) {
    auto s = std::to_string(i);
    uses += "  new C" + s + " { p0 = " + s + " }.p0 + new C" + s + " {}.f0()\n";
  }
  uses += "}.toList().fold(0, (a, b) -> a + b)";
  evaluateEach(state, chainModule(
                          "open class C0 { p0 = 0; function f0() = 0 }",
                          [](int i) {
                            auto s = std::to_string(i);
                            return "open class C" + s + " extends C" + std::to_string(i - 1) + " { p" + s + " = " + s +
                                   "; function f" + s + "() = " + s + " }";
                          },
                          n, uses));
}
BENCHMARK(BM_ClassChainUsedAtEveryLevel)->Arg(8)->Arg(1000)->Arg(8000)->UseRealTime()->Unit(benchmark::kMillisecond);

// The chain of `BM_ClassChainWithMembers`, an instance of the last turned into a `Dynamic`: which
// properties it shows is decided by each one's topmost declaration.
void BM_ClassChainToDynamic(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  evaluateEach(state, chainModule(
                          "open class C0 { p0 = 0 }",
                          [](int i) {
                            auto s = std::to_string(i);
                            return "open class C" + s + " extends C" + std::to_string(i - 1) + " { p" + s + " = " + s + " }";
                          },
                          n, "x = new C" + std::to_string(n - 1) + " {}.toDynamic().p0"));
}
BENCHMARK(BM_ClassChainToDynamic)->Arg(8)->Arg(1000)->Arg(8000)->UseRealTime()->Unit(benchmark::kMillisecond);

// A chain whose every class overrides `m` by calling `super.m()`, called at the bottom: each
// call through `super` finds the method in the class above its own.
void BM_SuperMethodChain(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  evaluateEach(state, chainModule(
                          "open class C0 { function m() = 0 }",
                          [](int i) {
                            return "open class C" + std::to_string(i) + " extends C" + std::to_string(i - 1) +
                                   " { function m() = super.m() + 1 }";
                          },
                          n, "x = new C" + std::to_string(n - 1) + " {}.m()"));
}
BENCHMARK(BM_SuperMethodChain)->Arg(8)->Arg(1000)->Arg(4000)->UseRealTime()->Unit(benchmark::kMillisecond);

// A chain whose every class declares a method of its own, and the method of the top class
// called on an instance of every class, the bottom one first.
void BM_InheritedMethodEveryLevel(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  std::string calls = "x = List(";
  for (int i = n - 1; i >= 0; --i) calls += "new C" + std::to_string(i) + " {}.m()" + (i ? ", " : ").length");
  evaluateEach(state, chainModule(
                          "open class C0 { function m() = 0 }",
                          [](int i) {
                            auto s = std::to_string(i);
                            return "open class C" + s + " extends C" + std::to_string(i - 1) + " { function f" + s +
                                   "() = " + s + " }";
                          },
                          n, calls));
}
BENCHMARK(BM_InheritedMethodEveryLevel)->Arg(8)->Arg(1000)->Arg(4000)->UseRealTime()->Unit(benchmark::kMillisecond);

// A chain whose every class declares a typed property of its own, and an instance of every
// class, the bottom one first, amending the top class's typed property and reading it.
void BM_InheritedPropertyEveryLevel(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  std::string reads = "x = List(";
  for (int i = n - 1; i >= 0; --i) reads += "new C" + std::to_string(i) + " { p0 = 1 }.p0" + (i ? ", " : ").length");
  evaluateEach(state, chainModule(
                          "open class C0 { p0: Int = 0 }",
                          [](int i) {
                            auto s = std::to_string(i);
                            return "open class C" + s + " extends C" + std::to_string(i - 1) + " { p" + s +
                                   ": Int = " + s + " }";
                          },
                          n, reads));
}
BENCHMARK(BM_InheritedPropertyEveryLevel)->Arg(8)->Arg(1000)->Arg(4000)->UseRealTime()->Unit(benchmark::kMillisecond);

// A union of n string literals (a long enum), each of whose members is then checked against
// it once: both building the union's type and each check must stay linear in n.
void BM_LongStringLiteralUnion(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  std::string text = "typealias U = \"s0\"";
  for (int i = 1; i < n; ++i) text += " | \"s" + std::to_string(i) + "\"";
  text += "\nx = IntSeq(0, " + std::to_string(n - 1) + ").fold(true, (a, i) -> a && \"s\\(i)\" is U)\n";
  evaluateEach(state, text);
}
BENCHMARK(BM_LongStringLiteralUnion)->Arg(1000)->Arg(8000)->Arg(32000)->UseRealTime()->Unit(benchmark::kMillisecond);

// A chain of n open classes and an instance of each, every one tested against the top class
// and the one below it (`is`): past the three value classes a class check keeps, each test
// asks whether the class stands above the value's, which walked the chain between them.
void BM_ClassChainInstanceTests(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  std::string use = "local objs = List(";
  for (int i = 0; i < n; ++i) use += "new C" + std::to_string(i) + " {}" + (i + 1 < n ? ", " : ")\n");
  use += "x = objs.count((o) -> o is C0) + objs.count((o) -> o is C1)";
  evaluateEach(state, chainModule(
                          "open class C0",
                          [](int i) { return "open class C" + std::to_string(i) + " extends C" + std::to_string(i - 1); },
                          n, use));
}
BENCHMARK(BM_ClassChainInstanceTests)->Arg(1000)->Arg(4000)->Arg(8000)->UseRealTime()->Unit(benchmark::kMillisecond);

// A union of `Int`, `String`, `Boolean` and n classes, and an instance of the last class checked
// against it 20,000 times by `is` and 20,000 times as an element of a typed listing: each check
// tried the members in order, n of them for this value.
void BM_LongClassUnion(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  std::string text;
  for (int i = 0; i < n; ++i) text += "class Foo" + std::to_string(i) + "\n";
  text += "typealias U = Int|String|Boolean";
  for (int i = 0; i < n; ++i) text += "|Foo" + std::to_string(i);
  text += "\nlocal o = new Foo" + std::to_string(n - 1) + " {}\n";
  text += "local tests = IntSeq(1, 20000).fold(0, (a, i) -> if (o is U) a + 1 else a)\n";
  text += "local checked: Listing<U> = new { for (i in IntSeq(1, 20000)) { o } }\n";
  text += "x = tests + checked.toList().length\n";
  evaluateEach(state, text);
}
BENCHMARK(BM_LongClassUnion)->Arg(10)->Arg(1000)->Arg(4000)->UseRealTime()->Unit(benchmark::kMillisecond);

// A listing checked against a `Listing` of a union of n string literals, then cast again to the
// same alias 20,000 times: each cast's copy of the alias is another node, so each asks whether
// the element types are equivalent, which made a set of the n literals every time.
void BM_StringLiteralUnionListingRecast(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  std::string text = "typealias Code = \"c0\"";
  for (int i = 1; i < n; ++i) text += " | \"c" + std::to_string(i) + "\"";
  text += "\nlocal l: Listing<Code> = new { \"c0\" \"c1\" }\n";
  text += "x = IntSeq(1, 20000).fold(0, (a, i) -> a + (l as Listing<Code>).length)\n";
  evaluateEach(state, text);
}
BENCHMARK(BM_StringLiteralUnionListingRecast)->Arg(100)->Arg(1000)->Arg(4000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
