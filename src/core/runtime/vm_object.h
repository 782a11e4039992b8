// `VmObject`: an amendable object with a parent, its own member definitions and a cache of
// computed member values, with deep forcing and member iteration.
#pragma once

#include "core/runtime/ordered_key_map.h"
#include "core/runtime/vm_object_like.h"

namespace vyl::core::runtime {

// The members of an amendment chain as one table, for walks of long chains: every key of the
// chain once, at the position of its root-most definition (root-most object first, each
// object's own members in definition order), with that definition and the one nearest the
// object the table was made for.
struct ChainMembers {
  struct Definition {
    const MemberKey* key;  // the key as the root-most definition's member map holds it
    ObjectMember* first;
    VmObject* nearestOwner;
    ObjectMember* nearest;
  };
  OrderedKeyMap<Definition> definitions;
  // How many definitions the chain holds, over all its levels: what making the table from
  // scratch costs.
  size_t definitionCount = 0;
};

// An object holds only its own definitions and reaches the rest through its parent chain.
// A member's value is computed on its first read through the object and cached in it, the
// receiver (the reading service is `VmUtils::readMember`).
class VmObject : public VmObjectLike {
 public:
  // How far a deep force has succeeded. A tolerant force (undefined members allowed) does
  // not stand in for a strict one: a later strict force still checks every member.
  enum class ForceLevel : uint8_t { None, Tolerant, Strict };

  VmObject(HeapKind kind, Ref<ast::VmFrame> enclosingFrame, Ref<VmObject> parent, Ref<MemberMap> members)
      : VmObjectLike(kind, std::move(enclosingFrame)), parent_(std::move(parent)), members_(std::move(members)) {}

  // Replaces the parent (a module object gets its parent after it is made).
  void lateInitParent(Ref<VmObject> parent) { parent_ = std::move(parent); }

  VmObject* getParent() const override { return parent_.get(); }
  // The same without virtual dispatch, for walks along the chain.
  VmObject* parentObject() const { return parent_.get(); }
  MemberMap* memberMap() const { return members_.get(); }
  MemberMap* getMembers() const override { return members_.get(); }
  ObjectMember* getMember(const MemberKey& key) const override { return members_->get(key); }
  bool hasMember(const MemberKey& key) const override { return members_->contains(key); }

  Value getCachedValue(const MemberKey& key) override {
    const Value* v = cachedValues_.find(key);
    return v ? *v : Value();
  }
  // The cached value without the listing and mapping casts; null when none.
  const Value* findCachedValue(const MemberKey& key) const { return cachedValues_.find(key); }
  bool hasCachedValue(const MemberKey& key) const { return cachedValues_.contains(key); }
  void setCachedValue(const MemberKey& key, Value value) override {
    if (cachedValues_.empty()) [[unlikely]] sizeCache();
    cachedValues_.put(key, std::move(value));
  }
  const OrderedKeyMap<Value>& getCachedValues() const { return cachedValues_; }
  // Forgets every computed member value (a failed fact is evaluated again under a tracker).
  void clearCachedValues() { cachedValues_.clear(); }

  // The deep force.
  void force(bool allowUndefinedValues) override { force(allowUndefinedValues, true); }
  // Computes every visible member of the chain in this object (own members first, then the
  // parents'), forcing the values too when `recursive`. A shallow force sets no level.
  void force(bool allowUndefinedValues, bool recursive);
  ForceLevel getForceLevel() const { return forceLevel_; }
  // Forgets a deep force that succeeded, for an object that takes members afterwards (the
  // REPL's module takes each new declaration): those are still to be forced.
  void resetForceLevel() { forceLevel_ = ForceLevel::None; }

  // Every definition of the chain, root first, local ones left out; a key defined at several
  // levels is reported once per definition.
  bool iterateMembers(MemberConsumer consumer) override;
  // Each visible key once, at the position of its first definition from the root, with that
  // definition and this object's value (absent when not computed); local keys, and keys whose
  // first definition is hidden, are left out.
  bool iterateMemberValues(MemberValueConsumer consumer) override;
  // The same walk, for objects that have been forced.
  bool iterateAlreadyForcedMemberValues(MemberValueConsumer consumer);
  // A shallow force, then the walk above.
  bool forceAndIterateMemberValues(MemberValueConsumer consumer);

  // The member table kept for this object's chain, or null. An object keeps one only where its
  // chain is much deeper than its members are many (a chain that overrides the same members
  // at every level), so that the walk of an object amending it starts from the table instead
  // of going up the whole chain again.
  const ChainMembers* chainMembers() const { return chainMembers_.get(); }
  const std::shared_ptr<const ChainMembers>& sharedChainMembers() const { return chainMembers_; }
  void keepChainMembers(std::shared_ptr<const ChainMembers> table) { chainMembers_ = std::move(table); }

  // The levels that reads through this object have walked past the first few of its chain
  // (saturating): what decides when a member table for its reads pays (`VmUtils`).
  uint32_t deepWalkLevels() const { return deepWalkLevels_; }
  void setDeepWalkLevels(uint32_t levels) { deepWalkLevels_ = levels; }

  // The single-line text form, after a tolerant deep force.
  std::u16string toString() override;

  void clearReferences() override;

 protected:
  // Whether a strict deep force of this object is walking its members: a member computed on
  // the way may hash the object, whose hash then covers only the members computed so far.
  bool isBeingForced() const { return spareBits() & kForcingBit; }
  // Keeps a hash computed after a complete force; one computed while the force is under way is
  // returned but not kept.
  void keepHash(uint32_t h) {
    cachedHash_ = static_cast<int32_t>(h);
    if (!isBeingForced()) hashKept_ = true;
  }

  // The hash once computed. A hash of 0 is kept too: objects holding one value twice, a few
  // levels deep, hash to 0 (31 * h + h is 32 * h), and recomputing it at every read would visit
  // the value below once per path to it.
  int32_t cachedHash_ = 0;
  bool hashKept_ = false;

 private:
  bool iterateValues(MemberValueConsumer consumer);
  // Sizes the cache before its first value.
  void sizeCache();

  Ref<VmObject> parent_;
  Ref<MemberMap> members_;
  OrderedKeyMap<Value> cachedValues_;
  std::shared_ptr<const ChainMembers> chainMembers_;  // shared by layers that add no members
  ForceLevel forceLevel_ = ForceLevel::None;
  uint32_t deepWalkLevels_ = 0;
  static constexpr uint8_t kForcingBit = 2;  // the bit below it is `VmObjectLike`'s
};

}  // namespace vyl::core::runtime
