// `TypeConstraintNode`: one constraint of a constrained type, run with the tested value as `this`.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/ast/lambda/apply_vm_function_nodes.h"
#include "core/ast/type/vm_type_mismatch_exception.h"
#include "core/ast/vyl_node.h"

namespace vyl::core::runtime {
class VmFunction;
}

namespace vyl::core::ast::type {

// Evaluates one constraint expression for the value that the constrained type has put in the
// frame's custom-`this` slot (auxiliary slot 0). It holds when the expression yields true,
// or a function that yields true for the value; false raises a constraint violation, any
// other result an evaluation error. Built by the AST builder, one per constraint expression,
// with the expression's own section.
class TypeConstraintNode final : public VylNode {
 public:
  TypeConstraintNode(SourceSection section, ExpressionNode* bodyNode);

  // Returns when the constraint holds; raises otherwise.
  void execute(VmFrame& frame);
  // The constraint's source text, as written.
  std::string exportText() const;
  ExpressionNode* bodyNode() const { return bodyNode_; }
  VYL_NODE_CHILDREN(bodyNode_, applyNode_)

 private:
  enum Form : uint8_t { kBoolean = 1, kFunction = 2, kFallback = 4 };

  void route(VmFrame& frame, const Value& result);
  void evalBoolean(VmFrame& frame, bool result);
  void evalFunction(VmFrame& frame, runtime::VmFunction* function);
  [[noreturn]] void fallback(const Value& result);
  template <class Rerun>
  [[noreturn]] void fail(VmFrame& frame, const SourceSection& diagramSection, Value testedValue, Rerun rerun);

  ExpressionNode* bodyNode_;
  lambda::ApplyVmFunction1Node* applyNode_ = nullptr;  // made when a function is first met
  uint8_t forms_ = 0;                                   // the forms met so far; never cleared
};

}  // namespace vyl::core::ast::type
