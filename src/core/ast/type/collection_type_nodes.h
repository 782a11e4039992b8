// `Collection<E>`, `List<E>`, `Set<E>`, `Map<K, V>`, `Pair<A, B>` and `VarArgs<T>` types.
#pragma once

#include "core/ast/type/type_node.h"

namespace vyl::core::ast::type {

// The types of one type argument, the element type: its walk, mirror and tree links.
class ElementTypeArgumentNode : public ObjectSlotTypeNode {
 public:
  bool isParametric() const override { return true; }
  bool acceptTypeNode(bool visitTypeArguments, TypeNodeConsumer& consumer) const override;
  Value getTypeArgumentMirrors() const override;
  std::vector<const TypeNode*> useSiteTypeArguments() const override;
  TypeNode* elementTypeNode() const { return elementTypeNode_; }
  VYL_NODE_CHILDREN(elementTypeNode_)

 protected:
  ElementTypeArgumentNode(SourceSection section, TypeNode* elementTypeNode)
      : ObjectSlotTypeNode(std::move(section)), elementTypeNode_(adopt(elementTypeNode)) {}
  void forEachTypeChild(const std::function<void(TypeNode*&)>& f) override { f(elementTypeNode_); }
  // Whether `other` is a `Node` whose element type is equivalent to this one's.
  template <class Node>
  bool hasEquivalentElementType(const TypeNode* other) const {
    auto* o = dynamic_cast<const Node*>(other);
    return o && elementTypeNode_->isEquivalentTo(o->elementTypeNode_);
  }

  TypeNode* elementTypeNode_;
};

// Each tests the value's class, then runs its type arguments' checks over the components in
// the value's own order. A lazy check rebuilds a list, map or pair around the components
// whose check returned another object (a listing handed on as a checked view); set elements
// and map keys always get the eager check, and nothing they return is put back. An eager
// check rebuilds nothing and returns the value it was given.
class CollectionTypeNode final : public ElementTypeArgumentNode {
 public:
  CollectionTypeNode(SourceSection section, TypeNode* elementTypeNode)
      : ElementTypeArgumentNode(std::move(section), elementTypeNode) {}
  Value executeLazily(VmFrame& frame, const Value& value) override;
  Value executeEagerly(VmFrame& frame, const Value& value) override;
  QuickAnswer quickCheck(const Value& value) const override;
  Value createDefaultValue(VmFrame&, const SourceSection&, const std::string&) override;
  VmClass* getVmClass() const override;
  // Equivalent only to itself.
  bool doIsEquivalentTo(const TypeNode*) const override { return false; }
  TypeNode* deepCopy() const override;
};

class ListTypeNode final : public ElementTypeArgumentNode {
 public:
  ListTypeNode(SourceSection section, TypeNode* elementTypeNode)
      : ElementTypeArgumentNode(std::move(section), elementTypeNode) {}
  Value executeLazily(VmFrame& frame, const Value& value) override;
  Value executeEagerly(VmFrame& frame, const Value& value) override;
  QuickAnswer quickCheck(const Value& value) const override;
  Value createDefaultValue(VmFrame&, const SourceSection&, const std::string&) override;
  VmClass* getVmClass() const override;
  bool doIsEquivalentTo(const TypeNode* other) const override;
  TypeNode* deepCopy() const override;
};

class SetTypeNode final : public ElementTypeArgumentNode {
 public:
  SetTypeNode(SourceSection section, TypeNode* elementTypeNode)
      : ElementTypeArgumentNode(std::move(section), elementTypeNode) {}
  Value execute(VmFrame& frame, const Value& value) override { return executeLazily(frame, value); }
  Value executeLazily(VmFrame& frame, const Value& value) override;
  QuickAnswer quickCheck(const Value& value) const override;
  Value createDefaultValue(VmFrame&, const SourceSection&, const std::string&) override;
  VmClass* getVmClass() const override;
  bool doIsEquivalentTo(const TypeNode* other) const override;
  TypeNode* deepCopy() const override;
};

class MapTypeNode final : public ObjectSlotTypeNode {
 public:
  MapTypeNode(SourceSection section, TypeNode* keyTypeNode, TypeNode* valueTypeNode)
      : ObjectSlotTypeNode(std::move(section)), keyTypeNode_(adopt(keyTypeNode)), valueTypeNode_(adopt(valueTypeNode)) {}
  Value executeLazily(VmFrame& frame, const Value& value) override;
  Value executeEagerly(VmFrame& frame, const Value& value) override;
  QuickAnswer quickCheck(const Value& value) const override;
  Value createDefaultValue(VmFrame&, const SourceSection&, const std::string&) override;
  bool isParametric() const override { return true; }
  VmClass* getVmClass() const override;
  bool doIsEquivalentTo(const TypeNode* other) const override;
  bool acceptTypeNode(bool visitTypeArguments, TypeNodeConsumer& consumer) const override;
  Value getTypeArgumentMirrors() const override;
  std::vector<const TypeNode*> useSiteTypeArguments() const override;
  TypeNode* deepCopy() const override;
  TypeNode* keyTypeNode() const { return keyTypeNode_; }
  TypeNode* valueTypeNode() const { return valueTypeNode_; }
  VYL_NODE_CHILDREN(keyTypeNode_, valueTypeNode_)

