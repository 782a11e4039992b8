// The annotation and check helpers of `VmUtils`: annotation objects, the amends check, instantiability.
#include "core/ast/vyl_node.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"

namespace vyl::core::runtime {

// Evaluates annotation nodes into typed objects and guards how classes are used: whether a value
// is an instance of a class, and whether a class may be instantiated. Failures leave as
// exceptions, so a normal return means the check passed.
std::vector<Ref<VmTyped>> VmUtils::evaluateAnnotations(ast::VmFrame& frame, std::span<ast::ExpressionNode* const> nodes) {
  std::vector<Ref<VmTyped>> result;
  result.reserve(nodes.size());
  evaluateAnnotations(frame, nodes, result);
  return result;
}

// Appends in node order without clearing `result`; if the third node throws, the first two
// annotations are already in it.
void VmUtils::evaluateAnnotations(ast::VmFrame& frame, std::span<ast::ExpressionNode* const> nodes,
                                  std::vector<Ref<VmTyped>>& result) {
  for (ast::ExpressionNode* node : nodes) {
    Value annotation = node->executeGeneric(frame);
    auto* typed = annotation.dyn<VmTyped>();
    // The tree builder makes annotation nodes only of annotation classes.
    if (!typed) throw node->exceptionBuilder().bug("An annotation that is not a typed object.").build();
    result.push_back(Ref<VmTyped>(typed));
  }
}

VmTyped* VmUtils::checkAmends(const Value& value, VmClass* clazz) {
  auto* typed = value.dyn<VmTyped>();
  // An untyped value fails before its class is read. The exact class is accepted first, then
  // subclasses; the result is a raw pointer, with no `Ref` taken.
  if (!typed || !(typed->getVmClass() == clazz || typed->getVmClass()->isSubclassOf(clazz)))
    throw VmExceptionBuilder().typeMismatch(value, clazz).build();
  return typed;
}

void VmUtils::checkIsInstantiable(VmClass* clazz, const ast::VylNode* node) {
  // Abstract is tested first, so a class that is both abstract and external reports the abstract
  // error.
  const char* key = clazz->isAbstract()   ? "cannotInstantiateAbstractClass"
                    : clazz->isExternal() ? "cannotInstantiateExternalClass"
                                          : nullptr;
  if (!key) return;
  VmExceptionBuilder b;
  b.withOptionalLocation(node);
  throw b.evalError(key, {Value::ofHeap(clazz)}).build();
}

}  // namespace vyl::core::runtime
