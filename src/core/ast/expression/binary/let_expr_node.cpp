// Binding a value for the body of a `let`.
#include "core/ast/expression/binary/let_expr_node.h"

#include "core/ast/expression/primary/custom_this_nodes.h"
#include "core/ast/node_arena.h"
#include "core/runtime/vm_utils.h"

namespace vyl::core::ast::expression::binary {

type::TypeNode* LetExprNode::getTypeNode(VmFrame& frame) {
  if (typeNode_) return typeNode_;
  type::TypeNode* t = unresolvedTypeNode_ ? unresolvedTypeNode_->execute(frame)
                                          : makeNode<type::UnknownTypeNode>(SourceSection::unavailable());
  t->initWriteSlotNode(slot_);
  typeNode_ = adopt(t);
  return typeNode_;
}

Value LetExprNode::executeGeneric(VmFrame& frame) {
  Value value = valueNode_->executeGeneric(frame);
  if (slot_ != -1) getTypeNode(frame)->executeAndSet(frame, value);
  try {
    return bodyNode_->executeGeneric(frame);
  } catch (runtime::VmException& e) {
    if (const VylRootNode* root = primary::enclosingRootNode(this))
      e.insertStackFrame(root, runtime::VmUtils::createStackFrame(getSourceSection(), qualifiedName_));
    throw;
  }
}

}  // namespace vyl::core::ast::expression::binary
