// `VmObjectLike`: the base of objects and function values, holding the enclosing frame and
// the extra storage, and declaring the member protocol.
#pragma once

#include "core/ast/frame/vm_frame.h"
#include "core/runtime/cycle_registry.h"
#include "core/runtime/function_ref.h"
#include "core/runtime/member_map.h"
#include "core/runtime/vm_value.h"

namespace vyl::core::runtime {

class VmObject;
using ast::member::ObjectMember;

// Called with (key, definition, value) for each member; the value is absent when it has not
// been computed. Answers whether to go on.
using MemberValueConsumer = FunctionRef<bool(const MemberKey&, ObjectMember*, const Value&)>;
// Called with (key, definition); answers whether to go on.
using MemberConsumer = FunctionRef<bool(const MemberKey&, ObjectMember*)>;

// Objects and functions can reach themselves (a cached value holding its owner, a frame
// holding the object made in it), so they are cycle-tracked; `clearReferences` drops the
// frame, the extra storage and whatever the subclass holds.
class VmObjectLike : public VmValue, public CycleTracked {
 public:
  VmObjectLike(HeapKind kind, Ref<ast::VmFrame> enclosingFrame)
      : VmValue(kind), enclosingFrame_(std::move(enclosingFrame)) {}

  // The frame of the code that made the object: argument 0 is the receiver and argument 1
  // the owner at the place of creation.
  ast::VmFrame* getEnclosingFrame() const { return enclosingFrame_.get(); }
  // Argument 1 of the enclosing frame as an object-like value, or null when it is absent (a
  // module object's). An object without an enclosing frame is an internal error.
  VmObjectLike* getEnclosingOwner() const;
  // Argument 0 of the enclosing frame (absent when none).
  Value getEnclosingReceiver() const;

  // Data that the creating code attached (a module's `ModuleInfo`, the source object of a
  // conversion, the frames of generator iterations, ...); this class only stores it.
  HeapObject* getExtraStorage() const { return extraStorage_.get(); }
  void setExtraStorage(Ref<HeapObject> value) { extraStorage_ = std::move(value); }

  // The value cached for a key, or absent. Listings and mappings type-check values here.
  virtual Value getCachedValue(const MemberKey& key) = 0;
  virtual void setCachedValue(const MemberKey& key, Value value) = 0;
  // The object's own definition for a key (not its parents'), or null.
  virtual ObjectMember* getMember(const MemberKey& key) const = 0;
  // The object's own definitions.
  virtual MemberMap* getMembers() const = 0;
  virtual VmObject* getParent() const = 0;
  virtual bool hasMember(const MemberKey& key) const = 0;
  virtual bool isModuleObject() const { return false; }
  // Frames owned by such a value are not counted when lexical levels are counted. A flag that
  // the value sets once when made (`markParseTimeInvisibleScope`), so that every read of a
  // slot in a function's frame can rule the walk out inline.
  bool isParseTimeInvisibleScope() const { return spareBits() & kInvisibleScopeBit; }
  virtual bool iterateMemberValues(MemberValueConsumer consumer) = 0;
  virtual bool iterateMembers(MemberConsumer consumer) = 0;

  void clearReferences() override {
    enclosingFrame_.reset();
    extraStorage_.reset();
  }
  HeapObject& cycleHeapObject() override { return *this; }

 protected:
  void markParseTimeInvisibleScope() { spareBits() |= kInvisibleScopeBit; }

 private:
  static constexpr uint8_t kInvisibleScopeBit = 1;
  Ref<ast::VmFrame> enclosingFrame_;
  Ref<HeapObject> extraStorage_;
};

// The object-like value behind a value (an object or a function), or null.
inline VmObjectLike* asObjectLike(const Value& v) {
  if (!v.isObject()) return nullptr;
  switch (v.heap()->heapKind()) {
    case HeapKind::Typed:
    case HeapKind::Dynamic:
    case HeapKind::Listing:
    case HeapKind::Mapping:
    case HeapKind::Function:
      return static_cast<VmObjectLike*>(static_cast<VmValue*>(v.heap()));
    default:
      return nullptr;
  }
}

// Only a function value can be a scope that the parser does not see (a function amending), so
// a frame with any other owner ends a walk over such scopes at once.
inline bool mayBeInvisibleScope(const Value& owner) {
  return owner.isObject() && owner.heap()->heapKind() == HeapKind::Function &&
         static_cast<const VmObjectLike*>(owner.heap())->isParseTimeInvisibleScope();
}

}  // namespace vyl::core::runtime
