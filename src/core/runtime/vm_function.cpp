// Function values.
#include "core/runtime/vm_function.h"

#include "core/ast/vyl_root_node.h"
#include "core/runtime/base_module.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_exception.h"
#include "core/runtime/vm_typed.h"

namespace vyl::core::runtime {

// Makes function values callable by passing their captured `this` and the function itself ahead of
// the call's arguments to the root node. A function takes part in the object protocol without
// having members, so its class comes from its parameter count and its equality from its identity.
// The constructor fixes the frame, flags and extra storage, and `copy` goes through it again, so
// an amended function's scope marking is repeated in the copy.
VmFunction::VmFunction(Ref<ast::VmFrame> enclosingFrame, Value thisValue, int32_t paramCount,
                       ast::VylRootNode* rootNode, Ref<HeapObject> extraStorage, bool isFunctionAmend,
                       bool hasObjectParams)
    : VmObjectLike(kKind, std::move(enclosingFrame)),
      thisValue_(std::move(thisValue)),
      rootNode_(rootNode),
      paramCount_(paramCount),
      hasObjectParams_(hasObjectParams),
      isFunctionAmend_(isFunctionAmend) {
  setExtraStorage(std::move(extraStorage));
  // An amended function whose body declares no parameters opens a scope that the tree
  // builder did not count.
  if (isFunctionAmend && !hasObjectParams) markParseTimeInvisibleScope();
}

Value VmFunction::apply(const Value& a) {
  // The body finds `this` at index 0, the function at 1 and the first argument at 2; all the call
  // forms must keep this layout.
  Value args[3] = {thisValue_, self(), a};
  return rootNode_->call(args, 3);
}

Value VmFunction::apply(const Value& a, const Value& b) {
  Value args[4] = {thisValue_, self(), a, b};
  return rootNode_->call(args, 4);
}

// `args` is not read when `count` is 0. With a count of 3 the root node receives 5 values.
Value VmFunction::applyN(const Value* args, uint32_t count) {
  std::vector<Value> all;
  all.reserve(count + 2);
  all.push_back(thisValue_);
  all.push_back(self());
  for (uint32_t i = 0; i < count; ++i) all.push_back(args[i]);
  return rootNode_->call(all.data(), static_cast<uint32_t>(all.size()));
}

// Extra storage is not inherited: passing null leaves the copy without any, even when this
// function has some.
Ref<VmFunction> VmFunction::copy(int32_t paramCount, ast::VylRootNode* rootNode, Ref<HeapObject> extraStorage) {
  return create(Ref<ast::VmFrame>(getEnclosingFrame()), thisValue_, paramCount, rootNode ? rootNode : rootNode_,
                std::move(extraStorage), isFunctionAmend_, hasObjectParams_);
}

void VmFunction::setCachedValue(const MemberKey&, Value) {
  throw VmExceptionBuilder().bug("Class `VmFunction` does not support method `setCachedValue()`.").build();
}

VmObject* VmFunction::getParent() const { return getPrototype(); }

VmClass* VmFunction::getVmClass() const {
  // Without a current base module there is no class to give, so callers must expect null.
  BaseModule* base = BaseModule::current();
  return base ? base->getFunctionNClass(paramCount_) : nullptr;
}

// Derived from the address, which agrees with `equals` comparing identity. The upper half is
// folded into the lower: 0x100000010 gives 0x10 ^ 0x1 = 0x11.
int32_t VmFunction::hashCode() {
  auto p = reinterpret_cast<uintptr_t>(this);
  return static_cast<int32_t>(static_cast<uint32_t>(p ^ (p >> 32)));
}

std::u16string VmFunction::toString() { return renderSingleLine(self()); }

void VmFunction::accept(VmValueVisitor& visitor) { visitor.visitFunction(this); }
Value VmFunction::accept(VmValueConverter& converter, const ConverterPath& path) {
  return converter.convertFunction(this, path);
}

// Also drops the captured `this`, which may itself hold this function. Calls made afterwards would
// pass an empty `this`.
void VmFunction::clearReferences() {
  VmObjectLike::clearReferences();
  thisValue_ = Value();
}

}  // namespace vyl::core::runtime
