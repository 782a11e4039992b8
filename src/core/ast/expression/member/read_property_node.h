// `ReadPropertyNode`: a property read `receiver.name`, explicit or resolved by the AST builder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/ast/expression/member/member_lookup_mode.h"
#include "core/ast/vyl_node.h"
#include "core/runtime/identifier.h"

namespace vyl::core::runtime {
class VmObjectLike;
class VmClass;
class VmReference;
class VmReferenceAccessError;
}  // namespace vyl::core::runtime

namespace vyl::core::ast::member {
class ClassProperty;
class TypedPropertyNode;
}

namespace vyl::core::ast::expression::member {

// Objects are read through their own member caches (`VmUtils::readMemberOrNull`); any other
// value (an Int, a String, a list, null ...) through the property its class declares, whose
// initializer is bound once per representation met and then called directly (a built-in
// property of the receiver alone is evaluated without the call's frame).
class ReadPropertyNode final : public ExpressionNode {
 public:
  ReadPropertyNode(SourceSection section, const runtime::Identifier* propertyName, MemberLookupMode lookupMode,
                   bool needsConst, ExpressionNode* receiverNode);

  Value executeGeneric(VmFrame& frame) override;
  // The read for a receiver the caller already holds.
  Value executeWith(const Value& receiver);

  const runtime::Identifier* propertyName() const { return propertyName_; }
  MemberLookupMode lookupMode() const { return lookupMode_; }
  bool needsConst() const { return needsConst_; }
  ExpressionNode* receiverNode() const { return receiverNode_; }
  VYL_NODE_CHILDREN(receiverNode_)

 private:
  Value evalObject(runtime::VmObjectLike* receiver);
  Value evalOther(const Value& receiver);
  // A reference one property step longer, or the not-found error when its type forbids it.
  Value evalReference(runtime::VmReference* reference);
  // The hint that explains why an access on `reference` failed, or none.
  std::optional<std::string> getReferenceErrorHint(const runtime::VmReference* reference,
                                                   const runtime::VmReferenceAccessError& error) const;
  void checkConst(runtime::VmObjectLike* receiver);
  ast::member::ClassProperty* resolveProperty(const Value& receiver);
  [[noreturn]] void cannotFindProperty(runtime::VmObjectLike* receiver);

  // One bound class property per representation (Int, String, `VmList`, ...).
  struct OtherEntry {
    uint16_t representation;
    ast::member::ClassProperty* property;  // kept alive by its class
    VylRootNode* target;                   // null when the initializer is a constant
    // The target when its body reads nothing but the receiver: read without a frame.
    ast::member::TypedPropertyNode* frameless;
    Value owner;
    Value constant;
  };

  const runtime::Identifier* propertyName_;
  MemberLookupMode lookupMode_;
  bool needsConst_;
  bool isConstChecked_ = false;
  ExpressionNode* receiverNode_;
  std::vector<OtherEntry> otherCache_;
};

}  // namespace vyl::core::ast::expression::member
