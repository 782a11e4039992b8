// `VmListingOrMapping` and its two kinds `VmListing` (elements) and `VmMapping` (entries),
// with the cast layers that type-check member values when they are read.
#pragma once

#include "core/runtime/vm_object.h"

namespace vyl::core::ast {
class VylNode;
namespace member {
class ListingOrMappingTypeCastNode;  // the root node that checks one value against the element type
}
namespace type {
class TypeNode;
}
}  // namespace vyl::core::ast

namespace vyl::core::runtime {

class VmSet;

// A cast layer is a listing or mapping with no members of its own whose parent is the value
// being checked: each value read through it is checked by its cast node on the first read
// and cached in the layer, while the object behind it keeps the unchecked value. Either all
// three cast fields are set (a cast layer) or none is (an object made by a body or builder).
class VmListingOrMapping : public VmObject {
 public:
  Value getCachedValue(const MemberKey& key) override;

  // The value after the casts of every object from this one up to `owner` (the object that
  // defines the member), applied from the owner's end; a cast equal to the nearest cast
  // below it is applied once. An error of a cast gets a stack frame for `member` when given.
  Value executeTypeCasts(Value value, VmObjectLike* owner, const ast::VylNode* callNode,
                         const ast::member::ObjectMember* member, ast::VylRootNode* pendingCast);

  // The cast node, as the `ListingOrMappingTypeCastNode` it is.
  template <class T = ast::member::ListingOrMappingTypeCastNode>
  T* typeCastNode() const {
    return static_cast<T*>(typeCastRoot_);
  }
  ast::VylRootNode* getTypeCastCallTarget() const { return typeCastRoot_; }
  const Value& getTypeCheckReceiver() const { return typeCheckReceiver_; }
  VmObjectLike* getTypeCheckOwner() const { return typeCheckOwner_.get(); }
  // The frame the check ran in, kept when the element type's constraints may read its
  // parameters and `let` or `for` bindings; the casts run their checks there. Absent otherwise.
  ast::VmFrame* getTypeCheckFrame() const { return typeCheckFrame_.get(); }
  bool isCastLayer() const { return typeCastRoot_ != nullptr; }

  // Whether checking this object's member values against `typeNode` is known to be needless:
  // the type checks nothing, or this object's own cast has an equivalent type. (A template so
  // that the type nodes need not be known here; `TypeNodeT` offers `isNoopTypeCheck` and
  // `isEquivalentTo`, and the cast node its `typeNode()`.)
  // A cast that checks in a kept frame is known only for a check in that same frame: its
  // constraints read that frame's variables.
  template <class TypeNodeT, class CastNodeT = ast::member::ListingOrMappingTypeCastNode>
  bool isValueTypeKnownSubtypeOf(TypeNodeT* typeNode, const ast::VmFrame* frame) const {
    if (typeNode->isNoopTypeCheck()) return true;
    if (!typeCastRoot_) return false;
    if (typeCheckFrame_ && typeCheckFrame_.get() != frame) return false;
    return static_cast<CastNodeT*>(typeCastRoot_)->typeNode()->isEquivalentTo(typeNode);
  }

  void clearReferences() override;

 protected:
  VmListingOrMapping(HeapKind kind, Ref<ast::VmFrame> enclosingFrame, Ref<VmObject> parent, Ref<MemberMap> members,
                     ast::VylRootNode* typeCastNode, Value typeCheckReceiver, Ref<VmObjectLike> typeCheckOwner,
                     Ref<ast::VmFrame> typeCheckFrame)
      : VmObject(kind, std::move(enclosingFrame), std::move(parent), std::move(members)),
        typeCastRoot_(typeCastNode),
        typeCheckReceiver_(std::move(typeCheckReceiver)),
        typeCheckOwner_(std::move(typeCheckOwner)),
        typeCheckFrame_(std::move(typeCheckFrame)) {
    linkCastChain();
  }

  // The member values (non-property keys of the cache) equal, key by key, to `other`'s.
  bool cachedMembersEqual(VmListingOrMapping& other);

 private:
  // `value` through this layer's cast.
  Value cast(Value value, const ast::VylNode* callNode);

  ast::VylRootNode* typeCastRoot_;
  Value typeCheckReceiver_;
  Ref<VmObjectLike> typeCheckOwner_;
  Ref<ast::VmFrame> typeCheckFrame_;
  // The cast layers above this object, for reads that need every cast between a value's owner
  // and this object: a chain amended once per element through a typed parameter holds as many
  // layers as elements, and a walk through all of them per read made reading every element
  // quadratic. Runs of equal casts are applied once, so a read needs only the first layer of
  // each run: `castJump_` is, for a cast layer, the nearest listing or mapping above it with a
  // different cast, and for any other object the nearest cast layer above it (null when there
  // is none up to the first ancestor of another kind). `chainDepth_` counts the listings and
  // mappings below this one up to that ancestor; it tells whether a layer lies above a
  // member's owner, which is a listing or mapping of the same chain.
  VmListingOrMapping* castJump_ = nullptr;
  uint32_t chainDepth_ = 0;

