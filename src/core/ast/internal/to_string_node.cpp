// Converting values to text.
#include "core/ast/internal/to_string_node.h"

#include "core/ast/member/class_member.h"
#include "core/runtime/base_module.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"
#include "core/runtime/vm_value.h"
#include "core/util/float_text.h"

namespace vyl::core::ast::internal {

using runtime::VmClass;

// Turns a value into text, choosing the way by its tag. Plain values are converted directly, while
// typed objects and references run their `toString()` through `callToString`, which asks
// `bindToString` for the root node to call and the owner to pass. Those bindings are kept in this
// node, so later values of a class already met skip the method lookup.
Value ToStringNode::executeGeneric(VmFrame& frame) { return convert(operandNode_->executeGeneric(frame)); }

Value ToStringNode::convert(const Value& value) {
  switch (value.tag()) {
    case runtime::ValueTag::String:
      return value;
    case runtime::ValueTag::Int: {
      char text[util::kIntTextCapacity];
      // The formatter returns the length it wrote, which bounds the view, so the buffer needs no
      // terminator: 42 gives a view of two characters.
      return Value::ofString(runtime::VmString::fromAscii(std::string_view(text, util::formatInt(value.asInt(), text))));
    }
    case runtime::ValueTag::Float: {
      char text[util::kFloatTextCapacity];
      return Value::ofString(
          runtime::VmString::fromAscii(std::string_view(text, util::formatFloat(value.asFloat(), text))));
    }
    case runtime::ValueTag::Boolean:
      return runtime::makeString(value.asBoolean() ? u"true" : u"false");
    case runtime::ValueTag::Absent:
      throw exceptionBuilder().bug("Text of an absent value.").build();
    default:
      break;
  }
  if (auto* typed = value.dyn<runtime::VmTyped>()) return callToString(value, typed->getVmClass(), false);
  if (value.isKind(runtime::HeapKind::Reference)) return callToString(value, runtime::VmUtils::getClass(value), true);
  // Null and heap values that are neither typed nor references end here, without a method call.
  return runtime::makeString(runtime::valueToString(value));
}

VylRootNode* ToStringNode::bindToString(VmClass* clazz, bool isReference, Value& owner) {
  for (const Binding& b : bindings_) {
    // Comparing pointers is enough because each binding holds a reference to its class, so the
    // address cannot be reused for another class while the entry exists.
    if (b.clazz.get() == clazz) {
      owner = b.owner;
      return b.target;
    }
  }
  // A reference uses the method that class `Reference` itself declares; a typed object the one
  // its class declares or inherits.
  member::ClassMethod* method = isReference ? clazz->getDeclaredMethod(runtime::Identifier::TO_STRING)
                                            : clazz->getMethod(runtime::Identifier::TO_STRING);
  if (!method) throw exceptionBuilder().bug("Class has no `toString()` method.").build();
  VylRootNode* target = method->getCallTarget(getSourceSection());
  // For an inherited method the owner comes from the method found, not from the receiver's class.
  owner = isReference ? Value::ofHeap(clazz->prototype()) : Value::ofHeap(method->getOwner());
  // Entries are never replaced: once eight classes are bound, a ninth is looked up afresh on each
  // conversion.
  if (bindings_.size() < kMaxBindings) bindings_.push_back(Binding{runtime::Ref<VmClass>(clazz), target, owner});
  return target;
}

Value ToStringNode::callToString(const Value& receiver, VmClass* clazz, bool isReference) {
  // Checked before binding, which dereferences the class on a miss.
  if (!clazz) throw exceptionBuilder().bug("Value has no class.").build();
  Value owner;
  VylRootNode* target = bindToString(clazz, isReference, owner);
  // The order is fixed by the frame layout: entry 0 is the receiver, entry 1 the owner.
  Value args[2] = {receiver, owner};
  Value text = callRoot(target, args, 2, this);
  if (!text.isString()) {
    // An override without a declared result type can answer anything: that is the program's
    // mistake, reported as the type mismatch it is.
    runtime::VmExceptionBuilder b = exceptionBuilder();
    throw b.typeMismatch(text, runtime::baseClass(runtime::BaseModule::ClassId::String)).build();
  }
  return text;
}

}  // namespace vyl::core::ast::internal
