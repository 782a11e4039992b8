// The leaf nodes that yield what an expression is evaluated against: `this` and the receiver,
// the owner, the member key, the receiver some levels up, `module` and `outer`.
#pragma once

#include <cstdint>

#include "core/ast/vyl_node.h"

namespace vyl::core::ast::expression::primary {

// The `this` keyword: argument 0 of the frame.
class ThisNode final : public ExpressionNode {
 public:
  explicit ThisNode(SourceSection section = SourceSection::unavailable()) : ExpressionNode(std::move(section)) {}
  Value executeGeneric(VmFrame& frame) override;
};

// Argument 0 of the frame, as an implicit receiver or in native bodies.
class GetReceiverNode final : public ExpressionNode {
 public:
  explicit GetReceiverNode(SourceSection section = SourceSection::unavailable())
      : ExpressionNode(std::move(section)) {}
  Value executeGeneric(VmFrame& frame) override;
};

// Argument 1 of the frame: the object whose own members hold the running member.
class GetOwnerNode final : public ExpressionNode {
 public:
  explicit GetOwnerNode(SourceSection section = SourceSection::unavailable()) : ExpressionNode(std::move(section)) {}
  Value executeGeneric(VmFrame& frame) override;
};

// Argument 2 of the frame: the key of the member whose body runs.
class GetMemberKeyNode final : public ExpressionNode {
 public:
  explicit GetMemberKeyNode(SourceSection section = SourceSection::unavailable())
      : ExpressionNode(std::move(section)) {}
  Value executeGeneric(VmFrame& frame) override;
};

// The receiver of the frame `levelsUp` visible lexical levels out.
class GetEnclosingReceiverNode final : public ExpressionNode {
 public:
  GetEnclosingReceiverNode(SourceSection section, int32_t levelsUp)
      : ExpressionNode(std::move(section)), levelsUp_(levelsUp) {}
  Value executeGeneric(VmFrame& frame) override;
  int32_t levelsUp() const { return levelsUp_; }

 private:
  int32_t levelsUp_;
};

// The `module` keyword: the module object around the expression. The first evaluation counts
// the levels out to it and puts a fixed-level receiver read in its own place.
class GetModuleNode final : public ExpressionNode {
 public:
  explicit GetModuleNode(SourceSection section) : ExpressionNode(std::move(section)) {}
  Value executeGeneric(VmFrame& frame) override;
};

// The `outer` keyword: the receiver one level out, or `noOuterScope` at the top of a module.
class OuterNode final : public ExpressionNode {
 public:
  explicit OuterNode(SourceSection section) : ExpressionNode(std::move(section)) {}
  Value executeGeneric(VmFrame& frame) override;
};

}  // namespace vyl::core::ast::expression::primary
