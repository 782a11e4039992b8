// `VmTypes`: the typed results of specialising nodes (an Int, a Float or a Boolean exactly).
#pragma once

#include "core/ast/vyl_node.h"

namespace vyl::core::runtime {

// Each answers the plain value when the value is exactly of its kind (no widening of an Int
// to a Float), and otherwise raises the unexpected-result signal carrying the value itself,
// which the specialising node that asked catches to go on generically.
struct VmTypes {
  static bool expectBoolean(const Value& v) {
    if (!v.isBoolean()) throw ast::UnexpectedResultException{v};
    return v.asBoolean();
  }
  static int64_t expectLong(const Value& v) {
    if (!v.isInt()) throw ast::UnexpectedResultException{v};
    return v.asInt();
  }
  static double expectDouble(const Value& v) {
    if (!v.isFloat()) throw ast::UnexpectedResultException{v};
    return v.asFloat();
  }
};

}  // namespace vyl::core::runtime
