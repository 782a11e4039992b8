// Amending parents with bodies of entries.
#include "core/ast/expression/literal/entries_literal_nodes.h"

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

namespace {
// Amends parents with bodies that contain entries, in three forms: computed keys, constant keys
// only, and elements mixed with computed keys. Each form picks a case by the parent's kind, runs
// the amendment checks, obtains a member map and creates an object whose parent is the amended
// object or the class's prototype. Computed keys depend on the frame, so those maps are built anew
// on every evaluation, while the constant form hands out its one map each time. Null parents are
// replaced by their default, and functions are passed on to be amended when called.
HeapKind kindOf(const Value& v) { return v.isObject() ? v.heap()->heapKind() : HeapKind::Internal; }

// Key nodes are shared with the copies made for function amendment; they stay children of the
// node they were built for.
void adoptOnce(VylNode& parent, const std::vector<ExpressionNode*>& nodes) {
  // Adopting a key node again would move it under the copy, away from the node it was built for.
  // In the first construction no key has a parent yet, so all are adopted; in a copy none are.
  for (ExpressionNode* n : nodes)
    if (!n->parent()) parent.adopt(n);
}
}  // namespace

EntriesLiteralNode::EntriesLiteralNode(SourceSection section, std::string qualifiedScopeName, bool isCustomThisScope,
                                       std::optional<FrameDescriptor> parametersDescriptor,
                                       std::vector<type::UnresolvedTypeNode*> parameterTypes,
                                       runtime::Ref<MemberMap> members, std::vector<ExpressionNode*> keyNodes,
                                       std::vector<runtime::Ref<ObjectMember>> values, ExpressionNode* parentNode)
    : SpecializedObjectLiteralNode(std::move(section), std::move(qualifiedScopeName), isCustomThisScope,
                                   std::move(parametersDescriptor), std::move(parameterTypes), std::move(members)),
      keyNodes_(std::move(keyNodes)),
      values_(std::move(values)),
      parentNode_(adopt(parentNode)) {
  adoptOnce(*this, keyNodes_);
}

ObjectLiteralNode* EntriesLiteralNode::copy(ExpressionNode* newParentNode) {
  // Key nodes and value members are shared, not cloned, so both literals evaluate the same key
  // nodes. The copy has neither parameter descriptor nor parameter types.
  return makeNode<EntriesLiteralNode>(getSourceSection(), qualifiedScopeName_, isCustomThisScope_, std::nullopt,
                                      std::vector<type::UnresolvedTypeNode*>{}, members_, keyNodes_, values_,
                                      newParentNode);
}

// Builds the map for parents whose keys may be values of different types. Constant members go in
// first, then each key is evaluated in source order and tested before the next one runs, so
// evaluation stops at the first duplicate.
runtime::Ref<MemberMap> EntriesLiteralNode::createMapMembers(VmFrame& frame) {
  Ref<MemberMap> map = MemberMap::create(members_->size() + keyNodes_.size());
  map->putAll(*members_);
  for (size_t i = 0; i < keyNodes_.size(); ++i) {
    Value keyValue = keyNodes_[i]->executeGeneric(frame);
    runtime::MemberKey key(keyValue);
    // Catches a clash with a constant key as well as with an earlier computed one. If the body has
    // a constant entry "a" and a computed key also gives "a", the error points at the header of
    // the computed entry; without the test, put would replace the first value.
    if (map->contains(key)) {
      throw exceptionBuilder()
          .evalError("duplicateDefinition", {MessageArgument::program("", keyValue)})
          .withSourceSection(values_[i]->getHeaderSection())
          .build();
    }
    map->put(key, values_[i]);
  }
  return map;
}

// The listing counterpart of createMapMembers: the keys are evaluated by addListEntries, which
// also needs the parent's length because an entry may only replace an element the listing already
// has.
runtime::Ref<MemberMap> EntriesLiteralNode::createListMembers(VmFrame& frame, int32_t parentLength) {
  Ref<MemberMap> map = MemberMap::create(members_->size() + keyNodes_.size());
  map->putAll(*members_);
  addListEntries(frame, parentLength, *map, keyNodes_, values_);
  return map;
}

