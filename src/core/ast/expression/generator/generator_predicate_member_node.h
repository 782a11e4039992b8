// `GeneratorPredicateMemberNode`: the member predicate `[[condition]] = value` (or
// `[[condition]] { ... }`), which overrides every element and entry of the parent whose value
// satisfies the condition.
#pragma once

#include "core/ast/expression/generator/generator_member_node.h"

namespace vyl::core::runtime {
class VmObject;
}

namespace vyl::core::ast::expression::generator {

// Walks the parent chain's elements and entries, each key once at its nearest definition, and
// tests the value the parent has for it (computed for the parent when not yet cached, and
// cached there) with `this` bound to it; the one member is added under every key that passes.
// A new `Dynamic`, `Listing` or `Mapping` has nothing to test; other parents cannot have
// predicate members.
class GeneratorPredicateMemberNode final : public GeneratorMemberNode {
 public:
  GeneratorPredicateMemberNode(SourceSection section, ExpressionNode* predicateNode, Ref<ObjectMember> member,
                               bool isFrameStored);
  void execute(VmFrame& frame, const Value& parent, ObjectData& data) override;
  VYL_NODE_CHILDREN(predicateNode_)

 private:
  void addMembers(VmFrame& frame, runtime::VmObject* parent, ObjectData& data);

  ExpressionNode* predicateNode_;
  Ref<ObjectMember> member_;
  int32_t customThisSlot_ = -1;  // found on the first run
};

}  // namespace vyl::core::ast::expression::generator
