// The contract of run-time type nodes, unresolved type annotations and the type-mismatch signal.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "core/ast/frame/frame_slot_nodes.h"
#include "core/ast/frame/vm_frame.h"
#include "core/ast/vyl_node.h"
#include "core/runtime/vm_exception.h"
#include "core/stack_frame.h"

namespace vyl::core::runtime {
class VmClass;
}

namespace vyl::core::ast {
class VylRootNode;
namespace frame {
class WriteFrameSlotNode;
}
}  // namespace vyl::core::ast::type

namespace vyl::core::ast::type {

using frame::WriteFrameSlotNode;

// The lightweight signal of a failed type check. It is not an evaluation error: the innermost
// root node that it leaves turns it into one with `toVmException` (see VylRootNode::execute).
// The kinds of mismatch (simple, union, constraint, nothing, reference) derive from it.
class VmTypeMismatchException {
 public:
  virtual ~VmTypeMismatchException() = default;

  // The evaluation error that reports the mismatch, with the frames inserted so far.
  virtual runtime::VmException toVmException() const = 0;

  // Records a frame to show in the report at the call of `callTarget`.
  void putInsertedStackFrame(const VylRootNode* callTarget, StackFrame frame) {
    insertedStackFrames_[callTarget] = std::move(frame);
  }
  const std::map<const VylRootNode*, StackFrame>& insertedStackFrames() const { return insertedStackFrames_; }

 private:
  std::map<const VylRootNode*, StackFrame> insertedStackFrames_;
};

// A resolved type. `execute` checks a value and answers the value to continue with, which may
// differ from the value checked (a lazily checked listing comes back wrapped); a value that does
// not conform raises a `VmTypeMismatchException`.
class TypeNode : public VylNode {
 public:
  using VylNode::VylNode;

  virtual Value execute(VmFrame& frame, const Value& value) = 0;

  // Checks `value` and stores the checked value into the slot bound by `initWriteSlotNode`;
  // a failed check writes nothing.
  virtual void executeAndSet(VmFrame& frame, const Value& value);
  // The slot kind with which a slot bound to this type starts.
  virtual FrameSlotKind getFrameSlotKind() const { return FrameSlotKind::Illegal; }
  // Binds the type node to a frame slot (see executeAndSet).
  virtual void initWriteSlotNode(int32_t slot);
  int32_t writeSlot() const { return slot_; }

  // The default value that this type gives a property, or absent when it gives none.
  virtual Value createDefaultValue(VmFrame& frame, const SourceSection& section, const std::string& qualifiedName) {
    return Value();
  }
  // False when the type contains the `module` type of an open module.
  virtual bool isFinalType() const { return true; }
  // The class the type stands for, or null for types that name no single class.
  virtual runtime::VmClass* getVmClass() const { return nullptr; }
  // The reflection mirror of the type.
  virtual Value getMirror() const;
  // Whether the check accepts every value (so a listing's element cast can be left out).
  virtual bool isNoopTypeCheck() const { return false; }
  // Whether `other` checks exactly what this type checks; the same node at least.
  virtual bool isEquivalentTo(const TypeNode* other) const { return other == this; }

  VYL_NODE_CHILDREN(writeSlotNode_)

 protected:
  int32_t slot_ = -1;
  WriteFrameSlotNode* writeSlotNode_ = nullptr;
};

// The type `unknown`: of a parameter declared without a type; accepts every value.
class UnknownTypeNode final : public TypeNode {
 public:
  using TypeNode::TypeNode;
  Value execute(VmFrame&, const Value& value) override { return value; }
  bool isNoopTypeCheck() const override { return true; }
  void executeAndSet(VmFrame& frame, const Value& value) override { ast::frame::slotOf(*this, frame, slot_) = value; }
};

// The check of the base module's `UInt8` (an Int from 0 to 255: mask 255, no section, no slot),
// which bytes literals apply to each computed byte. The type nodes define it.
TypeNode* createUInt8TypeAliasTypeNode();

// A type annotation as the AST builder leaves it; resolving it in a frame gives the type node.
// Resolution errors (an unknown name, a wrong number of type arguments) propagate.
class UnresolvedTypeNode : public VylNode {
 public:
  using VylNode::VylNode;
  virtual TypeNode* execute(VmFrame& frame) = 0;
};

}  // namespace vyl::core::ast::type
