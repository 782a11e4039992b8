// `DataSizeNodes` and `DurationNodes`: the members of `DataSize` and `Duration`.
#pragma once

#include "core/runtime/vm_data_size.h"
#include "core/stdlib/member_node_templates.h"

namespace vyl::core::stdlib::base {

namespace unit_members {
using P = PropertyBase<>;
using M0 = Method0Base<>;
using M1 = Method1Base<>;
using M2 = Method2Base<>;

// Only declarations: the bodies and their instantiations for `VmDataSize` and `VmDuration` are in
// unit_nodes.cpp. Another type argument would compile against this header but fail to link.
template <class Q> Value value(P&, const Value&);
template <class Q> Value unit(P&, const Value&);
template <class Q> Value isPositive(P&, const Value&);
// The receiver comes first, followed by as many arguments as the node base takes: none for
// `Method0Base`, one for `Method1Base`, two for `Method2Base`.
template <class Q> Value toUnit(M1&, const Value&, const Value&);
template <class Q> Value isBetween(M2&, const Value&, const Value&, const Value&);
Value isBinaryUnit(P&, const Value&);
Value isDecimalUnit(P&, const Value&);
Value toBinaryUnit(M0&, const Value&);
Value toDecimalUnit(M0&, const Value&);
Value isoString(P&, const Value&);
}  // namespace unit_members

// Each alias binds a function's address as a template argument, so the choice of function is fixed
// at compile time. The struct merely groups types, hence the deleted constructor.
struct DataSizeNodes {
  DataSizeNodes() = delete;
  using valueProperty = Property<&unit_members::value<runtime::VmDataSize>>;
  using unit = Property<&unit_members::unit<runtime::VmDataSize>>;
  using isPositive = Property<&unit_members::isPositive<runtime::VmDataSize>>;
  using isBinaryUnit = Property<&unit_members::isBinaryUnit>;
  using isDecimalUnit = Property<&unit_members::isDecimalUnit>;
  using toBinaryUnit = Method0<&unit_members::toBinaryUnit>;
  using toDecimalUnit = Method0<&unit_members::toDecimalUnit>;
  using toUnit = Method1<&unit_members::toUnit<runtime::VmDataSize>>;
  using isBetween = Method2<&unit_members::isBetween<runtime::VmDataSize>>;
};

// The shared members are the same templates as in `DataSizeNodes`, bound to the other quantity;
// `isoString` exists for durations alone.
struct DurationNodes {
  DurationNodes() = delete;
  using valueProperty = Property<&unit_members::value<runtime::VmDuration>>;
  using isoString = Property<&unit_members::isoString>;
  using unit = Property<&unit_members::unit<runtime::VmDuration>>;
  using isPositive = Property<&unit_members::isPositive<runtime::VmDuration>>;
  using toUnit = Method1<&unit_members::toUnit<runtime::VmDuration>>;
  using isBetween = Method2<&unit_members::isBetween<runtime::VmDuration>>;
};

}  // namespace vyl::core::stdlib::base
