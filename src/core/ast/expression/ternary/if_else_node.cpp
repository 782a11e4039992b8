// The conditional expression.
#include "core/ast/expression/ternary/if_else_node.h"

#include "core/runtime/base_module.h"

namespace vyl::core::ast::expression::ternary {

Value IfElseNode::executeGeneric(VmFrame& frame) {
  bool condition;
  // Only the condition is inside the `try`, so an unexpected result raised by a branch is not
  // mistaken for a bad condition. The error carries the actual value and points at the condition,
  // not at the whole expression.
  try {
    condition = conditionNode_->executeBoolean(frame);
  } catch (const UnexpectedResultException& e) {
    runtime::VmExceptionBuilder b = exceptionBuilder();
    b.typeMismatch(e.result, runtime::baseClass(runtime::BaseModule::ClassId::Boolean));
    throw b.withSourceSection(conditionNode_->getSourceSection()).build();
  }
  return condition ? thenNode_->executeGeneric(frame) : elseNode_->executeGeneric(frame);
}

}  // namespace vyl::core::ast::expression::ternary
