// Evaluating a module body.
#include "core/ast/module_node.h"

#include "core/runtime/vm_class.h"
#include "core/runtime/vm_typed.h"

namespace vyl::core::ast {

// Runs the module body and swaps a class result for that class's prototype; other results pass
// through unchanged.
Value ModuleNode::executeImpl(VmFrame& frame) {
  Value result = moduleNode_->executeGeneric(frame);
  if (auto* clazz = result.dyn<runtime::VmClass>()) return Value::ofHeap(clazz->prototype());
  return result;
}

}  // namespace vyl::core::ast
