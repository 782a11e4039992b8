// The member generators of plain members in a generator body, and of `when`: properties and
// object methods, elements, entries, and the chosen branch of a condition.
#pragma once

#include <vector>

#include "core/ast/expression/generator/generator_member_node.h"

namespace vyl::core::ast::expression::generator {

// A property or `local` object method. Dynamic bodies take any property; listing and mapping
// bodies only `default` and local ones; typed bodies what the class declares (checked anew on
// every run, since the parent's class may change). Errors point at the member's header.
class GeneratorPropertyNode final : public GeneratorMemberNode {
 public:
  explicit GeneratorPropertyNode(Ref<ObjectMember> member);
  void execute(VmFrame& frame, const Value& parent, ObjectData& data) override;
  const Ref<ObjectMember>& member() const { return member_; }

 private:
  void checkIsValidListingOrMappingProperty(VmClass* clazz) const;
  [[noreturn]] void cannotHaveProperty(VmClass* clazz) const;

  Ref<ObjectMember> member_;
};

// An element: the next index of the body's running count. Only `Dynamic` and `Listing` bodies
// take elements.
class GeneratorElementNode final : public GeneratorMemberNode {
 public:
  GeneratorElementNode(Ref<ObjectMember> element, bool isFrameStored);
  void execute(VmFrame& frame, const Value& parent, ObjectData& data) override;
  const Ref<ObjectMember>& element() const { return element_; }

 private:
  Ref<ObjectMember> element_;
};

// An entry, its key evaluated while the body runs. `Dynamic` and `Mapping` bodies take any key;
// a listing only an Int index of one of the parent's own elements, which the entry replaces.
class GeneratorEntryNode final : public GeneratorMemberNode {
 public:
  GeneratorEntryNode(ExpressionNode* keyNode, Ref<ObjectMember> member, bool isFrameStored);
  void execute(VmFrame& frame, const Value& parent, ObjectData& data) override;
  VYL_NODE_CHILDREN(keyNode_)

 private:
  void addListingEntry(VmFrame& frame, ObjectData& data, int32_t parentLength);

  ExpressionNode* keyNode_;
  Ref<ObjectMember> member_;
};

// `when (condition) { ... } else { ... }`: the generators of the branch the condition picks run
// into the same record, as if they stood in the body itself.
class GeneratorWhenNode final : public GeneratorMemberNode {
 public:
  GeneratorWhenNode(SourceSection section, ExpressionNode* conditionNode, std::vector<GeneratorMemberNode*> thenNodes,
                    std::vector<GeneratorMemberNode*> elseNodes);
  void execute(VmFrame& frame, const Value& parent, ObjectData& data) override;
  VYL_NODE_CHILDREN(conditionNode_, thenNodes_, elseNodes_)

 private:
  ExpressionNode* conditionNode_;
  std::vector<GeneratorMemberNode*> thenNodes_;
  std::vector<GeneratorMemberNode*> elseNodes_;
};

// Evaluates `condition` as a Boolean; any other value is the type mismatch against `Boolean`,
// located at the condition.
bool executeCondition(ExpressionNode* condition, VmFrame& frame, const VylNode& errorNode);

}  // namespace vyl::core::ast::expression::generator
