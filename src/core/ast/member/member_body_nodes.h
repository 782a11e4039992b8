// Member body root nodes: the base of one member's bodies, untyped and shared bodies, and the
// bodies of properties without a value and of members delegating to an object's extra storage.
#pragma once

#include <string>

#include "core/ast/member/member.h"
#include "core/ast/member/member_node.h"

namespace vyl::core::ast::member {

class PropertyTypeNode;

// A body root node that belongs to one member: its name and sections are the member's.
class RegularMemberNode : public MemberNode {
 public:
  RegularMemberNode(FrameDescriptor descriptor, runtime::Ref<Member> member, ExpressionNode* bodyNode);

  Member* member() const { return member_.get(); }
  std::string getName() const override { return member_->getQualifiedName(); }
  const SourceSection& getHeaderSection() const override { return member_->getHeaderSection(); }

 protected:
  runtime::Ref<Member> member_;
};

// Evaluates the body with no type check.
class UntypedObjectMemberNode final : public RegularMemberNode {
 public:
  using RegularMemberNode::RegularMemberNode;
  Value executeImpl(VmFrame& frame) override { return bodyNode_->executeGeneric(frame); }
};

// One body shared by every entry of the mapping that an `import*` or `read*` produces; the
// body finds its entry by the member key.
class SharedMemberNode final : public MemberNode {
 public:
  SharedMemberNode(FrameDescriptor descriptor, SourceSection section, SourceSection headerSection,
                   std::string qualifiedName, ExpressionNode* bodyNode);

  std::string getName() const override { return qualifiedName_; }
  const SourceSection& getHeaderSection() const override { return headerSection_; }
  Value executeImpl(VmFrame& frame) override { return bodyNode_->executeGeneric(frame); }

 private:
  SourceSection headerSection_;
  std::string qualifiedName_;
};

// The body of a class property declared without a value: the default of its declared type,
// else the undefined-value error naming the property.
class DefaultPropertyBodyNode final : public ExpressionNode {
 public:
  DefaultPropertyBodyNode(SourceSection section, const Identifier* propertyName, PropertyTypeNode* typeNode)
      : ExpressionNode(std::move(section)), propertyName_(propertyName), typeNode_(typeNode) {}

  Value executeGeneric(VmFrame& frame) override;
  const Identifier* propertyName() const { return propertyName_; }

  // Whether `body`, a member node's body, is such a default body. Power assertions may have
  // wrapped it (their instrumentation stays in the tree once a check has been traced), so one
  // under a wrapper counts too.
  static bool isDefaultBody(ExpressionNode* body);

 private:
  const Identifier* propertyName_;
  PropertyTypeNode* typeNode_;  // plain data: the property's own check, not a child
};

// Reads the member of the same key from the object in the owner's extra storage.
class DelegateToExtraStorageObjNode final : public ExpressionNode {
 public:
  DelegateToExtraStorageObjNode() = default;
  Value executeGeneric(VmFrame& frame) override;
};

// As above, falling back to the owner's parent when the stored object has no such member.
class DelegateToExtraStorageObjOrParentNode final : public ExpressionNode {
 public:
  DelegateToExtraStorageObjOrParentNode() = default;
  Value executeGeneric(VmFrame& frame) override;
};

// Looks the key up in the `Map` in the owner's extra storage (a property by its name's text),
// falling back to the owner's parent.
class DelegateToExtraStorageMapOrParentNode final : public ExpressionNode {
 public:
  DelegateToExtraStorageMapOrParentNode() = default;
  Value executeGeneric(VmFrame& frame) override;
};

}  // namespace vyl::core::ast::member
