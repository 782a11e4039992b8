// The annotation class check.
#include "core/ast/expression/literal/check_is_annotation_class_node.h"

#include "core/runtime/base_module.h"
#include "core/runtime/vm_class.h"

namespace vyl::core::ast::expression::literal {

// Turns an annotation's type into the class that its object literal amends: the first evaluation
// swaps the unresolved node for a resolved one, later evaluations reuse it, and a type without a
// class fails like one outside the annotation hierarchy.
Value CheckIsAnnotationClassNode::executeGeneric(VmFrame& frame) {
  if (!typeNode_) {
    typeNode_ = adopt(unresolvedTypeNode_->execute(frame));
    unresolvedTypeNode_ = nullptr;
  }
  runtime::VmClass* clazz = typeNode_->getVmClass();
  runtime::VmClass* annotation = runtime::baseClass(runtime::BaseModule::ClassId::Annotation);
  if (clazz && clazz->isSubclassOf(annotation)) return Value::ofHeap(clazz);
  throw exceptionBuilder().evalError("expectedAnnotationClass").build();
}

}  // namespace vyl::core::ast::expression::literal
