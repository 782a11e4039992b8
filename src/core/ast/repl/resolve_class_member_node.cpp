// Resolving a declaration typed at the prompt.
#include "core/ast/repl/resolve_class_member_node.h"

#include "core/ast/member/class_member.h"
#include "core/runtime/vm_class.h"

namespace vyl::core::ast::repl {

// Resolves one declaration against the class given at construction and answers the resulting
// member as a value. The node holds a `Ref` to that class, so the class is still there when the
// declaration is executed.
ResolveClassMemberNode::ResolveClassMemberNode(member::UnresolvedClassMemberNode* unresolvedNode,
                                               runtime::Ref<runtime::VmClass> clazz)
    : VylRootNode(unresolvedNode->getSourceSection()), unresolvedNode_(adopt(unresolvedNode)), clazz_(std::move(clazz)) {}

Value ResolveClassMemberNode::executeImpl(VmFrame& frame) {
  runtime::Ref<member::ClassMember> m = unresolvedNode_->execute(frame, clazz_.get());
  return Value::of(std::move(m));
}

}  // namespace vyl::core::ast::repl
