// Dynamic objects: regular members, order-independent equality and hashing.
#include "core/runtime/vm_dynamic.h"

#include <stdexcept>

#include "core/runtime/base_module.h"
#include "core/runtime/cached_values_walk.h"
#include "core/runtime/partial_hashes.h"
#include "core/runtime/vm_class.h"

namespace vyl::core::runtime {

// Gives dynamic objects their equality, hash and member count, all based on the regular members in
// the value cache. Equality and hashing force the object first, because the cache holds only
// members already computed, and both skip the keys that isHiddenOrLocalProperty rejects. The count
// and the hash are remembered once complete, with care for calls that arrive while a force is
// still running. A null parent is refused with std::invalid_argument.
VmDynamic::VmDynamic(Ref<ast::VmFrame> enclosingFrame, Ref<VmObject> parent, Ref<MemberMap> members, int32_t length)
    : VmObject(kKind, std::move(enclosingFrame), (parent ? std::move(parent) : throw std::invalid_argument("parent")),
               std::move(members)),
      length_(length) {}

bool VmDynamic::isHiddenOrLocalProperty(const MemberKey& key) {
  if (key.isLocalValue()) return true;
  // Keys without an identifier yield null here and so count as regular.
  const Identifier* id = key.identifier();
  return id && (id == Identifier::DEFAULT || id->isLocal());
}

int32_t VmDynamic::getRegularMemberCount() {
  // -1 stands for "not counted yet", as 0 is a valid count.
  if (cachedRegularMemberCount_ != -1) return cachedRegularMemberCount_;
  int32_t n = 0;
  for (const auto& e : getCachedValues())
    if (!isHiddenOrLocalProperty(e.key)) ++n;
  // A count taken while the object's own force is under way covers only the members computed so
  // far: it is returned but not kept.
  if (!isBeingForced()) cachedRegularMemberCount_ = n;
  return n;
}

VmClass* VmDynamic::getVmClass() const { return baseClass(BaseModule::ClassId::Dynamic); }

bool VmDynamic::equals(const Value& other) {
  if (other.heap() == this) return true;
  VmDynamic* o = other.dyn<VmDynamic>();
  if (!o) return false;
  force(false);
  o->force(false);
  // With equal counts, looking up this object's keys in the other is enough. Without the check, an
  // object with only `a` could equal one with `a` and `b`.
  if (getRegularMemberCount() != o->getRegularMemberCount()) return false;
  // Declared outside the loop so that a walk over `copy` has storage that lasts until the loop
  // ends.
  OrderedKeyMap<Value> copy;
  for (const auto& e : valuesToWalk(getCachedValues(), isBeingForced(), copy)) {
    if (isHiddenOrLocalProperty(e.key)) continue;
    if (!valueEquals(e.value, o->getCachedValue(e.key))) return false;
  }
  return true;
}

int32_t VmDynamic::hashCode() {
  if (hashKept_) return cachedHash_;
  force(false);
  // Taken before the walk, so that a change seen afterwards must come from hashing the members.
  const uint64_t partial = PartialHashes::count();
  uint32_t h = 0;
  OrderedKeyMap<Value> copy;
  for (const auto& e : valuesToWalk(getCachedValues(), isBeingForced(), copy)) {
    if (isHiddenOrLocalProperty(e.key)) continue;
    // Key and value hashes are mixed per entry and then summed with unsigned wrap-around, so order
    // does not matter: entries giving 6 and 1 make 7 either way.
    h += static_cast<uint32_t>(valueHash(e.key.toValue())) ^ entryValueHash(e.value);
  }
  // Kept only when no member's hash covered an object whose force is under way.
  if (PartialHashes::count() == partial) keepHash(h);
  // Tells a hashCode further up the call chain, which compares the counter around its own walk,
  // that this result covers an unfinished object.
  if (isBeingForced()) PartialHashes::note();
  return static_cast<int32_t>(h);
}

void VmDynamic::accept(VmValueVisitor& visitor) { visitor.visitDynamic(this); }

Value VmDynamic::accept(VmValueConverter& converter, const ConverterPath& path) {
  return converter.convertDynamic(this, path);
}

}  // namespace vyl::core::runtime
