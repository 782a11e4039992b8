// Root nodes: the units that calls run, each on a fresh frame, and `SimpleRootNode`.
#pragma once

#include <string>

#include "core/ast/frame/vm_frame.h"
#include "core/ast/vyl_node.h"
#include "core/runtime/cancellation.h"
#include "core/runtime/stack_guard.h"

namespace vyl::core::ast {

// A root node is its own call target. `execute` is the one boundary at which a host failure
// becomes an evaluation error, and where an error passing out of the frame records the frame.
class VylRootNode : public VylNode {
 public:
  explicit VylRootNode(SourceSection section = SourceSection::unavailable()) : VylNode(std::move(section)) {}
  VylRootNode(SourceSection section, FrameDescriptor descriptor)
      : VylNode(std::move(section)), descriptor_(std::move(descriptor)) {}

  FrameDescriptor& frameDescriptor() { return descriptor_; }
  const FrameDescriptor& frameDescriptor() const { return descriptor_; }

  // The root's name, as stack frames show it.
  virtual std::string getName() const = 0;
  virtual Value executeImpl(VmFrame& frame) = 0;
  // Runs `executeImpl`, converting what escapes it (see the .cpp).
  Value execute(VmFrame& frame);
  // Runs `body` as this root's body, without a frame of its own: what escapes it is converted
  // and recorded exactly as what escapes `executeImpl` (a read of a built-in property that needs
  // nothing but its receiver runs so).
  template <class Body>
  Value executeAsBody(Body&& body) {
    try {
      return body();
    } catch (...) {
      leaveAsRoot();
    }
  }

  // Calls this root with an argument array (receiver, owner, arguments...).
  Value call(const Value* args, uint32_t argCount) {
    VmFrame::CallHold frame(VmFrame::create(descriptor_, args, argCount, true));
    return callOn(*frame);
  }
  // The same, moving the arguments out of `args` (an array the caller drops after the call).
  Value callMoving(Value* args, uint32_t argCount) {
    VmFrame::CallHold frame(VmFrame::createMoving(descriptor_, args, argCount, true));
    return callOn(*frame);
  }
  // Runs this root on a frame that the caller made from its descriptor and filled; the checks
  // of the stack and of cancellation come first.
  // The boundary of `execute` is inline here: every call passes through it, and the call
  // through `execute` was a function of its own on each.
  Value callOn(VmFrame& frame) {
    runtime::StackGuard::check();
    runtime::Cancellation::check();
    try {
      return executeImpl(frame);
    } catch (...) {
      leaveAsRoot();
    }
  }

 private:
  // Converts the exception being handled as it leaves this root's body, and throws it on.
  [[noreturn, gnu::cold]] void leaveAsRoot();

  FrameDescriptor descriptor_;
};

// Calls `target` from the node `callSite`; an error passing back through here records the
// call site as the location of the caller's frame.
inline Value callRoot(VylRootNode* target, const Value* args, uint32_t argCount, const VylNode* callSite) {
  try {
    return target->call(args, argCount);
  } catch (runtime::VmException& e) {
    e.passCallNode(callSite);
    throw;
  }
}
// The same, moving the arguments out of `args`.
inline Value callRootMoving(VylRootNode* target, Value* args, uint32_t argCount, const VylNode* callSite) {
  try {
    return target->callMoving(args, argCount);
  } catch (runtime::VmException& e) {
    e.passCallNode(callSite);
    throw;
  }
}

// The same, on a frame the caller made for `target` and filled.
inline Value callRootOn(VylRootNode* target, VmFrame& frame, const VylNode* callSite) {
  try {
    return target->callOn(frame);
  } catch (runtime::VmException& e) {
    e.passCallNode(callSite);
    throw;
  }
}

// A root that evaluates one expression (module-level expressions, REPL inputs).
class SimpleRootNode final : public VylRootNode {
 public:
  SimpleRootNode(SourceSection section, std::string qualifiedName, ExpressionNode* body)
      : VylRootNode(std::move(section)), qualifiedName_(std::move(qualifiedName)), body_(adopt(body)) {}
  SimpleRootNode(FrameDescriptor descriptor, SourceSection section, std::string qualifiedName, ExpressionNode* body)
      : VylRootNode(std::move(section), std::move(descriptor)),
        qualifiedName_(std::move(qualifiedName)),
        body_(adopt(body)) {}

  std::string getName() const override { return qualifiedName_; }
  Value executeImpl(VmFrame& frame) override { return body_->executeGeneric(frame); }
  VYL_NODE_CHILDREN(body_)

 private:
  std::string qualifiedName_;
  ExpressionNode* body_;
};

}  // namespace vyl::core::ast
