// The bases of every node that implements an `external` member of the standard library, their
// factory interfaces, and the node that stands for a member whose family is not built yet.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "core/ast/vyl_node.h"

namespace vyl::core::stdlib {

using ast::ExpressionNode;
using ast::VmFrame;
using runtime::Ref;
using runtime::SourceSection;
using runtime::Value;

// A member node evaluates its receiver child, then its argument children in parameter order,
// each exactly once, and then picks its case by the kinds of the values. Nodes made by a
// registry carry no source section: errors at them are located by their callers' frames.
class ExternalMemberNode : public ExpressionNode {
 public:
  explicit ExternalMemberNode(ExpressionNode* receiverNode)
      : ExpressionNode(SourceSection::unavailable()), receiverNode_(adopt(receiverNode)) {}

  // The name of the root node that holds this node: the member's qualified name, such as
  // `vyl.base#List.map`, the same string as its registry key.
  std::string getQualifiedMemberName() const;

 // A receiver (or a zero-parameter method's receiver) that none of the node's cases takes: an
  // internal error naming the member and the value's class.
  [[noreturn, gnu::cold]] void unsupported(const Value& receiver) const;

 protected:
  ExpressionNode* receiverNode_;
};

class ExternalPropertyNode : public ExternalMemberNode {
 public:
  using ExternalMemberNode::ExternalMemberNode;
  // Instrumentation never wraps a property body.
  bool isInstrumentable() const override { return false; }
  // Whether the node's value depends on nothing but the receiver it reads from the frame (the
  // nodes made of one evaluation function): a read of the property then needs no frame, and
  // gets the value from `executeOnReceiver`.
  bool readsOnlyTheReceiver() const;
  // The value `executeGeneric` gives in a frame whose receiver is `receiver`; only for a node
  // that `readsOnlyTheReceiver`.
  virtual Value executeOnReceiver(const Value& receiver);
  VYL_NODE_CHILDREN(receiverNode_)

  // Every factory is a static object used through this base and never destroyed through it:
  // with a trivial destructor each is built at compile time, with no destruction registered at
  // start and run at exit (the same holds for the factories of the method nodes below).
  struct Factory {
    virtual ExternalPropertyNode* create(ExpressionNode* receiverNode) const = 0;

   protected:
    ~Factory() = default;
  };

 protected:
  // Whether `executeGeneric` is `executeOnReceiver` of the value of the receiver node.
  virtual bool evaluatesTheReceiverOnly() const { return false; }
};

class ExternalMethodNode : public ExternalMemberNode {
 public:
  using ExternalMemberNode::ExternalMemberNode;

 // The "methodNotDefinedN" error for argument values that no case of the node takes; the
  // receiver is not shown. Raised at this node.
  [[noreturn, gnu::cold]] void fallbackN(const Value* arguments, int count) const;
};

class ExternalMethod0Node : public ExternalMethodNode {
 public:
  using ExternalMethodNode::ExternalMethodNode;
  VYL_NODE_CHILDREN(receiverNode_)

  struct Factory {
    virtual ExternalMethod0Node* create(ExpressionNode* receiverNode) const = 0;

   protected:
    ~Factory() = default;
  };
};

class ExternalMethod1Node : public ExternalMethodNode {
 public:
  ExternalMethod1Node(ExpressionNode* receiverNode, ExpressionNode* arg1Node)
      : ExternalMethodNode(receiverNode), arg1Node_(adopt(arg1Node)) {}
  VYL_NODE_CHILDREN(receiverNode_, arg1Node_)

  struct Factory {
    virtual ExternalMethod1Node* create(ExpressionNode* receiverNode, ExpressionNode* arg1Node) const = 0;

   protected:
    ~Factory() = default;
  };

 public:
  [[noreturn]] void fallback(const Value& receiver, const Value& arg1) const {
    const Value args[] = {arg1};
    fallbackN(args, 1);
  }

 protected:
  ExpressionNode* arg1Node_;
};

class ExternalMethod2Node : public ExternalMethodNode {
 public:
  ExternalMethod2Node(ExpressionNode* receiverNode, ExpressionNode* arg1Node, ExpressionNode* arg2Node)
      : ExternalMethodNode(receiverNode), arg1Node_(adopt(arg1Node)), arg2Node_(adopt(arg2Node)) {}
  VYL_NODE_CHILDREN(receiverNode_, arg1Node_, arg2Node_)

  struct Factory {
    virtual ExternalMethod2Node* create(ExpressionNode* receiverNode, ExpressionNode* arg1Node,
                                        ExpressionNode* arg2Node) const = 0;

   protected:
    ~Factory() = default;
  };

 public:
  [[noreturn]] void fallback(const Value& receiver, const Value& arg1, const Value& arg2) const {
    const Value args[] = {arg1, arg2};
    fallbackN(args, 2);
  }

 protected:
  ExpressionNode* arg1Node_;
  ExpressionNode* arg2Node_;
};

class ExternalMethod3Node : public ExternalMethodNode {
 public:
  ExternalMethod3Node(ExpressionNode* receiverNode, ExpressionNode* arg1Node, ExpressionNode* arg2Node,
                      ExpressionNode* arg3Node)
      : ExternalMethodNode(receiverNode), arg1Node_(adopt(arg1Node)), arg2Node_(adopt(arg2Node)),
        arg3Node_(adopt(arg3Node)) {}
  VYL_NODE_CHILDREN(receiverNode_, arg1Node_, arg2Node_, arg3Node_)

