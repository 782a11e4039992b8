// The natural order of comparable values.
#include "core/stdlib/base/value_order.h"

#include "core/ast/expression/binary/comparison_nodes.h"

namespace vyl::core::stdlib::base {

bool ValueOrder::compare(const ExternalMemberNode& node, const Value& a, const Value& b, bool greater) {
  namespace binary = ast::expression::binary;
  // An empty result means that the pair has no order. It must not be confused with false, which is
  // a valid answer and is returned.
  if (std::optional<bool> related = binary::relateForOrdering(a, b, greater)) return *related;
  throw binary::operatorNotDefined(node.exceptionBuilder(), greater ? ">" : "<", a, b);
}

}  // namespace vyl::core::stdlib::base
