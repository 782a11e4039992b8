// Property type checks and the property bodies that check their values against a declared type.
#pragma once

#include "core/runtime/vm_class.h"
#include <string>

#include "core/ast/member/member_body_nodes.h"
#include "core/ast/type/type_node.h"
#include "core/runtime/heap_object.h"

namespace vyl::core::runtime {
class VmClass;
}

namespace vyl::core::ast::member {

class ClassProperty;

// The root node that checks one value against a class or module property's declared type;
// called with [receiver, owner, value]. It also gives the property's default value.
class PropertyTypeNode final : public VylRootNode {
 public:
  PropertyTypeNode(FrameDescriptor descriptor, std::string qualifiedPropertyName, type::TypeNode* typeNode);

  std::string getName() const override { return qualifiedPropertyName_; }
  const SourceSection& getSourceSection() const override { return typeNode_->getSourceSection(); }
  Value executeImpl(VmFrame& frame) override;

  type::TypeNode* typeNode() const { return typeNode_; }
  // The default that the declared type gives (absent for none); kept only for a final type.
  Value getDefaultValue(VmFrame& frame);
  // The reflection mirror of the declared type, or of `unknown` when `node` is null.
  static Value getMirror(PropertyTypeNode* node);

  VYL_NODE_CHILDREN(typeNode_)

 private:
  std::string qualifiedPropertyName_;
  type::TypeNode* typeNode_;
  Value defaultValue_;
  bool defaultValueInitialized_ = false;
};

// The body of a property declared with a type: the body's value goes through the
// `PropertyTypeNode`, unless the read carries the no-type-check marker.
class TypedPropertyNode final : public RegularMemberNode {
 public:
  TypedPropertyNode(FrameDescriptor descriptor, runtime::Ref<Member> member, ExpressionNode* bodyNode,
                    PropertyTypeNode* typeNode)
      : RegularMemberNode(std::move(descriptor), std::move(member), bodyNode), typeNode_(typeNode) {}
  Value executeImpl(VmFrame& frame) override;
  PropertyTypeNode* typeNode() const { return typeNode_; }
  // Whether the body is a built-in property whose value depends on its receiver alone
  // (`String.length`, `Int.isPositive`): a read of it can then skip the call's frame.
  bool readsOnlyTheReceiver() const;
  // What a call of this member from `callSite` with [receiver, owner, its key] answers or
  // raises, stack trace included, without the call's frame; only when `readsOnlyTheReceiver`.
  Value readWithoutFrame(const Value& receiver, const Value& owner, const VylNode* callSite);

 private:
  PropertyTypeNode* typeNode_;  // the call target of the check
};

// The body of a non-local property without a type of its own: its value is checked against
// the type that the owner's class declares for the name, with the declaring class's prototype
// as the check's owner. Dynamic owners are never checked.
class TypeCheckedPropertyNode final : public RegularMemberNode {
 public:
  using RegularMemberNode::RegularMemberNode;
  Value executeImpl(VmFrame& frame) override;

 private:
  // The property of the member's name, cached for up to three owner classes.
  ClassProperty* propertyOf(runtime::VmClass* clazz, bool cacheable);
  struct CacheEntry {
    runtime::Ref<runtime::VmClass> clazz;
    ClassProperty* property;  // kept alive by the class
  };
  CacheEntry cache_[3];
  int cacheSize_ = 0;
};

// The body of an object-local property with a type: the annotation is resolved on the first
// execution, and the value is always checked (the no-type-check marker does not apply).
class LocalTypedPropertyNode final : public RegularMemberNode {
 public:
  LocalTypedPropertyNode(FrameDescriptor descriptor, runtime::Ref<Member> member, ExpressionNode* bodyNode,
                         type::UnresolvedTypeNode* unresolvedTypeNode)
      : RegularMemberNode(std::move(descriptor), std::move(member), bodyNode),
        unresolvedTypeNode_(adopt(unresolvedTypeNode)) {}

  Value executeImpl(VmFrame& frame) override;
  // The default that the declared type gives (absent for none), computed once.
  Value getDefaultValue(VmFrame& frame);
  std::optional<Value> localTypedPropertyDefaultValue(VmFrame& frame) override { return getDefaultValue(frame); }

  VYL_NODE_CHILDREN(bodyNode_, unresolvedTypeNode_, typeNode_)

 private:
  type::TypeNode* resolve(VmFrame& frame);

  type::UnresolvedTypeNode* unresolvedTypeNode_;
  type::TypeNode* typeNode_ = nullptr;
  Value defaultValue_;
  bool defaultValueInitialized_ = false;
};

}  // namespace vyl::core::ast::member
