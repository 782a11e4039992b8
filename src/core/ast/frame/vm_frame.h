// Frames: the argument array and the slots of one call, and the descriptor they are built from.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/runtime/cycle_registry.h"
#include "core/runtime/identifier.h"
#include "core/runtime/value.h"

namespace vyl::core::ast {

using runtime::Identifier;
using runtime::Value;

enum class FrameSlotKind : uint8_t { Illegal, Long, Double, Boolean, Object };

// Describes the frames of one root node: how many indexed slots they have, each slot's name
// and kind, and the auxiliary slots handed out for key objects.
class FrameDescriptor {
 public:
  struct SlotInfo {
    const Identifier* name;  // may be null
    FrameSlotKind kind;
  };

  int32_t addSlot(const Identifier* name, FrameSlotKind kind = FrameSlotKind::Illegal) {
    slots_.push_back({name, kind});
    slotCount_ = static_cast<uint32_t>(slots_.size());
    return static_cast<int32_t>(slots_.size() - 1);
  }
  int32_t slotCount() const { return static_cast<int32_t>(slotCount_); }
  const SlotInfo& slot(int32_t i) const { return slots_[i]; }
  void setSlotKind(int32_t i, FrameSlotKind kind) { slots_[i].kind = kind; }
  // Drops the indexed slots from `count` on; auxiliary slots stay.
  void truncateSlots(int32_t count) {
    slots_.resize(static_cast<size_t>(count));
    slotCount_ = static_cast<uint32_t>(slots_.size());
  }

  // The auxiliary slot index for `key`, or -1.
  int32_t findAuxiliarySlot(const void* key) const {
    for (size_t i = 0; i < auxKeys_.size(); ++i)
      if (auxKeys_[i] == key) return static_cast<int32_t>(i);
    return -1;
  }
  int32_t findOrAddAuxiliarySlot(const void* key) {
    int32_t i = findAuxiliarySlot(key);
    if (i >= 0) return i;
    auxKeys_.push_back(key);
    frameAuxCount_ = static_cast<uint32_t>(auxKeys_.size());
    return static_cast<int32_t>(auxKeys_.size() - 1);
  }
  int32_t auxiliarySlotCount() const { return static_cast<int32_t>(auxKeys_.size()); }
  // The auxiliary slots of a frame made from this descriptor: at least one (see `VmFrame`).
  uint32_t frameAuxiliarySlotCount() const { return frameAuxCount_; }

 private:
  std::vector<SlotInfo> slots_;
  std::vector<const void*> auxKeys_;
  // The counts a frame is made with, kept with the lists, so that making a frame reads two
  // numbers instead of working them out from the lists' bounds on every call.
  uint32_t slotCount_ = 0;
  uint32_t frameAuxCount_ = 1;
};

// One call's frame. It can outlive the call: objects and functions created in it keep it as
// their enclosing frame. All values (arguments, slots, auxiliary slots) sit in one block after
// the header, so a frame costs one allocation. Slots start as null values, never unset. Every
// frame has at least auxiliary slot 0, the custom `this` of type constraints.
class VmFrame final : public runtime::HeapObject, public runtime::CycleTracked {
 public:
  static constexpr runtime::HeapKind kKind = runtime::HeapKind::Frame;

  // A frame for a call: `forCall` frames are for a `CallHold`, and enrol in the cycle registry
  // only if they outlive the call (nearly none do, and enrolling is a fair part of a call's
  // cost); others enrol at once.
  static runtime::Ref<VmFrame> create(const FrameDescriptor& descriptor, const Value* args, uint32_t argCount,
                                      bool forCall = false);
  // The same, moving the arguments out of `args` (a call's own argument array).
  static runtime::Ref<VmFrame> createMoving(const FrameDescriptor& descriptor, Value* args, uint32_t argCount,
                                            bool forCall = false);
  // A frame for a `CallHold` whose `argCount` arguments are absent, for a caller that evaluates
  // them into it (`setArgument`) without an argument array between.
  static runtime::Ref<VmFrame> createForArguments(const FrameDescriptor& descriptor, uint32_t argCount);
  // A frame of no slots and two absent arguments, for values that native code builds.
  static runtime::Ref<VmFrame> createEmpty();

  uint32_t argumentCount() const { return argCount_; }
  const Value* arguments() const { return values(); }
  const Value& argument(uint32_t i) const { return values()[i]; }
  // Entry 0 of the arguments: the receiver; entry 1: the owner.
  const Value& receiver() const { return values()[0]; }
  const Value& owner() const { return values()[1]; }
  // Replaces an argument (a type alias's check runs with the declaring module's receiver and
  // owner, and puts the caller's back).
  // Entries 0 and 1 of a frame that borrows them are replaced through `ReceiverAndOwnerScope`,
  // which takes them first; this writes the entry as it is (a new frame's, usually).
  void setArgument(uint32_t i, Value value) { values()[i] = std::move(value); }

  // Puts the caller's receiver and owner into a new call frame's absent entries 0 and 1 without
  // counting references to them: the caller holds both for longer than the call runs (they sit
  // in its own frame, or in the call node), and counting them in and out was a fair part of
  // every call. A frame that outlives its call, or whose receiver or owner is replaced, takes
  // its own references first; a frame freed at its call's end drops nothing for them.
  void borrowReceiverAndOwner(const Value& receiver, const Value& owner) {
    std::memcpy(static_cast<void*>(values()), &receiver, sizeof(Value));
    std::memcpy(static_cast<void*>(values() + 1), &owner, sizeof(Value));
    spareBits() |= kBorrowed;
  }

