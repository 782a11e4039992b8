// `VmObjectFactory`: typed objects of a class declared in Vyl source whose properties are
// computed, on first read, from a native value (the host) kept in the object's extra storage.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/ast/node_arena.h"
#include "core/runtime/heap_object.h"
#include "core/runtime/member_map.h"
#include "core/runtime/value.h"
#include "core/runtime/vm_typed.h"

namespace vyl::core::runtime {
class VmClass;
}

namespace vyl::core::stdlib {

using runtime::HeapObject;
using runtime::Ref;

// One factory serves every object of its class: the member table is built once and shared by
// all objects it makes, so `create` allocates only the object and its empty frame. A factory
// owns the members and their body nodes itself (members are immortal and the nodes keep no
// state), so one factory may live for the whole process and serve every evaluator.
class VmObjectFactory {
 public:
  // The getters read the host of the owner of the running member (the object that defines the
  // member, so an object amending a made object sees the made object's host).
  using Property = std::function<runtime::Value(HeapObject* host)>;
  using IntProperty = std::function<int64_t(HeapObject* host)>;
  using BooleanProperty = std::function<bool(HeapObject* host)>;
  // The class of the objects, asked at every `create` (never kept: each evaluation context has
  // its own standard-library classes).
  using ClassSupplier = std::function<runtime::VmClass*()>;

  explicit VmObjectFactory(ClassSupplier classSupplier);
  ~VmObjectFactory();
  VmObjectFactory(const VmObjectFactory&) = delete;
  VmObjectFactory& operator=(const VmObjectFactory&) = delete;

  VmObjectFactory& addProperty(std::string_view name, Property getter);
  VmObjectFactory& addIntProperty(std::string_view name, IntProperty getter);
  VmObjectFactory& addBooleanProperty(std::string_view name, BooleanProperty getter);
  // The getter that returns the host itself.
  static Property identity();
  // The class `className` of the standard module `vyl:<module>` in the current evaluation
  // (loaded on first request); the usual class supplier.
  static runtime::VmClass* stdlibClass(std::string_view module, std::string_view className);

  // A new object of the class whose extra storage is `host` (which may be null). Nothing is
  // evaluated or checked.
  Ref<runtime::VmTyped> create(Ref<HeapObject> host) const;

 private:
  VmObjectFactory& doAddProperty(std::string_view name, ast::ExpressionNode* bodyNode);

  ClassSupplier classSupplier_;
  Ref<runtime::MemberMap> members_;
  ast::NodeArena arena_;
};

// A host that wraps a native value of any type, for factories whose host is not a heap value.
template <class T>
class NativeHost final : public HeapObject {
 public:
  explicit NativeHost(T value) : HeapObject(runtime::HeapKind::Internal), value_(std::move(value)) {}
  const T& value() const { return value_; }
  static const T& of(HeapObject* host) { return static_cast<NativeHost*>(host)->value_; }

 private:
  T value_;
};

}  // namespace vyl::core::stdlib
