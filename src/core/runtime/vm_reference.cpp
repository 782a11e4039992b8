// References: making them and their accesses, the value protocol, equality, and the text the
// domain renders.
#include "core/runtime/vm_reference.h"

#include "core/ast/member/class_member.h"
#include "core/ast/vyl_root_node.h"
#include "core/exported_declarations.h"
#include "core/runtime/member_key.h"
#include "core/runtime/module_loading_services.h"
#include "core/runtime/stack_guard.h"
#include "core/runtime/vm_collection.h"
#include "core/runtime/vm_object_builder.h"
#include "core/runtime/vm_string.h"
#include "core/runtime/vm_utils.h"

namespace vyl::core::runtime {

namespace {

// A class of `vyl:ref` (loaded once per context, then found in the module cache).
VmClass* refModuleClass(std::string_view name) {
  ModuleLoadingServices* services = ModuleLoadingServices::current();
  // Without current loading services the answer is null, not an error. `getVmClass` passes that
  // null on to its callers, whereas `requireRefModuleClass` turns it into an internal error.
  if (!services) return nullptr;
  VmTyped* module = services->loadModule("vyl:ref", "vyl:ref", nullptr);
  // A member that holds something other than a class also comes out as null.
  return VmUtils::readMember(module, MemberKey(Identifier::get(name))).dyn<VmClass>();
}

VmClass* requireRefModuleClass(std::string_view name) {
  VmClass* clazz = refModuleClass(name);
  if (!clazz) throw VmExceptionBuilder().bug("Cannot find class `vyl.ref#%s`.", {std::string(name)}).build();
  return clazz;
}

// One step of a path: a property name (and a null key) or a subscript key (and a null name).
Ref<VmTyped> makeAccess(Value property, Value key) {
  // The two identifiers are looked up on the first call and reused for every later path step.
  static const Identifier* const kProperty = Identifier::get(std::string_view("property"));
  static const Identifier* const kKey = Identifier::get(std::string_view("key"));
  // Both properties are always defined, the unused one as null, so a reader of the path can tell a
  // property step from a subscript.
  return VmObjectBuilder(2)
      .addProperty(kProperty, std::move(property))
      .addProperty(kKey, std::move(key))
      .toTyped(requireRefModuleClass("Access"));
}

}  // namespace

Ref<VmReference> VmReference::create(Ref<VmTyped> domain, Value data, VmClass* referentClass) {
  const VClass& exported = referentClass->exportClass();
  VmTyped* module = referentClass->getModule();
  // The module is needed for its class, against which the referent type is normalised below, so a
  // class without one is refused before that.
  if (!module) throw VmExceptionBuilder().bug("Class `%s` has no module.", {referentClass->getClassInfo().qualifiedName()}).build();
  const VClass& moduleClass = module->getVmClass()->exportClass();
  VTypePtr referentType = VmReferenceTypes::normalizeTypes(VmReferenceTypes::classType(exported), moduleClass);
  return Ref<VmReference>(new VmReference(std::move(domain), std::move(data), ValueVector(), std::move(referentType)));
}

Ref<VmReference> VmReference::withPropertyAccess(const Identifier* name) const {
  // Converted once here, since the first lambda may run for several union members. Both lambdas
  // capture by reference, which holds because `withAccess` calls them before it returns.
  std::string text = name->toString();
  return withAccess(
      [&](const VTypePtr& member, VmReferenceTypes::TypeSet& set) {
        VmReferenceTypes::getCandidatePropertyType(member, text, set);
      },
      [&] { return makeAccess(Value::ofString(Ref<VmString>(name->nameString())), Value::null()); });
}

Ref<VmReference> VmReference::withSubscriptAccess(const Value& key) const {
  return withAccess(
      [&](const VTypePtr& member, VmReferenceTypes::TypeSet& set) {
        // The type lookup sees the key as given, while the recorded step stores null for an absent
        // key.
        VmReferenceTypes::getCandidateSubscriptType(member, key, set);
      },
      [&] { return makeAccess(Value::null(), key.isAbsent() ? Value::null() : key); });
}

// Works out the type behind the access first, then extends the path. For a referent type `A|B`
// where the property is an `Int` in `A` and a `String` in `B`, the candidates are called twice on
// one set, which collects both types before it is minimised.
Ref<VmReference> VmReference::withAccess(const Candidates& candidates, const AccessSupplier& accessSupplier) const {
  VmReferenceTypes::TypeSet set;
  if (referentType_->kind() == VType::Kind::Union) {
    for (const VTypePtr& member : static_cast<const VType::Union&>(*referentType_).elementTypes())
      candidates(member, set);
  } else {
    candidates(referentType_, set);
  }
  // This comes before the access object is made, so an access that the referent type rejects
  // throws without making one.
  VTypePtr referentType = VmReferenceTypes::minimizeTypes(set);
  // `append` gives a new vector and `path_` stays as it was, so several references can be derived
  // from this one independently.
  ValueVector path = path_.append(Value::of(accessSupplier()));
  return Ref<VmReference>(new VmReference(domain_, data_, std::move(path), std::move(referentType)));
}

VTypePtr VmReference::exportType() const {
  // Ends in an internal error when the class cannot be loaded, so the type built below always has
  // a class.
  const VClass& reference = requireRefModuleClass("Reference")->exportClass();
  VTypePtr domainType = VmReferenceTypes::classType(domain_->getVmClass()->exportClass());
  return std::make_shared<VType::Class>(reference, std::vector<VTypePtr>{std::move(domainType), referentType_});
}

void VmReference::accept(VmValueVisitor& visitor) { visitor.visitReference(this); }

Value VmReference::accept(VmValueConverter& converter, const ConverterPath& path) {
  return converter.convertReference(this, path);
}

void VmReference::force(bool allowUndefinedValues) {
  if (forced_.isDone(allowUndefinedValues)) return;
  // Forcing nests as deep as the value does: one nested too deep for the stack ends in the
  // stack-overflow error instead of overrunning it.
  StackGuard::checkNesting();
  // The earlier level is kept for the handler below: if a tolerant force succeeded before and a
  // strict one now fails, the reference goes back to the tolerant level instead of losing it.
  ForceState::Level previous = forced_.begin(allowUndefinedValues);
  try {
    domain_->force(allowUndefinedValues);
    forceValue(data_, allowUndefinedValues);
    // The accesses are forced too, because a subscript key stored in one can be an object with
    // members still to compute.
    for (int32_t i = 0; i < path_.size(); ++i) forceValue(path_.get(i), allowUndefinedValues);
  } catch (...) {
    forced_.restore(previous);
    throw;
  }
}

VmClass* VmReference::getVmClass() const { return refModuleClass("Reference"); }

bool VmReference::equals(const Value& other) {
  if (other.heap() == this) return true;
  auto* o = other.dyn<VmReference>();
  // The referent type counts as well: the same domain, data and path with different referent types
  // make unequal references. The comparison stops at the first part that differs.
  return o && domain_->equals(Value::of(o->domain_)) && valueEquals(data_, o->data_) &&
         path_.equals(o->path_, ValueEquals()) && referentType_->equals(*o->referentType_);
}

int32_t VmReference::hashCode() {
  // Covers the same four parts as `equals`, so a change to one must be matched in the other. The
  // arithmetic is unsigned so that it wraps on overflow. Part hashes of 1, 2, 3 and 4 give 33,
  // then 1026, then 31810.
  auto h = static_cast<uint32_t>(domain_->hashCode());
  h = 31u * h + static_cast<uint32_t>(valueHash(data_));
  h = 31u * h + static_cast<uint32_t>(path_.hashCode(ValueHasher()));
  h = 31u * h + static_cast<uint32_t>(referentType_->hashCode());
  return static_cast<int32_t>(h);
}

std::u16string VmReference::toString() {
  VmClass* clazz = getVmClass();
  // A class that could not be found and a class without the method both lead to the error below.
  ast::member::ClassMethod* method = clazz ? clazz->getDeclaredMethod(Identifier::method(u"toString", false)) : nullptr;
  if (!method) throw VmExceptionBuilder().bug("Class `vyl.ref#Reference` has no method `toString`.").build();
  // A call takes the receiver first and the owner second; the owner is the prototype of the class
  // that declares the method.
  const Value args[] = {self(), Value::ofHeap(clazz->prototype())};
  Value text = method->getCallTarget()->call(args, 2);
  if (!text.isString()) throw VmExceptionBuilder().bug("`Reference.toString()` did not return a String.").build();
  // The characters are copied, since the view points into a string that `text` may be the last to
  // hold.
  return std::u16string(text.asString()->view());
}

}  // namespace vyl::core::runtime
