// The object-literal nodes of bodies with entries: computed keys, constant keys, and elements
// together with computed-key entries.
#pragma once

#include "core/ast/expression/literal/object_literal_node.h"

namespace vyl::core::ast::expression::literal {

// Entries (at least one computed key) and no elements: the keys are evaluated anew on every
// evaluation, after the parent and its check, one at a time in source order.
class EntriesLiteralNode final : public SpecializedObjectLiteralNode {
 public:
  EntriesLiteralNode(SourceSection section, std::string qualifiedScopeName, bool isCustomThisScope,
                     std::optional<FrameDescriptor> parametersDescriptor,
                     std::vector<type::UnresolvedTypeNode*> parameterTypes, runtime::Ref<MemberMap> members,
                     std::vector<ExpressionNode*> keyNodes, std::vector<runtime::Ref<ObjectMember>> values,
                     ExpressionNode* parentNode);

  ObjectLiteralNode* copy(ExpressionNode* newParentNode) override;
  Value executeWithParent(VmFrame& frame, const Value& parent) override;
  ExpressionNode* getParentNode() const override { return parentNode_; }
  VYL_NODE_CHILDREN(parentNode_, parameterTypes_, amendFunctionNode_, keyNodes_)

 private:
  // `members`, then each entry under its key value; a repeated key is `duplicateDefinition`.
  runtime::Ref<MemberMap> createMapMembers(VmFrame& frame);
  // `members`, then each entry under its key as an existing element index of the parent.
  runtime::Ref<MemberMap> createListMembers(VmFrame& frame, int32_t parentLength);

  std::vector<ExpressionNode*> keyNodes_;
  std::vector<runtime::Ref<ObjectMember>> values_;
  ExpressionNode* parentNode_;
};

// Entries whose keys are all constants, and no elements: `members` holds everything and is
// shared by every object made; no key is evaluated.
class ConstantEntriesLiteralNode final : public SpecializedObjectLiteralNode {
 public:
  ConstantEntriesLiteralNode(SourceSection section, std::string qualifiedScopeName, bool isCustomThisScope,
                             std::optional<FrameDescriptor> parametersDescriptor,
                             std::vector<type::UnresolvedTypeNode*> parameterTypes, runtime::Ref<MemberMap> members,
                             ExpressionNode* parentNode);

  ObjectLiteralNode* copy(ExpressionNode* newParentNode) override;
  Value executeWithParent(VmFrame& frame, const Value& parent) override;
  ExpressionNode* getParentNode() const override { return parentNode_; }
  VYL_NODE_CHILDREN(parentNode_, parameterTypes_, amendFunctionNode_)

 private:
  ExpressionNode* parentNode_;
};

// Elements and at least one computed-key entry: every entry overrides an existing element of
// the parent (0 <= key < parent length), and the elements are appended after the parent's.
class ElementsEntriesLiteralNode final : public SpecializedObjectLiteralNode {
 public:
  ElementsEntriesLiteralNode(SourceSection section, std::string qualifiedScopeName, bool isCustomThisScope,
                             std::optional<FrameDescriptor> parametersDescriptor,
                             std::vector<type::UnresolvedTypeNode*> parameterTypes, runtime::Ref<MemberMap> members,
                             std::vector<runtime::Ref<ObjectMember>> elements, std::vector<ExpressionNode*> keyNodes,
                             std::vector<runtime::Ref<ObjectMember>> values, ExpressionNode* parentNode);

  ObjectLiteralNode* copy(ExpressionNode* newParentNode) override;
  Value executeWithParent(VmFrame& frame, const Value& parent) override;
  ExpressionNode* getParentNode() const override { return parentNode_; }
  VYL_NODE_CHILDREN(parentNode_, parameterTypes_, amendFunctionNode_, keyNodes_)

 private:
  runtime::Ref<MemberMap> createMembers(VmFrame& frame, int32_t parentLength);

  std::vector<runtime::Ref<ObjectMember>> elements_;
  std::vector<ExpressionNode*> keyNodes_;
  std::vector<runtime::Ref<ObjectMember>> values_;
  ExpressionNode* parentNode_;
};

}  // namespace vyl::core::ast::expression::literal
