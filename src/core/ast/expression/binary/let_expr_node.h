// `LetExprNode`: `let (name = value) body`, binding the value in a slot of the current frame.
#pragma once

#include <cstdint>
#include <string>

#include "core/ast/type/type_node.h"

namespace vyl::core::ast::expression::binary {

// The value is evaluated once, before the body; with a name it is checked against the declared
// type (if any) and stored in the name's slot of the enclosing root's frame, where the body reads
// it and where functions and objects made in the body keep seeing it. `_` evaluates the value and
// drops it. The type is resolved lazily, at the first binding, and kept once resolved (a failed
// resolution is retried next time). An error escaping the body gets a stack frame located at the
// `let`, named after the enclosing scope plus ".<let expr>".
class LetExprNode final : public ExpressionNode {
 public:
  // `slot` -1: the `_` placeholder (no type, no slot).
  LetExprNode(SourceSection section, std::string qualifiedName, type::UnresolvedTypeNode* unresolvedTypeNode,
              ExpressionNode* bodyNode, int32_t slot, ExpressionNode* valueNode)
      : ExpressionNode(std::move(section)),
        qualifiedName_(std::move(qualifiedName)),
        unresolvedTypeNode_(adopt(unresolvedTypeNode)),
        bodyNode_(adopt(bodyNode)),
        slot_(slot),
        valueNode_(adopt(valueNode)) {}

  Value executeGeneric(VmFrame& frame) override;
  // Binds an evaluated value and evaluates the body.
  Value eval(VmFrame& frame, const Value& value);
  // The type node, resolved at the first call.
  type::TypeNode* getTypeNode(VmFrame& frame) { return typeNode_ ? typeNode_ : resolveTypeNode(frame); }
  const std::string& qualifiedName() const { return qualifiedName_; }
  VYL_NODE_CHILDREN(unresolvedTypeNode_, bodyNode_, typeNode_, valueNode_)

 private:
  Value evalBody(VmFrame& frame);
  type::TypeNode* resolveTypeNode(VmFrame& frame);
  // Checks `value` against the type and stores it in the slot.
  void bind(VmFrame& frame, const Value& value);
  // The root whose trace gets this `let`'s frame, or null where an enclosing `let` of the same
  // root holds this one in its body: that one records its frame under the same root after this
  // one, replacing it, so making this one's (a copy of every line it spans) would be wasted, and
  // an error escaping a chain of N nested `let`s would cost N * N lines. Found at the first error.
  const VylRootNode* recordingRoot();

  std::string qualifiedName_;
  type::UnresolvedTypeNode* unresolvedTypeNode_;
  ExpressionNode* bodyNode_;
  type::TypeNode* typeNode_ = nullptr;
  // Set once the type is resolved to none (`let (x = ...)`): every value is stored as it is.
  bool untyped_ = false;
  int32_t slot_;
  ExpressionNode* valueNode_;
  const VylRootNode* recordingRoot_ = nullptr;
  bool recordingRootFound_ = false;
};

}  // namespace vyl::core::ast::expression::binary
