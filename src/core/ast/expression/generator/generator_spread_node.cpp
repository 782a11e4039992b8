// Spreads: objects, collections, maps, integer sequences and bytes into a generator body.
#include "core/ast/expression/generator/generator_spread_node.h"

#include "core/runtime/cancellation.h"
#include "core/runtime/vm_bytes.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_int_seq.h"
#include "core/runtime/vm_list.h"
#include "core/runtime/vm_map.h"
#include "core/runtime/vm_object.h"
#include "core/runtime/vm_set.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"

namespace vyl::core::ast::expression::generator {

using runtime::HeapKind;
using runtime::MessageArgument;
using runtime::VmUtils;

namespace {

// Each hint names the targets that the matching refusal lets through: `spreadItems` picks among
// the first three by the value's kind, and `spreadMap` uses the last. A change to which targets
// those two accept has to be repeated in these texts.
constexpr const char* kCollectionHint =
    "`List` and `Set` can only be spread into objects of type `Dynamic` and `Listing`.";
constexpr const char* kIntSeqHint = "`IntSeq` can only be spread into objects of type `Dynamic` and `Listing`.";
constexpr const char* kBytesHint = "`Bytes` can only be spread into objects of type `Dynamic` and `Listing`.";
constexpr const char* kMapHint = "`Map` can only be spread into objects of type `Dynamic` and `Mapping`.";

}  // namespace

// The `false` tells `ObjectData::addMember` to save no loop bindings, even when the spread stands
// in a `for` body: its members are added with their values already computed, so none of them reads
// the iteration's variables later.
GeneratorSpreadNode::GeneratorSpreadNode(SourceSection section, ExpressionNode* iterableNode, bool nullable)
    : GeneratorMemberNode(std::move(section), false), iterableNode_(adopt(iterableNode)), nullable_(nullable) {}

// Evaluates the operand before looking at the parent, so an error in the expression comes first,
// and a null under `...?` returns whatever the parent is. After that the parent fixes the target,
// and the value's kind picks the method that adds the members.
void GeneratorSpreadNode::execute(VmFrame& frame, const Value& parent, ObjectData& data) {
  Value value = iterableNode_->executeGeneric(frame);
  if (value.isNull()) {
    if (nullable_) return;
    runtime::VmExceptionBuilder b = exceptionBuilder();
    // The hint quotes the operand as written in the source: for `...foo` with a null `foo` it
    // suggests `...?foo`.
    b.evalError("cannotIterateOverThisValue", {Value::ofHeap(VmUtils::getClass(value))})
        .withLocation(iterableNode_)
        .withHint("To guard against a nullable value, use `...?` instead of `...`.\nTry: `...?" +
                  runtime::utf16ToUtf8(iterableNode_->getSourceSection().characters()) + "`");
    throw b.build();
  }

  // What the parent builds, and so which members it takes.
  Target target;
  // Serves both the target checks in the spread methods and the class named in their errors.
  VmClass* targetClass;
  switch (kindOf(parent)) {
    case HeapKind::Dynamic:
      target = Target::Dynamic;
      targetClass = dynamicClass();
      break;
    case HeapKind::Listing:
      target = Target::Listing;
      targetClass = listingClass();
      break;
    case HeapKind::Mapping:
      target = Target::Mapping;
      targetClass = mappingClass();
      break;
    case HeapKind::Typed:
      target = Target::Typed;
      targetClass = parent.as<runtime::VmTyped>()->getVmClass();
      break;
    // A class as parent means that a new object of it is built. The three dynamic classes are
    // recognised by identity, and any other class counts as typed.
    case HeapKind::Class:
      targetClass = parent.as<VmClass>();
      target = targetClass == dynamicClass()   ? Target::Dynamic
               : targetClass == listingClass() ? Target::Listing
               : targetClass == mappingClass() ? Target::Mapping
                                               : Target::Typed;
      break;
    // `cannotIterate` does not return, so `target` and `targetClass` are set whenever control gets
    // past this switch.
    default:
      cannotIterate(value);
  }

  switch (kindOf(value)) {
    case HeapKind::Dynamic:
    case HeapKind::Listing:
    case HeapKind::Mapping:
      spreadObject(frame, target, targetClass, data, value.as<runtime::VmObject>());
      return;
    case HeapKind::Map:
      spreadMap(frame, targetClass, data, value);
      return;
    case HeapKind::List:
    case HeapKind::Set:
      // The count is passed apart from the walk, so that `spreadItems` can refuse the spread
      // before the first item is read.
      spreadItems(frame, targetClass, data, value,
                  static_cast<runtime::VmCollection*>(value.as<runtime::VmValue>())->getLength(), [&](auto&& add) {
        static_cast<runtime::VmCollection*>(value.as<runtime::VmValue>())->elements().forEach(add);
      });
      return;
    case HeapKind::IntSeq:
      spreadItems(frame, targetClass, data, value, value.as<runtime::VmIntSeq>()->getLengthExact(), [&](auto&& add) {
        runtime::VmIntSeq::SeqIterator it = value.as<runtime::VmIntSeq>()->iterator();
        while (it.hasNext()) add(Value::ofInt(it.nextLong()));
      });
      return;
    // The bytes are read unsigned, so 0xFF becomes the element 255 and not -1.
    case HeapKind::Bytes:
      spreadItems(frame, targetClass, data, value, value.as<runtime::VmBytes>()->bytes().size(), [&](auto&& add) {
        for (uint8_t b : value.as<runtime::VmBytes>()->bytes()) add(Value::ofInt(b));
      });
      return;
    default:
      cannotIterate(value);
  }
}

// Checks each visible member against the target and adds it in the same step. Members accepted
// before a refusal are already in `data`, which is harmless because the exception abandons that
// record.
void GeneratorSpreadNode::spreadObject(VmFrame& frame, Target target, VmClass* targetClass, ObjectData& data,
                                       runtime::VmObject* value) {
  // Forcing first: an error of the value comes before any refusal of its members.
  value->forceAndIterateMemberValues([&](const MemberKey& key, ObjectMember* member, const Value& v) {
    // A name makes a property; of the nameless members, those that are not elements are entries.
    // `cannotHaveMember` tests in the same order, so its message agrees with the decision made
    // here.
    bool isProperty = member->getName() != nullptr;
    bool isElement = !isProperty && member->isElement();
    switch (target) {
      case Target::Dynamic:
        break;
      case Target::Listing:
        if (!isElement) cannotHaveMember(targetClass, *member, data);
        break;
      case Target::Mapping:
        if (isProperty || isElement) cannotHaveMember(targetClass, *member, data);
        break;
      case Target::Typed:
        // Only named members reach the property check below, since the refusal throws.
        if (!isProperty) cannotHaveMember(targetClass, *member, data);
        checkIsValidTypedProperty(targetClass, *member, false, data);
        break;
    }
    // The added member holds the value, so nothing of the spread object is evaluated again.
    Ref<ObjectMember> added(member);
    // A member whose constant already is the value is shared as it stands. Otherwise the value
    // goes into a new member, never into `member` itself, which still belongs to the spread
    // object.
    if (!member->getConstantValue().isIdentical(v)) {
      bool keepName = target == Target::Dynamic || target == Target::Typed;
      added = ObjectMember::create(member->getSourceSection(), member->getHeaderSection(), member->getModifiers(),
                                   keepName ? member->getName() : nullptr, member->getQualifiedName());
      added->initConstantValue(v);
    }
    // With two elements in the body so far, the spread object's elements 0 and 1 become 2 and 3.
    // Properties and entries keep their keys, and so can clash with those of the body.
    if (isElement) {
      data.addElement(frame, added, *this);  // renumbered after the body's elements
    } else {
      data.addMember(frame, key, added, *this);
    }
    return true;
  });
}

template <class EachItem>
void GeneratorSpreadNode::spreadItems(VmFrame& frame, VmClass* targetClass, ObjectData& data, const Value& value,
                                      unsigned __int128 itemCount, EachItem&& eachItem) {
  // Comes before the size check, so an oversized sequence spread into a mapping is refused for its
  // kind and not for its length.
  if (isTypedObjectClass(targetClass) || targetClass == mappingClass()) {
    HeapKind kind = kindOf(value);
    cannotSpread(value, targetClass,
                 kind == HeapKind::IntSeq ? kIntSeqHint : kind == HeapKind::Bytes ? kBytesHint : kCollectionHint);
  }
  // Every item becomes an element, and an object counts at most MAX_COLLECTION_SIZE of them.
  // Refusing an oversized spread at once matters for a sequence (IntSeq(0, 3000000000)):
  // walking it would fill memory long before the count ran over.
  runtime::checkCollectionSize(static_cast<unsigned __int128>(data.length()) + itemCount);
  // `eachItem` runs the walk that the caller supplied and hands each item to this callback.
  eachItem([&](const Value& item) {
    // A spread can still take long (a sequence of two billion Ints): the loop checks for a
    // time-out or a closed evaluator, as collection builders do.
    runtime::Cancellation::checkEvery(data.length());
    // The name is taken before `addElement` raises the count, so it matches the element's index:
    // "3" when the body already holds three elements.
    Ref<ObjectMember> element = VmUtils::createSyntheticObjectElement(std::to_string(data.length()), item);
    data.addElement(frame, element, *this);
  });
}

void GeneratorSpreadNode::spreadMap(VmFrame& frame, VmClass* targetClass, ObjectData& data, const Value& value) {
  if (isTypedObjectClass(targetClass) || targetClass == listingClass()) cannotSpread(value, targetClass, kMapHint);
  runtime::VmMap::EntryIterator it = value.as<runtime::VmMap>()->iterator();
  // Entries leave `data.length()` unchanged, so the cancellation check needs a counter of its own
  // to advance.
  for (int64_t step = 0; it.hasNext(); ++step) {
    runtime::Cancellation::checkEvery(step);
    auto [key, v] = it.next();
    // A key that the body already holds ends in `duplicateDefinition`, called by `addMember`.
    data.addMember(frame, MemberKey::entry(key), VmUtils::createSyntheticObjectEntry("", std::move(v)), *this);
  }
}

// Returns the error instead of throwing it, because `ObjectData::addMember` does the throwing. The
// clashing member's own place is added to the trace by `insertFrameAtHeader`.
runtime::VmException GeneratorSpreadNode::duplicateDefinition(const MemberKey& key, const ObjectMember& member,
                                                              const ObjectData& data) const {
  runtime::VmException error =
      exceptionBuilder()
          .evalError(member.getName() ? "objectSpreadDuplicateProperty" : "objectSpreadDuplicateEntry", {keyArgument(key)})
          .build();
  insertFrameAtHeader(error, member, data);
  return error;
}

void GeneratorSpreadNode::cannotHaveMember(VmClass* targetClass, const ObjectMember& member,
                                           const ObjectData& data) const {
  const char* key = member.getName()      ? "objectCannotHaveSpreadProperty"
                    : member.isElement() ? "objectCannotHaveSpreadElement"
                                         : "objectCannotHaveSpreadEntry";
  runtime::VmException error = exceptionBuilder().evalError(key, {Value::ofHeap(targetClass)}).build();
  insertFrameAtHeader(error, member, data);
  throw error;
}

// Reports a value that can be spread, but not into this target, whereas `cannotIterate` is for
// values that no target accepts and for parents that fit no target.
void GeneratorSpreadNode::cannotSpread(const Value& value, VmClass* targetClass, const char* hint) const {
  throw exceptionBuilder()
      .evalError("cannotSpreadObject", {Value::ofHeap(VmUtils::getClass(value)), Value::ofHeap(targetClass)})
      .withHint(hint)
      .withProgramValue("Value", value)
      .build();
}

// Names the class of the spread value in either case. Null does not get here, as `execute` deals
// with it first.
void GeneratorSpreadNode::cannotIterate(const Value& value) const {
  runtime::VmExceptionBuilder b = exceptionBuilder();
  b.evalError("cannotIterateOverThisValue", {Value::ofHeap(VmUtils::getClass(value))})
      .withLocation(iterableNode_)
      .withProgramValue("Value", value);
  if (kindOf(value) == HeapKind::Typed) {
    b.withHint("`Typed` values are not iterable. If you mean to spread its members, convert it to `Dynamic` using "
               "`toDynamic()`.");
  }
  throw b.build();
}

}  // namespace vyl::core::ast::expression::generator
