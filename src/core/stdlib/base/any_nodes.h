// `AnyNodes`: `getClass()`, `toString()` and `ifNonNull()`, which every value has.
#pragma once

#include "core/ast/internal/inspection_nodes.h"
#include "core/ast/lambda/apply_vm_function_nodes.h"
#include "core/stdlib/external_member_node.h"

namespace vyl::core::stdlib::base {

// Declares the nodes for members that work on a value of any kind. `getClass` and `ifNonNull` own
// a helper node each and list it with the inherited children, while `toString` needs none and
// reuses the base constructor.
class AnyNodes {
 public:
  AnyNodes() = delete;

  class getClass final : public ExternalMethod0Node {
   public:
    explicit getClass(ExpressionNode* receiverNode);
    Value executeGeneric(VmFrame& frame) override;
    VYL_EXTERNAL_NODE_CHILDREN(ExternalMethod0Node, receiverClassNode_)

   private:
    ast::internal::GetClassNode* receiverClassNode_;
  };

  class toString final : public ExternalMethod0Node {
   public:
    using ExternalMethod0Node::ExternalMethod0Node;
    Value executeGeneric(VmFrame& frame) override;
  };

  class ifNonNull final : public ExternalMethod1Node {
   public:
    ifNonNull(ExpressionNode* receiverNode, ExpressionNode* transformNode);
    Value executeGeneric(VmFrame& frame) override;
    VYL_EXTERNAL_NODE_CHILDREN(ExternalMethod1Node, applyLambdaNode_)

   private:
    // Run only for a non-null receiver and a transform that is a function; otherwise it stays
    // untouched.
    ast::lambda::ApplyVmFunction1Node* applyLambdaNode_;
  };
};

}  // namespace vyl::core::stdlib::base
