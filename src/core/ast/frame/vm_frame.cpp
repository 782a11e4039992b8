// Allocation and clearing of frames.
#include "core/ast/frame/vm_frame.h"

#include <algorithm>
#include <cstddef>
#include <new>

namespace vyl::core::ast {

namespace {

// Every call makes a frame and nearly every one dies at the call's end, so freed frame blocks
// of the common sizes are kept per thread and reused. A function's frame holds its receiver,
// owner and arguments, a slot per parameter and an auxiliary slot: nine values for three
// parameters, fifteen for six. Each block starts with a header that records its size class,
// so the block can be pooled after the frame is destroyed.
// Sanitizer builds allocate every frame afresh, so use-after-free stays detectable.
constexpr uint32_t kPooledValues = 32;  // frames of up to this many values are pooled
constexpr uint32_t kPoolDepth = 64;     // blocks kept per size
constexpr size_t kHeader = alignof(std::max_align_t);

struct FreeBlock {
  FreeBlock* next;
};

struct FramePool {
  FreeBlock* free[kPooledValues + 1] = {};
  uint32_t count[kPooledValues + 1] = {};
  bool drains = false;  // a thread-exit drain is registered
};

#ifndef VYL_SANITIZED
// `constinit` and trivially destructible, so the hot path reads it without a TLS wrapper; the
// blocks go back to the allocator when the thread ends, through `PoolDrain`.
constinit thread_local FramePool framePool;

struct PoolDrain {
  ~PoolDrain() {
    for (uint32_t c = 1; c <= kPooledValues; ++c) {
      while (FreeBlock* b = framePool.free[c]) {
        framePool.free[c] = b->next;
        ::operator delete(b);
      }
      framePool.count[c] = 0;
    }
  }
};

void registerDrain() {
  static thread_local PoolDrain drain;
  (void)drain;
  framePool.drains = true;
}
#endif

size_t blockSize(uint32_t totalValues) { return kHeader + sizeof(VmFrame) + sizeof(Value) * totalValues; }

// A block for a frame of `totalValues` values, from this thread's pool when it has one.
void* allocateFrame(uint32_t totalValues) {
  static_assert(sizeof(VmFrame) % alignof(Value) == 0);
  uint32_t sizeClass = totalValues <= kPooledValues ? totalValues : 0;  // 0: not pooled
#ifndef VYL_SANITIZED
  if (sizeClass) {
    if (FreeBlock* b = framePool.free[sizeClass]) {
      framePool.free[sizeClass] = b->next;
      --framePool.count[sizeClass];
      auto* raw = reinterpret_cast<std::byte*>(b);
      *reinterpret_cast<uint32_t*>(raw) = sizeClass;
      return raw + kHeader;
    }
  }
#endif
  auto* raw = static_cast<std::byte*>(::operator new(blockSize(totalValues)));
  *reinterpret_cast<uint32_t*>(raw) = sizeClass;
  return raw + kHeader;
}

// Gives a frame's block back: to this thread's pool when its size is pooled and the pool has
// room. Inline in both ways of freeing a frame.
[[gnu::always_inline]] inline void releaseFrame(void* p) {
  std::byte* raw = static_cast<std::byte*>(p) - kHeader;
#ifndef VYL_SANITIZED
  uint32_t sizeClass = *reinterpret_cast<const uint32_t*>(raw);
  if (sizeClass && framePool.count[sizeClass] < kPoolDepth) {
    if (!framePool.drains) [[unlikely]] registerDrain();
    auto* b = reinterpret_cast<FreeBlock*>(raw);
    b->next = framePool.free[sizeClass];
    framePool.free[sizeClass] = b;
    ++framePool.count[sizeClass];
    return;
  }
#endif
  ::operator delete(raw);
}

}  // namespace

void VmFrame::operator delete(void* p) { releaseFrame(p); }

inline VmFrame* VmFrame::init(const FrameDescriptor& d, uint32_t argCount, bool forCall) {
  auto slots = static_cast<uint32_t>(d.slotCount());
  // Every frame has auxiliary slot 0, the custom `this` of type constraints: a constraint
  // declared in one scope (a type alias) runs in the frames of every scope that uses it.
  uint32_t aux = d.frameAuxiliarySlotCount();
  void* block = allocateFrame(argCount + slots + aux);
  auto* f = forCall ? new (block) VmFrame(Unenrolled{}, argCount, slots, aux) : new (block) VmFrame(argCount, slots, aux);
  Value* v = f->values();
  for (uint32_t i = argCount; i < argCount + slots + aux; ++i) new (v + i) Value(Value::null());
  return f;
}

runtime::Ref<VmFrame> VmFrame::create(const FrameDescriptor& d, const Value* args, uint32_t argCount, bool forCall) {
  VmFrame* f = init(d, argCount, forCall);
  Value* v = f->values();
  for (uint32_t i = 0; i < argCount; ++i) new (v + i) Value(args[i]);
  return runtime::Ref<VmFrame>(f);
}

runtime::Ref<VmFrame> VmFrame::createMoving(const FrameDescriptor& d, Value* args, uint32_t argCount, bool forCall) {
  VmFrame* f = init(d, argCount, forCall);
  Value* v = f->values();
  for (uint32_t i = 0; i < argCount; ++i) new (v + i) Value(std::move(args[i]));
  return runtime::Ref<VmFrame>(f);
}

runtime::Ref<VmFrame> VmFrame::createForArguments(const FrameDescriptor& d, uint32_t argCount) {
  VmFrame* f = init(d, argCount, true);
  Value* v = f->values();
  for (uint32_t i = 0; i < argCount; ++i) new (v + i) Value();
  return runtime::Ref<VmFrame>(f);
}

runtime::Ref<VmFrame> VmFrame::createEmpty() {
  static const FrameDescriptor empty;
  Value args[2];
  return create(empty, args, 2);
}

void VmFrame::takeReceiverAndOwner() {
  Value* v = values();
  new (v) Value(Value(v[0]));  // a copy counts a reference; the entry's old bits count none
  new (v + 1) Value(Value(v[1]));
  spareBits() &= static_cast<uint8_t>(~kBorrowed);
}

void VmFrame::forgetReceiverAndOwner() {
  Value* v = values();
  new (v) Value();
  new (v + 1) Value();
  spareBits() &= static_cast<uint8_t>(~kBorrowed);
}

void VmFrame::clearReferences() {
  if (borrowsReceiverAndOwner()) forgetReceiverAndOwner();
  Value* v = values();
  for (uint32_t i = 0; i < totalValues(); ++i) v[i] = Value();
}

void VmFrame::freeUnshared(VmFrame* frame) {
  // A call's own frame enrols only when it outlives the call, so one freed here has nothing
  // to leave; what its destructor would do beyond that is to drop its values, done here in
  // one place with the block's return instead of through the destructor and `delete`.
  if (frame->enrolled()) [[unlikely]] {
    delete frame;
    return;
  }
  Value* v = frame->values();
  const uint32_t n = frame->totalValues();
  for (uint32_t i = 0; i < n; ++i) v[i].~Value();
  releaseFrame(frame);
}

void VmFrame::freeBorrowing(VmFrame* frame) {
  // Unenrolled, as `freeUnshared` finds nearly every call's frame; entries 0 and 1 hold
  // nothing of the frame's own while it borrows them.
  if (frame->enrolled() || !frame->borrowsReceiverAndOwner()) [[unlikely]] {
    freeUnshared(frame);
    return;
  }
  Value* v = frame->values();
  const uint32_t n = frame->totalValues();
  for (uint32_t i = 2; i < n; ++i) v[i].~Value();
  releaseFrame(frame);
}

void VmFrame::keep(VmFrame* frame) noexcept {
  // Whatever holds the frame now may outlast what its receiver and owner were borrowed from.
  if (frame->borrowsReceiverAndOwner()) frame->takeReceiverAndOwner();
  if (!frame->enrolled()) frame->enrol();
}

VmFrame::~VmFrame() {
  if (borrowsReceiverAndOwner()) forgetReceiverAndOwner();
  // The count once: a value's destruction may free other objects, after which the compiler
  // would otherwise load the frame's counts again for every value.
  Value* v = values();
  const uint32_t n = totalValues();
  for (uint32_t i = 0; i < n; ++i) v[i].~Value();
}

}  // namespace vyl::core::ast
