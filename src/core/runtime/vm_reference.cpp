// References: the value protocol, equality, and the text the domain renders.
#include "core/runtime/vm_reference.h"

#include "core/ast/member/class_member.h"
#include "core/ast/vyl_root_node.h"
#include "core/runtime/member_key.h"
#include "core/runtime/module_loading_services.h"
#include "core/runtime/vm_collection.h"
#include "core/runtime/vm_string.h"
#include "core/runtime/vm_utils.h"

namespace vyl::core::runtime {

Ref<VmReference> VmReference::withAccess(Ref<VmTyped> access) const {
  return Ref<VmReference>(new VmReference(domain_, data_, path_.append(Value::of(std::move(access))), referentClass_));
}

void VmReference::accept(VmValueVisitor& visitor) { visitor.visitReference(this); }

Value VmReference::accept(VmValueConverter& converter, const ConverterPath& path) {
  return converter.convertReference(this, path);
}

void VmReference::force(bool allowUndefinedValues) {
  if (forced_) return;
  forced_ = true;
  domain_->force(allowUndefinedValues);
  forceValue(data_, allowUndefinedValues);
  for (int32_t i = 0; i < path_.size(); ++i) forceValue(path_.get(i), allowUndefinedValues);
}

VmClass* VmReference::getVmClass() const {
  ModuleLoadingServices* services = ModuleLoadingServices::current();
  if (!services) return nullptr;
  VmTyped* module = services->loadModule("vyl:ref", "vyl:ref", nullptr);
  return VmUtils::readMember(module, MemberKey(Identifier::get(std::string_view("Reference")))).dyn<VmClass>();
}

bool VmReference::equals(const Value& other) {
  if (other.heap() == this) return true;
  auto* o = other.dyn<VmReference>();
  return o && domain_->equals(Value::of(o->domain_)) && valueEquals(data_, o->data_) &&
         path_.equals(o->path_, ValueEquals()) && referentClass_ == o->referentClass_;
}

int32_t VmReference::hashCode() {
  auto h = static_cast<uint32_t>(domain_->hashCode());
  h = 31u * h + static_cast<uint32_t>(valueHash(data_));
  h = 31u * h + static_cast<uint32_t>(path_.hashCode(ValueHasher()));
  h = 31u * h + static_cast<uint32_t>(std::hash<const void*>()(referentClass_.get()));
  return static_cast<int32_t>(h);
}

std::u16string VmReference::toString() {
  VmClass* clazz = getVmClass();
  ast::member::ClassMethod* method = clazz ? clazz->getDeclaredMethod(Identifier::method(u"toString", false)) : nullptr;
  if (!method) throw VmExceptionBuilder().bug("Class `vyl.ref#Reference` has no method `toString`.").build();
  const Value args[] = {self(), Value::ofHeap(clazz->prototype())};
  Value text = method->getCallTarget()->call(args, 2);
  if (!text.isString()) throw VmExceptionBuilder().bug("`Reference.toString()` did not return a String.").build();
  return std::u16string(text.asString()->view());
}

}  // namespace vyl::core::runtime
