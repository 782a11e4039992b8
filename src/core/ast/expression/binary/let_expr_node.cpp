// Binding a value for the body of a `let`.
#include "core/ast/expression/binary/let_expr_node.h"

#include "core/ast/vyl_root_node.h"
#include "core/ast/node_arena.h"
#include "core/runtime/vm_utils.h"

namespace vyl::core::ast::expression::binary {

type::TypeNode* LetExprNode::resolveTypeNode(VmFrame& frame) {
  type::TypeNode* typeNode = unresolvedTypeNode_ ? unresolvedTypeNode_->execute(frame)
                                                 : makeNode<type::UnknownTypeNode>(SourceSection::unavailable());
  typeNode->initWriteSlotNode(slot_);
  // Slots hold tagged values, so the type's slot kind needs no entry in the frame descriptor.
  typeNode_ = adopt(typeNode);
  untyped_ = !unresolvedTypeNode_;
  return typeNode_;
}

// A value that passes the type at a glance (any value when there is no type) is stored as the
// check would store it, without running the check; any other goes to the type node, which
// raises the mismatch or stores what the check answers.
inline void LetExprNode::bind(VmFrame& frame, const Value& value) {
  type::TypeNode* typeNode = getTypeNode(frame);
  const auto slot = static_cast<uint32_t>(slot_);
  if (slot < frame.slotCount() &&
      (untyped_ || typeNode->quickCheck(value) == type::TypeNode::QuickAnswer::Pass)) [[likely]] {
    frame.slot(slot) = value;
  } else {
    typeNode->executeAndSet(frame, value);
  }
}

const VylRootNode* LetExprNode::recordingRoot() {
  if (recordingRootFound_) return recordingRoot_;
  const VylNode* child = this;
  for (const VylNode* n = parent(); n; child = n, n = n->parent()) {
    if (auto* root = dynamic_cast<const VylRootNode*>(n)) {
      recordingRoot_ = root;
      break;
    }
    auto* outer = dynamic_cast<const LetExprNode*>(n);
    if (outer && outer->bodyNode_ == child) break;
  }
  // A detached node has no root yet; it is looked for again at the next error.
  recordingRootFound_ = recordingRoot_ != nullptr || child->parent() != nullptr;
  return recordingRoot_;
}

Value LetExprNode::executeGeneric(VmFrame& frame) { return eval(frame, valueNode_->executeGeneric(frame)); }

Value LetExprNode::eval(VmFrame& frame, const Value& value) {
  if (slot_ == -1) return evalBody(frame);
  bind(frame, value);
  uint32_t holders = frame.refCount();
  Value result = evalBody(frame);
  // Only the body can name the binding, so only what the body made can read it later, and all
  // such readers hold this frame. When the frame has no more holders than before the body,
  // nothing can read the slot again: emptying it lets a value made in this frame go with its
  // last use, where otherwise the slot and the value's hold on the frame would keep both
  // alive until the context closes (every call of a function whose body binds an object).
  if (frame.refCount() == holders) frame.slot(static_cast<uint32_t>(slot_)) = Value::null();
  return result;
}

Value LetExprNode::evalBody(VmFrame& frame) {
  try {
    return bodyNode_->executeGeneric(frame);
  } catch (runtime::VmException& e) {
    // Recorded under the root's call target, so an outer `let` of the same root replaces it.
    if (const VylRootNode* root = recordingRoot())
      e.insertStackFrame(root, runtime::VmUtils::createStackFrame(getSourceSection(), qualifiedName_));
    throw;
  }
}

}  // namespace vyl::core::ast::expression::binary
