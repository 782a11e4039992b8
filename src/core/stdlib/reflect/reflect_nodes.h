// The external members of `vyl:reflect`: the functions that give declaration mirrors and build
// type mirrors, and the members of `Class`, `Type` and `DeclaredType`.
#pragma once

#include "core/stdlib/external_member_node.h"

namespace vyl::core::stdlib::reflect {

class ReflectNodes {
 public:
  ReflectNodes() = delete;

  // `Module(mod)`: the mirror of a module object; an object that amends a module is refused.
  class Module final : public ExternalMethod1Node {
   public:
    using ExternalMethod1Node::ExternalMethod1Node;
    Value executeGeneric(VmFrame& frame) override;
  };
  // `moduleOf(mod)`: the mirror of `mod` or of the nearest module it amends.
  class moduleOf final : public ExternalMethod1Node {
   public:
    using ExternalMethod1Node::ExternalMethod1Node;
    Value executeGeneric(VmFrame& frame) override;
  };
  class Class final : public ExternalMethod1Node {
   public:
    using ExternalMethod1Node::ExternalMethod1Node;
    Value executeGeneric(VmFrame& frame) override;
  };
  class TypeAlias final : public ExternalMethod1Node {
   public:
    using ExternalMethod1Node::ExternalMethod1Node;
    Value executeGeneric(VmFrame& frame) override;
  };
  // `DeclaredType(referent)`: unknown type arguments, one per type parameter of the referent.
  class DeclaredType final : public ExternalMethod1Node {
   public:
    using ExternalMethod1Node::ExternalMethod1Node;
    Value executeGeneric(VmFrame& frame) override;
  };
  class FunctionType final : public ExternalMethod2Node {
   public:
    using ExternalMethod2Node::ExternalMethod2Node;
    Value executeGeneric(VmFrame& frame) override;
  };
  class StringLiteralType final : public ExternalMethod1Node {
   public:
    using ExternalMethod1Node::ExternalMethod1Node;
    Value executeGeneric(VmFrame& frame) override;
  };
  class UnionType final : public ExternalMethod1Node {
   public:
    using ExternalMethod1Node::ExternalMethod1Node;
    Value executeGeneric(VmFrame& frame) override;
  };
  class TypeVariable final : public ExternalMethod1Node {
   public:
    using ExternalMethod1Node::ExternalMethod1Node;
    Value executeGeneric(VmFrame& frame) override;
  };

  enum class FixedType { Module, Nothing, Unknown };
  template <FixedType kType>
  class FixedTypeNode final : public ExternalPropertyNode {
   public:
    using ExternalPropertyNode::ExternalPropertyNode;
    Value executeGeneric(VmFrame& frame) override;
  };
  using moduleType = FixedTypeNode<FixedType::Module>;
  using nothingType = FixedTypeNode<FixedType::Nothing>;
  using unknownType = FixedTypeNode<FixedType::Unknown>;
};

class ClassNodes {
 public:
  ClassNodes() = delete;
  // A class that is neither abstract nor open has no subclass but itself.
  class isSubclassOf final : public ExternalMethod1Node {
   public:
    using ExternalMethod1Node::ExternalMethod1Node;
    Value executeGeneric(VmFrame& frame) override;
  };
};

class TypeNodes {
 public:
  TypeNodes() = delete;
  // The receiver when its class is `NullableType` itself, else a new nullable type of it.
  class nullable final : public ExternalPropertyNode {
   public:
    using ExternalPropertyNode::ExternalPropertyNode;
    Value executeGeneric(VmFrame& frame) override;
  };
};

class DeclaredTypeNodes {
 public:
  DeclaredTypeNodes() = delete;
  class withTypeArgument final : public ExternalMethod1Node {
   public:
    using ExternalMethod1Node::ExternalMethod1Node;
    Value executeGeneric(VmFrame& frame) override;
  };
  class withTypeArguments final : public ExternalMethod1Node {
   public:
    using ExternalMethod1Node::ExternalMethod1Node;
    Value executeGeneric(VmFrame& frame) override;
  };
};

}  // namespace vyl::core::stdlib::reflect
