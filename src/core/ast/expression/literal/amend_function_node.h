// Amending a function: the function values whose calls amend what the amended function returns.
#pragma once

#include <vector>

#include "core/ast/type/type_node.h"
#include "core/ast/vyl_node.h"
#include "core/runtime/heap_object.h"

namespace vyl::core::runtime {
class VmFunction;
}

namespace vyl::core::ast::expression::literal {

class ObjectLiteralNode;
using runtime::VmFunction;

// Made once per object literal, on its first function parent. `execute` makes a function of the
// parent's arity; a call of it calls the parent with the same arguments and amends the result
// with the literal's body. A function result is wrapped again, one level deeper, so the
// amendment lands on the first result that is not a function. A body with parameters binds
// them on the first call (checked by a `FunctionNode`), and every level sees those values; a
// body without is no scope of its own and amends the result in the frame the literal was
// evaluated in.
class AmendFunctionNode final : public VylNode {
 public:
  // What each function made here carries as extra storage: the function its next call invokes,
  // and the frame holding the body's parameter values once they are known. Never changed: the
  // setters make new contexts.
  class Context final : public runtime::HeapObject {
   public:
    Context(runtime::Ref<VmFunction> function, runtime::Ref<VmFrame> frame);
    ~Context() override;
    VmFunction* function() const { return function_.get(); }
    VmFrame* frame() const { return frame_.get(); }
    runtime::Ref<Context> setFrame(runtime::Ref<VmFrame> frame) const;
    runtime::Ref<Context> setFunction(runtime::Ref<VmFunction> function) const;

   private:
    runtime::Ref<VmFunction> function_;
    runtime::Ref<VmFrame> frame_;
  };

  // The body of the functions made here.
  class AmendFunctionBodyNode final : public ExpressionNode {
   public:
    // `literal` is `amendObjectNode` itself, kept apart from the child slot, which an instrument
    // may fill with a wrapper.
    AmendFunctionBodyNode(SourceSection section, ExpressionNode* amendObjectNode, ObjectLiteralNode* literal,
                          std::vector<int32_t> parameterSlots, VylRootNode* nextFunctionRootNode,
                          int32_t valueToAmendSlot)
        : ExpressionNode(std::move(section)),
          amendObjectNode_(adopt(amendObjectNode)),
          literal_(literal),
          parameterSlots_(std::move(parameterSlots)),
          nextFunctionRootNode_(nextFunctionRootNode),
          valueToAmendSlot_(valueToAmendSlot) {}
    Value executeGeneric(VmFrame& frame) override;
    VYL_NODE_CHILDREN(amendObjectNode_)

   private:
    ExpressionNode* amendObjectNode_;
    ObjectLiteralNode* literal_;
    std::vector<int32_t> parameterSlots_;
    VylRootNode* nextFunctionRootNode_;
    int32_t valueToAmendSlot_;
  };

  AmendFunctionNode(ObjectLiteralNode* literal, std::vector<type::TypeNode*> parameterTypeNodes);

  Value execute(VmFrame& frame, VmFunction* function);
  VylRootNode* initialFunctionRootNode() const { return initialFunctionRootNode_; }
  bool hasObjectParams() const { return hasObjectParams_; }

 private:
  VylRootNode* initialFunctionRootNode_;
  int32_t customThisSlot_ = -1;
  bool isCustomThisScope_;
  bool hasObjectParams_;
};

}  // namespace vyl::core::ast::expression::literal
