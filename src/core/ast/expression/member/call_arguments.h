// `CallArguments`: the argument array of one call, on the stack for the usual small counts.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/ast/vyl_node.h"

namespace vyl::core::ast::expression::member {

// Receiver, owner, then the values of the argument nodes, evaluated in order in `frame`.
class CallArguments {
 public:
  explicit CallArguments(size_t argumentCount) : size_(static_cast<uint32_t>(argumentCount + 2)) {
    if (size_ > kInline) heap_ = std::make_unique<Value[]>(size_);
  }
  Value* data() { return heap_ ? heap_.get() : inline_; }
  uint32_t size() const { return size_; }
  Value& operator[](size_t i) { return data()[i]; }

  void evaluate(VmFrame& frame, const std::vector<ExpressionNode*>& argumentNodes) {
    Value* v = data();
    for (size_t i = 0; i < argumentNodes.size(); ++i) v[i + 2] = argumentNodes[i]->executeGeneric(frame);
  }

 private:
  static constexpr uint32_t kInline = 8;
  uint32_t size_;
  Value inline_[kInline];
  std::unique_ptr<Value[]> heap_;
};

}  // namespace vyl::core::ast::expression::member