  struct Factory {
    virtual ExternalMethod3Node* create(ExpressionNode* receiverNode, ExpressionNode* arg1Node,
                                        ExpressionNode* arg2Node, ExpressionNode* arg3Node) const = 0;

   protected:
    ~Factory() = default;
  };

 public:
  [[noreturn]] void fallback(const Value& receiver, const Value& arg1, const Value& arg2, const Value& arg3) const {
    const Value args[] = {arg1, arg2, arg3};
    fallbackN(args, 3);
  }

 protected:
  ExpressionNode* arg1Node_;
  ExpressionNode* arg2Node_;
  ExpressionNode* arg3Node_;
};

class ExternalMethod4Node : public ExternalMethodNode {
 public:
  ExternalMethod4Node(ExpressionNode* receiverNode, ExpressionNode* arg1Node, ExpressionNode* arg2Node,
                      ExpressionNode* arg3Node, ExpressionNode* arg4Node)
      : ExternalMethodNode(receiverNode), arg1Node_(adopt(arg1Node)), arg2Node_(adopt(arg2Node)),
        arg3Node_(adopt(arg3Node)), arg4Node_(adopt(arg4Node)) {}
  VYL_NODE_CHILDREN(receiverNode_, arg1Node_, arg2Node_, arg3Node_, arg4Node_)

  struct Factory {
    virtual ExternalMethod4Node* create(ExpressionNode* receiverNode, ExpressionNode* arg1Node,
                                        ExpressionNode* arg2Node, ExpressionNode* arg3Node,
                                        ExpressionNode* arg4Node) const = 0;

   protected:
    ~Factory() = default;
  };

 public:
  [[noreturn]] void fallback(const Value& receiver, const Value& arg1, const Value& arg2, const Value& arg3,
                             const Value& arg4) const {
    const Value args[] = {arg1, arg2, arg3, arg4};
    fallbackN(args, 4);
  }

 protected:
  ExpressionNode* arg1Node_;
  ExpressionNode* arg2Node_;
  ExpressionNode* arg3Node_;
  ExpressionNode* arg4Node_;
};

class ExternalMethod5Node : public ExternalMethodNode {
 public:
  ExternalMethod5Node(ExpressionNode* receiverNode, ExpressionNode* arg1Node, ExpressionNode* arg2Node,
                      ExpressionNode* arg3Node, ExpressionNode* arg4Node, ExpressionNode* arg5Node)
      : ExternalMethodNode(receiverNode), arg1Node_(adopt(arg1Node)), arg2Node_(adopt(arg2Node)),
        arg3Node_(adopt(arg3Node)), arg4Node_(adopt(arg4Node)), arg5Node_(adopt(arg5Node)) {}
  VYL_NODE_CHILDREN(receiverNode_, arg1Node_, arg2Node_, arg3Node_, arg4Node_, arg5Node_)

  struct Factory {
    virtual ExternalMethod5Node* create(ExpressionNode* receiverNode, ExpressionNode* arg1Node,
                                        ExpressionNode* arg2Node, ExpressionNode* arg3Node,
                                        ExpressionNode* arg4Node, ExpressionNode* arg5Node) const = 0;

   protected:
    ~Factory() = default;
  };

 public:
  [[noreturn]] void fallback(const Value& receiver, const Value& arg1, const Value& arg2, const Value& arg3,
                             const Value& arg4, const Value& arg5) const {
    const Value args[] = {arg1, arg2, arg3, arg4, arg5};
    fallbackN(args, 5);
  }

 protected:
  ExpressionNode* arg1Node_;
  ExpressionNode* arg2Node_;
  ExpressionNode* arg3Node_;
  ExpressionNode* arg4Node_;
  ExpressionNode* arg5Node_;
};

// Lists a member node's inner nodes before the children of its base (inner nodes first, then
// the receiver and the arguments).
#define VYL_EXTERNAL_NODE_CHILDREN(Base, ...)                                                   \
  void forEachChild(const ::vyl::core::ast::VylNode::ChildFn& f) const override {            \
    std::apply([&](const auto&... c) { (::vyl::core::ast::detail::visitChild(f, c), ...); },   \
               std::tie(__VA_ARGS__));                                                         \
    Base::forEachChild(f);                                                                     \
  }                                                                                            \
  bool replaceChild(::vyl::core::ast::VylNode* child, ::vyl::core::ast::VylNode* replacement) \
      override {                                                                               \
    return std::apply(                                                                         \
               [&](auto&... c) { return (::vyl::core::ast::detail::replaceIn(c, child, replacement) || ...); }, \
               std::tie(__VA_ARGS__)) ||                                                       \
           Base::replaceChild(child, replacement);                                             \
  }

// Raises the internal error "`<qualified name>` is not implemented yet.", the body of every
// member whose node family is not built yet (so that its module loads; each family replaces
// these bindings as it lands).
[[noreturn, gnu::cold]] void raiseNotImplemented(const ExternalMemberNode& node);

template <class Base>
class NotImplementedNode final : public Base {
 public:
  using Base::Base;
  Value executeGeneric(VmFrame&) override { raiseNotImplemented(*this); }
};

}  // namespace vyl::core::stdlib
