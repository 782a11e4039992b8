// `MemberNode`: the root node of a member's body, the base of every member body node.
#pragma once

#include <optional>
#include <string>

#include "core/ast/vyl_root_node.h"

namespace vyl::core::ast::member {

// Its call target runs the body with the member-body arguments (receiver, owner, member key,
// and optionally the no-type-check marker). Errors a member's root raises itself point at the
// member's header section.
class MemberNode : public VylRootNode {
 public:
  MemberNode(SourceSection section, ExpressionNode* bodyNode) : VylRootNode(std::move(section)), bodyNode_(adopt(bodyNode)) {}

  ExpressionNode* bodyNode() const { return bodyNode_; }
  virtual const SourceSection& getHeaderSection() const = 0;

  // A builder located at the header section, without a location node.
  runtime::VmExceptionBuilder exceptionBuilder() const {
    runtime::VmExceptionBuilder b;
    b.withSourceSection(getHeaderSection());
    return b;
  }

  // The default value of a `local` typed object property: answered (possibly absent) only by
  // the body node of such a property; other bodies answer nothing.
  virtual std::optional<Value> localTypedPropertyDefaultValue(VmFrame& frame) { return std::nullopt; }
  // The call signature of a method body (the name with its parameters); other bodies have none.
  virtual std::optional<std::string> callSignature() const { return std::nullopt; }

  VYL_NODE_CHILDREN(bodyNode_)

 protected:
  ExpressionNode* bodyNode_;
};

}  // namespace vyl::core::ast::member