  // Runs a scope with other values as the frame's receiver and owner, and gives the frame its
  // own back however the scope ends: a type alias's check runs with its declaring module's, and
  // a check kept for later with those it had when it was made.
  class ReceiverAndOwnerScope {
   public:
    ReceiverAndOwnerScope(VmFrame& frame, Value receiver, Value owner)
        : frame_(frame), receiver_(frame.receiver()), owner_(frame.owner()) {
      if (frame.borrowsReceiverAndOwner()) frame.takeReceiverAndOwner();
      frame.setArgument(1, std::move(owner));
      frame.setArgument(0, std::move(receiver));
    }
    ~ReceiverAndOwnerScope() {
      frame_.setArgument(1, std::move(owner_));
      frame_.setArgument(0, std::move(receiver_));
    }
    ReceiverAndOwnerScope(const ReceiverAndOwnerScope&) = delete;
    ReceiverAndOwnerScope& operator=(const ReceiverAndOwnerScope&) = delete;

   private:
    VmFrame& frame_;
    Value receiver_, owner_;
  };

  uint32_t slotCount() const { return slotCount_; }
  Value& slot(uint32_t i) { return values()[argCount_ + i]; }
  const Value& slot(uint32_t i) const { return values()[argCount_ + i]; }
  uint32_t auxiliarySlotCount() const { return auxCount_; }
  Value& auxiliarySlot(uint32_t i) { return values()[argCount_ + slotCount_ + i]; }

  void clearReferences() override;
  runtime::HeapObject& cycleHeapObject() override { return *this; }
  ~VmFrame() override;

  static void operator delete(void* p);

  // The reference a call holds on the frame it runs in. When the call ends and nothing took
  // the frame (no object or function made in it), as for nearly every call, the frame is freed
  // here directly: its values go as usual, while the frame itself skips the general deletion
  // path, which only matters for values nested inside one another. A frame that outlives the
  // call enrols in the cycle registry now, if it has not yet: before, only the call held it, and
  // a context closes only after its calls have ended. A hold of a frame that borrows its
  // receiver and owner frees it by its own path, so that the frames borrowing nothing keep
  // their freeing as it was.
  template <bool kBorrowing>
  class BasicCallHold {
   public:
    explicit BasicCallHold(runtime::Ref<VmFrame> frame) : frame_(frame.release()) {}
    ~BasicCallHold() {
      if (frame_->releaseRef()) {
        if constexpr (kBorrowing) {
          freeBorrowing(frame_);
        } else {
          freeUnshared(frame_);
        }
      } else {
        keep(frame_);
      }
    }
    BasicCallHold(const BasicCallHold&) = delete;
    BasicCallHold& operator=(const BasicCallHold&) = delete;
    VmFrame& operator*() const { return *frame_; }
    VmFrame* operator->() const { return frame_; }

   protected:
    VmFrame* frame_;
  };
  using CallHold = BasicCallHold<false>;

  // The hold of a call frame that borrows its receiver and owner (`borrowReceiverAndOwner`,
  // right after it is made).
  class BorrowingCallHold : public BasicCallHold<true> {
   public:
    BorrowingCallHold(runtime::Ref<VmFrame> frame, const Value& receiver, const Value& owner)
        : BasicCallHold(std::move(frame)) {
      frame_->borrowReceiverAndOwner(receiver, owner);
    }
  };

 private:
  static void freeUnshared(VmFrame* frame);
  // `freeUnshared` of a frame that still borrows its receiver and owner.
  static void freeBorrowing(VmFrame* frame);
  static constexpr uint8_t kBorrowed = 1;  // in the spare bits: see `borrowReceiverAndOwner`
  bool borrowsReceiverAndOwner() const { return spareBits() & kBorrowed; }
  // Counts the references to a borrowed receiver and owner, which the frame then owns.
  void takeReceiverAndOwner();
  // Forgets a borrowed receiver and owner without dropping references the frame never took.
  void forgetReceiverAndOwner();
  // Enrols a frame that outlives its call, unless it enrolled when it was made.
  [[gnu::noinline]] static void keep(VmFrame* frame) noexcept;

  VmFrame(uint32_t argCount, uint32_t slotCount, uint32_t auxCount)
      : HeapObject(runtime::HeapKind::Frame), argCount_(argCount), slotCount_(slotCount), auxCount_(auxCount) {}
  VmFrame(Unenrolled unenrolled, uint32_t argCount, uint32_t slotCount, uint32_t auxCount)
      : HeapObject(runtime::HeapKind::Frame),
        CycleTracked(unenrolled),
        argCount_(argCount),
        slotCount_(slotCount),
        auxCount_(auxCount) {}
  Value* values() { return reinterpret_cast<Value*>(this + 1); }
  const Value* values() const { return reinterpret_cast<const Value*>(this + 1); }
  uint32_t totalValues() const { return argCount_ + slotCount_ + auxCount_; }
  // Defined and used in vm_frame.cpp only, inlined into each way of making a frame.
  [[gnu::always_inline]] static inline VmFrame* init(const FrameDescriptor& d, uint32_t argCount, bool forCall);

  uint32_t argCount_;
  uint32_t slotCount_;
  uint32_t auxCount_;
};

}  // namespace vyl::core::ast
