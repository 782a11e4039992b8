// Finding the parent of `new { ... }` from the enclosing property or method.
#include "core/ast/expression/member/infer_parent_nodes.h"

#include "core/ast/member/class_member.h"
#include "core/ast/member/function_nodes.h"
#include "core/ast/member/typed_property_nodes.h"
#include "core/runtime/base_module.h"
#include "core/runtime/member_key.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_dynamic.h"
#include "core/runtime/vm_listing_or_mapping.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"

namespace vyl::core::ast::expression::member {

using ast::member::ClassMethod;
using ast::member::ClassProperty;
using ast::member::ObjectMember;
using runtime::BaseModule;
using runtime::HeapKind;
using runtime::MemberKey;
using runtime::VmClass;
using runtime::VmObjectLike;
using runtime::VmTyped;
using runtime::VmUtils;

namespace {

// Works out which value a `new` without a class name should amend, using the property or method
// that surrounds it. The property node evaluates its owner on each run and chooses a source by the
// owner's kind: the declared type's default, the value in a class prototype, or the shared empty
// Dynamic. The method node finds the enclosing function, takes the default of its return type and
// keeps it when that type is final. In both, a type without a default is an evaluation error,
// while an owner that fits no case is reported as an internal bug.
BaseModule& baseModule(const VylNode& node) {
  BaseModule* base = BaseModule::current();
  if (!base) throw node.exceptionBuilder().bug("The base module is not loaded.").build();
  return *base;
}

// False for a null node, so callers must test separately for a missing type.
bool isUnknownType(type::TypeNode* typeNode) { return dynamic_cast<type::UnknownTypeNode*>(typeNode) != nullptr; }

}  // namespace

// Whether the property is local is decided by asking for the local identifier of the same name and
// comparing pointers. This relies on identifiers being interned: equal name and locality must give
// the same pointer.
InferParentWithinPropertyNode::InferParentWithinPropertyNode(SourceSection section,
                                                             const runtime::Identifier* ownPropertyName,
                                                             ExpressionNode* ownerNode)
    : ExpressionNode(std::move(section)),
      ownPropertyName_(ownPropertyName),
      isLocalProperty_(runtime::Identifier::property(ownPropertyName->name(), true) == ownPropertyName),
      ownerNode_(adopt(ownerNode)) {}

void InferParentWithinPropertyNode::cannotInferParent() const {
  throw exceptionBuilder().evalError("cannotInferParent").build();
}

// Looks the member up on the owner itself, since a local property is not reached through the class
// prototype.
Value InferParentWithinPropertyNode::localDefault(VmFrame& frame, VmObjectLike* owner) {
  ObjectMember* member = owner->getMember(MemberKey(ownPropertyName_));
  if (!member) throw exceptionBuilder().bug("The property around `new` is not a member of its owner.").build();
  Value parent = member->getLocalPropertyDefaultValue(frame);
  if (parent.isAbsent()) cannotInferParent();
  return parent;
}

Value InferParentWithinPropertyNode::declaredTypeDefault(VmFrame& frame, ClassProperty* property) {
  auto* typeCheck = property ? property->typeNode() : nullptr;
  // A missing property, a missing type and an unknown type all mean that nothing restricts the
  // value, so the parent is the empty Dynamic.
  if (!typeCheck || isUnknownType(typeCheck->typeNode())) return Value::ofHeap(baseModule(*this).getEmptyDynamic());
  Value parent = typeCheck->getDefaultValue(frame);
  if (parent.isAbsent()) cannotInferParent();
  return parent;
}

Value InferParentWithinPropertyNode::executeGeneric(VmFrame& frame) {
  Value ownerValue = ownerNode_->executeGeneric(frame);
  VmObjectLike* owner = runtime::asObjectLike(ownerValue);
  // A value that is not an object gets the kind Internal, which leads to the default case and the
  // bug report at the end.
  HeapKind kind = owner ? owner->heapKind() : HeapKind::Internal;
  switch (kind) {
    case HeapKind::Typed: {
      auto* typed = static_cast<VmTyped*>(owner);
      VmClass* clazz = typed->getVmClass();
      // On a prototype, the read used for ordinary instances would ask for the very property whose
      // value is being computed here, so the declared type is consulted instead.
      if (typed->isPrototype()) {
        if (!clazz) break;
        return declaredTypeDefault(frame, isLocalProperty_ ? clazz->getDeclaredProperty(ownPropertyName_)
                                                           : clazz->getProperty(ownPropertyName_));
      }
      if (isLocalProperty_) return localDefault(frame, owner);
      if (!clazz) break;
      try {
        // An instance amends what its class already gives the property, so defaults set in the
        // class body are kept and not just those of the declared type.
        Value parent = VmUtils::readMemberOrNull(clazz->prototype(), MemberKey(ownPropertyName_), false, this);
        if (parent.isAbsent()) cannotInferParent();
        return parent;
      } catch (const runtime::VmException& e) {
        // A property declared without a value leaves nothing to amend, so that error is turned
        // into the inference error; other errors pass through unchanged.
        if (e.isUndefinedValue()) cannotInferParent();
        throw;
      }
    }
    case HeapKind::Dynamic:
      if (isLocalProperty_) return localDefault(frame, owner);
      // Non-local properties of a Dynamic have no declared type to draw a default from.
      return Value::ofHeap(baseModule(*this).getEmptyDynamic());
    case HeapKind::Listing:
    case HeapKind::Mapping: {
      if (isLocalProperty_) return localDefault(frame, owner);
      VmClass* clazz = baseModule(*this).getClass(kind == HeapKind::Listing ? BaseModule::ClassId::Listing
                                                                            : BaseModule::ClassId::Mapping);
      if (!clazz) break;
      // The value comes from the base class prototype, not from the owner. Unlike the Typed case,
      // an error raised by this read is passed on as it is.
      return VmUtils::readMember(clazz->prototype(), MemberKey(ownPropertyName_), this);
    }
    default:
      break;
  }
  throw exceptionBuilder().bug("No case of `new` parent inference applies to the owner.").build();
}

InferParentWithinMethodNode::InferParentWithinMethodNode(SourceSection section, const runtime::Identifier* methodName,
                                                         ExpressionNode* ownerNode, bool isObjectMethod)
    : ExpressionNode(std::move(section)),
      methodName_(methodName),
      ownerNode_(adopt(ownerNode)),
      isObjectMethod_(isObjectMethod) {}

Value InferParentWithinMethodNode::executeGeneric(VmFrame& frame) {
  // Once a parent is kept, the owner is no longer evaluated and later runs return the same value.
  if (inferredParent_.isPresent()) return inferredParent_;
  VmObjectLike* owner = runtime::asObjectLike(ownerNode_->executeGeneric(frame));
  if (!owner) throw exceptionBuilder().bug("The method around `new` has no owner object.").build();
  ast::member::FunctionNode* function = nullptr;
  const ast::member::Member* member = nullptr;
  // An object method is a member of the owner object, while a class method is looked up among
  // those its class itself declares. Either way, function stays null if nothing suitable is found,
  // which the check below reports.
  if (isObjectMethod_) {
    ObjectMember* m = owner->getMember(MemberKey(methodName_));
    auto* body = m ? dynamic_cast<ast::member::ObjectMethodNode*>(m->memberNode()) : nullptr;
    if (body) function = body->getFunctionNode(owner->self());
    member = m;
  } else {
    VmClass* clazz = owner->getVmClass();
    ClassMethod* m = clazz ? clazz->getDeclaredMethod(methodName_) : nullptr;
    if (m) function = m->functionNode();
    member = m;
  }
  if (!function) throw exceptionBuilder().bug("The method around `new` is not declared by its owner.").build();
  type::TypeNode* returnType = function->returnTypeNode();
  Value parent;
  if (!returnType || isUnknownType(returnType)) {
    parent = Value::ofHeap(baseModule(*this).getEmptyDynamic());
  } else {
    // member cannot be null here, because function is set only from a member that was found.
    parent = returnType->createDefaultValue(frame, member->getHeaderSection(), member->getQualifiedName());
    if (parent.isAbsent()) throw exceptionBuilder().evalError("cannotInferParent").build();
    // The default of the `module` type of an open module, or of a `Mixin` whose argument type has
    // constraints, depends on the call it is made in (the receiver's module, the call's
    // parameters): such a parent is made anew for each call instead of being kept.
    if (!returnType->isFinalType()) return parent;
  }
  // Reached only with the empty Dynamic or the default of a final type. A failed inference throws
  // earlier, so nothing is stored and the next run tries again.
  inferredParent_ = parent;
  return parent;
}

}  // namespace vyl::core::ast::expression::member
