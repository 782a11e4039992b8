// The parent of a `new { ... }` without a class name, found where the expression stands.
#pragma once

#include "core/ast/vyl_node.h"
#include "core/runtime/identifier.h"

namespace vyl::core::runtime {
class VmObjectLike;
}
namespace vyl::core::ast::member {
class ClassProperty;
}

namespace vyl::core::ast::expression::member {

// Inside the value of a property: from the property's declared type, its value in the class
// prototype, or the shared empty `Dynamic`, by the kind of the owner object.
class InferParentWithinPropertyNode final : public ExpressionNode {
 public:
  InferParentWithinPropertyNode(SourceSection section, const runtime::Identifier* ownPropertyName,
                                ExpressionNode* ownerNode);
  Value executeGeneric(VmFrame& frame) override;
  VYL_NODE_CHILDREN(ownerNode_)

 private:
  Value localDefault(VmFrame& frame, runtime::VmObjectLike* owner);
  Value declaredTypeDefault(VmFrame& frame, ast::member::ClassProperty* property);
  [[noreturn]] void cannotInferParent() const;

  const runtime::Identifier* ownPropertyName_;
  bool isLocalProperty_;
  ExpressionNode* ownerNode_;
};

// Inside the body of a class or module method (`isObjectMethod` false), or of an object-local
// method: the default value of the declared return type, computed once it succeeds.
class InferParentWithinMethodNode : public ExpressionNode {
 public:
  InferParentWithinMethodNode(SourceSection section, const runtime::Identifier* methodName, ExpressionNode* ownerNode)
      : InferParentWithinMethodNode(std::move(section), methodName, ownerNode, false) {}
  Value executeGeneric(VmFrame& frame) override;
  VYL_NODE_CHILDREN(ownerNode_)

 protected:
  InferParentWithinMethodNode(SourceSection section, const runtime::Identifier* methodName, ExpressionNode* ownerNode,
                              bool isObjectMethod);

 private:
  const runtime::Identifier* methodName_;
  ExpressionNode* ownerNode_;
  bool isObjectMethod_;
  Value inferredParent_;
};

class InferParentWithinObjectMethodNode final : public InferParentWithinMethodNode {
 public:
  InferParentWithinObjectMethodNode(SourceSection section, const runtime::Identifier* localMethodName,
                                    ExpressionNode* ownerNode)
      : InferParentWithinMethodNode(std::move(section), localMethodName, ownerNode, true) {}
};

}  // namespace vyl::core::ast::expression::member
