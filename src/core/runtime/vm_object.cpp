// Objects: deep forcing, member iteration, text form and cycle clearing.
#include "core/runtime/vm_object.h"

#include "core/runtime/partial_hashes.h"
#include "core/runtime/stack_guard.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_exception.h"
#include "core/runtime/vm_utils.h"
#include "core/stdlib/member_walk.h"
#include "core/util/inline_stack.h"

#include <algorithm>
#include <vector>

namespace vyl::core::runtime {

constinit thread_local uint64_t PartialHashes::count_ = 0;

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

// Rethrows the failure of a member's read in a force.
[[noreturn]] void rethrowFromForce(VmException& e, bool recursive) {
  // Deep down a deep force, the member's own call may be what meets the end of the stack. With
  // few language frames of its own, that overflow comes from how deep the value nests, not from
  // a fault of the system: it is the plain overflow error.
  if (recursive && e.isStackOverflow() && (e.stackTraceSize() == 0 || VmUtils::isVylBug(e)))
    StackGuard::nestingTooDeep();
  throw;
}

// Forces `object` from its chain's member table, as the chain's walk would. Returns whether the
// walk must take over, at a definition passed over (`undefined`: one whose read failed as
// undefined in a tolerant force).
bool forceFromTable(VmObject* object, const stdlib::ChainTable& table, bool allowUndefinedValues, bool recursive,
                    ObjectMember*& undefined) {
  // The keys in the order a walk from the object meets them: each at its nearest definition,
  // nearer levels first, a level's members in their order.
  std::vector<uint32_t> order(table.definitions.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    const stdlib::ChainTable::Nearest& x = table.nearest[a];
    const stdlib::ChainTable::Nearest& y = table.nearest[b];
    return x.level != y.level ? x.level > y.level : x.position < y.position;
  });
  const bool plain = object->heapKind() == HeapKind::Typed || object->heapKind() == HeapKind::Dynamic;
  for (uint32_t i : order) {
    const ChainMembers::Definition& definition = table.definitions.at(i).value;
    const MemberKey& key = *table.nearest[i].key;
    ObjectMember* member = definition.nearest;
    VmObject* owner = definition.nearestOwner;
    // Where a definition is passed over, one below may stand in for it: the chain's walk
    // decides that, from here on. A key defined once (a class's external or local member)
    // has none below.
    if (member->isLocal() || member->isExternal()) {
      if (member == definition.first) continue;
      return true;
    }
    VmClass* clazz = owner->getVmClass();
    if (clazz && clazz->isHiddenProperty(key)) {
      // A key hidden where it is first defined and by the same class where it is last is hidden
      // on every level between (a chain's classes only go towards superclasses): never read.
      VmObject* firstOwner = table.nearest[i].firstOwner;
      if (firstOwner->getVmClass() == clazz) continue;
      return true;
    }
    Value value = plain ? valueOr(object->findCachedValue(key)) : object->getCachedValue(key);
    if (value.isAbsent()) {
      if (allowUndefinedValues && member->isAbstract()) return true;
      try {
        value = VmUtils::doReadMember(object, owner, key, member, true, nullptr);
      } catch (VmException& e) {
        if (allowUndefinedValues && e.isUndefinedValue()) {
          undefined = member;
          return true;
        }
        rethrowFromForce(e, recursive);
      }
    }
    if (recursive) {
      forceValue(value, allowUndefinedValues);
      if (key.isObject()) forceValue(key.value(), allowUndefinedValues);
    }
  }
  return false;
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
  // Marks a strict walk, however it ends, for `hashCode`, which forces strictly first: only
  // while a strict walk is under way does that force return before every member is computed.
  const bool strict = recursive && !allowUndefinedValues;
  struct ForcingMark {
    uint8_t* bits;
    ~ForcingMark() {
      if (bits) *bits &= static_cast<uint8_t>(~kForcingBit);
    }
  } mark{strict ? &spareBits() : nullptr};
  if (strict) spareBits() |= kForcingBit;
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
    // A long chain is forced from its member table: walking it for every object of the chain
    // (each amending the one before it) took the square of its depth. Where a definition is
    // passed over, the walk below takes over; the table has then forced, in the walk's order,
    // what the walk would have before that definition, and `undefined` is the one definition
    // whose read failed as undefined there (not read again).
    ObjectMember* undefined = nullptr;
    if (auto table = stdlib::chainTableOf(this)) {
      if (!forceFromTable(this, *table, allowUndefinedValues, recursive, undefined)) return;
    }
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
          if (member == undefined) {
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
            rethrowFromForce(e, recursive);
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
  // A long chain's table holds each key once at its first definition, in member order: walking
  // the whole chain for every object of it took the square of its depth. A local definition
  // stands for no key, so a table where one comes first of several leaves the order to the walk.
  if (auto table = stdlib::chainTableOf(this)) {
    const auto& definitions = table->definitions;
    auto localFirst = [](const auto& e) { return e.value.first->isLocal() && e.value.first != e.value.nearest; };
    if (std::none_of(definitions.begin(), definitions.end(), localFirst)) {
      for (const auto& entry : definitions) {
        ObjectMember* member = entry.value.first;
        if (member->isLocalOrHiddenOrExternal()) continue;
        const MemberKey& key = *entry.value.key;
        if (!consumer(key, member, getCachedValue(key))) return false;
      }
      return true;
    }
  }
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

// An object whose parent defines nothing (a plain `new Dynamic { ... }`, a listing of a few
// elements) caches values of its own members only, so room for those is enough: a map's usual
// first four entries would leave most of a small object's cache empty. Any other object may
// cache its parents' members too, and starts at four.
void VmObject::sizeCache() {
  size_t own = members_->size();
  if (own == 0 || own >= 4) return;
  if (parent_ && !parent_->memberMap()->isEmpty()) return;
  cachedValues_.reserve(own);
}

void VmObject::clearReferences() {
  VmObjectLike::clearReferences();
  parent_.reset();
  members_ = MemberMap::empty();
  cachedValues_.clear();
  chainMembers_.reset();
}

}  // namespace vyl::core::runtime
