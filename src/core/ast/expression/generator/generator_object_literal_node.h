// `GeneratorObjectLiteralNode`: an object body holding `for`, `when`, spreads or member
// predicates, whose members are collected anew every time it is evaluated.
#pragma once

#include "core/ast/expression/generator/generator_member_node.h"
#include "core/ast/expression/literal/object_literal_node.h"

namespace vyl::core::ast::expression::generator {

// Evaluates the parent, runs every member generator into one `ObjectData` and builds the new
// dynamic object, listing, mapping or typed object from it. A body that produces no member
// builds nothing: the parent itself, the class's prototype or the shared empty `Dynamic`,
// `Listing` or `Mapping` is the result. A null parent is amended as its default value; a
// function parent gives a function that amends its results with a copy of this literal.
class GeneratorObjectLiteralNode final : public literal::ObjectLiteralNode {
 public:
  GeneratorObjectLiteralNode(SourceSection section, std::string qualifiedScopeName, bool isCustomThisScope,
                             std::optional<FrameDescriptor> parametersDescriptor,
                             std::vector<type::UnresolvedTypeNode*> parameterTypes,
                             std::vector<GeneratorMemberNode*> memberNodes, ExpressionNode* parentNode);

  literal::ObjectLiteralNode* copy(ExpressionNode* newParentNode) override;
  Value executeWithParent(VmFrame& frame, const Value& parent) override;
  ExpressionNode* getParentNode() const override { return parentNode_; }
  // Runs the member generators into a record whose element count starts at `start`.
  ObjectData executeChildren(VmFrame& frame, const Value& parent, int32_t start);

  const std::vector<GeneratorMemberNode*>& memberNodes() const { return memberNodes_; }
  // A copy runs its original's member nodes, which stay children of the original only.
  VYL_NODE_CHILDREN(parentNode_, parameterTypes_, amendFunctionNode_, ownMemberNodes_)

  // The copy that `copy` makes (public for the node arena).
  struct SharedMembers {};
  GeneratorObjectLiteralNode(SharedMembers, const GeneratorObjectLiteralNode& original, ExpressionNode* parentNode);

 private:

  // A body with parameters amends nothing but a function.
  void checkCannotHaveParameters(const char* key) const;

  std::vector<GeneratorMemberNode*> memberNodes_;
  std::vector<GeneratorMemberNode*> ownMemberNodes_;  // memberNodes_ of the original; empty in a copy
  ExpressionNode* parentNode_;
};

}  // namespace vyl::core::ast::expression::generator
