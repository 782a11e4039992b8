// `ListingNodes`, `MappingNodes`, `DynamicNodes` and `TypedNodes`: the members of the object
// classes. Members that read one element, one entry or the length evaluate nothing else; `any`,
// `every` and `contains` stop at the deciding member; the others force every member first.
#pragma once

#include "core/ast/lambda/apply_vm_function_nodes.h"
#include "core/stdlib/member_node_templates.h"

namespace vyl::core::stdlib::base {

namespace object_members {
using ast::lambda::ApplyVmFunction1Node;
using ast::lambda::ApplyVmFunction2Node;
using ast::lambda::ApplyVmFunction3Node;
using P = PropertyBase<>;
using M0 = Method0Base<>;
using M1 = Method1Base<>;
using M1F = Method1Base<ApplyVmFunction1Node>;
using M1F2 = Method1Base<ApplyVmFunction2Node>;
using M2F2 = Method2Base<ApplyVmFunction2Node>;
using M2F3 = Method2Base<ApplyVmFunction3Node>;

// The type of the first parameter must agree with the alias that uses the function: `P` goes with
// `Property`, `M0` with `Method0`, and the `M1` and `M2` families with `Method1` and `Method2`.
Value listingLength(P&, const Value&);
Value listingIsEmpty(P&, const Value&);
Value listingIsNotEmpty(P&, const Value&);
Value listingLastIndex(P&, const Value&);
Value listingFirst(P&, const Value&);
Value listingFirstOrNull(P&, const Value&);
Value listingLast(P&, const Value&);
Value listingLastOrNull(P&, const Value&);
Value listingSingle(P&, const Value&);
Value listingSingleOrNull(P&, const Value&);
Value listingDistinct(P&, const Value&);
Value listingGetOrNull(M1&, const Value&, const Value&);
// `M1F` carries a child node that calls a function of one argument. Here it applies `default` to
// the index; in `listingAny` and `listingEvery` it runs the test on an element.
Value listingGetOrDefault(M1F&, const Value&, const Value&);
Value listingAny(M1F&, const Value&, const Value&);
Value listingEvery(M1F&, const Value&, const Value&);
Value listingContains(M1&, const Value&, const Value&);
Value listingJoin(M1&, const Value&, const Value&);
Value listingIsDistinctBy(M1F&, const Value&, const Value&);
Value listingDistinctBy(M1F&, const Value&, const Value&);
// The arguments after the receiver are the initial value and the function. The function takes two
// arguments, accumulator and element, hence `M2F2`.
Value listingFold(M2F2&, const Value&, const Value&, const Value&);
// Needs the three-argument child node, because the index is passed along with the accumulator and
// the element.
Value listingFoldIndexed(M2F3&, const Value&, const Value&, const Value&);
Value listingToList(M0&, const Value&);
Value listingToSet(M0&, const Value&);

Value mappingIsEmpty(P&, const Value&);
Value mappingIsNotEmpty(P&, const Value&);
// Counts the entry keys, so a mapping that has only properties has length 0.
Value mappingLength(P&, const Value&);
Value mappingKeys(P&, const Value&);
Value mappingContainsKey(M1&, const Value&, const Value&);
Value mappingContainsValue(M1&, const Value&, const Value&);
Value mappingGetOrNull(M1&, const Value&, const Value&);
// The `default` function takes the key alone, so this is an `M1F`, whereas `mappingEvery` and
// `mappingAny` pass key and value and need an `M1F2`.
Value mappingGetOrDefault(M1F&, const Value&, const Value&);
Value mappingEvery(M1F2&, const Value&, const Value&);
Value mappingAny(M1F2&, const Value&, const Value&);
// Shares its node type with `listingFoldIndexed`, but the function gets accumulator, key and value
// in that order.
Value mappingFold(M2F3&, const Value&, const Value&, const Value&);
Value mappingToMap(M0&, const Value&);

// The length of a Dynamic is a method, unlike the `length` properties of Listing and Mapping, so
// it takes an `M0`.
Value dynamicLength(M0&, const Value&);
Value dynamicToMap(M0&, const Value&);
Value dynamicToList(M0&, const Value&);
// The name must be a String; another type goes to the fallback of the node.
Value dynamicHasProperty(M1&, const Value&, const Value&);
Value dynamicGetProperty(M1&, const Value&, const Value&);
Value dynamicGetPropertyOrNull(M1&, const Value&, const Value&);

// Answers from the class of the object, where the Dynamic version looks at the members of the
// object itself.
Value typedHasProperty(M1&, const Value&, const Value&);
Value typedGetProperty(M1&, const Value&, const Value&);
Value typedGetPropertyOrNull(M1&, const Value&, const Value&);
Value typedToMap(M0&, const Value&);
}  // namespace object_members

// Maps the member names of Listing to their functions. Where a function takes a node with a
// calling child, the alias must name the same child type as its second argument: `listingFold`
// takes an `M2F2`, so `fold` names `ApplyVmFunction2Node`. A different child would make the
// function pointer type wrong.
struct ListingNodes {
  // Only the aliases are used, so the constructor is deleted, here and in the three structs below.
  ListingNodes() = delete;
  using length = Property<&object_members::listingLength>;
  using isEmpty = Property<&object_members::listingIsEmpty>;
  using isNotEmpty = Property<&object_members::listingIsNotEmpty>;
  using lastIndex = Property<&object_members::listingLastIndex>;
  using first = Property<&object_members::listingFirst>;
  using firstOrNull = Property<&object_members::listingFirstOrNull>;
  using last = Property<&object_members::listingLast>;
  using lastOrNull = Property<&object_members::listingLastOrNull>;
  using single = Property<&object_members::listingSingle>;
  using singleOrNull = Property<&object_members::listingSingleOrNull>;
  using distinct = Property<&object_members::listingDistinct>;
  using getOrNull = Method1<&object_members::listingGetOrNull>;
  using getOrDefault = Method1<&object_members::listingGetOrDefault, object_members::ApplyVmFunction1Node>;
  using any = Method1<&object_members::listingAny, object_members::ApplyVmFunction1Node>;
  using every = Method1<&object_members::listingEvery, object_members::ApplyVmFunction1Node>;
  using contains = Method1<&object_members::listingContains>;
  using join = Method1<&object_members::listingJoin>;
  using isDistinctBy = Method1<&object_members::listingIsDistinctBy, object_members::ApplyVmFunction1Node>;
  using distinctBy = Method1<&object_members::listingDistinctBy, object_members::ApplyVmFunction1Node>;
  using fold = Method2<&object_members::listingFold, object_members::ApplyVmFunction2Node>;
  using foldIndexed = Method2<&object_members::listingFoldIndexed, object_members::ApplyVmFunction3Node>;
  using toList = Method0<&object_members::listingToList>;
  using toSet = Method0<&object_members::listingToSet>;
};

// Several names match those in `ListingNodes` but have other child nodes, since functions over a
// mapping get the key too: `every` and `any` use the two-argument child and `fold` the
// three-argument one.
struct MappingNodes {
  MappingNodes() = delete;
  using isEmpty = Property<&object_members::mappingIsEmpty>;
  using isNotEmpty = Property<&object_members::mappingIsNotEmpty>;
  using length = Property<&object_members::mappingLength>;
  using keys = Property<&object_members::mappingKeys>;
  using containsKey = Method1<&object_members::mappingContainsKey>;
  using containsValue = Method1<&object_members::mappingContainsValue>;
  using getOrNull = Method1<&object_members::mappingGetOrNull>;
  using getOrDefault = Method1<&object_members::mappingGetOrDefault, object_members::ApplyVmFunction1Node>;
  using every = Method1<&object_members::mappingEvery, object_members::ApplyVmFunction2Node>;
  using any = Method1<&object_members::mappingAny, object_members::ApplyVmFunction2Node>;
  using fold = Method2<&object_members::mappingFold, object_members::ApplyVmFunction3Node>;
  using toMap = Method0<&object_members::mappingToMap>;
};

// A Dynamic can hold properties, entries and elements, and its conversions split them: `toList`
// takes the elements, `toMap` the properties and entries.
struct DynamicNodes {
  DynamicNodes() = delete;
  using length = Method0<&object_members::dynamicLength>;
  using toMap = Method0<&object_members::dynamicToMap>;
  using toList = Method0<&object_members::dynamicToList>;
  using hasProperty = Method1<&object_members::dynamicHasProperty>;
  using getProperty = Method1<&object_members::dynamicGetProperty>;
  using getPropertyOrNull = Method1<&object_members::dynamicGetPropertyOrNull>;
};

// The property methods match those of `DynamicNodes` by name. There is no `length` or `toList`
// here, and `toMap` yields properties only.
struct TypedNodes {
  TypedNodes() = delete;
  using hasProperty = Method1<&object_members::typedHasProperty>;
  using getProperty = Method1<&object_members::typedGetProperty>;
  using getPropertyOrNull = Method1<&object_members::typedGetPropertyOrNull>;
  using toMap = Method0<&object_members::typedToMap>;
};

}  // namespace vyl::core::stdlib::base
