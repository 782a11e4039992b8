// Reading a property of any value.
#include "core/ast/expression/member/read_property_node.h"

#include "core/ast/expression/member/null_propagation_nodes.h"
#include "core/ast/member/class_member.h"
#include "core/ast/member/typed_property_nodes.h"
#include "core/runtime/member_key.h"
#include "core/runtime/vm_class.h"
#include "core/exported_declarations.h"
#include "core/runtime/error_messages.h"
#include "core/runtime/vm_object_like.h"
#include "core/runtime/vm_reference.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"

namespace vyl::core::ast::expression::member {

using ast::member::ClassProperty;
using ast::member::ObjectMember;
using runtime::MemberKey;
using runtime::VmClass;
using runtime::VmObjectLike;
using runtime::VmUtils;

namespace {

// The representation of a value: its tag, and for heap values the heap kind.
uint16_t representationOf(const Value& v) {
  // The tag fills the high byte and the heap kind the low byte, so tag 5 with heap kind 3 gives
  // 0x0503. For other tags the low byte stays zero, and since their high byte differs from the
  // Object tag they cannot collide with a heap value.
  auto tag = static_cast<uint16_t>(v.tag());
  if (v.tag() == runtime::ValueTag::Object) return static_cast<uint16_t>(tag << 8 | static_cast<uint16_t>(v.heap()->heapKind()));
  return static_cast<uint16_t>(tag << 8);
}

// The size is compared before an entry is added, so 99 representations can be bound at one read
// and the hundredth raises the bug error.
constexpr size_t kMaxOtherEntries = 99;

}  // namespace

ReadPropertyNode::ReadPropertyNode(SourceSection section, const runtime::Identifier* propertyName,
                                   MemberLookupMode lookupMode, bool needsConst, ExpressionNode* receiverNode)
    : ExpressionNode(std::move(section)),
      propertyName_(propertyName),
      lookupMode_(lookupMode),
      needsConst_(needsConst),
      receiverNode_(adopt(receiverNode)) {}

// A null-receiver signal is handed up as it is, without a property lookup on it. `executeWith`
// makes no such test, so a caller that brings its own receiver has to deal with the signal first.
Value ReadPropertyNode::executeGeneric(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  if (isNullReceiverSignal(receiver)) return receiver;
  return executeWith(receiver);
}

Value ReadPropertyNode::executeWith(const Value& receiver) {
  if (VmObjectLike* object = runtime::asObjectLike(receiver)) return evalObject(object);
  if (receiver.isKind(runtime::HeapKind::Reference)) return evalReference(receiver.as<runtime::VmReference>());
  return evalOther(receiver);
}

// The const check runs before the read, so a property that may not be used here is rejected before
// its value is computed. An absent result means no member was found; `cannotFindProperty` never
// returns, which is why no return follows it.
Value ReadPropertyNode::evalObject(VmObjectLike* receiver) {
  if (needsConst_ && !isConstChecked_) checkConst(receiver);
  Value result = VmUtils::readMemberOrNull(receiver, MemberKey(propertyName_), true, this);
  if (result.isPresent()) [[likely]]
    return result;
  cannotFindProperty(receiver);
}

// Both the declaration in the class and the receiver's own member must be const where they exist;
// one non-const side is enough to raise. A pass is remembered for the whole node and skips the
// check on later reads. When neither exists the flag stays clear, so the next receiver is checked
// again.
void ReadPropertyNode::checkConst(VmObjectLike* receiver) {
  VmClass* clazz = receiver->getVmClass();
  ClassProperty* property = clazz ? clazz->getProperty(propertyName_) : nullptr;
  ObjectMember* own = receiver->getMember(MemberKey(propertyName_));
  if ((property && !property->isConst()) || (own && !own->isConst()))
    throw exceptionBuilder().evalError("propertyMustBeConst", {propertyName_}).build();
  if (property || own) isConstChecked_ = true;
}

// Binds the property on the first value of a representation and reuses that binding for later
// ones. This relies on values of equal representation sharing one class, because the class is not
// looked up again on a hit.
Value ReadPropertyNode::evalOther(const Value& receiver) {
  uint16_t representation = representationOf(receiver);
  const OtherEntry* entry = nullptr;
  for (const OtherEntry& e : otherCache_) {
    if (e.representation == representation) {
      entry = &e;
      break;
    }
  }
  if (!entry) {
    if (otherCache_.size() >= kMaxOtherEntries)
      throw exceptionBuilder().bug("Property read met more value representations than it can specialise on.").build();
    // Resolving comes before the entry is built, so a failed lookup leaves the cache as it was and
    // the next read of such a value tries again.
    ClassProperty* property = resolveProperty(receiver);  // raises before anything is published
    ObjectMember* initializer = property->getInitializer();
    OtherEntry e{representation, property, nullptr, nullptr, Value::ofHeap(property->getOwner()), Value()};
    // A constant initializer leaves `target` null, and the test after the cache lookup uses that
    // null to tell the two kinds of entry apart.
    if (initializer->hasConstantValue()) {
      e.constant = initializer->getConstantValue();
    } else {
      e.target = initializer->getCallTarget();
      auto* typed = dynamic_cast<ast::member::TypedPropertyNode*>(e.target);
      if (typed && typed->readsOnlyTheReceiver()) e.frameless = typed;
    }
    // The pointer is taken only after the insertion, since a growing vector moves its elements and
    // would invalidate one taken earlier.
    otherCache_.push_back(std::move(e));
    entry = &otherCache_.back();
  }
  if (!entry->target) return entry->constant;
  if (entry->frameless) return entry->frameless->readWithoutFrame(receiver, entry->owner, this);
  // The order is fixed by the frame layout: receiver, owner and member key are read back as
  // arguments 0, 1 and 2.
  Value args[3] = {receiver, entry->owner, MemberKey(propertyName_).toValue()};
  return callRootMoving(entry->target, args, 3, this);
}

// The not-found error is reported on the class's prototype because the error builder takes an
// object, which the receiver here is not.
ClassProperty* ReadPropertyNode::resolveProperty(const Value& receiver) {
  VmClass* clazz = VmUtils::getClass(receiver);
  if (!clazz) throw exceptionBuilder().bug("A value without a class (is the base module loaded?).").build();
  if (ClassProperty* property = clazz->getProperty(propertyName_)) return property;
  cannotFindProperty(clazz->prototype());
}

// Only an access error of the reference becomes a not-found error; other exceptions pass through.
// The message names the reference's exported type, and the hint is added only if one can be given.
Value ReadPropertyNode::evalReference(runtime::VmReference* reference) {
  try {
    return Value::of(reference->withPropertyAccess(propertyName_));
  } catch (const runtime::VmReferenceAccessError& error) {
    runtime::VmExceptionBuilder b = exceptionBuilder();
    b.evalError("cannotFindPropertyInObjectNoHint", {propertyName_, reference->exportType()->toString()});
    if (std::optional<std::string> hint = getReferenceErrorHint(reference, error)) b.withHint(std::move(*hint));
    throw b.build();
  }
}

std::optional<std::string> ReadPropertyNode::getReferenceErrorHint(const runtime::VmReference* reference,
                                                                   const runtime::VmReferenceAccessError& error) const {
  using Type = runtime::VmReferenceAccessErrorType;
  using runtime::ErrorMessages;
  std::string name = propertyName_->toString();
  const VTypePtr& candidate = reference->getReferentType();
  std::string errorType = error.type()->toString();
  switch (error.errorType()) {
    case Type::CANNOT_FIND_MEMBER:
      // If the type that failed is the whole referent type, naming it once is enough. Otherwise
      // the second message names both the referent type and the differing type that lacks the
      // member.
      if (error.type()->equals(*candidate))
        return ErrorMessages::create("cannotFindPropertyInType", {name, candidate->toString()});
      return ErrorMessages::create("cannotFindPropertyInType2", {name, candidate->toString(), errorType});
    case Type::EXTERNAL_MEMBER:
      return ErrorMessages::create("cannotReferenceExternalProperty", {name, errorType});
    case Type::DEFAULT_MEMBER:
      // The cast below is valid only for a class type, so for other kinds the error goes out
      // without a hint.
      if (error.type()->kind() != VType::Kind::Class) return std::nullopt;
      return ErrorMessages::create("cannotReferenceDefaultProperty",
                                   {static_cast<const VType::Class&>(*error.type()).vClass().toString()});
    case Type::EXTERNAL_CLASS:
      return ErrorMessages::create("cannotReferencePropertyInExternalClass", {name, errorType});
  }
  return std::nullopt;
}

void ReadPropertyNode::cannotFindProperty(VmObjectLike* receiver) {
  runtime::VmExceptionBuilder b = exceptionBuilder();
  b.cannotFindProperty(receiver, propertyName_, true, isImplicitLookup(lookupMode_));
  throw b.build();
}

}  // namespace vyl::core::ast::expression::member
