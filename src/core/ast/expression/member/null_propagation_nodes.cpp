// `!!` and null propagation.
#include "core/ast/expression/member/null_propagation_nodes.h"

#include "core/runtime/heap_object.h"

namespace vyl::core::ast::expression::member {

namespace {

class NullReceiverMarker final : public runtime::HeapObject {
 public:
  NullReceiverMarker() : HeapObject(runtime::HeapKind::Internal) { makeImmortal(); }
};

runtime::HeapObject* marker() {
  static auto* m = new NullReceiverMarker();
  return m;
}

}  // namespace

Value nullReceiverSignal() { return Value::ofHeap(marker()); }

bool isNullReceiverSignal(const Value& v) { return v.isObject() && v.heap() == marker(); }

Value NonNullNode::executeGeneric(VmFrame& frame) {
  Value v = operandNode_->executeGeneric(frame);
  if (v.isNull()) {
    throw exceptionBuilder()
        .evalError("expectedNonNullValue")
        .withSourceSection(operandNode_->getSourceSection())
        .build();
  }
  return v;
}

Value PropagateNullReceiverNode::executeGeneric(VmFrame& frame) {
  Value v = operandNode_->executeGeneric(frame);
  if (v.isNull()) return nullReceiverSignal();
  return v;
}

Value NullPropagatingOperationNode::executeGeneric(VmFrame& frame) {
  Value v = expressionNode_->executeGeneric(frame);
  if (isNullReceiverSignal(v)) return Value::null();
  return v;
}

}  // namespace vyl::core::ast::expression::member
