// Empty object bodies.
#include "core/ast/expression/literal/empty_object_literal_node.h"

#include "core/ast/expression/literal/object_literal_node.h"
#include "core/runtime/base_module.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_dynamic.h"
#include "core/runtime/vm_listing_or_mapping.h"
#include "core/runtime/vm_null.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"

namespace vyl::core::ast::expression::literal {

using runtime::HeapKind;

// Evaluates the parent and answers a value that already exists, with no new object made, so the
// result may be shared with other holders. Null is handled first, then classes, then values that
// can be amended; whatever is left goes to the instantiability check to be reported.
Value EmptyObjectLiteralNode::executeGeneric(VmFrame& frame) {
  Value parent = parentNode_->executeGeneric(frame);
  if (parent.isNull()) return runtime::VmNull::getDefaultValue(parent);
  if (parent.isObject()) {
    switch (parent.heap()->heapKind()) {
      case HeapKind::Class: {
        auto* clazz = parent.as<VmClass>();
        runtime::BaseModule* base = runtime::BaseModule::current();
        // The three built-in collection classes are matched before the instantiability check and
        // do not pass through it.
        if (clazz == listingClass()) return Value::ofHeap(base->getEmptyListing());
        if (clazz == mappingClass()) return Value::ofHeap(base->getEmptyMapping());
        if (clazz == dynamicClass()) return Value::ofHeap(base->getEmptyDynamic());
        checkIsInstantiable(clazz, parentNode_);
        return Value::ofHeap(clazz->prototype());
      }
      case HeapKind::Function:
      case HeapKind::Dynamic:
      case HeapKind::Listing:
      case HeapKind::Mapping:
      case HeapKind::Typed:
        return parent;
      default:
        break;
    }
  }
  // Reached by primitives and by heap kinds not listed above. The check is expected to raise with
  // the parent's section, so the error after it marks a broken assumption.
  checkIsInstantiable(runtime::VmUtils::getClass(parent), parentNode_);
  throw exceptionBuilder().bug("Unreachable code.").build();
}

}  // namespace vyl::core::ast::expression::literal
