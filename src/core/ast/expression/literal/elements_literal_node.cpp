// Amending parents with a body of elements.
#include "core/ast/expression/literal/elements_literal_node.h"

#include "core/ast/expression/literal/amend_function_node.h"
#include "core/ast/node_arena.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_dynamic.h"
#include "core/runtime/vm_function.h"
#include "core/runtime/vm_listing_or_mapping.h"
#include "core/runtime/vm_null.h"
#include "core/runtime/vm_typed.h"

namespace vyl::core::ast::expression::literal {

using runtime::HeapKind;
using runtime::MessageArgument;
using runtime::Ref;

// Amends a parent with a body whose elements are numbered from the parent's length, so the member
// map depends on that length and on nothing in the frame. That is why maps can be kept: evaluation
// picks a case by the parent's kind, looks for a map of the right length, builds one if there is
// none, and hands it to the new object together with the frame. The maps are shared, so they must
// not change once an object has been made with them.
ElementsLiteralNode::ElementsLiteralNode(SourceSection section, std::string qualifiedScopeName, bool isCustomThisScope,
                                         std::optional<FrameDescriptor> parametersDescriptor,
                                         std::vector<type::UnresolvedTypeNode*> parameterTypes,
                                         runtime::Ref<MemberMap> members,
                                         std::vector<runtime::Ref<ObjectMember>> elements, ExpressionNode* parentNode)
    : SpecializedObjectLiteralNode(std::move(section), std::move(qualifiedScopeName), isCustomThisScope,
                                   std::move(parametersDescriptor), std::move(parameterTypes), std::move(members)),
      elements_(std::move(elements)),
      parentNode_(adopt(parentNode)) {}

// The copy shares the member map and the element members but starts with empty caches. It gets no
// parameter descriptor or types, so it is a body without parameters over the new parent.
ObjectLiteralNode* ElementsLiteralNode::copy(ExpressionNode* newParentNode) {
  return makeNode<ElementsLiteralNode>(getSourceSection(), qualifiedScopeName_, isCustomThisScope_, std::nullopt,
                                       std::vector<type::UnresolvedTypeNode*>{}, members_, elements_, newParentNode);
}

// Answers null for a length that was never stored; the pointer is borrowed, and the callers wrap
// it in a Ref of their own.
MemberMap* ElementsLiteralNode::LengthCache::find(int32_t length) const {
  for (int i = count - 1; i >= 0; --i)  // newest first
    if (records[i].parentLength == length) return records[i].members.get();
  return nullptr;
}

// Constant members go in first, then the elements. With a parent of length 3 and two elements the
// new keys are 3 and 4. Whether a constant key collides depends on the length: a constant entry 3
// is a duplicate here, but with a parent of length 5 it stands beside the elements 5 and 6. The
// check therefore belongs to each build and cannot be done once in the constructor.
runtime::Ref<MemberMap> ElementsLiteralNode::createMembers(int32_t parentLength) {
  Ref<MemberMap> map = MemberMap::create(members_->size() + elements_.size());
  map->putAll(*members_);
  for (size_t i = 0; i < elements_.size(); ++i) {
    auto index = static_cast<int64_t>(parentLength + static_cast<int32_t>(i));
    runtime::MemberKey key = runtime::MemberKey::element(index);
    // A constant entry of the same body under the same index would be silently replaced.
    if (map->contains(key)) {
      throw exceptionBuilder()
          .evalError("duplicateDefinition", {MessageArgument::program("", Value::ofInt(index))})
          .withSourceSection(elements_[i]->getHeaderSection())
          .build();
    }
    map->put(key, elements_[i]);
  }
  return map;
}

Value ElementsLiteralNode::executeWithParent(VmFrame& frame, const Value& parent) {
  auto count = static_cast<int32_t>(elements_.size());
  // The default takes the null's place and goes through the same cases, so a default that is
  // itself null is unwrapped again.
  if (parent.isNull()) return executeWithParent(frame, runtime::VmNull::getDefaultValue(parent));
  HeapKind kind = parent.isObject() ? parent.heap()->heapKind() : HeapKind::Internal;
  switch (kind) {
    case HeapKind::Dynamic: {
      checkDynamicAmendmentHasNoParameters();
      auto* dynamic = parent.as<runtime::VmDynamic>();
      int32_t length = dynamic->getLength();
      Ref<MemberMap> map(dynamicCache_.find(length));
      if (!map) {
        map = createMembers(length);
        // The record takes its own reference before the map is moved into the object below. Once
        // three lengths are stored nothing is evicted, and a fourth length gets a new map on each
        // evaluation.
        if (dynamicCache_.count < 3) dynamicCache_.records[dynamicCache_.count++] = {length, map};
      }
      return Value::of(
          runtime::VmDynamic::create(Ref<VmFrame>(&frame), Ref<runtime::VmObject>(dynamic), std::move(map), length + count));
    }
    case HeapKind::Listing: {
      checkIsValidListingAmendment();
      auto* listing = parent.as<runtime::VmListing>();
      int32_t length = listing->getLength();
      Ref<MemberMap> map(listingCache_.find(length));
      if (!map) {
        // Needed only on a miss, because a stored map passed this check for the same length. This
        // is also why listings and dynamic objects have separate caches: a map built for a dynamic
        // object has not been checked against the listing limit.
        checkMaxListingMemberIndex(length);
        map = createMembers(length);
        if (listingCache_.count < 3) listingCache_.records[listingCache_.count++] = {length, map};
      }
      return Value::of(
          runtime::VmListing::create(Ref<VmFrame>(&frame), Ref<runtime::VmObject>(listing), std::move(map), length + count));
    }
    case HeapKind::Function:
      return amendFunction(frame, parent.as<VmFunction>());
    case HeapKind::Class: {
      auto* clazz = parent.as<VmClass>();
      if (clazz == listingClass()) {
        checkIsValidListingAmendment();
        checkMaxListingMemberIndex(0);
        // The class stands for an empty parent, so the keys start at 0 and one map serves every
        // evaluation.
        if (!listingClassMembers_) listingClassMembers_ = createMembers(0);
        return Value::of(runtime::VmListing::create(Ref<VmFrame>(&frame), prototypeOf(clazz), listingClassMembers_, count));
      }
      if (clazz == dynamicClass()) {
        checkDynamicAmendmentHasNoParameters();
        if (!dynamicClassMembers_) dynamicClassMembers_ = createMembers(0);
        return Value::of(runtime::VmDynamic::create(Ref<VmFrame>(&frame), prototypeOf(clazz), dynamicClassMembers_, count));
      }
      break;
    }
    default:
      break;
  }
  // Must raise, since no value is returned after it. Values that are not heap objects also end
  // here, through the Internal kind. Taking the first element requires a body with at least one.
  elementsEntriesFallback(parent, elements_.front().get(), true);
}

}  // namespace vyl::core::ast::expression::literal
