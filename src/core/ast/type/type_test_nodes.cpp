// Type tests, type casts and the parents of `new` expressions.
#include "core/ast/type/type_test_nodes.h"

#include "core/ast/type/trivial_type_nodes.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_local_context.h"

namespace vyl::core::ast::type {

// Runs a type annotation that stands inside an expression and turns its outcome into a boolean, a
// checked value, or the object to amend. Execution goes through `getTypeNode`, which resolves the
// annotation once and keeps the adopted node; if resolving throws, the field stays null. A type
// mismatch arrives as a C++ exception and becomes either false or the error that the program sees.
TypeNode* TypeResolvingNode::getTypeNode(VmFrame& frame) {
  if (!typeNode_) typeNode_ = adopt(unresolvedTypeNode_->execute(frame));
  return typeNode_;
}

bool TypeTestNode::executeBoolean(VmFrame& frame) {
  TypeNode* type = getTypeNode(frame);
  Value value = valueNode_->executeGeneric(frame);
  switch (type->quickCheck(value)) {
    case TypeNode::QuickAnswer::Pass: return true;
    case TypeNode::QuickAnswer::Fail: return false;
    case TypeNode::QuickAnswer::Unknown: break;
  }
  // The scope opens after the operand has been evaluated, so that only the check itself runs with
  // the type-test flag set.
  runtime::VmLocalContext::InTypeTestScope inTypeTest(true);
  try {
    type->executeEagerly(frame, value);
    return true;
  } catch (const VmTypeMismatchException&) {
    return false;
  }
}

Value TypeCastNode::executeGeneric(VmFrame& frame) {
  TypeNode* type = getTypeNode(frame);
  Value value = valueNode_->executeGeneric(frame);
  try {
    return type->execute(frame, value);
  } catch (const VmTypeMismatchException& mismatch) {
    throw mismatch.toVmException();
  }
}

Value GetParentForTypeNode::executeGeneric(VmFrame& frame) {
  if (defaultValue_.isPresent()) return defaultValue_;
  TypeNode* type = getTypeNode(frame);
  Value parent = type->createDefaultValue(frame, getSourceSection(), qualifiedName_);
  if (parent.isPresent()) {
    // A type variable (in a constraint of a type alias) stands for the argument of each use
    // being checked, so its default is not kept for the next one.
    if (holdsTypeVariable_ < 0) holdsTypeVariable_ = containsTypeVariable(type) ? 1 : 0;
    // A default that depends on the open module or on a type argument is created anew each time.
    if (type->isFinalType() && !holdsTypeVariable_) defaultValue_ = parent;
    return parent;
  }
  if (VmClass* clazz = type->getVmClass()) {
    // Asked only when there is no default, so an abstract class that has one, such as `List`,
    // never gets here. A class both abstract and external is reported as abstract.
    const char* key = clazz->isAbstract()   ? "cannotInstantiateAbstractClass"
                      : clazz->isExternal() ? "cannotInstantiateExternalClass"
                                            : nullptr;
    if (key) throw type->exceptionBuilder().evalError(key, {Value::ofHeap(clazz)}).build();
  }
  throw exceptionBuilder()
      .evalError("cannotInstantiateType", {withLineFeeds(runtime::utf16ToUtf8(type->getSourceSection().characters()))})
      .build();
}

}  // namespace vyl::core::ast::type
