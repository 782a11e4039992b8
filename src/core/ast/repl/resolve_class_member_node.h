// The root node with which the read-eval-print loop turns a declaration typed at the prompt
// into a member of its module's class.
#pragma once

#include "core/runtime/vm_class.h"
#include "core/ast/member/class_nodes.h"
#include "core/ast/vyl_root_node.h"

namespace vyl::core::ast::repl {

// Called once, with the loop's module object as receiver and owner; answers the member record
// (a `ClassProperty` or `ClassMethod`), which the loop adds to the class.
class ResolveClassMemberNode final : public VylRootNode {
 public:
  ResolveClassMemberNode(member::UnresolvedClassMemberNode* unresolvedNode, runtime::Ref<runtime::VmClass> clazz);

  std::string getName() const override { return unresolvedNode_->qualifiedName(); }
  const SourceSection& getSourceSection() const override { return unresolvedNode_->getSourceSection(); }
  Value executeImpl(VmFrame& frame) override;
  VYL_NODE_CHILDREN(unresolvedNode_)

 private:
  member::UnresolvedClassMemberNode* unresolvedNode_;
  runtime::Ref<runtime::VmClass> clazz_;
};

}  // namespace vyl::core::ast::repl
