// `BaseModule`: the current context's handles on the classes of the base module that native
// code needs, and the shared empty `Dynamic`.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "core/runtime/heap_object.h"

namespace vyl::core::runtime {

class VmClass;
class VmDynamic;
class VmListing;
class VmMapping;
class VmTyped;

// Each context has its own base module, so it has its own handles: the module loader fills
// them once it has built `vyl:base`, and `VmContext` makes them current while the context is
// entered. Values read them for their `getVmClass`. A handle not filled is null.
class BaseModule {
 public:
  enum class ClassId : uint8_t {
    Annotation, Any, Boolean, Bytes, Class, Collection, ConvertProperty, DataSize, Deprecated, Duration,
    Dynamic, Float, Function, Function0, Function1, Function2, Function3, Function4, Function5, Int, IntSeq,
    List, Listing, Map, Mapping, Module, ModuleInfo, ModuleOutput, Null, Number, Pair, Regex, RegexMatch,
    RenderDirective, Resource, Set, String, TypeAlias, Typed, VarArgs,
    Count
  };

  BaseModule();
  ~BaseModule();
  BaseModule(const BaseModule&) = delete;
  BaseModule& operator=(const BaseModule&) = delete;

  // The handles of the context entered on this thread (null outside any).
  static BaseModule* current();
  // Makes `module` current for the scope's lifetime.
  class Scope {
   public:
    explicit Scope(BaseModule* module);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    BaseModule* previous_;
  };

  void setClass(ClassId id, Ref<VmClass> clazz);
  VmClass* getClass(ClassId id) const {
    VmClass* clazz = classes_[static_cast<size_t>(id)].get();
    return clazz || !resolver_ ? clazz : resolveClass(id);
  }
  // While the base module itself is being built its classes exist only as members of its
  // module object: a handle not yet filled is then asked of `resolver` (which reads the member)
  // and kept. A request made while the same class is being resolved answers null.
  using ClassResolver = std::function<VmClass*(ClassId)>;
  void setClassResolver(ClassResolver resolver) { resolver_ = std::move(resolver); }
  // `Function0` to `Function5`; any other count is an internal error.
  VmClass* getFunctionNClass(int32_t paramCount) const;

  // The empty `Dynamic` that amending a plain null starts from: no members, parent the
  // prototype of `Dynamic`; made on first use.
  VmDynamic* getEmptyDynamic();
  // The empty `Listing` and `Mapping` (parents the prototypes of their classes) that an empty
  // literal of those classes answers; made on first use.
  VmListing* getEmptyListing();
  VmMapping* getEmptyMapping();

  // Drops every handle (at context close).
  void clear();

 private:
  VmClass* resolveClass(ClassId id) const;

  mutable std::array<Ref<VmClass>, static_cast<size_t>(ClassId::Count)> classes_;
  ClassResolver resolver_;
  mutable std::array<bool, static_cast<size_t>(ClassId::Count)> resolving_{};
  Ref<VmDynamic> emptyDynamic_;
  Ref<VmListing> emptyListing_;
  Ref<VmMapping> emptyMapping_;
};

// The current context's class `id`; null when the base module is not loaded.
inline VmClass* baseClass(BaseModule::ClassId id) {
  BaseModule* m = BaseModule::current();
  return m ? m->getClass(id) : nullptr;
}

}  // namespace vyl::core::runtime
