// The cases of the subscript operator and their index and key errors.
#include "core/ast/expression/binary/subscript_node.h"

#include "core/runtime/error_messages.h"
#include "core/runtime/member_key.h"
#include "core/runtime/vm_bytes.h"
#include "core/runtime/vm_list.h"
#include "core/runtime/vm_listing_or_mapping.h"
#include "core/runtime/vm_map.h"
#include "core/runtime/vm_reference.h"
#include "core/runtime/vm_utils.h"

namespace vyl::core::ast::expression::binary {

using runtime::HeapKind;
using runtime::MessageArgument;

namespace {

bool isHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

// The index counts code points while the view holds UTF-16 units, so it is first translated to a
// unit offset. In a string of `a`, one surrogate pair and `b`, index 1 is offset 1 and index 2 is
// offset 3.
Value SubscriptNode::charAt(const Value& receiver, int64_t index) const {
  runtime::VmString* string = receiver.asString();
  std::u16string_view s = string->view();
  const int32_t at = string->offsetOfCodePoint(index);
  // An offset equal to the size lies just past the last character, so it is rejected along with
  // negative ones.
  if (at < 0 || static_cast<size_t>(at) >= s.size()) {
    throw exceptionBuilder()
        .evalError("charIndexOutOfRange", {MessageArgument::ofInt(index), MessageArgument::ofInt(0),
                                           MessageArgument::ofInt(string->codePointCount() - 1)})
        .withProgramValue("String", receiver)
        .withSourceSection(rightNode_->getSourceSection())
        .build();
  }
  const size_t offset = static_cast<size_t>(at);
  // A high surrogate followed by a low one is taken as two units, so a pair is never split; an
  // unpaired surrogate gives a one-unit string. The bound is tested before the next unit is read.
  size_t length = isHigh(s[offset]) && offset + 1 < s.size() && isLow(s[offset + 1]) ? 2 : 1;
  return Value::ofString(runtime::VmString::create(s.substr(offset, length)));
}

// The reported range is 0 to length - 1, so an empty receiver shows 0 to -1. A null label leaves
// the receiver out of the error's program values.
void SubscriptNode::elementIndexOutOfRange(int64_t index, int64_t length, const char* label,
                                           const Value& receiver) const {
  runtime::VmExceptionBuilder b = exceptionBuilder();
  b.evalError("elementIndexOutOfRange",
              {MessageArgument::ofInt(index), MessageArgument::ofInt(0), MessageArgument::ofInt(length - 1)});
  if (label) b.withProgramValue(label, receiver);
  throw b.build();
}

Value SubscriptNode::readMember(runtime::VmObjectLike* object, const Value& key) {
  runtime::MemberKey memberKey(key);
  Value value = runtime::VmUtils::readMemberOrNull(object, memberKey, true, this);
  if (value.isAbsent()) throw exceptionBuilder().cannotFindMember(object, memberKey).build();
  return value;
}

// Handles the four receiver kinds that take an Int index. Each sets kIntKey before its index is
// checked, so an out-of-range index still leaves the node reading keys unboxed.
Value SubscriptNode::evalIntKey(const Value& receiver, int64_t index) {
  if (receiver.isString()) {
    flags_ |= kIntKey;
    return charAt(receiver, index);
  }
  if (auto* list = receiver.dyn<runtime::VmList>()) {
    flags_ |= kIntKey;
    if (index < 0 || index >= list->getLength()) elementIndexOutOfRange(index, list->getLength(), "Collection", receiver);
    return list->get(index);
  }
  if (auto* listing = receiver.dyn<runtime::VmListing>()) {
    flags_ |= kIntKey;
    // A Listing's element is looked up as a member, so a bad index shows up as an absent value
    // instead of through a comparison with the length.
    Value value = runtime::VmUtils::readMemberOrNull(listing, runtime::MemberKey::element(index), true, this);
    if (value.isAbsent()) elementIndexOutOfRange(index, listing->getLength(), nullptr, receiver);
    return value;
  }
  if (auto* bytes = receiver.dyn<runtime::VmBytes>()) {
    flags_ |= kIntKey;
    if (index < 0 || index >= bytes->getLength()) elementIndexOutOfRange(index, bytes->getLength(), "Value", receiver);
    return Value::ofInt(bytes->bytes()[static_cast<size_t>(index)]);
  }
  // Reached when a node that had met only Int-keyed receivers now gets another kind, such as a
  // Map. The index is boxed and eval picks the case.
  return eval(receiver, Value::ofInt(index));
}

Value SubscriptNode::eval(const Value& receiver, const Value& key) {
  // These kinds must be ones that evalIntKey handles itself. It passes any other receiver back to
  // eval, so a kind listed here but not there would make the two call each other without end.
  if (key.isInt() && (receiver.isString() || receiver.isKind(HeapKind::List) || receiver.isKind(HeapKind::Listing) ||
                      receiver.isKind(HeapKind::Bytes)))
    return evalIntKey(receiver, key.asInt());
  if (auto* map = receiver.dyn<runtime::VmMap>()) {
    // Once this bit is set, flags_ no longer equals kIntKey, so later runs read the key
    // generically. A node that has met a List and then a Map holds 1 | 2 = 3.
    flags_ |= kAnyKey;
    Value value = map->getOrNull(key);
    if (value.isAbsent()) throw exceptionBuilder().cannotFindKey(map, key).build();
    return value;
  }
  // An Int key of a Dynamic also comes here, so a missing element is reported as a missing member,
  // not as an index out of range.
  if (receiver.isKind(HeapKind::Mapping) || receiver.isKind(HeapKind::Dynamic)) {
    flags_ |= kAnyKey;
    return readMember(runtime::asObjectLike(receiver), key);
  }
  if (auto* reference = receiver.dyn<runtime::VmReference>()) {
    flags_ |= kAnyKey;
    return evalReference(reference, key);
  }
  fallback(receiver, key);
}

// The reference itself decides whether the subscript is allowed. Its access error is caught and
// rebuilt as an operator error located at this node, naming the reference's type and the key's
// class.
Value SubscriptNode::evalReference(runtime::VmReference* reference, const Value& key) {
  try {
    return Value::of(reference->withSubscriptAccess(key));
  } catch (const runtime::VmReferenceAccessError& error) {
    runtime::VmExceptionBuilder b = exceptionBuilder();
    b.evalError("operatorNotDefined2", {getShortName(), reference->exportType()->toString(), classArgument(key)})
        .withProgramValue("Left operand", Value::ofHeap(reference))
        .withProgramValue("Right operand", key);
    if (std::optional<std::string> hint = getReferenceHint(reference, error, key)) b.withHint(std::move(*hint));
    throw b.build();
  }
}

std::optional<std::string> SubscriptNode::getReferenceHint(const runtime::VmReference* reference,
                                                           const runtime::VmReferenceAccessError& error,
                                                           const Value& key) const {
  // Other kinds of access error get no hint, and the operator error is then raised without one.
  if (error.errorType() != runtime::VmReferenceAccessErrorType::CANNOT_FIND_MEMBER) return std::nullopt;
  const VTypePtr& referent = reference->getReferentType();
  const VTypePtr& failing = error.type();
  std::string keyClass = runtime::toMessageArg(classArgument(key)).textValue();
  // If the type that failed is the referent itself, naming it once is enough. Otherwise the hint
  // names both the whole referent type and the type within the access that failed.
  if (failing->equals(*referent))
    return runtime::ErrorMessages::create("operatorNotDefined2", {getShortName(), referent->toString(), keyClass});
  return runtime::ErrorMessages::create("operatorNotDefined3",
                                        {getShortName(), referent->toString(), failing->toString(), keyClass});
}

Value SubscriptNode::executeGeneric(VmFrame& frame) {
  Value receiver = leftNode_->executeGeneric(frame);
  // The test is for equality, not for a single bit: a node that has recorded no case yet, or has
  // met any other case, reads its key generically. The first Int-keyed success path sets the bit
  // that later runs test here.
  if (flags_ == kIntKey) {
    int64_t index;
    try {
      index = rightNode_->executeInt(frame);
    } catch (UnexpectedResultException& e) {
      // The key has already been evaluated, so its value is taken from the exception; running the
      // key node again would repeat its work.
      return eval(receiver, e.result);
    }
    return evalIntKey(receiver, index);
  }
  Value key = rightNode_->executeGeneric(frame);
  return eval(receiver, key);
}

int64_t SubscriptNode::executeInt(VmFrame& frame) {
  // Outside the Int-key state the generic path does the whole job, and its result is then checked
  // to be an Int.
  if (flags_ != kIntKey) return runtime::VmTypes::expectLong(executeGeneric(frame));
  Value receiver = leftNode_->executeGeneric(frame);
  int64_t index;
  try {
    index = rightNode_->executeInt(frame);
  } catch (UnexpectedResultException& e) {
    return runtime::VmTypes::expectLong(eval(receiver, e.result));
  }
  // An in-range byte is returned directly, without being boxed into a Value and unboxed again. A
  // bad index falls through to evalIntKey, which raises the range error.
  if (auto* bytes = receiver.dyn<runtime::VmBytes>()) {
    if (index >= 0 && index < bytes->getLength()) return bytes->bytes()[static_cast<size_t>(index)];
  }
  return runtime::VmTypes::expectLong(evalIntKey(receiver, index));
}

}  // namespace vyl::core::ast::expression::binary
