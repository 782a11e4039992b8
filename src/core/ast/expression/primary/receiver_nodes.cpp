// `this`, the receiver, owner and key of the running member, `module` and `outer`.
#include "core/ast/expression/primary/receiver_nodes.h"

#include "core/ast/frame/vm_frame.h"
#include "core/ast/node_arena.h"
#include "core/runtime/vm_object_like.h"
#include "core/runtime/vm_utils.h"

namespace vyl::core::ast::expression::primary {

using runtime::VmObjectLike;
using runtime::VmUtils;

Value ThisNode::executeGeneric(VmFrame& frame) { return frame.receiver(); }

Value GetReceiverNode::executeGeneric(VmFrame& frame) { return frame.receiver(); }

Value GetOwnerNode::executeGeneric(VmFrame& frame) { return frame.owner(); }

Value GetMemberKeyNode::executeGeneric(VmFrame& frame) { return frame.argument(2); }

Value GetEnclosingReceiverNode::executeGeneric(VmFrame& frame) { return VmUtils::getReceiver(&frame, levelsUp_); }

// Walks from owner to owner through the enclosing frames until none is left, counting only scopes
// visible at parse time. With a visible owner, an invisible scope around it and the module
// outside, the count goes 0, 0, 1, and the replacement reads the receiver one level up.
Value GetModuleNode::executeGeneric(VmFrame& frame) {
  VmObjectLike* owner = runtime::asObjectLike(frame.owner());
  int32_t levelsUp = owner && owner->isParseTimeInvisibleScope() ? -1 : 0;
  while (owner) {
    VmFrame* enclosing = owner->getEnclosingFrame();
    owner = enclosing ? runtime::asObjectLike(enclosing->owner()) : nullptr;
    if (!owner) break;
    if (!owner->isParseTimeInvisibleScope()) ++levelsUp;
  }
  ExpressionNode* replacement;
  if (levelsUp <= 0) {
    replacement = makeNode<GetReceiverNode>();
  } else {
    replacement = makeNode<GetEnclosingReceiverNode>(SourceSection::unavailable(), levelsUp);
  }
  // A node without a parent has no place to be replaced in. The new node is evaluated in both
  // cases, so the first run already returns the module.
  if (parent()) replace(replacement);
  return replacement->executeGeneric(frame);
}

// A frame whose owner is not an object and an owner without an enclosing receiver both end in the
// same absent value, and so in the same error.
Value OuterNode::executeGeneric(VmFrame& frame) {
  VmObjectLike* owner = runtime::asObjectLike(frame.owner());
  Value outer = owner ? owner->getEnclosingReceiver() : Value();
  if (outer.isAbsent()) throw exceptionBuilder().evalError("noOuterScope").build();
  return outer;
}

}  // namespace vyl::core::ast::expression::primary