Value EntriesLiteralNode::executeWithParent(VmFrame& frame, const Value& parent) {
  // Unwraps before any key is evaluated, so key expressions run once, against the real parent.
  if (parent.isNull()) return executeWithParent(frame, runtime::VmNull::getDefaultValue(parent));
  switch (kindOf(parent)) {
    case HeapKind::Mapping: {
      // Precedes the evaluation of the keys, so an unsuitable body is reported before any key
      // expression runs or fails.
      checkIsValidMappingAmendment();
      Ref<MemberMap> map = createMapMembers(frame);
      return Value::of(runtime::VmMapping::create(Ref<VmFrame>(&frame),
                                                  Ref<runtime::VmObject>(parent.as<runtime::VmMapping>()), std::move(map)));
    }
    case HeapKind::Dynamic: {
      checkDynamicAmendmentHasNoParameters();
      auto* dynamic = parent.as<runtime::VmDynamic>();
      Ref<MemberMap> map = createMapMembers(frame);
      // Entries never lengthen a dynamic object: amending one with 2 elements gives one with 2
      // elements, even if a new entry is added.
      return Value::of(runtime::VmDynamic::create(Ref<VmFrame>(&frame), Ref<runtime::VmObject>(dynamic), std::move(map),
                                                  dynamic->getLength()));
    }
    case HeapKind::Listing: {
      checkIsValidListingAmendment();
      auto* listing = parent.as<runtime::VmListing>();
      // Read once and used both for the key limit and as the length of the result: with a length
      // of 3 the entries may address 0 to 2, and the new listing still has 3 elements.
      int32_t length = listing->getLength();
      Ref<MemberMap> map = createListMembers(frame, length);
      return Value::of(
          runtime::VmListing::create(Ref<VmFrame>(&frame), Ref<runtime::VmObject>(listing), std::move(map), length));
    }
    case HeapKind::Function:
      // No key has been evaluated at this point; the body applies to what the function returns,
      // not to the function itself.
      return amendFunction(frame, parent.as<VmFunction>());
    case HeapKind::Class: {
      auto* clazz = parent.as<VmClass>();
      if (clazz == mappingClass()) {
        checkIsValidMappingAmendment();
        Ref<MemberMap> map = createMapMembers(frame);
        return Value::of(runtime::VmMapping::create(Ref<VmFrame>(&frame), prototypeOf(clazz), std::move(map)));
      }
      if (clazz == dynamicClass()) {
        checkDynamicAmendmentHasNoParameters();
        Ref<MemberMap> map = createMapMembers(frame);
        // The prototype has no elements and entries add none, hence the length 0.
        return Value::of(runtime::VmDynamic::create(Ref<VmFrame>(&frame), prototypeOf(clazz), std::move(map), 0));
      }
      if (clazz == listingClass()) {
        checkIsValidListingAmendment();
        // An empty listing has no element that an entry could replace, so the body is refused
        // without evaluating its keys. The error points at the first key, which requires at least
        // one key node.
        throw exceptionBuilder()
            .evalError("cannotAddElementWithEntrySyntax")
            .withSourceSection(keyNodes_.front()->getSourceSection())
            .build();
      }
      break;
    }
    default:
      break;
  }
  // Has to raise, because nothing is returned after it. The first value stands for the body in the
  // report, and false tells that the body has no elements.
  elementsEntriesFallback(parent, values_.front().get(), false);
}

// Keeps nothing beyond the base class except the parent: all entries are already in the member
// map, under keys known when the tree was built.
ConstantEntriesLiteralNode::ConstantEntriesLiteralNode(SourceSection section, std::string qualifiedScopeName,
                                                       bool isCustomThisScope,
                                                       std::optional<FrameDescriptor> parametersDescriptor,
                                                       std::vector<type::UnresolvedTypeNode*> parameterTypes,
                                                       runtime::Ref<MemberMap> members, ExpressionNode* parentNode)
    : SpecializedObjectLiteralNode(std::move(section), std::move(qualifiedScopeName), isCustomThisScope,
                                   std::move(parametersDescriptor), std::move(parameterTypes), std::move(members)),
      parentNode_(adopt(parentNode)) {}

