// The natural order of values that `<` and `>` define (Strings by UTF-16 units, Ints and Floats
// by value, durations and data sizes by magnitude), for the ordering members of collections.
#pragma once

#include "core/stdlib/external_member_node.h"

namespace vyl::core::stdlib::base {

struct ValueOrder {
  // `a > b` when `greater`, else `a < b`; a pair that cannot be compared raises the operator's
  // "operatorNotDefined2" error at `node`.
  static bool compare(const ExternalMemberNode& node, const Value& a, const Value& b, bool greater);
};

}  // namespace vyl::core::stdlib::base
