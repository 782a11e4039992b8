// `ToStringNode`: the text of a value, for string interpolation and expression evaluation.
#pragma once

#include "core/runtime/vm_class.h"
#include <utility>
#include <vector>

#include "core/ast/vyl_node.h"
#include "core/runtime/heap_object.h"

namespace vyl::core::runtime {
class VmClass;
}

namespace vyl::core::ast::internal {

// Every value has a text: a String itself; an Int in decimal; a Float in its shortest form; a
// Boolean as "true"/"false"; a typed object through its class's `toString()` method (found
// virtually, `Any.toString()` at the root); a reference through `Reference.toString()`; any
// other value by its own text form.
class ToStringNode final : public ExpressionNode {
 public:
  ToStringNode(SourceSection section, ExpressionNode* operandNode)
      : ExpressionNode(std::move(section)), operandNode_(adopt(operandNode)) {}

  Value executeGeneric(VmFrame& frame) override;
  // The text of a value that the caller already holds.
  Value convert(const Value& value);
  // The operand's value itself when it is an Int or a Float, whose digits an interpolation
  // writes straight into its result without a string of their own; the text of any other value.
  Value executeTextOrNumber(VmFrame& frame) {
    Value value = operandNode_->executeGeneric(frame);
    if (value.isInt() || value.isFloat()) return value;
    return convert(value);
  }
  VYL_NODE_CHILDREN(operandNode_)

 private:
  Value callToString(const Value& receiver, runtime::VmClass* clazz, bool isReference);
  VylRootNode* bindToString(runtime::VmClass* clazz, bool isReference, Value& owner);

  ExpressionNode* operandNode_;
  // The bound `toString()` per class met, as a virtual call site binds it (each binding reports
  // a deprecated method once).
  struct Binding {
    runtime::Ref<runtime::VmClass> clazz;
    VylRootNode* target;
    Value owner;
  };
  static constexpr size_t kMaxBindings = 8;
  std::vector<Binding> bindings_;
};

}  // namespace vyl::core::ast::internal
