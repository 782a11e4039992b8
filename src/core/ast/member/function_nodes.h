// The bodies of methods and functions with the call convention's checks, object methods, and
// function literals before their types are resolved.
#pragma once

#include <string>
#include <vector>

#include "core/ast/member/member_body_nodes.h"
#include "core/ast/type/type_node.h"
#include "core/exported_declarations.h"

namespace vyl::core::ast::member {

class ClassMethod;
class Lambda;

// The root node of a class method, an object method, a function literal or an amended
// function value. Calls pass [receiver, owner, arguments...]; the body checks the count,
// binds argument i to parameter slot i through its type node (left to right, stopping at the
// first failure), runs the body and checks the result against the return type.
class FunctionNode final : public RegularMemberNode {
 public:
  FunctionNode(FrameDescriptor descriptor, runtime::Ref<Member> member, int32_t paramCount,
               std::vector<type::TypeNode*> parameterTypeNodes, type::TypeNode* returnTypeNode,
               bool isReturnTypeChecked, ExpressionNode* bodyNode);

  Value executeImpl(VmFrame& frame) override;

  int32_t paramCount() const { return paramCount_; }
  const std::vector<type::TypeNode*>& parameterTypeNodes() const { return parameterTypeNodes_; }
  type::TypeNode* returnTypeNode() const { return returnTypeNode_; }
  // The member's name with the parameter names: "f(a, b)".
  std::string getCallSignature() const;
  std::optional<std::string> callSignature() const override { return getCallSignature(); }
  // The embedding interface's description of the method `method` (whose body this is), declared
  // by `owner`; sets the owner of the method's type parameters to the result.
  std::unique_ptr<VClass::Method> exportMethod(const VClass& owner, const ClassMethod& method) const;

  VYL_NODE_CHILDREN(bodyNode_, parameterTypeNodes_, checkedReturnTypeNode_)

 private:
  int32_t paramCount_;
  std::vector<type::TypeNode*> parameterTypeNodes_;
  type::TypeNode* checkedReturnTypeNode_;
  type::TypeNode* returnTypeNode_;  // kept for signatures whether or not it is checked
  uint32_t totalParamCount_;
  // Whether a parameter's type has a constraint, which may read the parameters' slots.
  bool constrainedParameters_ = false;
  // The checks a call makes without asking the type node, one per parameter and one for the
  // result: the tag that a passing value has (`Int`, `Float`, `Boolean`, `String`: such a check
  // passes exactly the values of its tag and answers the value itself), `kAnyValue` for an
  // untyped parameter, `kRunTheCheck` for a constrained type (no value passes it at a glance),
  // `kAskTheNode` for every other type. A value that fails goes to its type node, which raises
  // the mismatch.
  static constexpr uint8_t kAnyValue = 0xFE;
  static constexpr uint8_t kAskTheNode = 0xFF;
  std::vector<uint8_t> parameterChecks_;
  uint8_t returnCheck_ = kAskTheNode;
};

// The body of a method declared in an object body. Its first execution, with the declaring
// object as receiver and owner, resolves the parameter and return types and builds the
// method's `FunctionNode`; later executions reuse it. A failed resolution is tried again.
class ObjectMethodNode final : public RegularMemberNode {
 public:
  ObjectMethodNode(FrameDescriptor descriptor, runtime::Ref<Member> member, int32_t parameterCount,
                   std::vector<type::UnresolvedTypeNode*> unresolvedParameterTypeNodes,
                   type::UnresolvedTypeNode* unresolvedReturnTypeNode, ExpressionNode* bodyNode);

  // Resolves the method (once) and answers nothing: the call target is `functionNode()`.
  Value executeImpl(VmFrame& frame) override;
  // The method's `FunctionNode`, resolved through a call with [object, object] the first time.
  FunctionNode* getFunctionNode(const Value& declaringObject);
  FunctionNode* functionNode() const { return functionNode_; }

  VYL_NODE_CHILDREN(bodyNode_, unresolvedParameterTypeNodes_, unresolvedReturnTypeNode_)

 private:
  int32_t parameterCount_;
  std::vector<type::UnresolvedTypeNode*> unresolvedParameterTypeNodes_;
  type::UnresolvedTypeNode* unresolvedReturnTypeNode_;
  FunctionNode* functionNode_ = nullptr;
};

// A function literal before its types are resolved: `execute` resolves them in the given frame
// and builds a new `FunctionNode` over the literal's descriptor, member and body.
class UnresolvedFunctionNode final : public VylNode {
 public:
  UnresolvedFunctionNode(SourceSection section, FrameDescriptor descriptor, runtime::Ref<Lambda> member,
                         std::vector<type::UnresolvedTypeNode*> unresolvedParameterTypeNodes,
                         type::UnresolvedTypeNode* unresolvedReturnTypeNode, ExpressionNode* bodyNode,
                         int32_t parameterCount);

  FunctionNode* execute(VmFrame& frame);
  int32_t parameterCount() const { return parameterCount_; }

  VYL_NODE_CHILDREN(unresolvedParameterTypeNodes_, unresolvedReturnTypeNode_)

 private:
  FrameDescriptor descriptor_;
  runtime::Ref<Lambda> member_;
  std::vector<type::UnresolvedTypeNode*> unresolvedParameterTypeNodes_;
  type::UnresolvedTypeNode* unresolvedReturnTypeNode_;
  ExpressionNode* bodyNode_;  // plain data: it becomes the body of the built `FunctionNode`
  int32_t parameterCount_;
};

}  // namespace vyl::core::ast::member
