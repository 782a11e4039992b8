// Joining the parts of interpolated strings.
#include "core/ast/expression/literal/scalar_literal_nodes.h"

#include <span>
#include <string>
#include <vector>

namespace vyl::core::ast::expression::literal {

InterpolatedStringLiteralNode::InterpolatedStringLiteralNode(SourceSection section, std::vector<ExpressionNode*> parts)
    : ExpressionNode(std::move(section)), parts_(std::move(parts)) {
  for (ExpressionNode* p : parts_) adopt(p);
}

// The parts' values are held until the result is made from them in one allocation; a few
// parts, the usual case, are held on the stack.
Value InterpolatedStringLiteralNode::executeGeneric(VmFrame& frame) {
  if (parts_.empty()) return runtime::makeString(u"");
  constexpr size_t INLINE_PARTS = 8;
  const size_t count = parts_.size();
  Value inlineValues[INLINE_PARTS];
  const runtime::VmString* inlineStrings[INLINE_PARTS];
  std::vector<Value> heapValues;
  std::vector<const runtime::VmString*> heapStrings;
  Value* values = inlineValues;
  const runtime::VmString** strings = inlineStrings;
  if (count > INLINE_PARTS) {
    heapValues.resize(count);
    heapStrings.resize(count);
    values = heapValues.data();
    strings = heapStrings.data();
  }
  for (size_t i = 0; i < count; ++i) {
    values[i] = parts_[i]->executeGeneric(frame);
    if (!values[i].isString()) throw exceptionBuilder().bug("String part did not evaluate to a String.").build();
    strings[i] = values[i].asString();
  }
  return Value::ofString(runtime::VmString::concat(std::span<const runtime::VmString* const>(strings, count)));
}

}  // namespace vyl::core::ast::expression::literal
