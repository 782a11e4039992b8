// `PropertiesLiteralNode`: an object body of properties (and object methods) only.
#pragma once

#include "core/runtime/vm_class.h"
#include "core/ast/expression/literal/object_literal_node.h"

namespace vyl::core::ast::expression::literal {

// Amends a typed object, a `Dynamic`, a `Listing` or a `Mapping` into a new object of the same
// kind with the literal's member map (shared, never copied), a class into a new instance over
// its prototype, a function into an amended function, and a null through its default. The
// typed check runs once for each of up to three parent classes, and on every evaluation for
// classes beyond those.
class PropertiesLiteralNode final : public SpecializedObjectLiteralNode {
 public:
  PropertiesLiteralNode(SourceSection section, std::string qualifiedScopeName, bool isCustomThisScope,
                        std::optional<FrameDescriptor> parametersDescriptor,
                        std::vector<type::UnresolvedTypeNode*> parameterTypes, runtime::Ref<MemberMap> members,
                        ExpressionNode* parentNode);

  ObjectLiteralNode* copy(ExpressionNode* newParentNode) override;
  Value executeWithParent(VmFrame& frame, const Value& parent) override;
  ExpressionNode* getParentNode() const override { return parentNode_; }
  VYL_NODE_CHILDREN(parentNode_, parameterTypes_, amendFunctionNode_)

 private:
  // The classes whose typed check has passed, up to three; later classes are checked on
  // every evaluation.
  struct CheckedClasses {
    runtime::Ref<VmClass> classes[3];
    int count = 0;
  };
  // Runs the typed check unless it has passed for this class, complete, before.
  void checkTypedAmendmentOnce(CheckedClasses& cache, VmClass* clazz, const Value& parent);

  ExpressionNode* parentNode_;
  CheckedClasses typedObjectClasses_;  // of typed-object parents
  CheckedClasses typedClassParents_;   // of class parents (`new C { ... }`)
};

}  // namespace vyl::core::ast::expression::literal
