// Evaluating generator bodies: the parent dispatch and the objects built from the collected members.
#include "core/ast/expression/generator/generator_object_literal_node.h"

#include "core/ast/node_arena.h"
#include "core/runtime/base_module.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_dynamic.h"
#include "core/runtime/vm_function.h"
#include "core/runtime/vm_listing_or_mapping.h"
#include "core/runtime/vm_null.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"

namespace vyl::core::ast::expression::generator {

using runtime::HeapKind;
using runtime::VmDynamic;
using runtime::VmListing;
using runtime::VmMapping;
using runtime::VmObject;
using runtime::VmTyped;

// Evaluates an object body by running its generators against the parent and building a new object
// from what they collected. `executeWithParent` picks the case by the parent's kind: it refuses
// parameters where they make no sense, collects the members through `executeChildren`, then
// creates the object with the parent, or a class's prototype, behind it. A body that yields no
// members creates nothing and answers an existing object. Function parents are handed to
// `amendFunction`, and a null is replaced by its default value first.
GeneratorObjectLiteralNode::GeneratorObjectLiteralNode(SourceSection section, std::string qualifiedScopeName,
                                                       bool isCustomThisScope,
                                                       std::optional<FrameDescriptor> parametersDescriptor,
                                                       std::vector<type::UnresolvedTypeNode*> parameterTypes,
                                                       std::vector<GeneratorMemberNode*> memberNodes,
                                                       ExpressionNode* parentNode)
    : ObjectLiteralNode(std::move(section), std::move(qualifiedScopeName), isCustomThisScope,
                        std::move(parametersDescriptor), std::move(parameterTypes)),
      memberNodes_(std::move(memberNodes)),
      ownMemberNodes_(memberNodes_),
      parentNode_(adopt(parentNode)) {
  // Only this constructor adopts the members. Copies run the same nodes but leave them attached to
  // the original literal.
  for (GeneratorMemberNode* m : memberNodes_) adopt(m);
}

// Shares the original's generators instead of duplicating them, and adopts just the new parent
// expression. The copy is given neither a parameters descriptor nor parameter types.
GeneratorObjectLiteralNode::GeneratorObjectLiteralNode(SharedMembers, const GeneratorObjectLiteralNode& original,
                                                       ExpressionNode* parentNode)
    : ObjectLiteralNode(original.getSourceSection(), original.qualifiedScopeName_, original.isCustomThisScope_,
                        std::nullopt, {}),
      memberNodes_(original.memberNodes_),
      parentNode_(adopt(parentNode)) {}

literal::ObjectLiteralNode* GeneratorObjectLiteralNode::copy(ExpressionNode* newParentNode) {
  return makeNode<GeneratorObjectLiteralNode>(SharedMembers{}, *this, newParentNode);
}

// `start` is the index that the first generated element receives: amending a listing of 3 elements
// starts at 3. The record is local to the call, so repeated or nested evaluations of one literal
// do not share members. It is tied to this node, which for a copy is the copy and not the
// original.
ObjectData GeneratorObjectLiteralNode::executeChildren(VmFrame& frame, const Value& parent, int32_t start) {
  ObjectData data(start, *this);
  for (GeneratorMemberNode* m : memberNodes_) m->execute(frame, parent, data);
  return data;
}

// The error points at the first parameter that has a type node; if all are untyped, it falls back
// to the parent expression.
void GeneratorObjectLiteralNode::checkCannotHaveParameters(const char* key) const {
  if (!hasParameters()) return;
  runtime::VmExceptionBuilder b = exceptionBuilder();
  const VylNode* at = getParentNode();
  for (type::UnresolvedTypeNode* t : parameterTypes_) {
    if (t) {
      at = t;
      break;
    }
  }
  b.withLocation(at);
  throw b.evalError(key).build();
}

namespace {

// Objects made from a class take its prototype as their parent, just as an amended object is the
// parent of the result.
Ref<VmObject> prototypeOf(VmClass* clazz) { return Ref<VmObject>(clazz->prototype()); }

}  // namespace

Value GeneratorObjectLiteralNode::executeWithParent(VmFrame& frame, const Value& parent) {
  // The parameter check comes before the default is taken, so a body with parameters is refused
  // even when the default is a function.
  if (parent.isNull()) {
    checkCannotHaveParameters("objectAmendmentCannotHaveParameters");
    return executeWithParent(frame, runtime::VmNull::getDefaultValue(parent));
  }
  HeapKind kind = kindOf(parent);
  // Holds the frame for the new object, which keeps it as its enclosing frame. Each case that
  // creates an object moves it out once.
  Ref<VmFrame> enclosing(&frame);
  switch (kind) {
    case HeapKind::Dynamic: {
      checkCannotHaveParameters("objectAmendmentCannotHaveParameters");
      auto* dynamic = parent.as<VmDynamic>();
      ObjectData data = executeChildren(frame, parent, dynamic->getLength());
      // Tested after the generators have run, so their errors surface even when nothing is added.
      // This happens, for example, when a `when` without `else` is false.
      if (data.hasNoMembers()) return parent;
      // The length covers the parent's elements too: a parent of 2 and a body adding 3 give 5.
      Ref<VmDynamic> result = VmDynamic::create(std::move(enclosing), Ref<VmObject>(dynamic), data.members(), data.length());
      // The frames saved for members belong to the finished object, so they can be stored only
      // once it exists.
      data.storeGeneratorFrames(*result);
      return Value::of(std::move(result));
    }
    case HeapKind::Typed: {
      checkCannotHaveParameters("objectAmendmentCannotHaveParameters");
      auto* typed = parent.as<VmTyped>();
      // Checked before the body runs, so a class that cannot be instantiated is reported ahead of
      // any error from a member.
      literal::checkIsInstantiable(typed->getVmClass(), getParentNode());
      ObjectData data = executeChildren(frame, parent, 0);
      if (data.hasNoMembers()) return parent;
      // No generator frames are stored here, since elements and entries, which may need them, are
      // refused for typed parents.
      return Value::of(VmTyped::create(std::move(enclosing), Ref<VmTyped>(typed), Ref<VmClass>(typed->getVmClass()),
                                       data.members()));
    }
    case HeapKind::Listing: {
      checkCannotHaveParameters("listingAmendmentCannotHaveParameters");
      auto* listing = parent.as<VmListing>();
      ObjectData data = executeChildren(frame, parent, listing->getLength());
      if (data.hasNoMembers()) return parent;
      Ref<VmListing> result = VmListing::create(std::move(enclosing), Ref<VmObject>(listing), data.members(), data.length());
      data.storeGeneratorFrames(*result);
      return Value::of(std::move(result));
    }
    case HeapKind::Mapping: {
      checkCannotHaveParameters("mappingAmendmentCannotHaveParameters");
      // The start is 0 because a mapping takes no elements; for the same reason no length is
      // passed on.
      ObjectData data = executeChildren(frame, parent, 0);
      if (data.hasNoMembers()) return parent;
      Ref<VmMapping> result = VmMapping::create(std::move(enclosing), Ref<VmObject>(parent.as<VmMapping>()), data.members());
      data.storeGeneratorFrames(*result);
      return Value::of(std::move(result));
    }
    case HeapKind::Function:
      // Parameters are not refused in this case, unlike in the others.
      return amendFunction(frame, parent.as<runtime::VmFunction>());
    case HeapKind::Class: {
      auto* clazz = parent.as<VmClass>();
      runtime::BaseModule* base = runtime::BaseModule::current();
      // The three base classes are told apart by identity first; whatever remains is treated as a
      // typed class.
      if (clazz == dynamicClass()) {
        checkCannotHaveParameters("objectAmendmentCannotHaveParameters");
        ObjectData data = executeChildren(frame, parent, 0);
        // An empty body answers the base module's empty object instead of allocating one, and the
        // mapping and listing cases do likewise.
        if (data.hasNoMembers()) return Value::ofHeap(base->getEmptyDynamic());
        Ref<VmDynamic> result = VmDynamic::create(std::move(enclosing), prototypeOf(clazz), data.members(), data.length());
        data.storeGeneratorFrames(*result);
        return Value::of(std::move(result));
      }
      if (clazz == mappingClass()) {
        checkCannotHaveParameters("mappingAmendmentCannotHaveParameters");
        ObjectData data = executeChildren(frame, parent, 0);
        if (data.hasNoMembers()) return Value::ofHeap(base->getEmptyMapping());
        Ref<VmMapping> result = VmMapping::create(std::move(enclosing), prototypeOf(clazz), data.members());
        data.storeGeneratorFrames(*result);
        return Value::of(std::move(result));
      }
      if (clazz == listingClass()) {
        checkCannotHaveParameters("listingAmendmentCannotHaveParameters");
        // A new listing has no inherited elements, so numbering starts at 0, where amending starts
        // at the parent's length.
        ObjectData data = executeChildren(frame, parent, 0);
        if (data.hasNoMembers()) return Value::ofHeap(base->getEmptyListing());
        Ref<VmListing> result = VmListing::create(std::move(enclosing), prototypeOf(clazz), data.members(), data.length());
        data.storeGeneratorFrames(*result);
        return Value::of(std::move(result));
      }
      checkCannotHaveParameters("objectAmendmentCannotHaveParameters");
      literal::checkIsInstantiable(clazz, getParentNode());
      ObjectData data = executeChildren(frame, parent, 0);
      // Without members the prototype itself is the result, so `new C {}` allocates no object.
      if (data.hasNoMembers()) return Value::ofHeap(clazz->prototype());
      return Value::of(VmTyped::create(std::move(enclosing), Ref<VmTyped>(clazz->prototype()), Ref<VmClass>(clazz),
                                       data.members()));
    }
    default:
      break;
  }
  // Amending a value of an external class (a List, a String, ...) names that class.
  literal::checkIsInstantiable(runtime::VmUtils::getClass(parent), getParentNode());
  // Reached only if the check above accepts the class, although no case here can amend such a
  // value.
  throw exceptionBuilder().unreachableCode().build();
}

}  // namespace vyl::core::ast::expression::generator
