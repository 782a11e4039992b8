// Member predicates: testing the parent chain's elements and entries.
#include "core/ast/expression/generator/generator_predicate_member_node.h"

#include "core/ast/expression/generator/generator_member_nodes.h"
#include "core/ast/expression/primary/custom_this_nodes.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_object.h"
#include "core/runtime/vm_utils.h"

namespace vyl::core::ast::expression::generator {

using runtime::HeapKind;
using runtime::VmObject;

GeneratorPredicateMemberNode::GeneratorPredicateMemberNode(SourceSection section, ExpressionNode* predicateNode,
                                                           Ref<ObjectMember> member, bool isFrameStored)
    : GeneratorMemberNode(std::move(section), isFrameStored),
      predicateNode_(adopt(predicateNode)),
      member_(std::move(member)) {}

void GeneratorPredicateMemberNode::execute(VmFrame& frame, const Value& parent, ObjectData& data) {
  switch (kindOf(parent)) {
    case HeapKind::Dynamic:
    case HeapKind::Mapping:
    case HeapKind::Listing:
      addMembers(frame, parent.as<VmObject>(), data);
      return;
    case HeapKind::Class: {
      // A new `Dynamic`, `Mapping` or `Listing` has no members to test.
      auto* clazz = parent.as<VmClass>();
      if (clazz == dynamicClass() || clazz == mappingClass() || clazz == listingClass()) return;
      break;
    }
    default:
      break;
  }
  runtime::VmExceptionBuilder b = exceptionBuilder();
  b.evalError("objectCannotHavePredicateMember", {Value::ofHeap(parentClass(parent))}).withLocation(predicateNode_);
  throw b.build();
}

void GeneratorPredicateMemberNode::addMembers(VmFrame& frame, VmObject* parent, ObjectData& data) {
  if (customThisSlot_ < 0) customThisSlot_ = primary::findCustomThisSlot(this);
  if (static_cast<uint32_t>(customThisSlot_) >= frame.auxiliarySlotCount()) [[unlikely]]
    throw exceptionBuilder().bug("A member predicate runs in a frame without a slot for `this`.").build();
  Value& customThis = frame.auxiliarySlot(static_cast<uint32_t>(customThisSlot_));

  // `this` means the value under test only while the walk runs; an enclosing custom-this scope
  // of the same frame (an outer predicate's condition) sees its own value again afterwards.
  struct Restore {
    Value& slot;
    Value saved;
    ~Restore() { slot = std::move(saved); }
  } restore{customThis, customThis};

  runtime::OrderedKeyMap<bool> seen;
  for (VmObject* owner = parent; owner; owner = owner->parentObject()) {
    for (const runtime::MemberMap::Entry& entry : *owner->getMembers()) {
      // A key counts as seen at its nearest definition, whether that one is tested or not.
      if (!seen.put(entry.key, true)) continue;
      ObjectMember* definition = entry.value.get();
      if (definition->getName() || definition->isLocal()) continue;
      // The value the parent itself has for the key: a value computed for the parent belongs in
      // the parent's cache, never in the defining ancestor's, whose own value may differ.
      Value value = parent->getCachedValue(entry.key);
      if (value.isAbsent()) value = runtime::VmUtils::doReadMember(parent, owner, entry.key, definition, true, this);
      customThis = std::move(value);
      if (executeCondition(predicateNode_, frame, *this)) data.addMember(frame, entry.key, member_, *this);
    }
  }
}

}  // namespace vyl::core::ast::expression::generator
