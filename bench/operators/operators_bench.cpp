// Operator throughput: a loop of a million additions (and the other number operators) over a
// frame slot, on the typed entry points and on the generic one, and String equality.
#include <benchmark/benchmark.h>

#include "core/ast/expression/binary/addition_node.h"
#include "core/ast/expression/binary/comparison_nodes.h"
#include "core/ast/expression/binary/equality_nodes.h"
#include "core/ast/expression/binary/multiplication_node.h"
#include "core/ast/frame/frame_slot_nodes.h"
#include "core/runtime/vm_context.h"

namespace {

using namespace vyl::core;
using namespace vyl::core::runtime;
using ast::ExpressionNode;
using ast::FrameDescriptor;
using ast::makeNode;
using ast::VmFrame;
namespace binary = ast::expression::binary;

constexpr int64_t kIterations = 1000000;

struct Setup {
  VmContext context;
  VmContext::Enter enter{context};
  FrameDescriptor descriptor;
  Ref<VmFrame> frame;

  Setup() {
    descriptor.addSlot(nullptr);
    Value args[2] = {Value::null(), Value::null()};
    frame = VmFrame::create(descriptor, args, 2);
  }
  ExpressionNode* slot() { return makeNode<ast::frame::ReadExactFrameSlotNode>(SourceSection::unavailable(), 0); }
  ExpressionNode* constant(Value v) { return makeNode<ast::ConstantValueNode>(std::move(v)); }
};

// `acc = acc + 1`, a million times, through the Int entry point: the node settles on its Int
// case at the first run and reads both operands unboxed from then on.
void BM_IntAdditionLoop(benchmark::State& state) {
  Setup s;
  auto* add = makeNode<binary::AdditionNode>(SourceSection::unavailable(), s.slot(), s.constant(Value::ofInt(1)));
  for (auto _ : state) {
    s.frame->slot(0) = Value::ofInt(0);
    for (int64_t i = 0; i < kIterations; ++i) s.frame->slot(0) = Value::ofInt(add->executeInt(*s.frame));
    benchmark::DoNotOptimize(s.frame->slot(0).asInt());
  }
  state.SetItemsProcessed(state.iterations() * kIterations);
}
BENCHMARK(BM_IntAdditionLoop)->Unit(benchmark::kMillisecond);

// The same loop through the generic entry point, as a parent without typed reads asks.
void BM_IntAdditionLoopGeneric(benchmark::State& state) {
  Setup s;
  auto* add = makeNode<binary::AdditionNode>(SourceSection::unavailable(), s.slot(), s.constant(Value::ofInt(1)));
  for (auto _ : state) {
    s.frame->slot(0) = Value::ofInt(0);
    for (int64_t i = 0; i < kIterations; ++i) s.frame->slot(0) = add->executeGeneric(*s.frame);
    benchmark::DoNotOptimize(s.frame->slot(0).asInt());
  }
  state.SetItemsProcessed(state.iterations() * kIterations);
}
BENCHMARK(BM_IntAdditionLoopGeneric)->Unit(benchmark::kMillisecond);

// `acc = acc * 1.0000001 + 0.5` on Floats: two nested operator nodes, both typed.
void BM_FloatMultiplyAddLoop(benchmark::State& state) {
  Setup s;
  auto* mul =
      makeNode<binary::MultiplicationNode>(SourceSection::unavailable(), s.slot(), s.constant(Value::ofFloat(1.0000001)));
  auto* add = makeNode<binary::AdditionNode>(SourceSection::unavailable(), mul, s.constant(Value::ofFloat(0.5)));
  for (auto _ : state) {
    s.frame->slot(0) = Value::ofFloat(0.0);
    for (int64_t i = 0; i < kIterations; ++i) s.frame->slot(0) = Value::ofFloat(add->executeFloat(*s.frame));
    benchmark::DoNotOptimize(s.frame->slot(0).asFloat());
  }
  state.SetItemsProcessed(state.iterations() * kIterations);
}
BENCHMARK(BM_FloatMultiplyAddLoop)->Unit(benchmark::kMillisecond);

// An Int slot plus a Float: the mixed case, also read typed.
void BM_MixedAdditionLoop(benchmark::State& state) {
  Setup s;
  auto* add = makeNode<binary::AdditionNode>(SourceSection::unavailable(), s.slot(), s.constant(Value::ofFloat(0.5)));
  for (auto _ : state) {
    s.frame->slot(0) = Value::ofInt(3);
    double sum = 0;
    for (int64_t i = 0; i < kIterations; ++i) sum += add->executeFloat(*s.frame);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kIterations);
}
BENCHMARK(BM_MixedAdditionLoop)->Unit(benchmark::kMillisecond);

// `acc < limit` on Ints through the Boolean entry point.
void BM_IntComparisonLoop(benchmark::State& state) {
  Setup s;
  auto* less = makeNode<binary::LessThanNode>(SourceSection::unavailable(), s.slot(), s.constant(Value::ofInt(1 << 30)));
  for (auto _ : state) {
    int64_t count = 0;
    for (int64_t i = 0; i < kIterations; ++i) {
      s.frame->slot(0) = Value::ofInt(i);
      count += less->executeBoolean(*s.frame);
    }
    benchmark::DoNotOptimize(count);
  }
  state.SetItemsProcessed(state.iterations() * kIterations);
}
BENCHMARK(BM_IntComparisonLoop)->Unit(benchmark::kMillisecond);

// `format == "json"` as the default renderer's choice does it, with distinct string objects.
void BM_StringEquality(benchmark::State& state) {
  Setup s;
  s.frame->slot(0) = makeStringUtf8("yaml");
  auto* eq = makeNode<binary::EqualNode>(SourceSection::unavailable(), s.slot(), s.constant(makeStringUtf8("yamk")));
  for (auto _ : state) {
    int64_t count = 0;
    for (int64_t i = 0; i < kIterations; ++i) count += eq->executeBoolean(*s.frame);
    benchmark::DoNotOptimize(count);
  }
  state.SetItemsProcessed(state.iterations() * kIterations);
}
BENCHMARK(BM_StringEquality)->Unit(benchmark::kMillisecond);

}  // namespace
