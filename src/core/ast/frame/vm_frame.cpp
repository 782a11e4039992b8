// Allocation and clearing of frames.
#include "core/ast/frame/vm_frame.h"

#include <algorithm>
#include <new>

namespace vyl::core::ast {

runtime::Ref<VmFrame> VmFrame::create(const FrameDescriptor& d, const Value* args, uint32_t argCount) {
  uint32_t slots = static_cast<uint32_t>(d.slotCount());
  // Every frame has auxiliary slot 0, the custom `this` of type constraints: a constraint
  // declared in one scope (a type alias) runs in the frames of every scope that uses it.
  uint32_t aux = std::max<uint32_t>(1, static_cast<uint32_t>(d.auxiliarySlotCount()));
  static_assert(sizeof(VmFrame) % alignof(Value) == 0);
  void* mem = ::operator new(sizeof(VmFrame) + sizeof(Value) * (argCount + slots + aux));
  auto* f = new (mem) VmFrame(argCount, slots, aux);
  Value* v = f->values();
  for (uint32_t i = 0; i < argCount; ++i) new (v + i) Value(args[i]);
  for (uint32_t i = argCount; i < argCount + slots + aux; ++i) new (v + i) Value(Value::null());
  return runtime::Ref<VmFrame>(f);
}

runtime::Ref<VmFrame> VmFrame::createEmpty() {
  static const FrameDescriptor empty;
  Value args[2];
  return create(empty, args, 2);
}

void VmFrame::clearReferences() {
  Value* v = values();
  for (uint32_t i = 0; i < totalValues(); ++i) v[i] = Value();
}

VmFrame::~VmFrame() {
  Value* v = values();
  for (uint32_t i = 0; i < totalValues(); ++i) v[i].~Value();
}

}  // namespace vyl::core::ast
