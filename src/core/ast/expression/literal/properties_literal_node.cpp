// Amending parents with a body of properties.
#include "core/ast/expression/literal/properties_literal_node.h"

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
using runtime::Ref;

// Evaluates an object body against an already computed parent value and builds the amended result.
// executeWithParent dispatches on the parent's heap kind: a null is first replaced by its default,
// objects and classes yield a new object over the parent or prototype, and a function goes to
// amendFunction. Each branch that builds an object runs its validity check first, so a body that
// does not fit the parent fails before anything is created. Two small class caches, kept on the
// node across evaluations, let the typed branches skip a check that has already passed.
PropertiesLiteralNode::PropertiesLiteralNode(SourceSection section, std::string qualifiedScopeName,
                                             bool isCustomThisScope, std::optional<FrameDescriptor> parametersDescriptor,
                                             std::vector<type::UnresolvedTypeNode*> parameterTypes,
                                             runtime::Ref<MemberMap> members, ExpressionNode* parentNode)
    : SpecializedObjectLiteralNode(std::move(section), std::move(qualifiedScopeName), isCustomThisScope,
                                   std::move(parametersDescriptor), std::move(parameterTypes), std::move(members)),
      parentNode_(adopt(parentNode)) {}

// The copy declares no parameters, whatever this node has, and it shares members_ with this node
// instead of duplicating the map.
ObjectLiteralNode* PropertiesLiteralNode::copy(ExpressionNode* newParentNode) {
  return makeNode<PropertiesLiteralNode>(getSourceSection(), qualifiedScopeName_, isCustomThisScope_, std::nullopt,
                                         std::vector<type::UnresolvedTypeNode*>{}, members_, newParentNode);
}

// Classes are matched by pointer. With A, B and C remembered, a parent of class D falls through
// the loop, is checked, and is not stored because count is already 3, so D is checked again next
// time.
void PropertiesLiteralNode::checkTypedAmendmentOnce(CheckedClasses& cache, VmClass* clazz, const Value& parent) {
  for (int i = 0; i < cache.count; ++i)
    if (cache.classes[i].get() == clazz) return;
  // Throws when the body does not fit, so a failing class is never remembered and fails again on
  // the next evaluation.
  checkIsValidTypedAmendment(parent);
  // A class still being built answers every property name, so the check above proves nothing for
  // it yet; remembering the class would let a later evaluation skip the real check.
  if (cache.count < 3 && clazz->isInitialized()) cache.classes[cache.count++] = Ref<VmClass>(clazz);
}

Value PropertiesLiteralNode::executeWithParent(VmFrame& frame, const Value& parent) {
  Ref<VmFrame> enclosing(&frame);
  // The default goes through the whole dispatch again, so it may be of any kind handled below.
  if (parent.isNull()) return executeWithParent(frame, runtime::VmNull::getDefaultValue(parent));
  if (!parent.isObject()) {
    checkIsValidTypedAmendment(parent);  // names why the value cannot be amended
    unreachable();
  }
  switch (parent.heap()->heapKind()) {
    case HeapKind::Typed: {
      auto* typed = parent.as<runtime::VmTyped>();
      checkTypedAmendmentOnce(typedObjectClasses_, typed->getVmClass(), parent);
      return Value::of(runtime::VmTyped::create(std::move(enclosing), Ref<runtime::VmTyped>(typed),
                                                Ref<VmClass>(typed->getVmClass()), members_));
    }
    case HeapKind::Dynamic: {
      checkDynamicAmendmentHasNoParameters();
      auto* dynamic = parent.as<runtime::VmDynamic>();
      // The body holds no elements, so the parent's length carries over unchanged: amending a
      // Dynamic with 3 elements gives one with length 3.
      return Value::of(runtime::VmDynamic::create(std::move(enclosing), Ref<runtime::VmObject>(dynamic), members_,
                                                  dynamic->getLength()));
    }
    case HeapKind::Listing: {
      checkIsValidListingAmendment();
      auto* listing = parent.as<runtime::VmListing>();
      return Value::of(runtime::VmListing::create(std::move(enclosing), Ref<runtime::VmObject>(listing), members_,
                                                  listing->getLength()));
    }
    case HeapKind::Mapping: {
      checkIsValidMappingAmendment();
      return Value::of(
          runtime::VmMapping::create(std::move(enclosing), Ref<runtime::VmObject>(parent.as<runtime::VmMapping>()), members_));
    }
    case HeapKind::Function:
      return amendFunction(frame, parent.as<VmFunction>());
    case HeapKind::Class: {
      auto* clazz = parent.as<VmClass>();
      // These three classes are compared before the typed path because their instances are not
      // VmTyped objects. With no parent instance to count from, Listing and Dynamic start at
      // length 0.
      if (clazz == listingClass()) {
        checkIsValidListingAmendment();
        return Value::of(runtime::VmListing::create(std::move(enclosing), prototypeOf(clazz), members_, 0));
      }
      if (clazz == mappingClass()) {
        checkIsValidMappingAmendment();
        return Value::of(runtime::VmMapping::create(std::move(enclosing), prototypeOf(clazz), members_));
      }
      if (clazz == dynamicClass()) {
        checkDynamicAmendmentHasNoParameters();
        return Value::of(runtime::VmDynamic::create(std::move(enclosing), prototypeOf(clazz), members_, 0));
      }
      // Uses its own cache because here the check is given the class itself as the parent, not an
      // instance; a pass for one does not stand for the other.
      checkTypedAmendmentOnce(typedClassParents_, clazz, parent);
      return Value::of(runtime::VmTyped::create(std::move(enclosing), Ref<runtime::VmTyped>(clazz->prototype()),
                                                Ref<VmClass>(clazz), members_));
    }
    default:
      // Must throw for every remaining kind, since control may not go past it.
      checkIsValidTypedAmendment(parent);
      unreachable();
  }
}

}  // namespace vyl::core::ast::expression::literal
