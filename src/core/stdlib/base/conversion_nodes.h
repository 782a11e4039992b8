// The conversions between typed objects, dynamic objects and maps: `Typed.toDynamic`,
// `Dynamic.toTyped` and `Map.toTyped`. Each new object delegates its properties to the source
// object kept in its extra storage, so nothing is evaluated by the conversion itself.
#pragma once

#include "core/stdlib/member_node_templates.h"

namespace vyl::core::stdlib::base {

namespace conversion_members {
Value typedToDynamic(Method0Base<>&, const Value&);
Value dynamicToTyped(Method1Base<>&, const Value&, const Value&);
Value mapToTyped(Method1Base<>&, const Value&, const Value&);
}  // namespace conversion_members

struct ConversionNodes {
  ConversionNodes() = delete;
  using typedToDynamic = Method0<&conversion_members::typedToDynamic>;
  using dynamicToTyped = Method1<&conversion_members::dynamicToTyped>;
  using mapToTyped = Method1<&conversion_members::mapToTyped>;
};

}  // namespace vyl::core::stdlib::base
