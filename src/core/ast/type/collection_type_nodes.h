// `Collection<E>`, `List<E>`, `Set<E>`, `Map<K, V>`, `Pair<A, B>` and `VarArgs<T>` types.
#pragma once

#include "core/ast/type/type_node.h"

namespace vyl::core::ast::type {

// Each tests the value's class, then runs its type arguments' checks over the components in
// the value's own order. A lazy check rebuilds a list, map or pair around the components
// whose check returned another object (a listing handed on as a checked view); set elements
// and map keys always get the eager check, and nothing they return is put back. An eager
// check rebuilds nothing and returns the value it was given.
class CollectionTypeNode final : public ObjectSlotTypeNode {
 public:
  CollectionTypeNode(SourceSection section, TypeNode* elementTypeNode)
      : ObjectSlotTypeNode(std::move(section)), elementTypeNode_(adopt(elementTypeNode)) {}
  Value executeLazily(VmFrame& frame, const Value& value) override;
  Value executeEagerly(VmFrame& frame, const Value& value) override;
  QuickAnswer quickCheck(const Value& value) const override;
  Value createDefaultValue(VmFrame&, const SourceSection&, const std::string&) override;
  bool isParametric() const override { return true; }
  VmClass* getVmClass() const override;
  // Equivalent only to itself.
  bool doIsEquivalentTo(const TypeNode*) const override { return false; }
  bool acceptTypeNode(bool visitTypeArguments, TypeNodeConsumer& consumer) const override;
  Value getTypeArgumentMirrors() const override;
  TypeNode* deepCopy() const override;
  TypeNode* elementTypeNode() const { return elementTypeNode_; }
  VYL_NODE_CHILDREN(elementTypeNode_)

 protected:
  void forEachTypeChild(const std::function<void(TypeNode*&)>& f) override { f(elementTypeNode_); }

 private:
  TypeNode* elementTypeNode_;
};

class ListTypeNode final : public ObjectSlotTypeNode {
 public:
  ListTypeNode(SourceSection section, TypeNode* elementTypeNode)
      : ObjectSlotTypeNode(std::move(section)), elementTypeNode_(adopt(elementTypeNode)) {}
  Value executeLazily(VmFrame& frame, const Value& value) override;
  Value executeEagerly(VmFrame& frame, const Value& value) override;
  QuickAnswer quickCheck(const Value& value) const override;
  Value createDefaultValue(VmFrame&, const SourceSection&, const std::string&) override;
  bool isParametric() const override { return true; }
  VmClass* getVmClass() const override;
  bool doIsEquivalentTo(const TypeNode* other) const override;
  bool acceptTypeNode(bool visitTypeArguments, TypeNodeConsumer& consumer) const override;
  Value getTypeArgumentMirrors() const override;
  TypeNode* deepCopy() const override;
  TypeNode* elementTypeNode() const { return elementTypeNode_; }
  VYL_NODE_CHILDREN(elementTypeNode_)

 protected:
  void forEachTypeChild(const std::function<void(TypeNode*&)>& f) override { f(elementTypeNode_); }

 private:
  TypeNode* elementTypeNode_;
};

class SetTypeNode final : public ObjectSlotTypeNode {
 public:
  SetTypeNode(SourceSection section, TypeNode* elementTypeNode)
      : ObjectSlotTypeNode(std::move(section)), elementTypeNode_(adopt(elementTypeNode)) {}
  Value execute(VmFrame& frame, const Value& value) override { return executeLazily(frame, value); }
  Value executeLazily(VmFrame& frame, const Value& value) override;
  QuickAnswer quickCheck(const Value& value) const override;
  Value createDefaultValue(VmFrame&, const SourceSection&, const std::string&) override;
  bool isParametric() const override { return true; }
  VmClass* getVmClass() const override;
  bool doIsEquivalentTo(const TypeNode* other) const override;
  bool acceptTypeNode(bool visitTypeArguments, TypeNodeConsumer& consumer) const override;
  Value getTypeArgumentMirrors() const override;
  TypeNode* deepCopy() const override;
  TypeNode* elementTypeNode() const { return elementTypeNode_; }
  VYL_NODE_CHILDREN(elementTypeNode_)

 protected:
  void forEachTypeChild(const std::function<void(TypeNode*&)>& f) override { f(elementTypeNode_); }

 private:
  TypeNode* elementTypeNode_;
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
class VarArgsTypeNode final : public ObjectSlotTypeNode {
 public:
  VarArgsTypeNode(SourceSection section, TypeNode* elementTypeNode)
      : ObjectSlotTypeNode(std::move(section)), elementTypeNode_(adopt(elementTypeNode)) {}
  Value executeLazily(VmFrame& frame, const Value& value) override;
  Value createDefaultValue(VmFrame&, const SourceSection& headerSection, const std::string&) override;
  bool isParametric() const override { return true; }
  bool doIsEquivalentTo(const TypeNode* other) const override;
  TypeNode* deepCopy() const override;
  VYL_NODE_CHILDREN(elementTypeNode_)

 protected:
  void forEachTypeChild(const std::function<void(TypeNode*&)>& f) override { f(elementTypeNode_); }

 private:
  TypeNode* elementTypeNode_;
};

}  // namespace vyl::core::ast::type
