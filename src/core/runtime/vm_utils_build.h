// Building members and frames: property members, synthetic members, parameter types, frame slots.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/ast/frame/vm_frame.h"
#include "core/runtime/identifier.h"
#include "core/runtime/source.h"

namespace vyl::core::ast {
class ExpressionNode;
}
namespace vyl::core::ast::type {
class TypeNode;
class UnresolvedTypeNode;
}  // namespace vyl::core::ast::type
namespace vyl::core::ast::member {
class ObjectMember;
class PropertyTypeNode;
}  // namespace vyl::core::ast::member

namespace vyl::core::runtime {

using ast::FrameDescriptor;
using ast::FrameSlotKind;
using ast::VmFrame;

// One named local slot of a scope.
struct FrameSlotVariable {
  std::string name;
  int32_t slot;
  bool operator==(const FrameSlotVariable&) const = default;
  std::string toString() const { return "FrameSlotVariable[name=" + name + ", slot=" + std::to_string(slot) + "]"; }
};

// Collects the named local slots of a scope while the tree is built; slot indexes are dense
// from 0 in the order of adding.
class FrameDescriptorBuilder {
 public:
  FrameSlotVariable addSlot(const Identifier* name, const void* info = nullptr);
  int32_t slotCount() const { return descriptor_.slotCount(); }
  const std::vector<const Identifier*>& names() const { return names_; }
  FrameDescriptor& descriptor() { return descriptor_; }
  FrameDescriptor build() const { return descriptor_; }
  // Hands the slots from `count` on out again: for a scope whose slots only frames of its own
  // hold, once everything inside it has been built.
  void releaseSlotsFrom(int32_t count) {
    names_.resize(static_cast<size_t>(count));
    descriptor_.truncateSlots(count);
  }

 private:
  std::vector<const Identifier*> names_;
  FrameDescriptor descriptor_;
};

// A property member: the body's constant value when the body is a constant and the property
// is not both local and typed; otherwise a body root node: a `TypedPropertyNode` over the given
// type check, an `UntypedObjectMemberNode` for a local property without one, else a
// `TypeCheckedPropertyNode` (checked against the type the owner's class declares).
Ref<ast::member::ObjectMember> createObjectProperty(SourceSection section, SourceSection headerSection,
                                                    const Identifier* name, std::string qualifiedName,
                                                    const FrameDescriptor& descriptor, int32_t modifiers,
                                                    ast::ExpressionNode* body,
                                                    ast::member::PropertyTypeNode* propertyTypeNode);
// The same for an object-local property: with a type annotation a `LocalTypedPropertyNode`
// (never a constant), without one an `UntypedObjectMemberNode` or a constant.
Ref<ast::member::ObjectMember> createLocalObjectProperty(SourceSection section, SourceSection headerSection,
                                                         const Identifier* name, std::string qualifiedName,
                                                         const FrameDescriptor& descriptor, int32_t modifiers,
                                                         ast::ExpressionNode* body,
                                                         ast::type::UnresolvedTypeNode* unresolvedTypeNode);

// Resolves the declared parameter types in `frame`: entry i becomes the resolved type, or the
// type `unknown` where it is absent; slot i of `descriptor` takes the type's slot kind and the
// type is bound to slot i. Resolution errors propagate; later slots are then left alone.
std::vector<ast::type::TypeNode*> resolveParameterTypes(VmFrame& frame, FrameDescriptor& descriptor,
                                                        std::span<ast::type::UnresolvedTypeNode* const> unresolved);

// Copies the given slots from one frame into the same slots of another.
void copyLocals(const VmFrame& source, VmFrame& target, std::span<const int32_t> slots);

// The enclosing frame of objects built outside any evaluation frame: no slots, two absent
// arguments.
inline Ref<VmFrame> createEmptyMaterializedFrame() { return VmFrame::createEmpty(); }

}  // namespace vyl::core::runtime
