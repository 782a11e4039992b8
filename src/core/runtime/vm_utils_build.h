// Building members and frames: property members, synthetic members, parameter types, frame slots.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/ast/frame/vm_frame.h"
#include "core/runtime/identifier.h"

namespace vyl::core::ast::type {
class TypeNode;
class UnresolvedTypeNode;
}  // namespace vyl::core::ast::type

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

 private:
  std::vector<const Identifier*> names_;
  FrameDescriptor descriptor_;
};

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
