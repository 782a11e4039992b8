// `SubscriptNode`: `receiver[key]`.
#pragma once

#include <optional>
#include <string>

#include "core/ast/expression/binary/binary_expression_node.h"

namespace vyl::core::runtime {
class VmReference;
class VmReferenceAccessError;
}  // namespace vyl::core::runtime

namespace vyl::core::ast::expression::binary {

// By the receiver's class: a String's character at a code-point index (as a String), a List's
// or a Listing's element, a Map's value for a key, a Mapping's or a Dynamic's member for a key
// (an Int key of a Dynamic reads an element; a String key never reads a property), and a Bytes
// value's byte as an Int from 0 to 255, and for a reference the reference one subscript longer. Keys are never converted (a Float is no index). Any
// other receiver or key kind is `operatorNotDefined2`; a missing index, key or member is the
// error that says so. While only Int-keyed receivers have been met, the key is read unboxed.
class SubscriptNode final : public BinaryExpressionNode {
 public:
  SubscriptNode(SourceSection section, ExpressionNode* receiverNode, ExpressionNode* keyNode)
      : BinaryExpressionNode(std::move(section), receiverNode, keyNode) {}

  const char* getShortName() const override { return "[]"; }
  ExpressionNode* receiverNode() const { return leftNode_; }
  ExpressionNode* keyNode() const { return rightNode_; }

  Value executeGeneric(VmFrame& frame) override;
  int64_t executeInt(VmFrame& frame) override;
  // The subscript of two evaluated values.
  Value eval(const Value& receiver, const Value& key);

 private:
  enum : uint32_t { kIntKey = 1, kAnyKey = 2 };  // in `flags_`, beside `kFallback`
  Value evalIntKey(const Value& receiver, int64_t index);
  Value charAt(const Value& receiver, int64_t index) const;
  Value readMember(runtime::VmObjectLike* object, const Value& key);
  // A reference one subscript step longer, or `operatorNotDefined2` when its type forbids it.
  Value evalReference(runtime::VmReference* reference, const Value& key);
  // The hint naming the member of the referent type that has no such subscript, or none.
  std::optional<std::string> getReferenceHint(const runtime::VmReference* reference,
                                              const runtime::VmReferenceAccessError& error, const Value& key) const;
  [[noreturn, gnu::cold]] void elementIndexOutOfRange(int64_t index, int64_t length, const char* label,
                                                       const Value& receiver) const;
};

}  // namespace vyl::core::ast::expression::binary
