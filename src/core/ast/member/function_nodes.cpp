// Function bodies, object methods and unresolved function literals.
#include "core/ast/member/function_nodes.h"

#include <typeinfo>

#include "core/ast/node_arena.h"
#include "core/ast/type/constrained_type_node.h"
#include "core/ast/type/scalar_type_nodes.h"
#include "core/ast/type/type_alias_type_node.h"
#include "core/runtime/vm_utils_build.h"

namespace vyl::core::ast::member {

namespace {

// See `FunctionNode::parameterChecks_`.
constexpr uint8_t kRunTheCheck = 0xFD;

// The tag of the values that `node` passes unchanged when the check is nothing more than a tag
// test, whether or not the check is eager; `unchecked` for a type that takes every value as it is.
// The node classes are final, so their exact type says what the check is.
uint8_t inlineCheckOf(const type::TypeNode* node, uint8_t unchecked, uint8_t askTheNode) {
  if (!node) return askTheNode;
  // A use of an alias without type arguments checks a value as its body does (the base module's
  // `Char` aside, which passes a one-character string at a glance), and stores what the body's
  // check answers: a body that is a tag test is that tag test.
  while (typeid(*node) == typeid(type::TypeAliasTypeNode)) {
    auto* use = static_cast<const type::TypeAliasTypeNode*>(node);
    if (!use->typeArgumentNodes().empty() || use->isUseOfBaseChar()) return askTheNode;
    node = use->aliasedTypeNode();
  }
  // A constrained type never passes a value at a glance: its constraints must run.
  if (typeid(*node) == typeid(type::ConstrainedTypeNode)) return kRunTheCheck;
  const std::type_info& type = typeid(*node);
  if (type == typeid(type::IntTypeNode)) return static_cast<uint8_t>(runtime::ValueTag::Int);
  if (type == typeid(type::StringTypeNode)) return static_cast<uint8_t>(runtime::ValueTag::String);
  if (type == typeid(type::BooleanTypeNode)) return static_cast<uint8_t>(runtime::ValueTag::Boolean);
  if (type == typeid(type::FloatTypeNode)) return static_cast<uint8_t>(runtime::ValueTag::Float);
  if (type == typeid(type::UnknownTypeNode)) return unchecked;
  return askTheNode;
}

// A parameter whose value the inline tag test did not settle. A class, a nullable, a union, a
// collection type (`mayPassAtOnce`): when the value passes at a glance, the check would answer
// the value itself, so it is stored without running the check. Any other value goes to the type
// node, which raises the mismatch or stores what the check answers. Out of line, so that the
// call's loop over its parameters stays as small as it is for the scalar and untyped ones.
[[gnu::noinline]] void bindChecked(VmFrame& frame, type::TypeNode* node, const Value& argument, bool mayPassAtOnce) {
  if (mayPassAtOnce && node->quickCheck(argument) == type::TypeNode::QuickAnswer::Pass) {
    frame.slot(static_cast<uint32_t>(node->writeSlot())) = argument;
  } else {
    node->executeAndSet(frame, argument);
  }
}

}  // namespace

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
  parameterChecks_.reserve(parameterTypeNodes_.size());
  for (type::TypeNode* t : parameterTypeNodes_) parameterChecks_.push_back(inlineCheckOf(t, kAnyValue, kAskTheNode));
  // An untyped result is never checked, so only the tag tests matter here.
  returnCheck_ = inlineCheckOf(checkedReturnTypeNode_, kAskTheNode, kAskTheNode);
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
  const size_t parameters = parameterTypeNodes_.size();
  for (size_t i = 0; i < parameters; ++i) {
    type::TypeNode* node = parameterTypeNodes_[i];
    const Value& argument = args[i + 2];
    // A check that passes stores the argument itself into the node's slot, as the node would.
    const uint8_t check = parameterChecks_[i];
    const auto slot = static_cast<uint32_t>(node->writeSlot());
    if ((check == static_cast<uint8_t>(argument.tag()) || check == kAnyValue) && slot < frame.slotCount()) [[likely]] {
      frame.slot(slot) = argument;
    } else {
      bindChecked(frame, node, argument, check == kAskTheNode && slot < frame.slotCount());
    }
  }
  // One named result, so that the body writes it straight into the caller's.
  Value result = bodyNode_->executeGeneric(frame);
  if (checkedReturnTypeNode_ && returnCheck_ != static_cast<uint8_t>(result.tag()))
    result = checkedReturnTypeNode_->execute(frame, result);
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
