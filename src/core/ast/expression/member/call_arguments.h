// `CallArguments`: the argument array of one call, on the stack for the usual small counts.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "core/ast/vyl_node.h"
#include "core/ast/vyl_root_node.h"

namespace vyl::core::ast::expression::member {

// Receiver, owner, then the values of the argument nodes, evaluated in order in `frame`.
class CallArguments {
 public:
  explicit CallArguments(size_t argumentCount) : size_(static_cast<uint32_t>(argumentCount + 2)) {
    if (size_ > kInline) {
      heap_ = std::make_unique<Value[]>(size_);
      data_ = heap_.get();
    } else {
      data_ = reinterpret_cast<Value*>(inline_);
      for (uint32_t i = 0; i < size_; ++i) new (data_ + i) Value();  // only the slots in use
    }
  }
  ~CallArguments() {
    if (!heap_)
      for (uint32_t i = 0; i < size_; ++i) data_[i].~Value();
  }
  CallArguments(const CallArguments&) = delete;
  CallArguments& operator=(const CallArguments&) = delete;
  Value* data() { return data_; }
  uint32_t size() const { return size_; }
  Value& operator[](size_t i) { return data()[i]; }

  void evaluate(VmFrame& frame, const std::vector<ExpressionNode*>& argumentNodes) {
    Value* v = data();
    for (size_t i = 0; i < argumentNodes.size(); ++i) v[i + 2] = argumentNodes[i]->executeGeneric(frame);
  }

 private:
  static constexpr uint32_t kInline = 8;
  uint32_t size_;
  Value* data_;
  alignas(Value) unsigned char inline_[kInline * sizeof(Value)];
  std::unique_ptr<Value[]> heap_;
};

// Calls `target` with receiver, owner and the values of `argumentNodes` evaluated in `frame`,
// which go straight into the callee's frame; an error passing back records `callSite`.
// Receiver and owner must outlive the call (they are the caller's frame's, a value the caller
// holds until the call returns, or the call node's own): the callee's frame borrows them. The
// whole call is inlined into each call node, as every call takes it.
[[gnu::always_inline]] inline Value callWithArguments(VylRootNode* target, const Value& receiver, const Value& owner,
                                                      VmFrame& frame, const std::vector<ExpressionNode*>& argumentNodes,
                                                      const VylNode* callSite) {
  const size_t count = argumentNodes.size();
  VmFrame::BorrowingCallHold callee(
      VmFrame::createForArguments(target->frameDescriptor(), static_cast<uint32_t>(count + 2)), receiver, owner);
  // The new frame's arguments are absent, so each is made in place rather than assigned.
  // Receiver and owner are borrowed: they are the caller's (its frame's, or the call node's
  // own) for as long as the call runs.
  Value* slots = const_cast<Value*>(callee->arguments());
  ExpressionNode* const* nodes = argumentNodes.data();
  for (size_t i = 0; i < count; ++i) new (slots + i + 2) Value(nodes[i]->executeGeneric(frame));
  return callRootOn(target, *callee, callSite);
}

}  // namespace vyl::core::ast::expression::member
