// `ConstrainedTypeNode`: a type followed by constraints, `T(c1, c2, ...)`.
#pragma once

#include <optional>
#include <vector>

#include "core/ast/type/type_constraint_node.h"
#include "core/ast/type/type_node.h"

namespace vyl::core::ast::type {

// A value conforms when it conforms to the base type and then every constraint holds, in
// source order. The constraints see the value as it was passed (not the base type's lazy
// result) as `this`, and every check they reach runs eagerly. Slot kinds and defaults are the
// base type's; the default is not held to the constraints. A value bound to a frame slot (a
// parameter, a `let` or `for` variable) is written by this node after its one check, so the
// base type's own constraints run once.
class ConstrainedTypeNode final : public TypeNode {
 public:
  ConstrainedTypeNode(SourceSection section, TypeNode* childNode, std::vector<TypeConstraintNode*> constraintNodes);

  Value executeLazily(VmFrame& frame, const Value& value) override { return check(frame, value, false); }
  // The base type's complete check, then the constraints: so `is` and checks inside other
  // constraints also test the elements of a constrained listing type.
  Value executeEagerly(VmFrame& frame, const Value& value) override { return check(frame, value, true); }
  QuickAnswer quickCheck(const Value& value) const override {
    return childNode_->quickCheck(value) == QuickAnswer::Fail ? QuickAnswer::Fail : QuickAnswer::Unknown;
  }
  FrameSlotKind getFrameSlotKind() const override { return childNode_->getFrameSlotKind(); }
  Value createDefaultValue(VmFrame& frame, const SourceSection& headerSection,
                           const std::string& qualifiedName) override {
    return childNode_->createDefaultValue(frame, headerSection, qualifiedName);
  }
  // Equivalent only to itself (the contract's identity test).
  bool doIsEquivalentTo(const TypeNode*) const override { return false; }
  // The base type; the constraint expressions are not visited.
  bool acceptTypeNode(bool visitTypeArguments, TypeNodeConsumer& consumer) const override {
    return consumer.accept(this) && childNode_->acceptTypeNode(visitTypeArguments, consumer);
  }
  // Reflection sees the base type only.
  Value getMirror() const override { return childNode_->getMirror(); }
  VTypePtr exportAs(TypeLink link) const override;
  // The copy has its own base type and shares the constraint nodes.
  TypeNode* deepCopy() const override;

  TypeNode* childNode() const { return childNode_; }
  const std::vector<TypeConstraintNode*>& constraintNodes() const { return constraintNodes_; }
  // The section of the first constraint (for `Char`, that of `length == 1`).
  const SourceSection& getFirstConstraintSection() const;
  // The constraints' source texts, in order.
  std::vector<std::string> constraintTexts() const;
  // The type alias whose body this type was written in, or null (see `DeclaringModuleScope`).
  const VmTypeAlias* declaringAlias() const { return declaringAlias_; }
  void setDeclaringAlias(const VmTypeAlias* alias) { declaringAlias_ = alias; }
  VYL_NODE_CHILDREN(childNode_)

 protected:
  void forEachTypeChild(const std::function<void(TypeNode*&)>& f) override { f(childNode_); }

 private:
  Value check(VmFrame& frame, const Value& value, bool eager);

  TypeNode* childNode_;
  // Children of the node that the builder made them for; copies of this node share them.
  std::vector<TypeConstraintNode*> constraintNodes_;
  const VmTypeAlias* declaringAlias_ = nullptr;
};

// Gives `frame`, for the scope's lifetime, the receiver and owner of the module that declares
// `alias` (nothing changes when `alias` is null). The code of a type alias's body (its
// constraints, its `module` types) runs this way, so that its names mean what they mean where
// the alias is declared; the type arguments that a use puts into the body were written at the
// use and run with the use's receiver and owner. (An alias lives as long as its body and
// every copy of it: the body is the alias's, and each use that holds a copy holds the alias.)
class DeclaringModuleScope {
 public:
  DeclaringModuleScope(VmFrame& frame, const VmTypeAlias* alias);
  DeclaringModuleScope(const DeclaringModuleScope&) = delete;
  DeclaringModuleScope& operator=(const DeclaringModuleScope&) = delete;

 private:
  std::optional<VmFrame::ReceiverAndOwnerScope> scope_;
};

// Whether the type tree under `typeNode` holds a constrained type: its checks may then read the
// variables and the receiver of the frame they run in.
bool containsConstraints(const VylNode* typeNode);

}  // namespace vyl::core::ast::type
