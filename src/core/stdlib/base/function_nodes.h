// `FunctionNodes` and `Function0Nodes` to `Function5Nodes`: applying a function value to an
// argument list and to its own arguments.
#pragma once

#include "core/ast/lambda/apply_vm_function_nodes.h"
#include "core/stdlib/external_member_node.h"

namespace vyl::core::stdlib::base {

class FunctionNodes {
 public:
  // The class is just a scope for its node type and cannot be constructed.
  FunctionNodes() = delete;

  // Calls the function's root node with the list's elements as the call's arguments; the
  // function's body checks their number.
  class applyToList final : public ExternalMethod1Node {
   public:
    using ExternalMethod1Node::ExternalMethod1Node;
    // Builds the whole argument array itself, which is why this class has no apply node as a
    // child, unlike the `apply` classes below.
    Value executeGeneric(VmFrame& frame) override;
  };
};

// The outer classes keep the node types apart, since the nested class is called `apply` for every
// arity.
class Function0Nodes {
 public:
  Function0Nodes() = delete;
  class apply final : public ExternalMethod0Node {
   public:
    explicit apply(ExpressionNode* receiverNode);
    Value executeGeneric(VmFrame& frame) override;
    // Names the base class together with the child this class adds to it. A further child node
    // would have to be listed here as well.
    VYL_EXTERNAL_NODE_CHILDREN(ExternalMethod0Node, applyLambdaNode_)

   private:
    // Set once in the constructor from a node that is made and adopted there; this class does not
    // delete it.
    ast::lambda::ApplyVmFunction0Node* applyLambdaNode_;
  };
};

class Function1Nodes {
 public:
  Function1Nodes() = delete;
  // The base class fixes the number of argument nodes, and the apply node's type has to match it:
  // one argument here, with `ExternalMethod1Node` and `ApplyVmFunction1Node`.
  class apply final : public ExternalMethod1Node {
   public:
    apply(ExpressionNode* receiverNode, ExpressionNode* p1);
    Value executeGeneric(VmFrame& frame) override;
    VYL_EXTERNAL_NODE_CHILDREN(ExternalMethod1Node, applyLambdaNode_)

   private:
    ast::lambda::ApplyVmFunction1Node* applyLambdaNode_;
  };
};

class Function2Nodes {
 public:
  Function2Nodes() = delete;
  class apply final : public ExternalMethod2Node {
   public:
    // The parameters are the receiver and then the arguments in call order, which is also the
    // order in which they are evaluated.
    apply(ExpressionNode* receiverNode, ExpressionNode* p1, ExpressionNode* p2);
    Value executeGeneric(VmFrame& frame) override;
    VYL_EXTERNAL_NODE_CHILDREN(ExternalMethod2Node, applyLambdaNode_)

   private:
    ast::lambda::ApplyVmFunction2Node* applyLambdaNode_;
  };
};

class Function3Nodes {
 public:
  Function3Nodes() = delete;
  class apply final : public ExternalMethod3Node {
   public:
    apply(ExpressionNode* receiverNode, ExpressionNode* p1, ExpressionNode* p2, ExpressionNode* p3);
    Value executeGeneric(VmFrame& frame) override;
    VYL_EXTERNAL_NODE_CHILDREN(ExternalMethod3Node, applyLambdaNode_)

   private:
    // Takes the function and three evaluated values. The receiver has been confirmed to be a
    // function before this node is run.
    ast::lambda::ApplyVmFunction3Node* applyLambdaNode_;
  };
};

class Function4Nodes {
 public:
  Function4Nodes() = delete;
  class apply final : public ExternalMethod4Node {
   public:
    apply(ExpressionNode* receiverNode, ExpressionNode* p1, ExpressionNode* p2, ExpressionNode* p3,
          ExpressionNode* p4);
    // Evaluates the receiver and four arguments before checking the receiver's type.
    Value executeGeneric(VmFrame& frame) override;
    VYL_EXTERNAL_NODE_CHILDREN(ExternalMethod4Node, applyLambdaNode_)

   private:
    ast::lambda::ApplyVmFunction4Node* applyLambdaNode_;
  };
};

class Function5Nodes {
 public:
  Function5Nodes() = delete;
  class apply final : public ExternalMethod5Node {
   public:
    apply(ExpressionNode* receiverNode, ExpressionNode* p1, ExpressionNode* p2, ExpressionNode* p3,
          ExpressionNode* p4, ExpressionNode* p5);
    Value executeGeneric(VmFrame& frame) override;
    // The receiver and argument nodes belong to the base class, so the apply node is the one name
    // to add here.
    VYL_EXTERNAL_NODE_CHILDREN(ExternalMethod5Node, applyLambdaNode_)

   private:
    ast::lambda::ApplyVmFunction5Node* applyLambdaNode_;
  };
};

}  // namespace vyl::core::stdlib::base
