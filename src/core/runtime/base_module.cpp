// The current context's base-module handles.
#include "core/runtime/base_module.h"

#include "core/runtime/vm_class.h"
#include "core/runtime/vm_dynamic.h"
#include "core/runtime/vm_exception.h"
#include "core/runtime/vm_listing_or_mapping.h"
#include "core/runtime/vm_typed.h"

namespace vyl::core::runtime {

namespace {
// One pointer per thread, so entering a context on one thread leaves the handles seen by other
// threads alone.
thread_local BaseModule* currentBaseModule = nullptr;
}

BaseModule::BaseModule() = default;
BaseModule::~BaseModule() = default;

BaseModule* BaseModule::current() { return currentBaseModule; }

// Scopes nest: each remembers the module it displaced and puts it back, so they must end in the
// reverse order of their creation.
BaseModule::Scope::Scope(BaseModule* module) : previous_(currentBaseModule) { currentBaseModule = module; }
BaseModule::Scope::~Scope() { currentBaseModule = previous_; }

void BaseModule::setClass(ClassId id, Ref<VmClass> clazz) { classes_[static_cast<size_t>(id)] = std::move(clazz); }

VmClass* BaseModule::resolveClass(ClassId id) const {
  auto i = static_cast<size_t>(id);
  // The resolver can ask for the same class again while it runs. Answering null here ends that
  // recursion.
  if (resolving_[i]) return nullptr;
  resolving_[i] = true;
  VmClass* clazz = nullptr;
  try {
    clazz = resolver_(id);
  } catch (...) {
    // Without this reset a failed resolution would leave the flag set, and later requests for an
    // unfilled handle would answer null instead of trying again.
    resolving_[i] = false;
    throw;
  }
  resolving_[i] = false;
  // A handle filled while the resolver ran is kept. A null answer is not stored, so the next
  // request asks the resolver again.
  if (clazz && !classes_[i]) classes_[i] = Ref<VmClass>(clazz);
  return clazz;
}

VmClass* BaseModule::getFunctionNClass(int32_t paramCount) const {
  if (paramCount < 0 || paramCount > 5) {
    throw VmExceptionBuilder()
        .bug("Class `Function" + std::to_string(paramCount) + "` does not exist.")
        .build();
  }
  // Relies on `Function0` to `Function5` being consecutive enumerators: a count of 3 gives
  // `Function0` + 3, which is `Function3`.
  return getClass(static_cast<ClassId>(static_cast<int>(ClassId::Function0) + paramCount));
}

VmDynamic* BaseModule::getEmptyDynamic() {
  if (!emptyDynamic_) {
    VmClass* dynamic = getClass(ClassId::Dynamic);
    if (!dynamic) throw VmExceptionBuilder().bug("The base module's class `Dynamic` is not loaded.").build();
    emptyDynamic_ = VmDynamic::create(ast::VmFrame::createEmpty(), Ref<VmObject>(dynamic->prototype()),
                                      Ref<MemberMap>(MemberMap::empty()), 0);
  }
  return emptyDynamic_.get();
}

VmListing* BaseModule::getEmptyListing() {
  if (!emptyListing_) {
    VmClass* listing = getClass(ClassId::Listing);
    if (!listing) throw VmExceptionBuilder().bug("The base module's class `Listing` is not loaded.").build();
    emptyListing_ = VmListing::create(ast::VmFrame::createEmpty(), Ref<VmObject>(listing->prototype()),
                                      Ref<MemberMap>(MemberMap::empty()), 0);
  }
  return emptyListing_.get();
}

VmMapping* BaseModule::getEmptyMapping() {
  if (!emptyMapping_) {
    VmClass* mapping = getClass(ClassId::Mapping);
    if (!mapping) throw VmExceptionBuilder().bug("The base module's class `Mapping` is not loaded.").build();
    emptyMapping_ = VmMapping::create(ast::VmFrame::createEmpty(), Ref<VmObject>(mapping->prototype()),
                                      Ref<MemberMap>(MemberMap::empty()));
  }
  return emptyMapping_.get();
}

void BaseModule::clear() {
  for (auto& c : classes_) c.reset();
  // With the resolver gone, a later `getClass` answers null instead of filling the handles again.
  resolver_ = nullptr;
  emptyDynamic_.reset();
  emptyListing_.reset();
  emptyMapping_.reset();
}

}  // namespace vyl::core::runtime
