// Listings and mappings: the casts of cast layers, keys, lengths, equality and hashing.
#include "core/runtime/vm_listing_or_mapping.h"

#include "core/ast/vyl_root_node.h"
#include "core/runtime/base_module.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_exception.h"
#include "core/runtime/vm_set.h"
#include "core/runtime/vm_utils.h"

namespace vyl::core::runtime {

namespace {
// Keys whose values are not members of the listing or mapping itself: properties (such as
// `default`) and the cached values of local properties.
bool isPropertyLike(const MemberKey& key) { return key.isProperty() || key.isLocalValue(); }
}  // namespace

Value VmListingOrMapping::getCachedValue(const MemberKey& key) {
  if (const Value* v = findCachedValue(key)) return *v;
  if (!getMembers()->isEmpty()) return Value();
  VmObject* parent = getParent();
  if (!parent) return Value();
  Value value = parent->getCachedValue(key);
  if (value.isAbsent()) return value;
  if (typeCastRoot_ && !isPropertyLike(key)) {
    Value args[3] = {typeCheckReceiver_, Value::ofHeap(typeCheckOwner_.get()), value};
    value = typeCastRoot_->call(args, 3);
  }
  setCachedValue(key, value);
  return value;
}

Value VmListingOrMapping::executeTypeCasts(Value value, VmObjectLike* owner, const ast::VylNode* callNode,
                                           const ast::member::ObjectMember* member, ast::VylRootNode* pendingCast) {
  ast::VylRootNode* nearest = typeCastRoot_ ? typeCastRoot_ : pendingCast;
  if (static_cast<VmObjectLike*>(this) != owner) {
    auto* parent = static_cast<VmListingOrMapping*>(getParent());
    value = parent->executeTypeCasts(std::move(value), owner, callNode, member, nearest);
  }
  if (!typeCastRoot_ || typeCastRoot_ == pendingCast) return value;
  try {
    Value args[3] = {typeCheckReceiver_, Value::ofHeap(typeCheckOwner_.get()), std::move(value)};
    return ast::callRoot(typeCastRoot_, args, 3, callNode);
  } catch (VmException& e) {
    if (member) VmUtils::insertStackFrame(*member, typeCastRoot_, e);
    throw;
  }
}

bool VmListingOrMapping::cachedMembersEqual(VmListingOrMapping& other) {
  for (const auto& e : getCachedValues()) {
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
  if (cachedHash_ != 0) return cachedHash_;
  force(false, true);
  uint32_t h = 0;
  for (const auto& e : getCachedValues()) {
    if (isPropertyLike(e.key)) continue;
    h = 31 * h + static_cast<uint32_t>(valueHash(e.value));
  }
  cachedHash_ = static_cast<int32_t>(h);
  return cachedHash_;
}

void VmListing::accept(VmValueVisitor& visitor) { visitor.visitListing(this); }
Value VmListing::accept(VmValueConverter& converter, const ConverterPath& path) {
  return converter.convertListing(this, path);
}

VmMapping::VmMapping(Ref<ast::VmFrame> enclosingFrame, Ref<VmObject> parent, Ref<MemberMap> members,
                     ast::VylRootNode* typeCastNode, Value typeCheckReceiver, Ref<VmObjectLike> typeCheckOwner)
    : VmListingOrMapping(kKind, std::move(enclosingFrame), std::move(parent), std::move(members), typeCastNode,
                         std::move(typeCheckReceiver), std::move(typeCheckOwner)) {}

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
  if (cachedHash_ != 0) return cachedHash_;
  force(false, true);
  uint32_t h = 0;
  for (const auto& e : getCachedValues()) {
    if (isPropertyLike(e.key)) continue;
    h += static_cast<uint32_t>(valueHash(e.key.toValue()) ^ valueHash(e.value));
  }
  cachedHash_ = static_cast<int32_t>(h);
  return cachedHash_;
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
  VmMapping* parent = getParent() && getParent()->heapKind() == HeapKind::Mapping ? static_cast<VmMapping*>(getParent()) : nullptr;
  VmSet::Builder b = parent ? VmSet::Builder(*parent->getAllKeys()) : VmSet::Builder();
  for (const MemberMap::Entry& e : *getMembers()) {
    if (e.value->isEntry()) b.add(e.key.value());
  }
  allKeys_ = b.buildSet();
  return allKeys_.get();
}

}  // namespace vyl::core::runtime
