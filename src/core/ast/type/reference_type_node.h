// `Reference<D, T>` types of `vyl:ref`, and the validation that keeps constraints out of `T`.
#pragma once

#include <vector>

#include "core/ast/type/type_node.h"
#include "core/stack_frame.h"

namespace vyl::core::runtime {
class VmReference;
}

namespace vyl::core::ast::type {

class TypeAliasTypeNode;

// A check whose type arguments are validated when the type is built.
class ValidatingObjectSlotTypeNode : public ObjectSlotTypeNode {
 public:
  using ObjectSlotTypeNode::ObjectSlotTypeNode;
  // The node that makes the type arguments invalid, or null.
  virtual const TypeNode* getViolatingNode() const = 0;
  // Raises the error at this node when a type argument is invalid.
  void validate() const;
  // The same, located at the alias use whose instantiated body holds this node.
  void validate(const TypeAliasTypeNode& aliasNode) const;

  // The frames of the parts of `node`'s type outside `section`, innermost first, each named
  // after the type alias that holds it (or `alias`).
  static std::vector<StackFrame> buildLeadingFrames(const TypeNode* node, const SourceSection& section,
                                                    const VmTypeAlias* alias);

 protected:
  virtual const char* violationKey() const = 0;

 private:
  void raise(const VylNode& at, const SourceSection& section, const VmTypeAlias* alias) const;
};

// A reference value whose domain object passes `D` and whose referent type is a subtype of
// `T`. A constraint anywhere in `T` is refused when the type is built.
class ReferenceTypeNode final : public ValidatingObjectSlotTypeNode {
 public:
  ReferenceTypeNode(SourceSection section, TypeNode* domainTypeNode, TypeNode* referentTypeNode,
                    runtime::Ref<VmClass> referenceClass);
  Value execute(VmFrame& frame, const Value& value) override { return executeLazily(frame, value); }
  Value executeEagerly(VmFrame& frame, const Value& value) override { return executeLazily(frame, value); }
  Value executeLazily(VmFrame& frame, const Value& value) override;
  QuickAnswer quickCheck(const Value& value) const override;
  bool isNoopTypeCheck() const override;
  bool isParametric() const override { return true; }
  VmClass* getVmClass() const override { return referenceClass_.get(); }
  bool doIsEquivalentTo(const TypeNode* other) const override;
  // Offers the two type arguments themselves, not their own type arguments.
  bool acceptTypeNode(bool visitTypeArguments, TypeNodeConsumer& consumer) const override;
  Value getTypeArgumentMirrors() const override;
  std::vector<const TypeNode*> useSiteTypeArguments() const override;
  const TypeNode* getViolatingNode() const override;
  TypeNode* deepCopy() const override;
  TypeNode* domainTypeNode() const { return domainTypeNode_; }
  TypeNode* referentTypeNode() const { return referentTypeNode_; }
  // The type alias whose body this type was written in, or null: `module` in the referent type
  // then stands for the module being evaluated where the alias is declared.
  void setDeclaringAlias(const VmTypeAlias* alias) { declaringAlias_ = alias; }
  const VmTypeAlias* declaringAlias() const { return declaringAlias_; }
  VYL_NODE_CHILDREN(domainTypeNode_, referentTypeNode_, getModuleNode_)

 protected:
  const char* violationKey() const override { return "invalidReferenceTypeAnnotationWithConstraint"; }
  void forEachTypeChild(const std::function<void(TypeNode*&)>& f) override {
    f(domainTypeNode_);
    f(referentTypeNode_);
  }

 private:
  // The domain or the referent type does not fit.
  VmTypeMismatchException::Reference mismatch(runtime::VmReference* reference) const;

  TypeNode* domainTypeNode_;
  TypeNode* referentTypeNode_;
  ExpressionNode* getModuleNode_;  // the module of the code that runs the check
  runtime::Ref<VmClass> referenceClass_;  // `Reference` of `vyl:ref`
  const VmTypeAlias* declaringAlias_ = nullptr;
};

}  // namespace vyl::core::ast::type