 protected:
  void forEachTypeChild(const std::function<void(TypeNode*&)>& f) override {
    f(keyTypeNode_);
    f(valueTypeNode_);
  }

 private:
  TypeNode* keyTypeNode_;
  TypeNode* valueTypeNode_;
};

// No default: a `Pair` property without a value is undefined.
class PairTypeNode final : public ObjectSlotTypeNode {
 public:
  PairTypeNode(SourceSection section, TypeNode* firstTypeNode, TypeNode* secondTypeNode)
      : ObjectSlotTypeNode(std::move(section)),
        firstTypeNode_(adopt(firstTypeNode)),
        secondTypeNode_(adopt(secondTypeNode)) {}
  Value executeLazily(VmFrame& frame, const Value& value) override;
  Value executeEagerly(VmFrame& frame, const Value& value) override;
  QuickAnswer quickCheck(const Value& value) const override;
  bool isParametric() const override { return true; }
  VmClass* getVmClass() const override;
  bool doIsEquivalentTo(const TypeNode* other) const override;
  bool acceptTypeNode(bool visitTypeArguments, TypeNodeConsumer& consumer) const override;
  Value getTypeArgumentMirrors() const override;
  std::vector<const TypeNode*> useSiteTypeArguments() const override;
  TypeNode* deepCopy() const override;
  VYL_NODE_CHILDREN(firstTypeNode_, secondTypeNode_)

 protected:
  void forEachTypeChild(const std::function<void(TypeNode*&)>& f) override {
    f(firstTypeNode_);
    f(secondTypeNode_);
  }

 private:
  TypeNode* firstTypeNode_;
  TypeNode* secondTypeNode_;
};

// `VarArgs<T>` only documents the variadic parameters of standard-library functions: any
// check against it, and its default, fail with `internalStdLibClass`.
class VarArgsTypeNode final : public ElementTypeArgumentNode {
 public:
  VarArgsTypeNode(SourceSection section, TypeNode* elementTypeNode)
      : ElementTypeArgumentNode(std::move(section), elementTypeNode) {}
  Value executeLazily(VmFrame& frame, const Value& value) override;
  Value createDefaultValue(VmFrame&, const SourceSection& headerSection, const std::string&) override;
  bool doIsEquivalentTo(const TypeNode* other) const override;
  bool acceptTypeNode(bool, TypeNodeConsumer& consumer) const override { return consumer.accept(this); }
  Value getTypeArgumentMirrors() const override { return TypeNode::getTypeArgumentMirrors(); }
  // The base module's `VarArgs` with the element type, for reflection: the node names no class
  // for the checks, but a variadic parameter still has a type to show.
  Value getMirror() const override;
  // The base module's `VarArgs` with the element type.
  VTypePtr exportAs(TypeLink link) const override;
  TypeNode* deepCopy() const override;
};

}  // namespace vyl::core::ast::type
