// `CheckIsAnnotationClassNode`: the parent of an annotation's object literal, which requires the
// annotation's type to name an annotation class.
#pragma once

#include "core/ast/type/type_node.h"

namespace vyl::core::ast::expression::literal {

// Resolves the type once (a failed resolution is tried again) and answers its class when that is
// `Annotation` or a subclass; anything else is "expectedAnnotationClass" at the type.
class CheckIsAnnotationClassNode final : public ExpressionNode {
 public:
  CheckIsAnnotationClassNode(SourceSection section, type::UnresolvedTypeNode* unresolvedTypeNode)
      : ExpressionNode(std::move(section)), unresolvedTypeNode_(adopt(unresolvedTypeNode)) {}

  Value executeGeneric(VmFrame& frame) override;
  VYL_NODE_CHILDREN(unresolvedTypeNode_, typeNode_)

 private:
  type::UnresolvedTypeNode* unresolvedTypeNode_;
  type::TypeNode* typeNode_ = nullptr;
};

}  // namespace vyl::core::ast::expression::literal