// The copy refers to the same member map, so both literals create objects from it.
ObjectLiteralNode* ConstantEntriesLiteralNode::copy(ExpressionNode* newParentNode) {
  return makeNode<ConstantEntriesLiteralNode>(getSourceSection(), qualifiedScopeName_, isCustomThisScope_,
                                              std::nullopt, std::vector<type::UnresolvedTypeNode*>{}, members_,
                                              newParentNode);
}

// With no keys to compute, the only work is to check the parent and create the object. The map is
// passed on as it is, without a copy, so every object made here shares it and no later step may
// change it.
Value ConstantEntriesLiteralNode::executeWithParent(VmFrame& frame, const Value& parent) {
  if (parent.isNull()) return executeWithParent(frame, runtime::VmNull::getDefaultValue(parent));
  switch (kindOf(parent)) {
    case HeapKind::Mapping:
      checkIsValidMappingAmendment();
      return Value::of(runtime::VmMapping::create(Ref<VmFrame>(&frame),
                                                  Ref<runtime::VmObject>(parent.as<runtime::VmMapping>()), members_));
    case HeapKind::Dynamic: {
      checkDynamicAmendmentHasNoParameters();
      auto* dynamic = parent.as<runtime::VmDynamic>();
      // The length is taken over unchanged, since a constant entry either replaces a member or
      // adds one that is not counted as an element.
      return Value::of(runtime::VmDynamic::create(Ref<VmFrame>(&frame), Ref<runtime::VmObject>(dynamic), members_,
                                                  dynamic->getLength()));
    }
    case HeapKind::Listing: {
      checkIsValidListingAmendment();
      auto* listing = parent.as<runtime::VmListing>();
      checkMaxListingMemberIndex(listing->getLength());  // on every evaluation: lengths differ
      return Value::of(runtime::VmListing::create(Ref<VmFrame>(&frame), Ref<runtime::VmObject>(listing), members_,
                                                  listing->getLength()));
    }
    case HeapKind::Function:
      return amendFunction(frame, parent.as<VmFunction>());
    case HeapKind::Class: {
      auto* clazz = parent.as<VmClass>();
      if (clazz == mappingClass()) {
        checkIsValidMappingAmendment();
        // A class is amended through its prototype, which becomes the new object's parent, so
        // members missing from the body are looked for there.
        return Value::of(runtime::VmMapping::create(Ref<VmFrame>(&frame), prototypeOf(clazz), members_));
      }
      if (clazz == dynamicClass()) {
        checkDynamicAmendmentHasNoParameters();
        return Value::of(runtime::VmDynamic::create(Ref<VmFrame>(&frame), prototypeOf(clazz), members_, 0));
      }
      if (clazz == listingClass()) {
        // Every Int key is out of range of an empty listing, so this always raises.
        checkIsValidListingAmendment();
        checkMaxListingMemberIndex(0);
        unreachable();
      }
      break;
    }
    default:
      break;
  }
  // The map may also hold properties, which are not what makes the parent unsuitable, so the
  // report uses the first member that is not one. As above, the call must raise.
  elementsEntriesFallback(parent, findFirstNonProperty(*members_), false);
}

ElementsEntriesLiteralNode::ElementsEntriesLiteralNode(SourceSection section, std::string qualifiedScopeName,
                                                       bool isCustomThisScope,
                                                       std::optional<FrameDescriptor> parametersDescriptor,
                                                       std::vector<type::UnresolvedTypeNode*> parameterTypes,
                                                       runtime::Ref<MemberMap> members,
                                                       std::vector<runtime::Ref<ObjectMember>> elements,
                                                       std::vector<ExpressionNode*> keyNodes,
                                                       std::vector<runtime::Ref<ObjectMember>> values,
                                                       ExpressionNode* parentNode)
    : SpecializedObjectLiteralNode(std::move(section), std::move(qualifiedScopeName), isCustomThisScope,
                                   std::move(parametersDescriptor), std::move(parameterTypes), std::move(members)),
      elements_(std::move(elements)),
      keyNodes_(std::move(keyNodes)),
      values_(std::move(values)),
      parentNode_(adopt(parentNode)) {
  adoptOnce(*this, keyNodes_);
}

