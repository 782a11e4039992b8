// `!!` and null propagation.
#include "core/ast/expression/member/null_propagation_nodes.h"

#include "core/runtime/heap_object.h"

namespace vyl::core::ast::expression::member {

namespace {

// Implements `!!` and the two ends of `?.`, which share one marker object. The receiver side swaps
// a null for the marker, and the node around the whole operation swaps the marker back for a plain
// null, so the operation between them can stop early without a throw.
class NullReceiverMarker final : public runtime::HeapObject {
 public:
  // Immortal, because the global pointer is raw and `Value`s holding the marker come and go.
  NullReceiverMarker() : HeapObject(runtime::HeapKind::Internal) { makeImmortal(); }
};

}  // namespace

// Made before any evaluation runs, so the test needs no guard of a function-local static.
runtime::HeapObject* const detail::nullReceiverMarker = new NullReceiverMarker();

Value nullReceiverSignal() { return Value::ofHeap(detail::nullReceiverMarker); }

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
  // A null that the operation itself produced is not the marker and passes through below.
  if (isNullReceiverSignal(v)) return Value::null();
  return v;
}

}  // namespace vyl::core::ast::expression::member
