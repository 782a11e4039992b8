// Nulls with default values.
#include "core/runtime/vm_null.h"

#include "core/runtime/base_module.h"
#include "core/runtime/vm_dynamic.h"
#include "core/runtime/vm_exception.h"

namespace vyl::core::runtime {

Value VmNull::withDefault(Value defaultValue) {
  // No object is made for an absent default, so a `VmNull` on the heap carries a default that is
  // not absent.
  if (defaultValue.isAbsent()) return Value::null();
  return Value::of(Ref<VmNull>(new VmNull(std::move(defaultValue))));
}

Value VmNull::getDefaultValue(const Value& nullValue) {
  // The null test comes before the cast because another value's heap object is no `VmNull`; such a
  // value falls through to the empty `Dynamic`, as the plain null does.
  if (VmNull* n = static_cast<VmNull*>(nullValue.isNull() ? nullValue.heap() : nullptr)) return n->defaultValue_;
  // Only this path needs the base module; a carried default is returned without one.
  BaseModule* base = BaseModule::current();
  if (!base) throw VmExceptionBuilder().bug("The base module is not loaded.").build();
  return Value::ofHeap(base->getEmptyDynamic());
}

void VmNull::accept(VmValueVisitor& visitor) { visitor.visitNull(self()); }
Value VmNull::accept(VmValueConverter& converter, const ConverterPath& path) {
  return converter.convertNull(self(), path);
}

VmClass* VmNull::getVmClass() const { return baseClass(BaseModule::ClassId::Null); }

}  // namespace vyl::core::runtime