  void linkCastChain();
  // Whether `other` applies this layer's cast in this layer's check frame, for the same receiver
  // and owner (an element type's constraints may read the object the check was made for).
  bool sameCastAs(const VmListingOrMapping& other) const {
    return other.typeCastRoot_ == typeCastRoot_ && other.typeCheckFrame_.get() == typeCheckFrame_.get() &&
           other.typeCheckReceiver_.isIdentical(typeCheckReceiver_) && other.typeCheckOwner_ == typeCheckOwner_;
  }
  // Whether this object or a listing or mapping above it (up to the first ancestor of another
  // kind) is a cast layer: without one, reads of a chain amended a thousand times over need
  // not walk it for casts.
  bool castsInChain() const { return typeCastRoot_ != nullptr || castJump_ != nullptr; }
};

class VmListing final : public VmListingOrMapping {
 public:
  static constexpr HeapKind kKind = HeapKind::Listing;

  // An object with its own members.
  static Ref<VmListing> create(Ref<ast::VmFrame> enclosingFrame, Ref<VmObject> parent, Ref<MemberMap> members,
                               int32_t length) {
    return Ref<VmListing>(new VmListing(std::move(enclosingFrame), std::move(parent), std::move(members), length,
                                        nullptr, Value(), nullptr, nullptr));
  }
  // A cast layer over `parent` (members: the shared empty map).
  static Ref<VmListing> createCastLayer(Ref<ast::VmFrame> enclosingFrame, Ref<VmObject> parent,
                                        Ref<MemberMap> members, int32_t length, ast::VylRootNode* typeCastNode,
                                        Value typeCheckReceiver, Ref<VmObjectLike> typeCheckOwner,
                                        Ref<ast::VmFrame> typeCheckFrame = nullptr) {
    return Ref<VmListing>(new VmListing(std::move(enclosingFrame), std::move(parent), std::move(members), length,
                                        typeCastNode, std::move(typeCheckReceiver), std::move(typeCheckOwner),
                                        std::move(typeCheckFrame)));
  }

  int32_t getLength() const { return length_; }
  bool isEmpty() const { return length_ == 0; }
  bool isSequence() const override { return true; }
  VmClass* getVmClass() const override;
  bool equals(const Value& other) override;
  int32_t hashCode() override;
  void accept(VmValueVisitor& visitor) override;
  Value accept(VmValueConverter& converter, const ConverterPath& path) override;

 private:
  VmListing(Ref<ast::VmFrame> enclosingFrame, Ref<VmObject> parent, Ref<MemberMap> members, int32_t length,
            ast::VylRootNode* typeCastNode, Value typeCheckReceiver, Ref<VmObjectLike> typeCheckOwner,
            Ref<ast::VmFrame> typeCheckFrame)
      : VmListingOrMapping(kKind, std::move(enclosingFrame), std::move(parent), std::move(members), typeCastNode,
                           std::move(typeCheckReceiver), std::move(typeCheckOwner), std::move(typeCheckFrame)),
        length_(length) {}
  int32_t length_;
};

class VmMapping final : public VmListingOrMapping {
 public:
  static constexpr HeapKind kKind = HeapKind::Mapping;

  static Ref<VmMapping> create(Ref<ast::VmFrame> enclosingFrame, Ref<VmObject> parent, Ref<MemberMap> members) {
    return Ref<VmMapping>(new VmMapping(std::move(enclosingFrame), std::move(parent), std::move(members), nullptr,
                                        Value(), nullptr, nullptr));
  }
  static Ref<VmMapping> createCastLayer(Ref<ast::VmFrame> enclosingFrame, Ref<VmObject> parent,
                                        Ref<MemberMap> members, ast::VylRootNode* typeCastNode,
                                        Value typeCheckReceiver, Ref<VmObjectLike> typeCheckOwner,
                                        Ref<ast::VmFrame> typeCheckFrame = nullptr) {
    return Ref<VmMapping>(new VmMapping(std::move(enclosingFrame), std::move(parent), std::move(members),
                                        typeCastNode, std::move(typeCheckReceiver), std::move(typeCheckOwner),
                                        std::move(typeCheckFrame)));
  }
  ~VmMapping() override;

  // The keys of all entries of this mapping and its parent mappings, in first-definition
  // order (a `VmSet`, computed once).
  VmSet* getAllKeys();
  // The number of visible members, each key counted once.
  int64_t getLength();
  bool isEmpty() { return getLength() == 0; }
  // The key type that every key of this mapping and of the mappings it amends was last found
  // to pass (a type whose checks read no frame), so that checking a mapping amended one entry
  // at a time through a typed parameter checks only the keys added since: each such check
  // checks every key of the chain at once.
  const ast::type::TypeNode* getKeysCheckedBy() const { return keysCheckedBy_; }
  void setKeysCheckedBy(const ast::type::TypeNode* type) { keysCheckedBy_ = type; }
  VmClass* getVmClass() const override;
  bool equals(const Value& other) override;
  int32_t hashCode() override;
  void accept(VmValueVisitor& visitor) override;
  Value accept(VmValueConverter& converter, const ConverterPath& path) override;
  void clearReferences() override;

 private:
  VmMapping(Ref<ast::VmFrame> enclosingFrame, Ref<VmObject> parent, Ref<MemberMap> members,
            ast::VylRootNode* typeCastNode, Value typeCheckReceiver, Ref<VmObjectLike> typeCheckOwner,
            Ref<ast::VmFrame> typeCheckFrame);
  Ref<VmSet> allKeys_;
  int64_t cachedLength_ = -1;
  const ast::type::TypeNode* keysCheckedBy_ = nullptr;
};

}  // namespace vyl::core::runtime
