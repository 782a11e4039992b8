// `GeneratorForNode`: `for (value in iterable) { ... }` and `for (key, value in iterable) { ... }`
// in an object body; and `RestoreForBindingsNode`, which gives a generated member the loop
// bindings of the iteration that made it.
#pragma once

#include <vector>

#include "core/ast/expression/generator/generator_member_node.h"
#include "core/ast/type/type_node.h"

namespace vyl::core::runtime {
class VmObject;
}

namespace vyl::core::ast::expression::generator {

// Walks a listing, mapping or dynamic object (its visible members after forcing it), a List,
// Set, Map, IntSeq or Bytes, without copying it. Every iteration runs the body's generators in
// a frame of its own that holds the loop variables (checked against their declared types) and
// copies of the outer bindings the body can read; members that need the bindings later keep
// the loop's own variables and share one copy of the outer bindings per execution of the loop.
// An iteration whose frame nothing kept hands it on to the next one, outer bindings in place.
class GeneratorForNode final : public GeneratorMemberNode {
 public:
  // `forGeneratorSlots`: the slots of the enclosing loops' variables; `bindingSlots`: those of
  // the parameters and `let` bindings in scope. A slot of -1: no such variable.
  GeneratorForNode(SourceSection section, FrameDescriptor generatorDescriptor, ExpressionNode* iterableNode,
                   type::UnresolvedTypeNode* unresolvedKeyTypeNode, type::UnresolvedTypeNode* unresolvedValueTypeNode,
                   std::vector<GeneratorMemberNode*> childNodes, type::TypeNode* keyTypeNode,
                   type::TypeNode* valueTypeNode, int32_t keySlot, int32_t valueSlot,
                   const std::vector<int32_t>& forGeneratorSlots, const std::vector<int32_t>& bindingSlots);

  void execute(VmFrame& frame, const Value& parent, ObjectData& data) override;
  const std::vector<int32_t>& slotsToCopy() const { return slotsToCopy_; }

  VYL_NODE_CHILDREN(iterableNode_, unresolvedKeyTypeNode_, unresolvedValueTypeNode_, keyTypeNode_, valueTypeNode_,
                    childNodes_)

 private:
  class Iteration;

  // Resolves the declared types of the loop variables, once (a failure is tried again).
  void initialize(VmFrame& frame);
  void executeWithIterable(Iteration& iteration, const Value& iterable);
  void walkObject(Iteration& iteration, runtime::VmObject* object);
  [[noreturn]] void cannotIterate(const Value& iterable) const;

  FrameDescriptor generatorDescriptor_;
  ExpressionNode* iterableNode_;
  type::UnresolvedTypeNode* unresolvedKeyTypeNode_;
  type::UnresolvedTypeNode* unresolvedValueTypeNode_;
  std::vector<GeneratorMemberNode*> childNodes_;
  type::TypeNode* keyTypeNode_;
  type::TypeNode* valueTypeNode_;
  std::vector<int32_t> slotsToCopy_;  // parameter and `let` slots, then the enclosing loops'
  std::vector<int32_t> slotsToClear_;  // those a reused iteration frame empties
  int32_t keySlot_;
  int32_t valueSlot_;
  bool keyUntyped_;  // the variable's type stores every value unchanged
  bool valueUntyped_;
  uint32_t elementsPerIteration_ = 0;  // the body's element members, which each iteration adds
};

// The value of an element, entry or predicate member generated in a `for` body: copies the
// listed slots from the bindings saved with the member into the member's own frame, then
// evaluates the value there.
class RestoreForBindingsNode final : public ExpressionNode {
 public:
  RestoreForBindingsNode(ExpressionNode* child, const std::vector<int32_t>& bindingSlots,
                         const std::vector<int32_t>& forGeneratorSlots);
  Value executeGeneric(VmFrame& frame) override;
  const std::vector<int32_t>& slotsToCopy() const { return slotsToCopy_; }
  VYL_NODE_CHILDREN(child_)

 private:
  ExpressionNode* child_;
  std::vector<int32_t> slotsToCopy_;
};

// Copies `slots` from one frame into the same slots of another; a slot that either frame lacks
// is an internal error of `node` (a tree built with slots of another scope), raised by
// `copySlotMissing`.
[[noreturn, gnu::cold]] void copySlotMissing(const VylNode& node, int32_t slot);
void copySlots(const VylNode& node, const VmFrame& source, VmFrame& target, const std::vector<int32_t>& slots);

}  // namespace vyl::core::ast::expression::generator
