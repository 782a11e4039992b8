// `AmendModuleNode`: a module with an `amends` clause, evaluated as one object literal that fills
// the (already made) module object in place.
#pragma once

#include "core/ast/expression/literal/object_literal_node.h"

namespace vyl::core::runtime {
class ModuleInfo;
}

namespace vyl::core::ast::expression::literal {

// Its parent is the amended module; the frame's receiver is the module object to fill. Errors
// it raises itself point at the module header (its own section).
class AmendModuleNode final : public SpecializedObjectLiteralNode {
 public:
  AmendModuleNode(SourceSection section, runtime::Ref<MemberMap> members, std::vector<ExpressionNode*> annotationNodes,
                  runtime::Ref<runtime::ModuleInfo> moduleInfo, ExpressionNode* parentNode);

  Value executeGeneric(VmFrame& frame) override;
  ExpressionNode* getParentNode() const override { return parentNode_; }
  // Never asked of a module's body.
  ObjectLiteralNode* copy(ExpressionNode* newParentNode) override;
  Value executeWithParent(VmFrame& frame, const Value& parent) override;
  VYL_NODE_CHILDREN(parentNode_, annotationNodes_)

 private:
  std::vector<ExpressionNode*> annotationNodes_;
  runtime::Ref<runtime::ModuleInfo> moduleInfo_;
  ExpressionNode* parentNode_;
};

}  // namespace vyl::core::ast::expression::literal
