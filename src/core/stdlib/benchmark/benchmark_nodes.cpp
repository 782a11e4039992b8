// Micro, output and parser benchmarks: each prepares its repetition and hands it to the driver.
#include "core/stdlib/benchmark/benchmark_nodes.h"

#include "core/ast/member/object_member.h"
#include "core/ast/vyl_root_node.h"
#include "core/runtime/member_key.h"
#include "core/runtime/vm_typed.h"
#include "core/stdlib/benchmark/benchmark_utils.h"

namespace vyl::core::stdlib::benchmark {

using runtime::MemberKey;
using runtime::VmObject;

Value MicrobenchmarkNodes::run::executeGeneric(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  auto* benchmark = receiver.dyn<runtime::VmTyped>();
  if (!benchmark) unsupported(receiver);
  MemberKey key(runtime::Identifier::get(std::string_view("expression")));
  // The member and the object that defines it (the owner its body runs with).
  ast::member::ObjectMember* member = nullptr;
  VmObject* owner = nullptr;
  for (VmObject* o = benchmark; o && !member; o = o->getParent()) {
    if ((member = o->getMember(key))) owner = o;
  }
  if (!member) throw exceptionBuilder().cannotFindMember(benchmark, key).build();
  if (member->hasConstantValue() || !member->getCallTarget())
    throw exceptionBuilder().evalError("constantMicrobenchmark").build();
  ast::VylRootNode* target = member->getCallTarget();
  const Value args[] = {receiver, Value::ofHeap(owner), key.toValue()};
  BenchmarkUtils::Repetition repetition = [&](int64_t n) {
    Value last;
    for (int64_t i = 0; i < n; ++i) last = ast::callRoot(target, args, 3, this);
    return last;
  };
  return Value::of(BenchmarkUtils::runBenchmark(benchmark, repetition));
}

Value OutputBenchmarkNodes::run::executeGeneric(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  if (!receiver.isKind(runtime::HeapKind::Typed)) unsupported(receiver);
  throw exceptionBuilder()
      .bug("Output benchmarks need module loading that bypasses the module cache, which is not built yet.")
      .build();
}

Value ParserBenchmarkNodes::run::executeGeneric(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  if (!receiver.isKind(runtime::HeapKind::Typed)) unsupported(receiver);
  throw exceptionBuilder()
      .bug("Parser benchmarks need module loading that bypasses the module cache, which is not built yet.")
      .build();
}

}  // namespace vyl::core::stdlib::benchmark
