// Objects: deep forcing, member iteration, text form and cycle clearing.
#include "core/runtime/vm_object.h"

#include "core/runtime/stack_guard.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_exception.h"
#include "core/runtime/vm_utils.h"
#include "core/util/inline_stack.h"

namespace vyl::core::runtime {

namespace {
Value valueOr(const Value* v) { return v ? *v : Value(); }

// For a force of `object` that reaches `member` of `owner` with the key not yet computed, after
// passing over a definition (a hidden one, or an abstract one in a tolerant force): where a class
// redeclares an inherited property hidden or abstract, the key still stands for the lowest
// definition, as a read of it does, not for the definition the class above holds.
void overridingDefinition(VmObject* object, const MemberKey& key, VmObject*& owner, ObjectMember*& member) {
  for (VmObject* o = object; o != owner; o = o->parentObject()) {
    ObjectMember* lower = o->getMembers()->get(key);
    if (!lower) continue;
    if (lower->isLocal() || lower->isExternal()) return;
    owner = o;
    member = lower;
    return;
  }
}
}  // namespace

void VmObject::force(bool allowUndefinedValues, bool recursive) {
  if (forceLevel_ == ForceLevel::Strict) return;
  if (forceLevel_ == ForceLevel::Tolerant && allowUndefinedValues) return;
  // A deep force nests as deep as the value does: one nested too deep for the stack ends in the
  // stack-overflow error instead of overrunning it.
  if (recursive) StackGuard::checkNesting();
  ForceLevel previous = forceLevel_;
  // Set before the walk, so that a value reaching this object again stops here.
  if (recursive) forceLevel_ = allowUndefinedValues ? ForceLevel::Tolerant : ForceLevel::Strict;
  // Typed and dynamic objects read their cache directly; listings and mappings cast in theirs.
  const bool plain = heapKind() == HeapKind::Typed || heapKind() == HeapKind::Dynamic;
  // Whether a definition has been passed over: the owners above it may define the same key
  // without hiding it, and their definition is overridden by the one passed over.
  bool skipped = false;
  // The keys whose definitions below were passed over without a value (hidden, abstract, or
  // undefined in a tolerant force): only for these can a definition below stand in for the
  // one above, so only these look down the chain again. Looking for every key made forcing a
  // long chain with one hidden member near its end (a `default`) quadratic in its length.
  OrderedKeyMap<bool> passedOver;
  try {
    for (VmObject* owner = this; owner; owner = owner->parentObject()) {
      VmClass* clazz = owner->getVmClass();
      MemberMap* members = owner->getMembers();
      for (const MemberMap::Entry& entry : *members) {
        ObjectMember* member = entry.value.get();
        if (member->isLocal() || member->isExternal()) continue;
        if (clazz && clazz->isHiddenProperty(entry.key)) {
          skipped = true;
          passedOver.put(entry.key, true);
          continue;
        }
        Value value = plain ? valueOr(findCachedValue(entry.key)) : getCachedValue(entry.key);
        if (value.isAbsent()) {
          VmObject* definingOwner = owner;
          if (skipped && passedOver.contains(entry.key)) overridingDefinition(this, entry.key, definingOwner, member);
          // An abstract definition is read like any other, so a strict force fails as reading the
          // key does; a tolerant one leaves the key without a value, as it leaves an undefined one.
          // Either way the inherited definition it overrides does not stand in for it.
          if (allowUndefinedValues && member->isAbstract()) {
            skipped = true;
            passedOver.put(entry.key, true);
            continue;
          }
          try {
            value = VmUtils::doReadMember(this, definingOwner, entry.key, member, true, nullptr);
          } catch (VmException& e) {
            if (allowUndefinedValues && e.isUndefinedValue()) {
              passedOver.put(entry.key, true);
              continue;
            }
            // Deep down a deep force, the member's own call may be what meets the end of the
            // stack. With few language frames of its own, that overflow comes from how deep the
            // value nests, not from a fault of the system: it is the plain overflow error.
            if (recursive && e.isStackOverflow() && (e.stackTrace().empty() || VmUtils::isVylBug(e)))
              StackGuard::nestingTooDeep();
            throw;
          }
        }
        if (recursive) {
          forceValue(value, allowUndefinedValues);
          // An object key is part of the entry as much as its value: the text form shows it
          // with its members, not with members still to compute.
          if (entry.key.isObject()) forceValue(entry.key.value(), allowUndefinedValues);
        }
      }
    }
  } catch (...) {
    forceLevel_ = previous;  // a failed force is retried in full
    throw;
  }
}

bool VmObject::iterateMembers(MemberConsumer consumer) {
  // The root's members come first. Amendment chains can be as long as a module makes them (a
  // fold amends one object a million times), so the chain is collected and walked back
  // rather than recursed up.
  util::InlineStack<VmObject*, 16> chain;
  for (VmObject* o = this; o; o = o->parentObject()) chain.push(o);
  for (; !chain.empty(); chain.pop()) {
    for (const MemberMap::Entry& entry : *chain.top()->getMembers()) {
      if (entry.value->isLocal()) continue;
      if (!consumer(entry.key, entry.value.get())) return false;
    }
  }
  return true;
}

bool VmObject::iterateValues(MemberValueConsumer consumer) {
  OrderedKeyMap<bool> seen;
  return iterateMembers([&](const MemberKey& key, ObjectMember* member) {
    if (!seen.put(key, true)) return true;
    if (member->isLocalOrHiddenOrExternal()) return true;
    return consumer(key, member, getCachedValue(key));
  });
}

bool VmObject::iterateMemberValues(MemberValueConsumer consumer) { return iterateValues(consumer); }

bool VmObject::iterateAlreadyForcedMemberValues(MemberValueConsumer consumer) { return iterateValues(consumer); }

bool VmObject::forceAndIterateMemberValues(MemberValueConsumer consumer) {
  force(false, false);
  return iterateAlreadyForcedMemberValues(consumer);
}

std::u16string VmObject::toString() {
  force(true, true);
  return renderSingleLine(self());
}

void VmObject::clearReferences() {
  VmObjectLike::clearReferences();
  parent_.reset();
  members_ = MemberMap::empty();
  cachedValues_.clear();
  chainMembers_.reset();
}

}  // namespace vyl::core::runtime
