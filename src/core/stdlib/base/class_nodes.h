// `ClassNodes` of the base module: the property `simpleName` of `Class`.
#pragma once

#include "core/runtime/vm_class.h"
#include "core/runtime/vm_string.h"
#include "core/stdlib/external_member_node.h"

namespace vyl::core::stdlib::base {

// Gives the simple name of a class value: the nested node evaluates its receiver, hands a value
// that is not a class to unsupported, and turns the class info's UTF-8 name into a string value.
class ClassNodes {
 public:
  ClassNodes() = delete;

  class simpleName final : public ExternalPropertyNode {
   public:
    using ExternalPropertyNode::ExternalPropertyNode;
    Value executeGeneric(VmFrame& frame) override {
      Value receiver = receiverNode_->executeGeneric(frame);
      auto* clazz = receiver.dyn<runtime::VmClass>();
      if (!clazz) unsupported(receiver);
      return Value::ofString(runtime::VmString::fromUtf8(clazz->getClassInfo().simpleName()));
    }
  };
};

}  // namespace vyl::core::stdlib::base
