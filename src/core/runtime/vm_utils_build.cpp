// Frame slots, parameter types and member construction.
#include "core/runtime/vm_utils_build.h"

#include "core/ast/node_arena.h"
#include "core/ast/type/type_node.h"

namespace vyl::core::runtime {

// Registers named slots in a frame descriptor, binds a parameter list's resolved types to slots,
// and copies slot values between frames. A new slot starts with kind `Illegal`; resolving the
// parameter types replaces that kind. Parameter i is matched to slot i by position alone, so
// parameters have to occupy the first slots of the descriptor.
FrameSlotVariable FrameDescriptorBuilder::addSlot(const Identifier* name, const void* info) {
  if (!name) throw VmExceptionBuilder().bug("Frame slot added without a name.").build();
  names_.push_back(name);
  int32_t index = descriptor_.addSlot(name, FrameSlotKind::Illegal);
  return FrameSlotVariable{name->toString(), index};
}

std::vector<ast::type::TypeNode*> resolveParameterTypes(VmFrame& frame, FrameDescriptor& descriptor,
                                                        std::span<ast::type::UnresolvedTypeNode* const> unresolved) {
  std::vector<ast::type::TypeNode*> result;
  result.reserve(unresolved.size());
  for (size_t i = 0; i < unresolved.size(); ++i) {
    ast::type::TypeNode* typeNode = unresolved[i] ? unresolved[i]->execute(frame)
                                                  : ast::makeNode<ast::type::UnknownTypeNode>(SourceSection::unavailable());
    auto slot = static_cast<int32_t>(i);
    // The list may be longer than the slot table: with 3 types and 2 slots, the third type sets no
    // kind but is still bound to slot 2.
    if (slot < descriptor.slotCount()) descriptor.setSlotKind(slot, typeNode->getFrameSlotKind());
    typeNode->initWriteSlotNode(slot);
    result.push_back(typeNode);
  }
  return result;
}

void copyLocals(const VmFrame& source, VmFrame& target, std::span<const int32_t> slots) {
  for (int32_t slot : slots) target.slot(slot) = source.slot(slot);
}

}  // namespace vyl::core::runtime