// Elements, key nodes and value members are all shared with the copy; only the parent differs, and
// the parameters are left out.
ObjectLiteralNode* ElementsEntriesLiteralNode::copy(ExpressionNode* newParentNode) {
  return makeNode<ElementsEntriesLiteralNode>(getSourceSection(), qualifiedScopeName_, isCustomThisScope_,
                                              std::nullopt, std::vector<type::UnresolvedTypeNode*>{}, members_,
                                              elements_, keyNodes_, values_, newParentNode);
}

// Fills the map in three steps: constant members, computed entries, then elements. With a parent
// of length 3, an entry for key 1 and two elements, the map gets key 1 and then the keys 3 and 4.
// The entries have to be given the parent's length, not the final length of 5, or an entry could
// take a key that the loop below then overwrites.
runtime::Ref<MemberMap> ElementsEntriesLiteralNode::createMembers(VmFrame& frame, int32_t parentLength) {
  // Room for all three groups at once, so filling the map need not enlarge it.
  Ref<MemberMap> map = MemberMap::create(members_->size() + keyNodes_.size() + elements_.size());
  map->putAll(*members_);
  addListEntries(frame, parentLength, *map, keyNodes_, values_);
  // Entry keys lie below the parent's length, so the elements never meet one.
  for (size_t i = 0; i < elements_.size(); ++i) {
    map->put(runtime::MemberKey::element(static_cast<int64_t>(parentLength + static_cast<int32_t>(i))), elements_[i]);
  }
  return map;
}

Value ElementsEntriesLiteralNode::executeWithParent(VmFrame& frame, const Value& parent) {
  // Each result's length is the parent's length plus this count; entries are left out of it
  // because they replace existing elements.
  auto count = static_cast<int32_t>(elements_.size());
  if (parent.isNull()) return executeWithParent(frame, runtime::VmNull::getDefaultValue(parent));
  switch (kindOf(parent)) {
    case HeapKind::Listing: {
      checkIsValidListingAmendment();
      auto* listing = parent.as<runtime::VmListing>();
      int32_t length = listing->getLength();
      Ref<MemberMap> map = createMembers(frame, length);
      return Value::of(runtime::VmListing::create(Ref<VmFrame>(&frame), Ref<runtime::VmObject>(listing), std::move(map),
                                                  length + count));
    }
    case HeapKind::Dynamic: {
      checkDynamicAmendmentHasNoParameters();
      auto* dynamic = parent.as<runtime::VmDynamic>();
      int32_t length = dynamic->getLength();
      // Uses the same list-style entry handling as a listing does, unlike the dynamic case of
      // EntriesLiteralNode, which accepts its keys through createMapMembers.
      Ref<MemberMap> map = createMembers(frame, length);
      return Value::of(runtime::VmDynamic::create(Ref<VmFrame>(&frame), Ref<runtime::VmObject>(dynamic), std::move(map),
                                                  length + count));
    }
    case HeapKind::Function:
      return amendFunction(frame, parent.as<VmFunction>());
    case HeapKind::Class: {
      auto* clazz = parent.as<VmClass>();
      if (clazz == listingClass()) {
        checkIsValidListingAmendment();
        // With length 0 the elements take the keys from 0 on: three elements get 0, 1 and 2, and
        // the new listing has length 3.
        Ref<MemberMap> map = createMembers(frame, 0);
        return Value::of(runtime::VmListing::create(Ref<VmFrame>(&frame), prototypeOf(clazz), std::move(map), count));
      }
      if (clazz == dynamicClass()) {
        checkDynamicAmendmentHasNoParameters();
        Ref<MemberMap> map = createMembers(frame, 0);
        return Value::of(runtime::VmDynamic::create(Ref<VmFrame>(&frame), prototypeOf(clazz), std::move(map), count));
      }
      // Any other class, Mapping included, leaves the switch for the fallback, since elements need
      // a parent that can hold them.
      break;
    }
    default:
      break;
  }
  // Reports the first element, so the body must contain at least one; true tells that it has
  // elements. Like the other fallbacks it must not return.
  elementsEntriesFallback(parent, elements_.front().get(), true);
}

}  // namespace vyl::core::ast::expression::literal
