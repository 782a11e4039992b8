// Checking a constrained type: the base type, then each constraint with the value as `this`.
#include "core/ast/type/constrained_type_node.h"

#include "core/ast/node_arena.h"
#include "core/runtime/stack_guard.h"
#include "core/runtime/vm_local_context.h"
#include "core/runtime/vm_type_alias.h"

namespace vyl::core::ast::type {

ConstrainedTypeNode::ConstrainedTypeNode(SourceSection section, TypeNode* childNode,
                                         std::vector<TypeConstraintNode*> constraintNodes)
    : TypeNode(std::move(section)), childNode_(adopt(childNode)), constraintNodes_(std::move(constraintNodes)) {
  for (TypeConstraintNode* c : constraintNodes_)
    if (!c->parent()) adopt(c);
}

Value ConstrainedTypeNode::check(VmFrame& frame, const Value& value, bool eager) {
  // Constraints run in the checking frame, not through a call, so a constraint that tests its
  // own type (`typealias A = Int(this is A)`) recurses without passing a call's stack check.
  runtime::StackGuard::check();
  Value result = eager ? childNode_->executeEagerly(frame, value) : childNode_->executeLazily(frame, value);
  runtime::VmLocalContext::EagerTypecheckScope eagerChecks(true);
  // The custom `this` (every frame has slot 0) is shared with the code around the check: a
  // member predicate's condition or an outer constraint that runs this check goes on with its
  // own `this` afterwards, however the constraints end.
  struct RestoreThis {
    Value& slot;
    Value saved;
    ~RestoreThis() { slot = std::move(saved); }
  } restoreThis{frame.auxiliarySlot(0), frame.auxiliarySlot(0)};
  restoreThis.slot = value;
  DeclaringModuleScope declaringModule(frame, declaringAlias_);
  for (TypeConstraintNode* constraint : constraintNodes_) constraint->execute(frame);
  return result;
}

TypeNode* ConstrainedTypeNode::deepCopy() const {
  auto* copy = makeNode<ConstrainedTypeNode>(getSourceSection(), childNode_->deepCopy(), constraintNodes_);
  copy->declaringAlias_ = declaringAlias_;
  return copy;
}

DeclaringModuleScope::DeclaringModuleScope(VmFrame& frame, const VmTypeAlias* alias) {
  if (!alias) [[likely]] return;
  VmFrame* declaring = alias->getEnclosingFrame();
  if (declaring && frame.argumentCount() >= 2) scope_.emplace(frame, declaring->receiver(), declaring->owner());
}

const SourceSection& ConstrainedTypeNode::getFirstConstraintSection() const {
  if (constraintNodes_.empty()) throw exceptionBuilder().bug("A constrained type without constraints.").build();
  return constraintNodes_.front()->getSourceSection();
}

bool containsConstraints(const VylNode* typeNode) {
  if (dynamic_cast<const ConstrainedTypeNode*>(typeNode)) return true;
  bool found = false;
  typeNode->forEachChild([&](VylNode* child) { found = found || containsConstraints(child); });
  return found;
}

std::vector<std::string> ConstrainedTypeNode::constraintTexts() const {
  std::vector<std::string> texts;
  for (TypeConstraintNode* c : constraintNodes_) texts.push_back(c->exportText());
  return texts;
}

}  // namespace vyl::core::ast::type
