// `GeneratorMemberNode`: the base of the member generators of object bodies with `for`, `when`,
// spreads or member predicates.
#pragma once

#include "core/ast/expression/generator/object_data.h"
#include "core/ast/expression/literal/object_literal_node.h"
#include "core/ast/vyl_node.h"
#include "core/runtime/vm_exception.h"

namespace vyl::core::runtime {
class VmClass;
}

namespace vyl::core::ast::expression::generator {

using runtime::VmClass;

// A member of a generator body. Its members are not laid out when the tree is built: every
// evaluation of the body runs the generators in source order, each adding zero or more members
// to the body's one `ObjectData`. The parent is the value the body amends, or the class that
// `new C { ... }` instantiates.
class GeneratorMemberNode : public VylNode {
 public:
  GeneratorMemberNode(SourceSection section, bool isFrameStored)
      : VylNode(std::move(section)), isFrameStored_(isFrameStored) {}

  // Whether the frame a member is generated in is saved with it (elements, entries and
  // predicates of a `for` body whose value needs evaluation).
  bool isFrameStored() const { return isFrameStored_; }

  virtual void execute(VmFrame& frame, const Value& parent, ObjectData& data) = 0;
  // The error for a member under a key that the body has already produced; located at the
  // member's header. The caller throws it.
  virtual runtime::VmException duplicateDefinition(const MemberKey& key, const ObjectMember& member,
                                                   const ObjectData& data) const;

 protected:
  // A property that a typed body may define: local, or declared by the class and neither fixed
  // nor const. Answers true or throws (with a frame at the property's header), the error located
  // at this node or, with `locateAtHeader`, at the property's header.
  bool checkIsValidTypedProperty(VmClass* clazz, const ObjectMember& member, bool locateAtHeader,
                                 const ObjectData& data) const;
  // Adds a frame at the member's header to `error`, shown after the frame of the root that
  // runs the literal of `data` (a member taken from elsewhere, so the report points at its
  // definition).
  static void insertFrameAtHeader(runtime::VmException& error, const ObjectMember& member, const ObjectData& data);

  // Any class but the base module's `Dynamic`, `Listing` and `Mapping`.
  static bool isTypedObjectClass(const VmClass* clazz);
  // The class that errors about a parent name: the parent itself when it is a class.
  static VmClass* parentClass(const Value& parent);
  // The key as an error-message argument: a property's name, or the key's rendered value.
  static runtime::MessageArgument keyArgument(const MemberKey& key);

 private:
  bool isFrameStored_;
};

// The base module's classes that the generators compare parents with, by identity (the
// object classes are the literal family's).
using literal::dynamicClass;
using literal::listingClass;
using literal::mappingClass;
VmClass* booleanClass();

// The heap kind that the generators dispatch on; `Internal` for a value that is no object.
inline runtime::HeapKind kindOf(const Value& v) {
  return v.isObject() ? v.heap()->heapKind() : runtime::HeapKind::Internal;
}

}  // namespace vyl::core::ast::expression::generator
