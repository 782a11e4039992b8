// `MapNodes`: the members of `Map`. Entries are visited in the order their keys were first
// inserted; results that are maps keep that order.
#pragma once

#include "core/ast/lambda/apply_vm_function_nodes.h"
#include "core/stdlib/member_node_templates.h"

namespace vyl::core::stdlib::base {

namespace map_members {
using ast::lambda::ApplyVmFunction2Node;
using ast::lambda::ApplyVmFunction3Node;
using P = PropertyBase<>;
using M0 = Method0Base<>;
using M1 = Method1Base<>;
using M1F2 = Method1Base<ApplyVmFunction2Node>;
using M2 = Method2Base<>;
using M2F3 = Method2Base<ApplyVmFunction3Node>;

// Declares one function for each `Map` member and turns it into a node class by passing its
// address to a `Property`, `Method0`, `Method1` or `Method2` template. The functions take the node
// first, then the receiver, then the arguments as values, so they evaluate no operand expressions
// themselves. The node parameter gives access to error reporting and, for members with a callback,
// to the inner node that applies it.
Value length(P&, const Value&);
Value isEmpty(P&, const Value&);
Value isNotEmpty(P&, const Value&);
Value keys(P&, const Value&);
Value values(P&, const Value&);
Value entries(P&, const Value&);
Value toMap(M0&, const Value&);
Value toDynamic(M0&, const Value&);
Value toMapping(M0&, const Value&);
Value getOrNull(M1&, const Value&, const Value&);
Value containsKey(M1&, const Value&, const Value&);
Value containsValue(M1&, const Value&, const Value&);
Value remove(M1&, const Value&, const Value&);
// From here to `any` the callback receives a key and a value, hence a node type built on
// `ApplyVmFunction2Node`; the definitions reach that applier through `inner1()`.
Value filter(M1F2&, const Value&, const Value&);
Value map(M1F2&, const Value&, const Value&);
Value mapKeys(M1F2&, const Value&, const Value&);
Value mapValues(M1F2&, const Value&, const Value&);
Value flatMap(M1F2&, const Value&, const Value&);
Value every(M1F2&, const Value&, const Value&);
Value any(M1F2&, const Value&, const Value&);
Value put(M2&, const Value&, const Value&, const Value&);
// The callback takes accumulator, key and value, so this one needs the three-argument applier.
Value fold(M2F3&, const Value&, const Value&, const Value&);
}  // namespace map_members

// A function's node parameter and the template arguments used here must name the same arity and
// inner node: `filter` takes `M1F2&` and is therefore wrapped as `Method1` with
// `ApplyVmFunction2Node`. Change both together.
struct MapNodes {
  // The struct only groups type names, so no instance can be made.
  MapNodes() = delete;
  using ApplyVmFunction2Node = map_members::ApplyVmFunction2Node;
  using length = Property<&map_members::length>;
  using isEmpty = Property<&map_members::isEmpty>;
  using isNotEmpty = Property<&map_members::isNotEmpty>;
  using keys = Property<&map_members::keys>;
  using values = Property<&map_members::values>;
  using entries = Property<&map_members::entries>;
  using toMap = Method0<&map_members::toMap>;
  using toDynamic = Method0<&map_members::toDynamic>;
  using toMapping = Method0<&map_members::toMapping>;
  using getOrNull = Method1<&map_members::getOrNull>;
  using containsKey = Method1<&map_members::containsKey>;
  using containsValue = Method1<&map_members::containsValue>;
  using remove = Method1<&map_members::remove>;
  using filter = Method1<&map_members::filter, ApplyVmFunction2Node>;
  using map = Method1<&map_members::map, ApplyVmFunction2Node>;
  using mapKeys = Method1<&map_members::mapKeys, ApplyVmFunction2Node>;
  using mapValues = Method1<&map_members::mapValues, ApplyVmFunction2Node>;
  using flatMap = Method1<&map_members::flatMap, ApplyVmFunction2Node>;
  using every = Method1<&map_members::every, ApplyVmFunction2Node>;
  using any = Method1<&map_members::any, ApplyVmFunction2Node>;
  using put = Method2<&map_members::put>;
  using fold = Method2<&map_members::fold, map_members::ApplyVmFunction3Node>;
};

}  // namespace vyl::core::stdlib::base
