// Listings and mappings: the casts of cast layers, keys, lengths, equality and hashing.
#include "core/runtime/vm_listing_or_mapping.h"

#include <typeinfo>

#include "core/ast/member/element_or_entry_nodes.h"
#include "core/ast/vyl_root_node.h"
#include "core/runtime/base_module.h"
#include "core/runtime/cached_values_walk.h"
#include "core/runtime/partial_hashes.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_exception.h"
#include "core/runtime/vm_set.h"
#include "core/runtime/vm_utils.h"
#include "core/util/inline_stack.h"

namespace vyl::core::runtime {

namespace {
// Keys whose values are not members of the listing or mapping itself: properties (such as
// `default`) and the cached values of local properties.
bool isPropertyLike(const MemberKey& key) { return key.isProperty() || key.isLocalValue(); }
}  // namespace

Value VmListingOrMapping::getCachedValue(const MemberKey& key) {
  if (const Value* v = findCachedValue(key)) return *v;
  if (!getMembers()->isEmpty()) return Value();
  // An object without members of its own takes its parent's value, cast with its own cast. The
  // objects without members are collected up to the one that holds the value, and the casts
  // then run from there down to this object, each object caching its result. The chain is
  // walked, not recursed up: a value may pass a million type checks, each adding a layer.
  util::InlineStack<VmListingOrMapping*, 16> chain;
  Value value;
  for (VmListingOrMapping* o = this;;) {
    chain.push(o);
    VmObject* parent = o->getParent();
    if (!parent) return Value();
    if (parent->heapKind() != HeapKind::Listing && parent->heapKind() != HeapKind::Mapping) {
      value = parent->getCachedValue(key);
      break;
    }
    o = static_cast<VmListingOrMapping*>(parent);
    if (const Value* v = o->findCachedValue(key)) {
      value = *v;
      break;
    }
    if (!o->getMembers()->isEmpty()) return Value();
  }
  if (value.isAbsent()) return value;
  const bool cast = !isPropertyLike(key);
  for (; !chain.empty(); chain.pop()) {
    VmListingOrMapping* o = chain.top();
    if (cast && o->typeCastRoot_) value = o->cast(std::move(value), nullptr);
    o->setCachedValue(key, value);
  }
  return value;
}

void VmListingOrMapping::linkCastChain() {
  VmObject* parent = getParent();
  if (!parent || (parent->heapKind() != HeapKind::Listing && parent->heapKind() != HeapKind::Mapping)) return;
  auto* below = static_cast<VmListingOrMapping*>(parent);
  chainDepth_ = below->chainDepth_ + 1;
  VmListingOrMapping* nearest = below->typeCastRoot_ ? below : below->castJump_;
  castJump_ = typeCastRoot_ && nearest && sameCastAs(*nearest) ? nearest->castJump_ : nearest;
}

Value VmListingOrMapping::executeTypeCasts(Value value, VmObjectLike* owner, const ast::VylNode* callNode,
                                           const ast::member::ObjectMember* member, ast::VylRootNode* pendingCast) {
  // The casts run from the owner's end of the chain down to this object; of a run of layers with
  // equal casts (cast-less objects between them aside) only the one nearest this object applies
  // its cast, and a first run equal to `pendingCast` (which the caller applies) none. The jump
  // links give the first layer of each run, so a read costs the number of distinct casts, not
  // of layers: a module may amend a listing a million times. The walk ends at the owner, or at
  // the first ancestor that is no listing or mapping: such an object (the Dynamic below a
  // listing that the properties renderer makes of its elements) applies no casts, and neither
  // do the objects above it.
  if (!castsInChain()) return value;
  const uint32_t ownerDepth =
      owner && (owner->heapKind() == HeapKind::Listing || owner->heapKind() == HeapKind::Mapping)
          ? static_cast<VmListingOrMapping*>(owner)->chainDepth_
          : 0;
  VmListingOrMapping* first = typeCastRoot_ ? this : castJump_;
  if (first && first->typeCastRoot_ == pendingCast && !first->typeCheckFrame_) first = first->castJump_;
  if (!first || first->chainDepth_ < ownerDepth) return value;
  auto apply = [&](VmListingOrMapping* o) {
    try {
      value = o->cast(std::move(value), callNode);
    } catch (VmException& e) {
      if (member) VmUtils::insertStackFrame(*member, o->typeCastRoot_, e);
      throw;
    }
  };
  // Mostly a single cast applies (one typed property or parameter): no stack for it.
  VmListingOrMapping* next = first->castJump_;
  if (!next || next->chainDepth_ < ownerDepth) {
    apply(first);
    return value;
  }
  util::InlineStack<VmListingOrMapping*, 16> casts;
  for (VmListingOrMapping* o = first; o && o->chainDepth_ >= ownerDepth; o = o->castJump_) casts.push(o);
  for (; !casts.empty(); casts.pop()) apply(casts.top());
  return value;
}

Value VmListingOrMapping::cast(Value value, const ast::VylNode* callNode) {
  // Only an element type's own cast node can tell a value passes without running it; a layer
  // is given any root that checks and converts its members (unit tests give their own).
  using TypeCast = ast::member::ListingOrMappingTypeCastNode;
  if (typeid(*typeCastRoot_) == typeid(TypeCast) && typeCastNode<TypeCast>()->passesAtOnce(value)) return value;
  // The kept frame goes last: the cast node runs its check in that frame.
  Value args[4] = {typeCheckReceiver_, Value::ofHeap(typeCheckOwner_.get()), std::move(value),
                   typeCheckFrame_ ? Value::ofHeap(typeCheckFrame_.get()) : Value()};
  uint32_t count = typeCheckFrame_ ? 4 : 3;
  return callNode ? ast::callRootMoving(typeCastRoot_, args, count, callNode) : typeCastRoot_->callMoving(args, count);
}

bool VmListingOrMapping::cachedMembersEqual(VmListingOrMapping& other) {
  OrderedKeyMap<Value> copy;
  for (const auto& e : valuesToWalk(getCachedValues(), isBeingForced(), copy)) {
    if (isPropertyLike(e.key)) continue;
    if (!valueEquals(e.value, other.getCachedValue(e.key))) return false;
  }
  return true;
}

void VmListingOrMapping::clearReferences() {
  VmObject::clearReferences();
  typeCastRoot_ = nullptr;
  typeCheckReceiver_ = Value();
  typeCheckOwner_.reset();
  typeCheckFrame_.reset();
  castJump_ = nullptr;
}

VmClass* VmListing::getVmClass() const { return baseClass(BaseModule::ClassId::Listing); }

bool VmListing::equals(const Value& other) {
  if (other.heap() == this) return true;
  VmListing* o = other.dyn<VmListing>();
  if (!o || o->length_ != length_) return false;
  force(false, true);
  o->force(false, true);
  return cachedMembersEqual(*o);
}

int32_t VmListing::hashCode() {
  if (hashKept_) return cachedHash_;
  force(false, true);
  // By index, not in cache order: the order in which elements were first read (by the user,
  // or by a force that starts at the amending end of the chain) must not change the hash of
  // listings that are equal.
  const uint64_t partial = PartialHashes::count();
  uint32_t h = 0;
  for (int32_t i = 0; i < length_; ++i) {
    const Value* v = findCachedValue(MemberKey::element(i));
    if (v) h = 31 * h + static_cast<uint32_t>(valueHash(*v));
  }
  // Kept only when no element's hash covered an object whose force is under way.
  if (PartialHashes::count() == partial) keepHash(h);
  if (isBeingForced()) PartialHashes::note();
  return static_cast<int32_t>(h);
}

void VmListing::accept(VmValueVisitor& visitor) { visitor.visitListing(this); }
Value VmListing::accept(VmValueConverter& converter, const ConverterPath& path) {
  return converter.convertListing(this, path);
}

VmMapping::VmMapping(Ref<ast::VmFrame> enclosingFrame, Ref<VmObject> parent, Ref<MemberMap> members,
                     ast::VylRootNode* typeCastNode, Value typeCheckReceiver, Ref<VmObjectLike> typeCheckOwner,
                     Ref<ast::VmFrame> typeCheckFrame)
    : VmListingOrMapping(kKind, std::move(enclosingFrame), std::move(parent), std::move(members), typeCastNode,
                         std::move(typeCheckReceiver), std::move(typeCheckOwner), std::move(typeCheckFrame)) {}

VmMapping::~VmMapping() = default;

int64_t VmMapping::getLength() {
  if (cachedLength_ != -1) return cachedLength_;
  OrderedKeyMap<bool> seen;
  int64_t n = 0;
  iterateMembers([&](const MemberKey& key, ObjectMember* member) {
    if (seen.put(key, true) && !member->isLocalOrHiddenOrExternal()) ++n;
    return true;
  });
  cachedLength_ = n;
  return n;
}

VmClass* VmMapping::getVmClass() const { return baseClass(BaseModule::ClassId::Mapping); }

bool VmMapping::equals(const Value& other) {
  if (other.heap() == this) return true;
  VmMapping* o = other.dyn<VmMapping>();
  if (!o) return false;
  force(false, true);
  o->force(false, true);
  if (getLength() != o->getLength()) return false;
  return cachedMembersEqual(*o);
}

int32_t VmMapping::hashCode() {
  if (hashKept_) return cachedHash_;
  force(false, true);
  const uint64_t partial = PartialHashes::count();
  uint32_t h = 0;
  OrderedKeyMap<Value> copy;
  for (const auto& e : valuesToWalk(getCachedValues(), isBeingForced(), copy)) {
    if (isPropertyLike(e.key)) continue;
    h += static_cast<uint32_t>(valueHash(e.key.toValue())) ^ entryValueHash(e.value);
  }
  // Kept only when no entry's hash covered an object whose force is under way.
  if (PartialHashes::count() == partial) keepHash(h);
  if (isBeingForced()) PartialHashes::note();
  return static_cast<int32_t>(h);
}

void VmMapping::accept(VmValueVisitor& visitor) { visitor.visitMapping(this); }
Value VmMapping::accept(VmValueConverter& converter, const ConverterPath& path) {
  return converter.convertMapping(this, path);
}

void VmMapping::clearReferences() {
  VmListingOrMapping::clearReferences();
  allKeys_.reset();
}

}  // namespace vyl::core::runtime

namespace vyl::core::runtime {

VmSet* VmMapping::getAllKeys() {
  if (allKeys_) return allKeys_.get();
  // Every mapping of the chain up to the nearest one that knows its keys gets them, the root
  // end first. The chain is walked, not recursed up: it may be a million amendments long.
  auto mappingParent = [](VmMapping* m) -> VmMapping* {
    VmObject* parent = m->getParent();
    return parent && parent->heapKind() == HeapKind::Mapping ? static_cast<VmMapping*>(parent) : nullptr;
  };
  util::InlineStack<VmMapping*, 16> pending;
  for (VmMapping* m = this; m && !m->allKeys_; m = mappingParent(m)) pending.push(m);
  for (; !pending.empty(); pending.pop()) {
    VmMapping* m = pending.top();
    VmMapping* parent = mappingParent(m);
    VmSet::Builder b = parent ? VmSet::Builder(*parent->allKeys_) : VmSet::Builder();
    for (const MemberMap::Entry& e : *m->getMembers()) {
      if (e.value->isEntry()) b.add(e.key.value());
    }
    m->allKeys_ = b.buildSet();
  }
  return allKeys_.get();
}

}  // namespace vyl::core::runtime
