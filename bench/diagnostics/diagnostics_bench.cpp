// Speed of the diagnostics text paths: value text forms (large, nested, cut at a limit) and
// whole error reports.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <sys/resource.h>

#include <string>
#include <vector>

#include "core/ast/member/object_member.h"
#include "core/evaluator.h"
#include "core/evaluator_builder.h"
#include "core/module/module_key_factories.h"
#include "core/module_source.h"
#include "core/resource/resource_readers.h"
#include "core/security_managers.h"
#include "core/stack_frame_transformers.h"
#include "core/vyl_exception.h"
#include "core/runtime/base_module.h"
#include "core/runtime/lookup_suggestions.h"
#include "core/runtime/stack_trace_renderer.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_context.h"
#include "core/runtime/vm_dynamic.h"
#include "core/runtime/vm_exception_renderer.h"
#include "core/runtime/vm_list.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_value_renderer.h"
#include "core/util/string_similarity.h"

using namespace vyl::core;
using namespace vyl::core::runtime;
using ast::VmFrame;
using ast::member::ObjectMember;

namespace {

struct Context {
  VmContext context;
  VmContext::Enter enter{context};
  BaseModule base;
  BaseModule::Scope scope{&base};
  Ref<VmTyped> prototype = VmTyped::create(VmFrame::createEmpty(), nullptr, nullptr, MemberMap::create());
  ~Context() { prototype->clearReferences(); }

