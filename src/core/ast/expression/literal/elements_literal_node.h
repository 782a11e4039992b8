// `ElementsLiteralNode`: an object body with elements and, if any, constant-key entries.
#pragma once

#include "core/ast/expression/literal/object_literal_node.h"

namespace vyl::core::ast::expression::literal {

// Amends a listing or dynamic object (elements continue after the parent's), the `Listing` or
// `Dynamic` class (elements from 0), a function, or a null through its default. The complete
// member map for a parent length is built once and shared by every object made for that
// length, for up to three lengths of each kind.
class ElementsLiteralNode final : public SpecializedObjectLiteralNode {
 public:
  ElementsLiteralNode(SourceSection section, std::string qualifiedScopeName, bool isCustomThisScope,
                      std::optional<FrameDescriptor> parametersDescriptor,
                      std::vector<type::UnresolvedTypeNode*> parameterTypes, runtime::Ref<MemberMap> members,
                      std::vector<runtime::Ref<ObjectMember>> elements, ExpressionNode* parentNode);

  ObjectLiteralNode* copy(ExpressionNode* newParentNode) override;
  Value executeWithParent(VmFrame& frame, const Value& parent) override;
  ExpressionNode* getParentNode() const override { return parentNode_; }
  // `members`, then each element under the Int key parentLength + i.
  runtime::Ref<MemberMap> createMembers(int32_t parentLength);
  VYL_NODE_CHILDREN(parentNode_, parameterTypes_, amendFunctionNode_)

 private:
  struct LengthCache {
    struct Record {
      int32_t parentLength;
      runtime::Ref<MemberMap> members;
    };
    Record records[3];
    int count = 0;
    MemberMap* find(int32_t length) const;
  };

  std::vector<runtime::Ref<ObjectMember>> elements_;
  ExpressionNode* parentNode_;
  LengthCache dynamicCache_;
  LengthCache listingCache_;
  runtime::Ref<MemberMap> listingClassMembers_;
  runtime::Ref<MemberMap> dynamicClassMembers_;
};

}  // namespace vyl::core::ast::expression::literal
