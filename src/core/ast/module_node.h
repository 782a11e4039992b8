// `ModuleNode`: the root node that evaluates a whole module body into the module object.
#pragma once

#include <string>

#include "core/ast/vyl_root_node.h"

namespace vyl::core::ast {

// Called once per module with [module object, module object]; the body (a `ClassNode` for the
// module's class, or the amending node of an `amends` module) fills the object in place.
class ModuleNode final : public VylRootNode {
 public:
  ModuleNode(SourceSection section, std::string moduleName, ExpressionNode* moduleNode)
      : VylRootNode(std::move(section)), moduleName_(std::move(moduleName)), moduleNode_(adopt(moduleNode)) {}

  std::string getName() const override { return moduleName_; }
  // A class result gives its prototype: for a module's class, the module object itself.
  Value executeImpl(VmFrame& frame) override;
  VYL_NODE_CHILDREN(moduleNode_)

 private:
  std::string moduleName_;
  ExpressionNode* moduleNode_;
};

}  // namespace vyl::core::ast
