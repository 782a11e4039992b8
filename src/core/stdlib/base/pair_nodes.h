// `PairNodes`: the four properties of `Pair` (`key` and `value` name `first` and `second`).
#pragma once

#include "core/runtime/vm_pair.h"
#include "core/stdlib/external_member_node.h"

namespace vyl::core::stdlib::base {

// Reads one half of a pair: a compile-time flag picks the first or the second value, so `key` is
// the same node type as `first`.
class PairNodes {
 public:
  PairNodes() = delete;

  template <bool kFirst>
  class Element final : public ExternalPropertyNode {
   public:
    using ExternalPropertyNode::ExternalPropertyNode;
    Value executeGeneric(VmFrame& frame) override {
      Value receiver = receiverNode_->executeGeneric(frame);
      auto* pair = receiver.dyn<runtime::VmPair>();
      // A receiver that is no pair has to leave here, since `pair` is null then.
      if (!pair) unsupported(receiver);
      return kFirst ? pair->getFirst() : pair->getSecond();
    }
  };
  using first = Element<true>;
  using key = Element<true>;
  using second = Element<false>;
  using valueProperty = Element<false>;
};

}  // namespace vyl::core::stdlib::base
