// Generated properties, elements and entries, and the `when` generator.
#include "core/ast/expression/generator/generator_member_nodes.h"

#include "core/runtime/vm_class.h"
#include "core/runtime/vm_listing_or_mapping.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"

namespace vyl::core::ast::expression::generator {

using runtime::HeapKind;
using runtime::MessageArgument;
using runtime::VmUtils;

// Checks each generated member against the kind of parent it is added to, then records it in the
// body's `ObjectData`. A parent is either an object being amended or a class being instantiated,
// so the `execute` methods of properties, elements and entries test both forms. Keys and
// conditions are evaluated in the frame passed in, and a wrong result type becomes an error
// located at that expression. `when` checks no parent itself and leaves that to the generators of
// the branch it runs.
bool executeCondition(ExpressionNode* condition, VmFrame& frame, const VylNode& errorNode) {
  try {
    return condition->executeBoolean(frame);
  } catch (const UnexpectedResultException& u) {
    // `errorNode` supplies the builder, but the location is then moved to the condition, the
    // expression that gave the wrong value.
    runtime::VmExceptionBuilder b = errorNode.exceptionBuilder();
    b.typeMismatch(u.result, booleanClass()).withLocation(condition);
    throw b.build();
  }
}

// ---- properties ----

GeneratorPropertyNode::GeneratorPropertyNode(Ref<ObjectMember> member)
    : GeneratorMemberNode(member->getSourceSection(), false), member_(std::move(member)) {}

void GeneratorPropertyNode::cannotHaveProperty(VmClass* clazz) const {
  throw exceptionBuilder()
      .evalError("objectCannotHaveProperty", {Value::ofHeap(clazz)})
      .withSourceSection(member_->getHeaderSection())
      .build();
}

void GeneratorPropertyNode::checkIsValidListingOrMappingProperty(VmClass* clazz) const {
  if (member_->isLocal() || member_->getName() == runtime::Identifier::DEFAULT) return;
  cannotHaveProperty(clazz);
}

void GeneratorPropertyNode::execute(VmFrame& frame, const Value& parent, ObjectData& data) {
  switch (kindOf(parent)) {
    case HeapKind::Dynamic:
      break;
    case HeapKind::Typed:
      // The class is read from the parent on each run, since one body can amend objects of
      // different classes.
      checkIsValidTypedProperty(parent.as<runtime::VmTyped>()->getVmClass(), *member_, true, data);
      break;
    case HeapKind::Mapping:
      checkIsValidListingOrMappingProperty(mappingClass());
      break;
    case HeapKind::Listing:
      checkIsValidListingOrMappingProperty(listingClass());
      break;
    case HeapKind::Class: {
      auto* clazz = parent.as<VmClass>();
      // The three base classes are matched by identity before the typed check, which would
      // otherwise demand that they declare the property.
      if (clazz == dynamicClass()) break;
      if (clazz == mappingClass() || clazz == listingClass()) {
        checkIsValidListingOrMappingProperty(clazz);
        break;
      }
      checkIsValidTypedProperty(clazz, *member_, true, data);
      break;
    }
    default:
      // Values that are no objects also land here, as `kindOf` answers `Internal` for them. The
      // call does not return, so no property is recorded.
      cannotHaveProperty(parentClass(parent));
  }
  data.addProperty(frame, member_, *this);
}

// ---- elements ----

GeneratorElementNode::GeneratorElementNode(Ref<ObjectMember> element, bool isFrameStored)
    : GeneratorMemberNode(element->getSourceSection(), isFrameStored), element_(std::move(element)) {}

// The parent is tested before anything is recorded, so a refused element leaves `data` unchanged.
// Mappings and typed objects are refused, both as amended values and as classes.
void GeneratorElementNode::execute(VmFrame& frame, const Value& parent, ObjectData& data) {
  HeapKind kind = kindOf(parent);
  bool accepted = kind == HeapKind::Dynamic || kind == HeapKind::Listing ||
                  (kind == HeapKind::Class && (parent.as<VmClass>() == dynamicClass() ||
                                               parent.as<VmClass>() == listingClass()));
  if (!accepted) [[unlikely]]
    throw exceptionBuilder().evalError("objectCannotHaveElement", {Value::ofHeap(parentClass(parent))}).build();
  data.addElement(frame, element_, *this);
}

// ---- entries ----

GeneratorEntryNode::GeneratorEntryNode(ExpressionNode* keyNode, Ref<ObjectMember> member, bool isFrameStored)
    : GeneratorMemberNode(member->getSourceSection(), isFrameStored), keyNode_(adopt(keyNode)), member_(std::move(member)) {}

// The key is evaluated only in the branches that accept entries. For a typed parent the error is
// thrown without running the key expression, so a failure inside the key cannot hide it.
void GeneratorEntryNode::execute(VmFrame& frame, const Value& parent, ObjectData& data) {
  switch (kindOf(parent)) {
    case HeapKind::Dynamic:
    case HeapKind::Mapping:
      data.addMember(frame, MemberKey::entry(keyNode_->executeGeneric(frame)), member_, *this);
      return;
    case HeapKind::Listing:
      addListingEntry(frame, data, parent.as<runtime::VmListing>()->getLength());
      return;
    case HeapKind::Class: {
      auto* clazz = parent.as<VmClass>();
      if (clazz == dynamicClass() || clazz == mappingClass()) {
        data.addMember(frame, MemberKey::entry(keyNode_->executeGeneric(frame)), member_, *this);
        return;
      }
      if (clazz == listingClass()) {
        // With a length of 0 no index passes: key 0 already fails `0 >= 0`. The key is still
        // evaluated first, so a key that is not an Int gets the type error instead.
        addListingEntry(frame, data, 0);  // a new listing has no element to replace
        return;
      }
      break;
    }
    default:
      break;
  }
  throw exceptionBuilder().evalError("objectCannotHaveEntry", {Value::ofHeap(parentClass(parent))}).build();
}

// Turns the key into an index of the parent's elements in two steps, type first and then range,
// and both errors are located at the key.
void GeneratorEntryNode::addListingEntry(VmFrame& frame, ObjectData& data, int32_t parentLength) {
  int64_t index;
  try {
    index = keyNode_->executeInt(frame);
  } catch (const UnexpectedResultException& u) {
    runtime::VmExceptionBuilder b = exceptionBuilder();
    b.evalError("wrongListingKeyType", {MessageArgument::program("", Value::ofHeap(VmUtils::getClass(u.result)))})
        .withLocation(keyNode_);
    throw b.build();
  }
  // With a parent of 3 elements, 0 to 2 pass, while 3 or -1 is reported with the bounds 0 and 2.
  // An empty parent gives the bounds 0 and -1.
  if (index < 0 || index >= parentLength) {
    runtime::VmExceptionBuilder b = exceptionBuilder();
    b.evalError("elementIndexOutOfRange", {MessageArgument::ofInt(index), MessageArgument::ofInt(0),
                                           MessageArgument::ofInt(static_cast<int64_t>(parentLength) - 1)})
        .withLocation(keyNode_);
    throw b.build();
  }
  // An element key, unlike the entry keys used for mappings, makes the member override the
  // parent's element at that index.
  data.addMember(frame, MemberKey::element(index), member_, *this);
}

// ---- when ----

GeneratorWhenNode::GeneratorWhenNode(SourceSection section, ExpressionNode* conditionNode,
                                     std::vector<GeneratorMemberNode*> thenNodes,
                                     std::vector<GeneratorMemberNode*> elseNodes)
    : GeneratorMemberNode(std::move(section), false),
      conditionNode_(adopt(conditionNode)),
      thenNodes_(std::move(thenNodes)),
      elseNodes_(std::move(elseNodes)) {
  // Both branches are adopted at construction, because the choice between them is made anew on
  // each execution.
  for (GeneratorMemberNode* n : thenNodes_) adopt(n);
  for (GeneratorMemberNode* n : elseNodes_) adopt(n);
}

// The condition is evaluated once per run, and `taken` refers to the chosen member vector without
// copying it.
void GeneratorWhenNode::execute(VmFrame& frame, const Value& parent, ObjectData& data) {
  const std::vector<GeneratorMemberNode*>& taken = executeCondition(conditionNode_, frame, *this) ? thenNodes_ : elseNodes_;
  // Frame, parent and record are passed on unchanged, so elements in the branch continue the
  // body's count. An empty branch, such as a missing `else`, adds nothing.
  for (GeneratorMemberNode* n : taken) n->execute(frame, parent, data);
}

}  // namespace vyl::core::ast::expression::generator
