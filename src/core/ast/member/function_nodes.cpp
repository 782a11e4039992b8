// Function bodies, object methods and unresolved function literals.
#include "core/ast/member/function_nodes.h"

#include "core/ast/node_arena.h"
#include "core/ast/type/constrained_type_node.h"
#include "core/runtime/vm_utils_build.h"

namespace vyl::core::ast::member {

FunctionNode::FunctionNode(FrameDescriptor descriptor, runtime::Ref<Member> member, int32_t paramCount,
                           std::vector<type::TypeNode*> parameterTypeNodes, type::TypeNode* returnTypeNode,
                           bool isReturnTypeChecked, ExpressionNode* bodyNode)
    : RegularMemberNode(std::move(descriptor), std::move(member), bodyNode),
      paramCount_(paramCount),
      parameterTypeNodes_(std::move(parameterTypeNodes)),
      checkedReturnTypeNode_(isReturnTypeChecked ? returnTypeNode : nullptr),
      returnTypeNode_(returnTypeNode),
      totalParamCount_(static_cast<uint32_t>(paramCount) + 2) {
  for (type::TypeNode* t : parameterTypeNodes_) adopt(t);
  adopt(checkedReturnTypeNode_);
  for (type::TypeNode* t : parameterTypeNodes_) {
    type::TypeNodeVisitor visitor([&](const type::TypeNode* node) {
      if (dynamic_cast<const type::ConstrainedTypeNode*>(node)) constrainedParameters_ = true;
      return !constrainedParameters_;
    });
    if (t) t->acceptTypeNode(true, visitor);
  }
}

Value FunctionNode::executeImpl(VmFrame& frame) {
  uint32_t argumentCount = frame.argumentCount();
  if (argumentCount != totalParamCount_) {
    throw exceptionBuilder()
        .evalError("wrongFunctionArgumentCount",
                   {runtime::MessageArgument::ofInt(paramCount_),
                    runtime::MessageArgument::ofInt(static_cast<int64_t>(argumentCount) - 2)})
        .build();
  }
  const Value* args = frame.arguments();
  // A parameter's constraint may name any parameter of the function, a later one or its own
  // included. Before any check runs, each slot holds its argument as the caller passed it, so
  // that such a name reads that argument, never an unwritten slot; each check then stores its
  // checked value in turn.
  if (constrainedParameters_) {
    for (size_t i = 0; i < parameterTypeNodes_.size(); ++i) {
      int32_t slot = parameterTypeNodes_[i]->writeSlot();
      if (slot >= 0) frame.slot(static_cast<uint32_t>(slot)) = args[i + 2];
    }
  }
  for (size_t i = 0; i < parameterTypeNodes_.size(); ++i) parameterTypeNodes_[i]->executeAndSet(frame, args[i + 2]);
  Value result = bodyNode_->executeGeneric(frame);
  if (checkedReturnTypeNode_) return checkedReturnTypeNode_->execute(frame, result);
  return result;
}

std::string FunctionNode::getCallSignature() const {
  std::string text = member_->getName() ? member_->getName()->toString() : std::string();
  text += "(";
  const FrameDescriptor& d = frameDescriptor();
  for (int32_t i = 0; i < paramCount_ && i < d.slotCount(); ++i) {
    if (i > 0) text += ", ";
    if (const runtime::Identifier* name = d.slot(i).name) text += name->toString();
  }
  text += ")";
  return text;
}

ObjectMethodNode::ObjectMethodNode(FrameDescriptor descriptor, runtime::Ref<Member> member, int32_t parameterCount,
                                   std::vector<type::UnresolvedTypeNode*> unresolvedParameterTypeNodes,
                                   type::UnresolvedTypeNode* unresolvedReturnTypeNode, ExpressionNode* bodyNode)
    : RegularMemberNode(std::move(descriptor), std::move(member), bodyNode),
      parameterCount_(parameterCount),
      unresolvedParameterTypeNodes_(std::move(unresolvedParameterTypeNodes)),
      unresolvedReturnTypeNode_(adopt(unresolvedReturnTypeNode)) {
  for (type::UnresolvedTypeNode* t : unresolvedParameterTypeNodes_) adopt(t);
}

Value ObjectMethodNode::executeImpl(VmFrame& frame) {
  if (!functionNode_) {
    std::vector<type::TypeNode*> parameterTypes =
        runtime::resolveParameterTypes(frame, frameDescriptor(), unresolvedParameterTypeNodes_);
    type::TypeNode* returnType = unresolvedReturnTypeNode_ ? unresolvedReturnTypeNode_->execute(frame) : nullptr;
    // The body moves under the function node, which runs it from now on.
    functionNode_ = makeNode<FunctionNode>(frameDescriptor(), member_, parameterCount_, std::move(parameterTypes),
                                           returnType, true, bodyNode_);
  }
  return Value();
}

FunctionNode* ObjectMethodNode::getFunctionNode(const Value& declaringObject) {
  if (!functionNode_) {
    Value args[2] = {declaringObject, declaringObject};
    call(args, 2);
  }
  return functionNode_;
}

UnresolvedFunctionNode::UnresolvedFunctionNode(SourceSection section, FrameDescriptor descriptor,
                                               runtime::Ref<Lambda> member,
                                               std::vector<type::UnresolvedTypeNode*> unresolvedParameterTypeNodes,
                                               type::UnresolvedTypeNode* unresolvedReturnTypeNode,
                                               ExpressionNode* bodyNode, int32_t parameterCount)
    : VylNode(std::move(section)),
      descriptor_(std::move(descriptor)),
      member_(std::move(member)),
      unresolvedParameterTypeNodes_(std::move(unresolvedParameterTypeNodes)),
      unresolvedReturnTypeNode_(adopt(unresolvedReturnTypeNode)),
      bodyNode_(bodyNode),
      parameterCount_(parameterCount) {
  for (type::UnresolvedTypeNode* t : unresolvedParameterTypeNodes_) adopt(t);
}

FunctionNode* UnresolvedFunctionNode::execute(VmFrame& frame) {
  std::vector<type::TypeNode*> parameterTypes =
      runtime::resolveParameterTypes(frame, descriptor_, unresolvedParameterTypeNodes_);
  type::TypeNode* returnType = unresolvedReturnTypeNode_ ? unresolvedReturnTypeNode_->execute(frame) : nullptr;
  return makeNode<FunctionNode>(descriptor_, member_, parameterCount_, std::move(parameterTypes), returnType, true,
                                bodyNode_);
}

}  // namespace vyl::core::ast::member
