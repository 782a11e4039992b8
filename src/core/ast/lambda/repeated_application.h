// `RepeatedApplication`: native code applying one function value to many arguments in turn.
#pragma once

#include <array>
#include <cstddef>
#include <new>
#include <optional>
#include <utility>

#include "core/ast/lambda/apply_vm_function_nodes.h"

namespace vyl::core::ast::lambda {

// Applies one function over and over (a collection method calling its function once per
// element), as `applyFunction` does each time, with one difference in how: the frame of one
// application serves the next when nothing took it during the call. Its receiver and owner
// (the function's `this` value and the function) stay, its arguments are replaced, and its
// slots were emptied when the call ended, which leaves it as a new frame would be; making and
// freeing a frame and counting the receiver and owner in and out is most of what a call of a
// small function costs. A frame that something took (an object or function made in the call
// keeps it) is handed back as any call's frame is, and the next application makes a new one.
template <size_t N>
class RepeatedApplication {
 public:
  RepeatedApplication(const VylNode* callSite, VmFunction* function)
      : callSite_(callSite), function_(function), target_(function->getCallTarget()) {}
  RepeatedApplication(const RepeatedApplication&) = delete;
  RepeatedApplication& operator=(const RepeatedApplication&) = delete;

  template <class... A>
  Value operator()(const A&... arguments) {
    static_assert(sizeof...(A) == N);
    return apply({&arguments...}, std::make_index_sequence<N>());
  }
  // The typed forms of the application nodes: a result of another kind is the type mismatch,
  // reported at the call site after the body has run.
  template <class... A>
  bool boolean(const A&... arguments) {
    return detail::expectBoolean(*callSite_, (*this)(arguments...));
  }
  template <class... A>
  Value collection(const A&... arguments) {
    return detail::expectCollection(*callSite_, (*this)(arguments...));
  }

 private:
  template <size_t... I>
  Value apply(const std::array<const Value*, N>& arguments, std::index_sequence<I...>) {
    if (!frame_ || !fitsDescriptor(**frame_)) [[unlikely]] makeFrame();
    Value* slots = const_cast<Value*>((*frame_)->arguments());
    // The arguments are absent (a new frame's, or emptied after the last call).
    (new (slots + I + 2) Value(*arguments[I]), ...);
    Value result;
    try {
      result = callRootOn(target_, **frame_, callSite_);
    } catch (...) {
      frame_.reset();  // freed as the call's own frame would be, before the error passes on
      throw;
    }
    if ((*frame_)->refCount() == 1) [[likely]] {
      empty(**frame_);
    } else {
      frame_.reset();  // it outlives the call: kept as any call's frame is
    }
    return result;
  }

  // A frame made for one application fits the next while the descriptor has as many slots as
  // the frame (a body can add an auxiliary slot the first time it runs).
  bool fitsDescriptor(const VmFrame& frame) const {
    const FrameDescriptor& d = target_->frameDescriptor();
    return frame.slotCount() == static_cast<uint32_t>(d.slotCount()) &&
           frame.auxiliarySlotCount() == d.frameAuxiliarySlotCount();
  }

  void makeFrame() {
    frame_.reset();
    frame_.emplace(VmFrame::createForArguments(target_->frameDescriptor(), N + 2));
    Value* slots = const_cast<Value*>((*frame_)->arguments());
    new (slots) Value(function_->getThisValue());
    new (slots + 1) Value(Value::ofHeap(function_));
  }

  // Drops what the call left (arguments, parameters, locals) as freeing the frame would.
  static void empty(VmFrame& frame) {
    Value* slots = const_cast<Value*>(frame.arguments());
    for (size_t i = 2; i < N + 2; ++i) {
      slots[i].~Value();
      new (slots + i) Value();
    }
    for (uint32_t i = 0; i < frame.slotCount(); ++i) frame.slot(i) = Value::null();
    for (uint32_t i = 0; i < frame.auxiliarySlotCount(); ++i) frame.auxiliarySlot(i) = Value::null();
  }

  const VylNode* callSite_;
  VmFunction* function_;  // held by the caller for as long as this lives
  VylRootNode* target_;
  std::optional<VmFrame::CallHold> frame_;
};

}  // namespace vyl::core::ast::lambda
