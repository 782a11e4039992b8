// `Listing<E>` and `Mapping<K, V>` types: checked views that check members when they are read.
#pragma once

#include <string>

#include "core/ast/member/element_or_entry_nodes.h"
#include "core/ast/type/type_node.h"

namespace vyl::core::runtime {
class VmObject;
class VmListingOrMapping;
}  // namespace vyl::core::runtime

namespace vyl::core::ast::type {

// A listing or mapping may hold many members that are computed only when read, so the lazy
// check tests the class and hands on a checked view: a new listing or mapping that amends the
// value, defines nothing and carries the one cast root node of this type, which checks each
// member value against the element type when it is read. Mapping keys are checked at once,
// also by the lazy check. The eager check computes and checks every member now.
class ListingOrMappingTypeNode : public ObjectSlotTypeNode {
 public:
  // An empty listing or mapping whose hidden `default` member yields the element type's default.
  Value createDefaultValue(VmFrame& frame, const SourceSection& headerSection,
                           const std::string& qualifiedName) override;
  bool isParametric() const override { return true; }
  TypeNode* keyTypeNode() const { return keyTypeNode_; }
  TypeNode* valueTypeNode() const { return valueTypeNode_; }
  // The root node that checks one member value; shared by every view this type makes.
  member::ListingOrMappingTypeCastNode* getValueTypeCastNode();
  // That root node, or null while no view has needed it.
  member::ListingOrMappingTypeCastNode* madeValueTypeCastNode() const { return valueTypeCastNode_; }

 protected:
  ListingOrMappingTypeNode(SourceSection section, TypeNode* keyTypeNode, TypeNode* valueTypeNode)
      : ObjectSlotTypeNode(std::move(section)), keyTypeNode_(adopt(keyTypeNode)), valueTypeNode_(adopt(valueTypeNode)) {}

  // Checks the keys and computes and checks the values of the elements and entries of
  // `object` and of every object it amends (each definition once).
  void doEagerCheck(VmFrame& frame, runtime::VmObject* object, bool skipKeyTypeChecks, bool skipValueTypeChecks);
  Value checkedView(VmFrame& frame, runtime::VmListingOrMapping* object);
  // The checked view of `object` that a lazy check hands on. A property left undefined has the
  // same default on every object, made by this type, and its view is made once: the default has
  // no elements or entries, and a view checks nothing of the frame it is made in unless its
  // element type reads the frame or the module.
  Value viewOf(VmFrame& frame, runtime::VmListingOrMapping* object);
  // Whether `value` is a view that already checks its members against this type in `frame`.
  bool isCheckedAlready(VmFrame& frame, const runtime::VmListingOrMapping& object);
  // Whether the member checks run constraints, which may read the variables of the frame that
  // the check runs in (computed once).
  bool memberChecksReadFrame();
  // Whether the member checks depend on the module being evaluated (a `module` type of an open
  // module), which is found from the receiver of the frame they run in (computed once).
  bool memberChecksReadModule();
  // Whether the key checks of a mapping may read the frame they run in, either way.
  bool keyChecksReadFrame();
  void forEachTypeChild(const std::function<void(TypeNode*&)>& f) override {
    if (keyTypeNode_) f(keyTypeNode_);
    f(valueTypeNode_);
  }

  TypeNode* keyTypeNode_;    // null for a listing
  TypeNode* valueTypeNode_;  // the element type of a listing, the value type of a mapping
  member::ListingOrMappingTypeCastNode* valueTypeCastNode_ = nullptr;
  Value madeDefault_;      // the default this type made last, and the view made of it, if any
  Value madeDefaultView_;
  int8_t memberChecksReadFrame_ = -1;  // unknown yet
  int8_t memberChecksReadModule_ = -1;
  int8_t keyChecksReadFrame_ = -1;
};

class ListingTypeNode final : public ListingOrMappingTypeNode {
 public:
  ListingTypeNode(SourceSection section, TypeNode* valueTypeNode)
      : ListingOrMappingTypeNode(std::move(section), nullptr, valueTypeNode) {}
  Value executeLazily(VmFrame& frame, const Value& value) override;
  Value executeEagerly(VmFrame& frame, const Value& value) override;
  QuickAnswer quickCheck(const Value& value) const override;
  VmClass* getVmClass() const override;
  bool doIsEquivalentTo(const TypeNode* other) const override;
  bool acceptTypeNode(bool visitTypeArguments, TypeNodeConsumer& consumer) const override;
  Value getTypeArgumentMirrors() const override;
  std::vector<const TypeNode*> useSiteTypeArguments() const override;
  TypeNode* deepCopy() const override;
  VYL_NODE_CHILDREN(valueTypeNode_)
};

class MappingTypeNode final : public ListingOrMappingTypeNode {
 public:
  MappingTypeNode(SourceSection section, TypeNode* keyTypeNode, TypeNode* valueTypeNode)
      : ListingOrMappingTypeNode(std::move(section), keyTypeNode, valueTypeNode) {}
  Value executeLazily(VmFrame& frame, const Value& value) override;
  Value executeEagerly(VmFrame& frame, const Value& value) override;
  QuickAnswer quickCheck(const Value& value) const override;
  VmClass* getVmClass() const override;
  bool doIsEquivalentTo(const TypeNode* other) const override;
  bool acceptTypeNode(bool visitTypeArguments, TypeNodeConsumer& consumer) const override;
  Value getTypeArgumentMirrors() const override;
  std::vector<const TypeNode*> useSiteTypeArguments() const override;
  TypeNode* deepCopy() const override;
  VYL_NODE_CHILDREN(keyTypeNode_, valueTypeNode_)
};

// The first root node above `node` (the one whose frames it runs in), or null.
const VylRootNode* enclosingRoot(const VylNode* node);

}  // namespace vyl::core::ast::type
