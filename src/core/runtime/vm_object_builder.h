// `VmObjectBuilder`: assembles a `Dynamic`, `Listing`, `Mapping` or typed object from values
// that native code holds, with synthetic members (no source, ready values).
#pragma once

#include "core/runtime/member_map.h"

namespace vyl::core::ast::member {
class MemberNode;
}

namespace vyl::core::runtime {

class VmClass;
class VmDynamic;
class VmListing;
class VmMapping;
class VmTyped;

// Add members in any mix, then make one object, which takes the builder's member map itself.
// A key added twice keeps its first position and gets the later member.
class VmObjectBuilder {
 public:
  VmObjectBuilder() : members_(MemberMap::create()) {}
  explicit VmObjectBuilder(int32_t capacity) : members_(MemberMap::create(capacity > 0 ? capacity : 0)) {}

  // An element under the next index (0, 1, 2, ...).
  VmObjectBuilder& addElement(Value value);
  VmObjectBuilder& addEntry(Value key, Value value);
  // An entry whose value a shared member node computes on first read (`import*`, `read*`).
  VmObjectBuilder& addEntry(Value key, ast::member::MemberNode* sharedNode);
  VmObjectBuilder& addProperty(const Identifier* name, Value value);

  int32_t elementCount() const { return elementCount_; }

  Ref<VmDynamic> toDynamic();
  Ref<VmListing> toListing();
  Ref<VmMapping> toMapping();
  Ref<VmTyped> toTyped(VmClass* clazz);

 private:
  Ref<MemberMap> members_;
  int32_t elementCount_ = 0;
};

}  // namespace vyl::core::runtime
