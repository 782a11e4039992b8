// The bodies of elements and entries, and the casts that check listing elements and mapping
// values against a lazily checked element type when they are read.
#pragma once

#include <string>
#include <vector>

#include "core/ast/member/member_body_nodes.h"
#include "core/ast/type/type_alias_type_node.h"
#include "core/ast/type/type_node.h"

namespace vyl::core::ast::member {

// The body of an element or entry whose value needs evaluation. A listing or mapping receiver
// passes the value through the casts it carries; a dynamic receiver takes it unchanged.
class ElementOrEntryNode final : public RegularMemberNode {
 public:
  using RegularMemberNode::RegularMemberNode;
  Value executeImpl(VmFrame& frame) override;
};

// Checks one element or entry value (frame argument 2) against the element type of a `Listing`
// type or the value type of a `Mapping` type. One per type node, shared by every object that
// type wraps.
class ListingOrMappingTypeCastNode final : public VylRootNode {
 public:
  ListingOrMappingTypeCastNode(type::TypeNode* typeNode, std::string qualifiedName)
      : VylRootNode(typeNode->getSourceSection()), typeNode_(adopt(typeNode)), qualifiedName_(std::move(qualifiedName)) {}

  type::TypeNode* typeNode() const { return typeNode_; }
  std::string getName() const override { return qualifiedName_; }
  const SourceSection& getSourceSection() const override { return typeNode_->getSourceSection(); }
  Value executeImpl(VmFrame& frame) override;
  // Whether `value` passes the element type unchanged, known without running the check (and so
  // without the call's frame): most member values do. Known only once the first check has
  // found no use of an alias with type arguments around the element type, whose arguments a
  // check would run inside.
  bool passesAtOnce(const Value& value) const {
    return aliasUsesFound_ && aliasUses_.empty() && typeNode_->quickCheck(value) == type::TypeNode::QuickAnswer::Pass;
  }

  VYL_NODE_CHILDREN(typeNode_)

 private:
  Value check(VmFrame& frame);

  type::TypeNode* typeNode_;
  std::string qualifiedName_;
  // The uses of type aliases with type arguments that the element type lies in (found on the
  // first check): a check made when a value is read runs outside them.
  type::AliasUsesAround aliasUses_;
  bool aliasUsesFound_ = false;
};

}  // namespace vyl::core::ast::member
