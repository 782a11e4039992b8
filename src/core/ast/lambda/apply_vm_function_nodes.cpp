// Typed results and the expression form of function application.
#include "core/ast/lambda/apply_vm_function_nodes.h"

#include "core/runtime/base_module.h"

namespace vyl::core::ast::lambda {

namespace detail {

namespace {
// Shared failure path of the typed forms below. It does not return, so each caller reaches its own
// return only with a result of the right kind. The error is built through the application node
// passed in and names the expected base-module class next to the value that came back.
[[noreturn]] void mismatch(const VylNode& node, const Value& result, runtime::BaseModule::ClassId expected) {
  runtime::VmExceptionBuilder b = node.exceptionBuilder();
  throw b.typeMismatch(result, runtime::baseClass(expected)).build();
}
}  // namespace

bool expectBoolean(const VylNode& node, const Value& result) {
  if (!result.isBoolean()) mismatch(node, result, runtime::BaseModule::ClassId::Boolean);
  return result.asBoolean();
}

Value expectString(const VylNode& node, Value result) {
  if (!result.isString()) mismatch(node, result, runtime::BaseModule::ClassId::String);
  return result;
}

// Two heap kinds pass for a collection, List and Set; a Map is refused here and has its own form
// below.
Value expectCollection(const VylNode& node, Value result) {
  if (!result.isKind(runtime::HeapKind::List) && !result.isKind(runtime::HeapKind::Set))
    mismatch(node, result, runtime::BaseModule::ClassId::Collection);
  return result;
}

Value expectMap(const VylNode& node, Value result) {
  if (!result.isKind(runtime::HeapKind::Map)) mismatch(node, result, runtime::BaseModule::ClassId::Map);
  return result;
}

Value expectPair(const VylNode& node, Value result) {
  if (!result.isKind(runtime::HeapKind::Pair)) mismatch(node, result, runtime::BaseModule::ClassId::Pair);
  return result;
}

}  // namespace detail

// The function child runs before the argument child, so its error wins if both would fail. The
// argument is evaluated before the function's kind is tested, which lets the failure below report
// both values.
Value ApplyVmFunction1Node::executeGeneric(VmFrame& frame) {
  Value function = functionNode_->executeGeneric(frame);
  Value argument = argumentNode_->executeGeneric(frame);
  if (auto* f = function.dyn<VmFunction>()) return execute(f, argument);
  // No specialisation accepts a non-function: an internal failure naming the node and operands.
  throw exceptionBuilder()
      .bug("No specialization of ApplyVmFunction1Node accepts the operands.")
      .withProgramValue("Function", function)
      .withProgramValue("Argument", argument)
      .build();
}

}  // namespace vyl::core::ast::lambda
