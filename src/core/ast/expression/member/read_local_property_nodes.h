// Reads without a receiver expression: `local` properties, names of undecided locality, and
// `super.name` and `super[key]`.
#pragma once

#include "core/ast/expression/member/read_property_node.h"
#include "core/ast/lambda/apply_vm_function_nodes.h"
#include "core/ast/vyl_node.h"
#include "core/runtime/identifier.h"

namespace vyl::core::ast::member {
class ObjectMember;
}
namespace vyl::core::runtime {
class VmObjectLike;
}

namespace vyl::core::ast::expression::member {

// A `local` property of the object body `levelsUp` lexical levels out. Its value is computed
// once per receiver and cached in the receiver under the member definition.
class ReadLocalPropertyNode final : public ExpressionNode {
 public:
  // `perOwner`: the body declares the local in a branch of a `when`, so objects made by the one
  // literal can hold another declaration of it, or none; the member is then looked up in each
  // owner instead of being kept from the first.
  ReadLocalPropertyNode(SourceSection section, const runtime::Identifier* name, int32_t levelsUp, bool needsConst,
                        bool perOwner = false)
      : ExpressionNode(std::move(section)),
        name_(name),
        levelsUp_(levelsUp),
        needsConst_(needsConst),
        perOwner_(perOwner) {}

  Value executeGeneric(VmFrame& frame) override;
  const runtime::Identifier* name() const { return name_; }
  int32_t levelsUp() const { return levelsUp_; }
  bool needsConst() const { return needsConst_; }

 private:
  ast::member::ObjectMember* getProperty(VmFrame& declaring, runtime::VmObjectLike* owner);

  const runtime::Identifier* name_;
  int32_t levelsUp_;
  bool needsConst_;
  bool perOwner_;
  ast::member::ObjectMember* property_ = nullptr;  // kept alive by the declaring object's members
};

// A name that one object body declares both `local` and not: on its first run it looks at the
// object levels up, puts the matching read in its own place and evaluates it. With `perOwner`
// (the declarations stand in the branches of a `when`) the objects of the one literal can hold
// either form, so it chooses again on every run.
class ReadAmbiguousLocalityPropertyNode final : public ExpressionNode {
 public:
  ReadAmbiguousLocalityPropertyNode(SourceSection section, const runtime::Identifier* name, int32_t levelsUp,
                                    bool needsConst, bool perOwner = false)
      : ExpressionNode(std::move(section)),
        name_(name),
        levelsUp_(levelsUp),
        needsConst_(needsConst),
        perOwner_(perOwner) {}

  Value executeGeneric(VmFrame& frame) override;
  ExpressionNode* getUnderlying(VmFrame& frame);
  ReadPropertyNode* getReadPropertyNode();
  ReadLocalPropertyNode* getReadLocalPropertyNode();
  VYL_NODE_CHILDREN(readPropertyNode_, readLocalPropertyNode_)

 private:
  const runtime::Identifier* name_;
  int32_t levelsUp_;
  bool needsConst_;
  bool perOwner_;
  ReadPropertyNode* readPropertyNode_ = nullptr;
  ReadLocalPropertyNode* readLocalPropertyNode_ = nullptr;
};

// `super.name`: the property as the parents of the current object define it, computed for the
// current receiver without the parent's type check and without caching.
class ReadSuperPropertyNode final : public ExpressionNode {
 public:
  ReadSuperPropertyNode(SourceSection section, const runtime::Identifier* propertyName, bool needsConst)
      : ExpressionNode(std::move(section)), propertyName_(propertyName), needsConst_(needsConst) {}

  Value executeGeneric(VmFrame& frame) override;
  const runtime::Identifier* propertyName() const { return propertyName_; }
  bool needsConst() const { return needsConst_; }

 private:
  const runtime::Identifier* propertyName_;
  bool needsConst_;
};

// `super[key]`: the element or entry as the parents define it, else the receiver's `default`
// applied to the key.
class ReadSuperEntryNode final : public ExpressionNode {
 public:
  ReadSuperEntryNode(SourceSection section, ExpressionNode* keyNode);

  Value executeGeneric(VmFrame& frame) override;
  VYL_NODE_CHILDREN(keyNode_, applyLambdaNode_)

 private:
  ExpressionNode* keyNode_;
  lambda::ApplyVmFunction1Node* applyLambdaNode_;
};

}  // namespace vyl::core::ast::expression::member
