// The bases of object-literal nodes and the checks that make an amendment valid.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/ast/expression/literal/amend_function_node.h"
#include "core/ast/type/type_node.h"
#include "core/ast/vyl_node.h"
#include "core/runtime/member_map.h"

namespace vyl::core::runtime {
class VmClass;
class VmFunction;
class VmObject;
}  // namespace vyl::core::runtime

namespace vyl::core::ast::expression::literal {

class AmendFunctionNode;
using runtime::MemberMap;
using runtime::VmClass;
using runtime::VmFunction;
using member::ObjectMember;

// An object body written after a parent expression. It evaluates the parent and amends it:
// a new `VmDynamic`, `VmListing`, `VmMapping` or `VmTyped`, or for a function parent a new
// function whose result is amended. The members are not evaluated here: the new object holds
// the literal's definitions and computes each member when it is first read.
class ObjectLiteralNode : public ExpressionNode {
 public:
  ObjectLiteralNode(SourceSection section, std::string qualifiedScopeName, bool isCustomThisScope,
                    std::optional<FrameDescriptor> parametersDescriptor,
                    std::vector<type::UnresolvedTypeNode*> parameterTypes);

  // A node of the same kind over another parent expression, sharing the members, with no
  // parameters and a fresh state.
  virtual ObjectLiteralNode* copy(ExpressionNode* newParentNode) = 0;
  // The literal against a parent the caller already holds.
  virtual Value executeWithParent(VmFrame& frame, const Value& parent) = 0;
  virtual ExpressionNode* getParentNode() const = 0;

  Value executeGeneric(VmFrame& frame) override { return executeWithParent(frame, getParentNode()->executeGeneric(frame)); }

  const std::string& qualifiedScopeName() const { return qualifiedScopeName_; }
  bool isCustomThisScope() const { return isCustomThisScope_; }
  const std::optional<FrameDescriptor>& parametersDescriptor() const { return parametersDescriptor_; }
  // Whether the body declares parameters (the form that amends a function).
  bool hasParameters() const { return parametersDescriptor_.has_value(); }

 protected:
  // A body of n > 0 parameters amends only a function of n parameters.
  void checkIsValidFunctionAmendment(VmFunction* function) const;
  // Resolves the body's parameter types in `frame` and makes the function-amendment node.
  AmendFunctionNode* createAmendFunctionNode(VmFrame& frame);
  // Amends a function parent: checks it every time, makes the amendment node once.
  Value amendFunction(VmFrame& frame, VmFunction* function);
  // Any class but the base module's `Dynamic`, `Listing` and `Mapping`.
  static bool isTypedObjectClass(VmClass* clazz);

  std::string qualifiedScopeName_;
  bool isCustomThisScope_;
  std::optional<FrameDescriptor> parametersDescriptor_;
  std::vector<type::UnresolvedTypeNode*> parameterTypes_;
  AmendFunctionNode* amendFunctionNode_ = nullptr;
};

// The base of the body kinds that carry a prebuilt member map.
class SpecializedObjectLiteralNode : public ObjectLiteralNode {
 public:
  SpecializedObjectLiteralNode(SourceSection section, std::string qualifiedScopeName, bool isCustomThisScope,
                               std::optional<FrameDescriptor> parametersDescriptor,
                               std::vector<type::UnresolvedTypeNode*> parameterTypes,
                               runtime::Ref<MemberMap> members);

  MemberMap* members() const { return members_.get(); }

  static ObjectMember* findFirstNonDefaultProperty(const MemberMap& map);
  static ObjectMember* findFirstNonProperty(const MemberMap& map);

 protected:
  // The body may amend a listing: only `default` and local properties, Int keys; the result
  // (the largest key) is kept once the check has passed.
  void checkIsValidListingAmendment();
  // Every Int key of `members` lies within the parent's elements.
  void checkMaxListingMemberIndex(int32_t parentLength);
  // Puts `values[i]` under the Int value of `keyNodes[i]`, which must address an existing
  // element of the parent; each key is evaluated and checked before the next.
  void addListEntries(VmFrame& frame, int32_t parentLength, MemberMap& result,
                      const std::vector<ExpressionNode*>& keyNodes,
                      const std::vector<runtime::Ref<ObjectMember>>& values);
  // The body may amend a mapping: only entries, `default` and local properties.
  void checkIsValidMappingAmendment();
  // The body may amend an instance of the parent's class (or of the parent class itself).
  void checkIsValidTypedAmendment(const Value& parent);
  // Raised for a parent that can have neither the body's elements nor its entries.
  [[noreturn]] void elementsEntriesFallback(const Value& parent, const ObjectMember* member, bool isElement);
  // A body with parameters amends nothing but a function: a dynamic parent has no use for them.
  void checkDynamicAmendmentHasNoParameters();
  [[noreturn]] void unreachable() const;

  // The prototype of a class parent, the materialised frame and the kinds of parent.
  static runtime::Ref<runtime::VmObject> prototypeOf(VmClass* clazz);

  runtime::Ref<MemberMap> members_;

 private:
  static constexpr int64_t kNotComputed = INT64_MIN;
  int64_t maxListingMemberIndex_ = kNotComputed;
  bool checkedIsValidMappingAmendment_ = false;
};

// The classes of the base module that literals compare parents with, by identity.
VmClass* listingClass();
VmClass* mappingClass();
VmClass* dynamicClass();

// An instance of `clazz` can be made (not abstract, not external); the error is located at the
// literal's parent expression.
void checkIsInstantiable(VmClass* clazz, const ExpressionNode* parentNode);

}  // namespace vyl::core::ast::expression::literal
