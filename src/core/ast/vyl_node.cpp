// Node base behaviour: error builders, text forms, replacement, typed evaluation defaults.
#include "core/ast/vyl_node.h"

#include <stdexcept>
#include <tuple>

namespace vyl::core::ast {

// A node class that can be asked for its short name has to override this; the base version reports
// a bug rather than return an empty or misleading name.
const char* VylNode::getShortName() const {
  throw runtime::VmExceptionBuilder().bug("Node class has no short name.").build();
}

runtime::VmExceptionBuilder VylNode::exceptionBuilder() const {
  runtime::VmExceptionBuilder b;
  b.withLocation(this);
  return b;
}

std::string VylNode::toString() const {
  const SourceSection& s = sourceSection_;
  std::string name = s.isAvailable() ? s.source()->name() : "<unavailable>";
  std::string line = s.isAvailable() ? std::to_string(s.startLine()) : "0";
  return "(" + name + ":" + line + ") " + runtime::utf16ToUtf8(s.characters());
}

void VylNode::replaceWith(VylNode* replacement) {
  // The parent fills its slot before the replacement's parent pointer is set, so a failed swap
  // throws and leaves the replacement untouched. A node without a parent ends in the same error.
  if (!parent_ || !parent_->replaceChild(this, replacement)) {
    throw runtime::VmExceptionBuilder().bug("Node to replace is not a child of its parent.").build();
  }
  replacement->parent_ = parent_;
}

int64_t ExpressionNode::executeInt(VmFrame& frame) {
  Value v = executeGeneric(frame);
  if (v.isInt()) return v.asInt();
  // The value travels inside the exception, so the parent that catches it can go on with the
  // result instead of evaluating the node a second time.
  throw UnexpectedResultException{std::move(v)};
}

double ExpressionNode::executeFloat(VmFrame& frame) {
  Value v = executeGeneric(frame);
  if (v.isFloat()) return v.asFloat();
  throw UnexpectedResultException{std::move(v)};
}

bool ExpressionNode::executeBoolean(VmFrame& frame) {
  Value v = executeGeneric(frame);
  if (v.isBoolean()) return v.asBoolean();
  throw UnexpectedResultException{std::move(v)};
}

}  // namespace vyl::core::ast
