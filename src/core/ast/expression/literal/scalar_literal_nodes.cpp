// Joining the parts of interpolated strings.
#include "core/ast/expression/literal/scalar_literal_nodes.h"

#include <string>

namespace vyl::core::ast::expression::literal {

InterpolatedStringLiteralNode::InterpolatedStringLiteralNode(SourceSection section, std::vector<ExpressionNode*> parts)
    : ExpressionNode(std::move(section)), parts_(std::move(parts)) {
  for (ExpressionNode* p : parts_) adopt(p);
}

Value InterpolatedStringLiteralNode::executeGeneric(VmFrame& frame) {
  if (parts_.empty()) return runtime::makeString(u"");
  std::u16string text;
  for (ExpressionNode* part : parts_) {
    Value v = part->executeGeneric(frame);
    if (!v.isString()) throw exceptionBuilder().bug("String part did not evaluate to a String.").build();
    text.append(v.asString()->view());
  }
  return runtime::makeString(text);
}

}  // namespace vyl::core::ast::expression::literal
