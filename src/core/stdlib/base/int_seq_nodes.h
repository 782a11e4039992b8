// `IntSeqNodes`: the members of `IntSeq`, walked with the sequence's own iterator (plain 64-bit
// members that never step past the last one, so nothing overflows).
#pragma once

#include "core/ast/lambda/apply_vm_function_nodes.h"
#include "core/stdlib/external_member_node.h"

namespace vyl::core::runtime {
class VmIntSeq;
}

namespace vyl::core::stdlib::base {

class IntSeqNodes {
 public:
  IntSeqNodes() = delete;

  enum class Field { Start, End, Step };
  template <Field kField>
  class FieldNode final : public ExternalPropertyNode {
   public:
    using ExternalPropertyNode::ExternalPropertyNode;
    Value executeGeneric(VmFrame& frame) override { return Value::ofInt(executeInt(frame)); }
    int64_t executeInt(VmFrame& frame) override;
  };
  using start = FieldNode<Field::Start>;
  using end = FieldNode<Field::End>;
  using step = FieldNode<Field::Step>;

  // `step(newValue)`: the same start and end with another step (never 0: the parameter's
  // constraint is checked before the node runs).
  class stepMethod final : public ExternalMethod1Node {
   public:
    using ExternalMethod1Node::ExternalMethod1Node;
    Value executeGeneric(VmFrame& frame) override;
  };

  class fold final : public ExternalMethod2Node {
   public:
    fold(ExpressionNode* receiverNode, ExpressionNode* initialNode, ExpressionNode* operatorNode);
    Value executeGeneric(VmFrame& frame) override;
    VYL_EXTERNAL_NODE_CHILDREN(ExternalMethod2Node, applyLambdaNode_)

   private:
    ast::lambda::ApplyVmFunction2Node* applyLambdaNode_;
  };

  class map final : public ExternalMethod1Node {
   public:
    map(ExpressionNode* receiverNode, ExpressionNode* mapperNode);
    Value executeGeneric(VmFrame& frame) override;
    VYL_EXTERNAL_NODE_CHILDREN(ExternalMethod1Node, applyLambdaNode_)

   private:
    ast::lambda::ApplyVmFunction1Node* applyLambdaNode_;
  };

  class toList final : public ExternalMethod0Node {
   public:
    using ExternalMethod0Node::ExternalMethod0Node;
    Value executeGeneric(VmFrame& frame) override;
  };

  class toListing final : public ExternalMethod0Node {
   public:
    using ExternalMethod0Node::ExternalMethod0Node;
    Value executeGeneric(VmFrame& frame) override;
  };
};

}  // namespace vyl::core::stdlib::base