  // A forced Dynamic of `width` properties; below `depth` levels each holds another such object.
  Ref<VmDynamic> tree(int width, int depth) {
    Ref<MemberMap> members = MemberMap::create();
    for (int i = 0; i < width; ++i) {
      std::string name = "property" + std::to_string(i);
      const Identifier* id = Identifier::get(std::string_view(name));
      Ref<ObjectMember> m = ObjectMember::create(SourceSection(), SourceSection(), 0, id, name);
      m->initConstantValue(depth > 0 ? tree(width, depth - 1)->self() : Value::ofInt(i));
      members->put(MemberKey(id), m);
    }
    Ref<VmDynamic> d = VmDynamic::create(VmFrame::createEmpty(), Ref<VmObject>(prototype.get()), members, 0);
    d->force(false);
    return d;
  }
};

void BM_ListOfInts(benchmark::State& state) {
  Context c;
  std::vector<Value> ints;
  for (int i = 0; i < 10000; ++i) ints.push_back(Value::ofInt(i * 7919));
  Ref<VmList> list = VmList::create(std::span<const Value>(ints));
  VmValueRenderer renderer = VmValueRenderer::singleLine(VmValueRenderer::kNoLimit);
  for (auto _ : state) benchmark::DoNotOptimize(renderer.render(list->self()));
}
BENCHMARK(BM_ListOfInts);

void BM_NestedObjects(benchmark::State& state) {
  Context c;
  Ref<VmDynamic> d = c.tree(8, 3);  // 8 + 64 + 512 + 4096 members
  VmValueRenderer single = VmValueRenderer::singleLine(VmValueRenderer::kNoLimit);
  VmValueRenderer multi = VmValueRenderer::multiLine(VmValueRenderer::kNoLimit);
  bool multiLine = state.range(0) == 1;
  for (auto _ : state) benchmark::DoNotOptimize((multiLine ? multi : single).render(d->self()));
}
BENCHMARK(BM_NestedObjects)->Arg(0)->Arg(1);

// A program value of a huge object costs what its first 80 characters cost.
void BM_CutAtTheLimit(benchmark::State& state) {
  Context c;
  Ref<VmDynamic> d = c.tree(8, 3);
  Value big = makeStringUtf8(std::string(1 << 20, 'x'));
  VmValueRenderer limited = VmValueRenderer::singleLine(80);
  for (auto _ : state) {
    benchmark::DoNotOptimize(limited.render(d->self()));
    benchmark::DoNotOptimize(limited.render(big));
  }
}
BENCHMARK(BM_CutAtTheLimit);

void BM_ErrorReport(benchmark::State& state) {
  Context c;
  std::vector<StackFrame> frames;
  for (int i = 0; i < 20; ++i) {
    StackFrame f;
    f.moduleUri = "file:///project/module.vyl";
    f.memberName = "module#member" + std::to_string(i % 4);
    f.sourceLines = {"  member = other.call(\"text \\(value)\", 42) + 1 // note"};
    f.startLine = f.endLine = 10 + i % 4;
    f.startColumn = 12;
    f.endColumn = 44;
    frames.push_back(f);
  }
  VmException e = VmExceptionBuilder()
                       .evalError("cannotFindPropertyInObject", {"nmae", "Person", MessageArgument::multiline({"name", "age"})})
                       .withProgramValue("Value", Value::ofInt(1))
                       .withLeadingStackFrames(frames)
                       .build();
  StackTraceRenderer stack({});
  VmExceptionRenderer renderer(&stack, state.range(0) == 1, true);
  for (auto _ : state) benchmark::DoNotOptimize(renderer.render(e));
}
BENCHMARK(BM_ErrorReport)->Arg(0)->Arg(1);

// Folding the frames of a long trace, as the report of a stack overflow does. Shapes: every
// frame distinct (a chain of locals), a chain whose every link passes one helper (the helper's
// frame recurs between distinct frames), and a chain below a two-frame recursion.
std::vector<StackFrame> foldingTrace(int shape, int size) {
  auto frame = [](int id) {
    StackFrame f;
    f.moduleUri = "file:///project/module.vyl";
    f.memberName = "module#a" + std::to_string(id);
    f.sourceLines = {"local a" + std::to_string(id) + " = get(new Dynamic { v = a" + std::to_string(id + 1) + " })"};
    f.startLine = f.endLine = id + 1;
    f.startColumn = 10;
    f.endColumn = 40;
    return f;
  };
  std::vector<StackFrame> frames;
  for (int i = 0; static_cast<int>(frames.size()) < size; ++i) {
    if (shape == 2 && static_cast<int>(frames.size()) < size / 2) {
      frames.push_back(frame(-1 - i % 2));  // the recursion, innermost first
      continue;
    }
    frames.push_back(frame(i));
    if (shape == 1) frames.push_back(frame(-1));
  }
  return frames;
}

void BM_FoldFrames(benchmark::State& state) {
  std::vector<StackFrame> frames = foldingTrace(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) benchmark::DoNotOptimize(StackTraceRenderer::compressFrames(frames));
  state.SetComplexityN(state.range(1));
}
BENCHMARK(BM_FoldFrames)
    ->ArgNames({"shape", "frames"})
    ->ArgsProduct({{0, 1, 2}, {1000, 4000, 16000, 64000}})
    ->Unit(benchmark::kMillisecond);

// "Did you mean" for a misspelt property of an object of n properties whose names are all alike
// (prop000000, prop000001, ...), so that every one of them is a candidate.
void BM_SuggestionsAmongSimilarNames(benchmark::State& state) {
  std::vector<std::u16string> names;
  for (int i = 0; i < state.range(0); ++i) {
    std::string name = "prop" + std::string(6 - std::to_string(i).size(), '0') + std::to_string(i);
    names.emplace_back(name.begin(), name.end());
  }
  std::vector<MemberLookupSuggestions::Member> members;
  for (const std::u16string& n : names) members.push_back({n, false, std::string(n.begin(), n.end()), -1});
  for (auto _ : state) {
    MemberLookupSuggestions suggestions(u"prop00000x", {}, -1);
    suggestions.addPropertyCandidates(members, false);
    benchmark::DoNotOptimize(suggestions.sorted());
  }
}
BENCHMARK(BM_SuggestionsAmongSimilarNames)->Arg(1000)->Arg(4000)->Arg(16000)->Arg(64000)->Unit(benchmark::kMillisecond);

// The size of the report of a module that fails, evaluated with power assertions on by a new
// evaluator (an evaluator keeps the failed module); 0 when it does not fail.
size_t reportSizeWithPowerAssertions(const std::string& text) {
  auto builder = EvaluatorBuilder::unconfigured();
  builder.setSecurityManager(SecurityManagers::defaultManager())
      .setStackFrameTransformer(StackFrameTransformers::identity())
      .addModuleKeyFactory(module::ModuleKeyFactories::standardLibrary())
      .addResourceReader(resource::ResourceReaders::externalProperty())
      .setPowerAssertionsEnabled(true);
  std::unique_ptr<Evaluator> evaluator = builder.build();
  try {
    evaluator->evaluateOutputText(ModuleSource::ofText(util::Uri::parse("repl:text"), text));
  } catch (const VylException& e) {
    return std::string_view(e.what()).size();
  }
  return 0;
}

// Runs the failing module of a report benchmark and counts the bytes of its report.
void measureReport(benchmark::State& state, const std::string& text, const char* whenItPasses) {
  size_t reportSize = 0;
  for (auto _ : state) reportSize = reportSizeWithPowerAssertions(text);
  if (reportSize == 0) state.SkipWithError(whenItPasses);
  state.counters["reportBytes"] = static_cast<double>(reportSize);
}

// The report of a failed type constraint with power assertions on, for a constraint of n list
// elements (List(a + 0, a + 1, ...).isEmpty): the expression is evaluated again under a value
// tracker, and the diagram hangs about 3n values under its one source row.
void BM_PowerAssertionOfAWideConstraint(benchmark::State& state) {
  std::string text = "local a = 1\nx: Int(List(";
  for (int64_t i = 0; i < state.range(0); ++i) text += (i > 0 ? ", a + " : "a + ") + std::to_string(i);
  text += ").isEmpty) = 1\n";
  measureReport(state, text, "the constraint did not fail");
}
BENCHMARK(BM_PowerAssertionOfAWideConstraint)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same constraint written one element a line: the diagram has n + 2 source rows, each with
// the three values of its element.
void BM_PowerAssertionOfATallConstraint(benchmark::State& state) {
  std::string text = "local a = 1\nx: Int(List(\n";
  for (int64_t i = 0; i < state.range(0); ++i) text += "  a + " + std::to_string(i) + ",\n";
  text += ").isEmpty) = 1\n";
  measureReport(state, text, "the constraint did not fail");
}
BENCHMARK(BM_PowerAssertionOfATallConstraint)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The report of a cycle of n type aliases (A0 = A1, A1 = A2, ..., the last = A0), whose error
// passes the declaration of every alias; each declaration keeps the failure for its later uses.
// `peak_rss_mb` is the process's peak resident size: run one size per process.
void BM_CycleOfTypeAliases(benchmark::State& state) {
  std::string text;
  const int64_t n = state.range(0);
  for (int64_t i = 0; i < n; ++i) {
    text += "typealias A" + std::to_string(i) + " = A" + std::to_string((i + 1) % n) + "\n";
  }
  text += "x: A0 = 1\n";
  measureReport(state, text, "the module did not fail");
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_CycleOfTypeAliases)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The similarity of a missing key to a key of a mapping, both n units long (text of two
// letters), as "did you mean" scores every string key of the mapping.
void BM_SimilarityOfLongKeys(benchmark::State& state) {
  std::u16string key, missing;
  for (int64_t i = 0; i < state.range(0); ++i) {
    key += i % 2 ? u'b' : u'a';
    missing += i % 3 ? u'a' : u'b';
  }
  util::StringSimilarity similarity(0.7);
  for (auto _ : state) benchmark::DoNotOptimize(similarity.similarity(key, missing));
}
BENCHMARK(BM_SimilarityOfLongKeys)->Arg(16)->Arg(1000)->Arg(4000)->Arg(16000)->Arg(64000)->Unit(benchmark::kMicrosecond);

// The report of an error thrown n calls deep in a recursion whose function stands on one line
// of 200,000 characters. Every frame of the trace is on that line. `peak_rss_mb` is the
// process's peak resident size: run one size per process for it to be that size's.
void BM_ReportOfADeepRecursionOnALongLine(benchmark::State& state) {
  std::string text = "function f(n: Int): Int = if (n == 0) throw(\"boom\") else f(n - 1) + 1; local pad = \"" +
                     std::string(200000, 'x') + "\"; result = f(" + std::to_string(state.range(0)) + ")\n";
  size_t reportSize = 0;
  for (auto _ : state) {
    auto builder = EvaluatorBuilder::unconfigured();
    builder.setSecurityManager(SecurityManagers::defaultManager())
        .setStackFrameTransformer(StackFrameTransformers::identity())
        .addModuleKeyFactory(module::ModuleKeyFactories::standardLibrary())
        .addResourceReader(resource::ResourceReaders::externalProperty());
    std::unique_ptr<Evaluator> evaluator = builder.build();
    try {
      evaluator->evaluateOutputText(ModuleSource::ofText(util::Uri::parse("repl:text"), text));
    } catch (const VylException& e) {
      reportSize = std::string_view(e.what()).size();
    }
  }
  if (reportSize < 400000) state.SkipWithError("the module did not fail as it should");
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.counters["reportBytes"] = static_cast<double>(reportSize);
}
BENCHMARK(BM_ReportOfADeepRecursionOnALongLine)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
