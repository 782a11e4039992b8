// `ListNodes` and `SetNodes`: the members of `List` and `Set`. One function template per
// member, instantiated for both receivers where both classes have the member; results keep the
// receiver's kind where the language says so (a filtered set is a set), and are lists where
// order is the point (`sort`, `reverse`, `repeat`).
#pragma once

#include "core/ast/internal/inspection_nodes.h"
#include "core/ast/lambda/apply_vm_function_nodes.h"
#include "core/ast/type/type_node.h"
#include "core/runtime/vm_list.h"
#include "core/runtime/vm_set.h"
#include "core/stdlib/member_node_templates.h"

namespace vyl::core::stdlib::base {

namespace collection_members {
using ast::internal::IsInstanceOfNode;
using ast::lambda::ApplyVmFunction1Node;
using ast::lambda::ApplyVmFunction2Node;
using ast::lambda::ApplyVmFunction3Node;
using runtime::VmList;
using runtime::VmSet;
using P = PropertyBase<>;
using M0 = Method0Base<>;
using M1 = Method1Base<>;
using M1F = Method1Base<ApplyVmFunction1Node>;
using M1F2 = Method1Base<ApplyVmFunction2Node>;
using M1I = Method1Base<IsInstanceOfNode>;
using M2 = Method2Base<>;
using M2F1 = Method2Base<ApplyVmFunction1Node>;
using M2F2 = Method2Base<ApplyVmFunction2Node>;
using M2F3 = Method2Base<ApplyVmFunction3Node>;
using M3 = Method3Base<>;

// In these signatures the first parameter is the node the member runs in, the second is the
// receiver, and the member's own arguments follow. `C` appears nowhere in the parameters or the
// result, so it can't be deduced and has to be spelled out, as in `length<VmList>`. Both
// instantiations also have the same function type, so naming the wrong class still compiles. The
// bodies aren't in this header, so each pair of member and class bound below needs an
// instantiation in a translation unit that sees the body, or the link fails.
template <class C> Value length(P&, const Value&);
template <class C> Value isEmpty(P&, const Value&);
template <class C> Value isNotEmpty(P&, const Value&);
// Not a template, because only `ListNodes` binds it. The same holds for the other plain functions
// here, except `intersect` and `difference`, which only `SetNodes` binds. A plain function has one
// body and no `C` to tell it the receiver's class, so binding it for the other class as well means
// turning it into a template first.
Value lastIndex(P&, const Value&);
template <class C> Value first(P&, const Value&);
template <class C> Value firstOrNull(P&, const Value&);
template <class C> Value rest(P&, const Value&);
template <class C> Value restOrNull(P&, const Value&);
template <class C> Value last(P&, const Value&);
template <class C> Value lastOrNull(P&, const Value&);
template <class C> Value single(P&, const Value&);
template <class C> Value singleOrNull(P&, const Value&);
// `isDistinct` and `distinct` are bound for lists alone, since a set holds no duplicates to find
// or remove. Both take `P&` and are read as properties, while their `By` forms below take a
// function and are therefore methods.
Value isDistinct(P&, const Value&);
Value distinct(P&, const Value&);
// As ordinary two-parameter functions, `min` and `max` clash with the function-like macros of the
// same names that the Windows headers define unless `NOMINMAX` is set. A translation unit that
// includes those headers first needs that define before this header can parse.
template <class C> Value min(P&, const Value&);
template <class C> Value minOrNull(P&, const Value&);
template <class C> Value max(P&, const Value&);
template <class C> Value maxOrNull(P&, const Value&);

// The `M0` members take no argument but are still methods, so they are bound through `Method0` and
// not `Property`. The choice of base in the first parameter and the choice of wrapper in the alias
// have to change together.
template <class C> Value filterNonNull(M0&, const Value&);
template <class C> Value flatten(M0&, const Value&);
// Sorting comes in three forms told apart by their node base: `sort` takes nothing beyond the
// receiver, `sortBy` carries a one-argument function node, and `sortWith` carries a two-argument
// one.
template <class C> Value sort(M0&, const Value&);
template <class C> Value reverse(M0&, const Value&);
template <class C> Value toList(M0&, const Value&);
template <class C> Value toSet(M0&, const Value&);
template <class C> Value toListing(M0&, const Value&);
template <class C> Value toDynamic(M0&, const Value&);

// The argument arrives as a plain `Value`, so the C++ signature says nothing about which kind is
// expected; `M1` also brings no function node for the body to call through.
Value getOrNull(M1&, const Value&, const Value&);
template <class C> Value contains(M1&, const Value&, const Value&);
template <class C> Value startsWith(M1&, const Value&, const Value&);
template <class C> Value endsWith(M1&, const Value&, const Value&);
template <class C> Value split(M1&, const Value&, const Value&);
template <class C> Value splitOrNull(M1&, const Value&, const Value&);
// `M1F` is `Method1Base<ApplyVmFunction1Node>`: the function the program passes is still an
// ordinary `Value` in the last parameter, and the node in the first parameter supplies the child
// through which a one-argument function is applied. That is why the body needs the node as well as
// the two values.
template <class C> Value partition(M1F&, const Value&, const Value&);
template <class C> Value filter(M1F&, const Value&, const Value&);
template <class C> Value map(M1F&, const Value&, const Value&);
template <class C> Value mapNonNull(M1F&, const Value&, const Value&);
template <class C> Value flatMap(M1F&, const Value&, const Value&);
// The indexed forms call their function with two arguments rather than one, hence `M1F2`. For
// example, `filter` is bound with `ApplyVmFunction1Node` and `filterIndexed` with
// `ApplyVmFunction2Node`; the arity in the base has to match the number of arguments the body
// passes.
template <class C> Value filterIndexed(M1F2&, const Value&, const Value&);
template <class C> Value mapIndexed(M1F2&, const Value&, const Value&);
template <class C> Value mapNonNullIndexed(M1F2&, const Value&, const Value&);
template <class C> Value flatMapIndexed(M1F2&, const Value&, const Value&);
// The one member built on `M1I`. Its child is an `IsInstanceOfNode`, not a function node, so the
// elements are tested against the argument without calling into user code.
template <class C> Value filterIsInstance(M1I&, const Value&, const Value&);
Value isDistinctBy(M1F&, const Value&, const Value&);
Value distinctBy(M1F&, const Value&, const Value&);
template <class C> Value every(M1F&, const Value&, const Value&);
template <class C> Value any(M1F&, const Value&, const Value&);
template <class C> Value add(M1&, const Value&, const Value&);
template <class C> Value find(M1F&, const Value&, const Value&);
template <class C> Value findOrNull(M1F&, const Value&, const Value&);
template <class C> Value findLast(M1F&, const Value&, const Value&);
template <class C> Value findLastOrNull(M1F&, const Value&, const Value&);
// The four members that search for an index by function, like the `indexOf` family after them, are
// bound for lists only. `find` and its relatives, which give back the element, are templates and
// serve both classes.
Value findIndex(M1F&, const Value&, const Value&);
Value findIndexOrNull(M1F&, const Value&, const Value&);
Value findLastIndex(M1F&, const Value&, const Value&);
Value findLastIndexOrNull(M1F&, const Value&, const Value&);
// The `indexOf` group takes `M1` where `findIndex` takes `M1F`: the argument is a value to look
// for, not a function to apply, so no function child is needed.
Value indexOf(M1&, const Value&, const Value&);
Value indexOfOrNull(M1&, const Value&, const Value&);
Value lastIndexOf(M1&, const Value&, const Value&);
Value lastIndexOfOrNull(M1&, const Value&, const Value&);
// Unlike the `length` property, `count` takes a one-argument function, so it is a method with a
// function child.
template <class C> Value count(M1F&, const Value&, const Value&);
// `take`, `takeLast`, `drop` and `dropLast` receive a plain value through `M1`, while each `While`
// form receives a function through `M1F`. The two kinds alternate in this run, so check the base
// when copying a declaration.
template <class C> Value take(M1&, const Value&, const Value&);
template <class C> Value takeWhile(M1F&, const Value&, const Value&);
template <class C> Value takeLast(M1&, const Value&, const Value&);
template <class C> Value takeLastWhile(M1F&, const Value&, const Value&);
template <class C> Value drop(M1&, const Value&, const Value&);
template <class C> Value dropWhile(M1F&, const Value&, const Value&);
template <class C> Value dropLast(M1&, const Value&, const Value&);
template <class C> Value dropLastWhile(M1F&, const Value&, const Value&);
// `reduce` and `reduceOrNull` have only the function as argument, with no separate starting value.
// `fold` takes one more argument and is therefore built on a `Method2Base`.
template <class C> Value reduce(M1F2&, const Value&, const Value&);
template <class C> Value reduceOrNull(M1F2&, const Value&, const Value&);
template <class C> Value groupBy(M1F&, const Value&, const Value&);
template <class C> Value repeat(M1&, const Value&, const Value&);
// The `By` forms apply a one-argument function to an element, and the `With` forms below apply a
// two-argument function. Swapping `M1F` and `M1F2` between them would give the body a child of the
// wrong arity.
template <class C> Value minBy(M1F&, const Value&, const Value&);
template <class C> Value minByOrNull(M1F&, const Value&, const Value&);
template <class C> Value maxBy(M1F&, const Value&, const Value&);
template <class C> Value maxByOrNull(M1F&, const Value&, const Value&);
template <class C> Value minWith(M1F2&, const Value&, const Value&);
template <class C> Value minWithOrNull(M1F2&, const Value&, const Value&);
template <class C> Value maxWith(M1F2&, const Value&, const Value&);
template <class C> Value maxWithOrNull(M1F2&, const Value&, const Value&);
template <class C> Value sortBy(M1F&, const Value&, const Value&);
template <class C> Value sortWith(M1F2&, const Value&, const Value&);
template <class C> Value zip(M1&, const Value&, const Value&);
template <class C> Value join(M1&, const Value&, const Value&);
// `intersect` and `difference` are plain functions bound by `SetNodes` alone, so their receiver is
// a set. The other operand is just a `Value`, and its kind is not expressed in the signature.
Value intersect(M1&, const Value&, const Value&);
Value difference(M1&, const Value&, const Value&);

// From here on the members take two arguments after the receiver. Both have the type `const
// Value&`, so exchanging them compiles without complaint; bodies and callers have to agree on the
// order.
Value sublist(M2&, const Value&, const Value&, const Value&);
Value sublistOrNull(M2&, const Value&, const Value&, const Value&);
Value replace(M2&, const Value&, const Value&, const Value&);
Value replaceOrNull(M2&, const Value&, const Value&, const Value&);
// Only one of the two arguments is a function, so `M2F2` carries a single `ApplyVmFunction2Node`.
// The number in the child's name counts the arguments of the applied function, not those of the
// member.
template <class C> Value fold(M2F2&, const Value&, const Value&, const Value&);
template <class C> Value foldBack(M2F2&, const Value&, const Value&, const Value&);
// The only member that applies a three-argument function: it passes the index on top of what
// `fold` passes.
template <class C> Value foldIndexed(M2F3&, const Value&, const Value&, const Value&);
// The only member with two function children, one for each of its function arguments. Its base is
// written out because no short alias above covers that pair, and the alias in the macro lists
// `ApplyVmFunction1Node` twice to match.
template <class C> Value toMap(Method2Base<ApplyVmFunction1Node, ApplyVmFunction1Node>&, const Value&, const Value&,
                               const Value&);

// The only members with three arguments, which is why they need `M3` and are bound through
// `Method3`.
Value replaceRange(M3&, const Value&, const Value&, const Value&, const Value&);
Value replaceRangeOrNull(M3&, const Value&, const Value&, const Value&, const Value&);
}  // namespace collection_members

// `List.toBytes`: each element passes the base module's `UInt8` check, so a failure reads as
// it does for `Bytes(...)` and for a property of that type. The check is made on the first
// conversion: the alias does not exist yet while the base module's own members are built.
class ListToBytesNode final : public ExternalMethod0Node {
 public:
  using ExternalMethod0Node::ExternalMethod0Node;
  // Starts from the frame rather than from a ready receiver, unlike the functions above, because
  // this node derives from `ExternalMethod0Node` directly and is not wrapped by `Method0`. It
  // needs a class of its own to keep state between calls, namely the type node in `typeNode_`.
  Value executeGeneric(VmFrame& frame) override;
  // Names the base class and the child this class adds. A further child node added to the class
  // belongs in this list as well.
  VYL_EXTERNAL_NODE_CHILDREN(ExternalMethod0Node, typeNode_)

 private:
  // Null until the first conversion, which fills it in; later conversions can then reuse it. The
  // constructors are inherited, so this initializer is what guarantees the null start. It is a
  // plain pointer and the class declares no destructor, so destroying the node does not free it.
  ast::type::TypeNode* typeNode_ = nullptr;
};

// Declares the member aliases that lists and sets share, with `C` as the receiver's class. The
// child types after the function have to repeat those in the function's first parameter:
// `filterIndexed` takes `M1F2&`, so its alias names `ApplyVmFunction2Node`. Every line but the
// last ends in a backslash; a member added at the end needs one on the line before it, and a `//`
// comment inside the body would swallow the lines that follow. The last alias brings its own
// semicolon, so uses of the macro need none.
#define VYL_COLLECTION_NODES(C)                                                                              \
  using length = Property<&collection_members::length<C>>;                                                   \
  using isEmpty = Property<&collection_members::isEmpty<C>>;                                                 \
  using isNotEmpty = Property<&collection_members::isNotEmpty<C>>;                                           \
  using first = Property<&collection_members::first<C>>;                                                     \
  using firstOrNull = Property<&collection_members::firstOrNull<C>>;                                         \
  using rest = Property<&collection_members::rest<C>>;                                                       \
  using restOrNull = Property<&collection_members::restOrNull<C>>;                                           \
  using last = Property<&collection_members::last<C>>;                                                       \
  using lastOrNull = Property<&collection_members::lastOrNull<C>>;                                           \
  using single = Property<&collection_members::single<C>>;                                                   \
  using singleOrNull = Property<&collection_members::singleOrNull<C>>;                                       \
  using min = Property<&collection_members::min<C>>;                                                         \
  using minOrNull = Property<&collection_members::minOrNull<C>>;                                             \
  using max = Property<&collection_members::max<C>>;                                                         \
  using maxOrNull = Property<&collection_members::maxOrNull<C>>;                                             \
  using filterNonNull = Method0<&collection_members::filterNonNull<C>>;                                      \
  using flatten = Method0<&collection_members::flatten<C>>;                                                  \
  using sort = Method0<&collection_members::sort<C>>;                                                        \
  using reverse = Method0<&collection_members::reverse<C>>;                                                  \
  using toList = Method0<&collection_members::toList<C>>;                                                    \
  using toSet = Method0<&collection_members::toSet<C>>;                                                      \
  using toListing = Method0<&collection_members::toListing<C>>;                                              \
  using toDynamic = Method0<&collection_members::toDynamic<C>>;                                              \
  using contains = Method1<&collection_members::contains<C>>;                                                \
  using startsWith = Method1<&collection_members::startsWith<C>>;                                            \
  using endsWith = Method1<&collection_members::endsWith<C>>;                                                \
  using split = Method1<&collection_members::split<C>>;                                                      \
  using splitOrNull = Method1<&collection_members::splitOrNull<C>>;                                          \
  using partition = Method1<&collection_members::partition<C>, ApplyVmFunction1Node>;                        \
  using filter = Method1<&collection_members::filter<C>, ApplyVmFunction1Node>;                              \
  using map = Method1<&collection_members::map<C>, ApplyVmFunction1Node>;                                    \
  using mapNonNull = Method1<&collection_members::mapNonNull<C>, ApplyVmFunction1Node>;                      \
  using flatMap = Method1<&collection_members::flatMap<C>, ApplyVmFunction1Node>;                            \
  using filterIndexed = Method1<&collection_members::filterIndexed<C>, ApplyVmFunction2Node>;                \
  using mapIndexed = Method1<&collection_members::mapIndexed<C>, ApplyVmFunction2Node>;                      \
  using mapNonNullIndexed = Method1<&collection_members::mapNonNullIndexed<C>, ApplyVmFunction2Node>;        \
  using flatMapIndexed = Method1<&collection_members::flatMapIndexed<C>, ApplyVmFunction2Node>;              \
  using filterIsInstance = Method1<&collection_members::filterIsInstance<C>, IsInstanceOfNode>;              \
  using every = Method1<&collection_members::every<C>, ApplyVmFunction1Node>;                                \
  using any = Method1<&collection_members::any<C>, ApplyVmFunction1Node>;                                    \
  using add = Method1<&collection_members::add<C>>;                                                          \
  using find = Method1<&collection_members::find<C>, ApplyVmFunction1Node>;                                  \
  using findOrNull = Method1<&collection_members::findOrNull<C>, ApplyVmFunction1Node>;                      \
  using findLast = Method1<&collection_members::findLast<C>, ApplyVmFunction1Node>;                          \
  using findLastOrNull = Method1<&collection_members::findLastOrNull<C>, ApplyVmFunction1Node>;              \
  using count = Method1<&collection_members::count<C>, ApplyVmFunction1Node>;                                \
  using take = Method1<&collection_members::take<C>>;                                                        \
  using takeWhile = Method1<&collection_members::takeWhile<C>, ApplyVmFunction1Node>;                        \
  using takeLast = Method1<&collection_members::takeLast<C>>;                                                \
  using takeLastWhile = Method1<&collection_members::takeLastWhile<C>, ApplyVmFunction1Node>;                \
  using drop = Method1<&collection_members::drop<C>>;                                                        \
  using dropWhile = Method1<&collection_members::dropWhile<C>, ApplyVmFunction1Node>;                        \
  using dropLast = Method1<&collection_members::dropLast<C>>;                                                \
  using dropLastWhile = Method1<&collection_members::dropLastWhile<C>, ApplyVmFunction1Node>;                \
  using reduce = Method1<&collection_members::reduce<C>, ApplyVmFunction2Node>;                              \
  using reduceOrNull = Method1<&collection_members::reduceOrNull<C>, ApplyVmFunction2Node>;                  \
  using groupBy = Method1<&collection_members::groupBy<C>, ApplyVmFunction1Node>;                            \
  using repeat = Method1<&collection_members::repeat<C>>;                                                    \
  using minBy = Method1<&collection_members::minBy<C>, ApplyVmFunction1Node>;                                \
  using minByOrNull = Method1<&collection_members::minByOrNull<C>, ApplyVmFunction1Node>;                    \
  using maxBy = Method1<&collection_members::maxBy<C>, ApplyVmFunction1Node>;                                \
  using maxByOrNull = Method1<&collection_members::maxByOrNull<C>, ApplyVmFunction1Node>;                    \
  using minWith = Method1<&collection_members::minWith<C>, ApplyVmFunction2Node>;                            \
  using minWithOrNull = Method1<&collection_members::minWithOrNull<C>, ApplyVmFunction2Node>;                \
  using maxWith = Method1<&collection_members::maxWith<C>, ApplyVmFunction2Node>;                            \
  using maxWithOrNull = Method1<&collection_members::maxWithOrNull<C>, ApplyVmFunction2Node>;                \
  using sortBy = Method1<&collection_members::sortBy<C>, ApplyVmFunction1Node>;                              \
  using sortWith = Method1<&collection_members::sortWith<C>, ApplyVmFunction2Node>;                          \
  using zip = Method1<&collection_members::zip<C>>;                                                          \
  using join = Method1<&collection_members::join<C>>;                                                        \
  using fold = Method2<&collection_members::fold<C>, ApplyVmFunction2Node>;                                  \
  using foldBack = Method2<&collection_members::foldBack<C>, ApplyVmFunction2Node>;                          \
  using foldIndexed = Method2<&collection_members::foldIndexed<C>, ApplyVmFunction3Node>;                    \
  using toMap = Method2<&collection_members::toMap<C>, ApplyVmFunction1Node, ApplyVmFunction1Node>;

// The four aliases at the top must come before the macro, which uses the node names unqualified;
// they are otherwise visible only inside `collection_members`. After the shared members come those
// bound for lists alone, largely ones that deal in positions or duplicates, plus `toBytes`, which
// is a hand-written node class instead of a wrapped function.
struct ListNodes {
  // The struct serves only as a scope for type names, so creating an object of it is ruled out.
  ListNodes() = delete;
  using ApplyVmFunction1Node = collection_members::ApplyVmFunction1Node;
  using ApplyVmFunction2Node = collection_members::ApplyVmFunction2Node;
  using ApplyVmFunction3Node = collection_members::ApplyVmFunction3Node;
  using IsInstanceOfNode = collection_members::IsInstanceOfNode;
  // The class is written as `runtime::VmList` because the short name `VmList` is brought in only
  // inside `collection_members` and is not visible here.
  VYL_COLLECTION_NODES(runtime::VmList)
  using lastIndex = Property<&collection_members::lastIndex>;
  using isDistinct = Property<&collection_members::isDistinct>;
  using distinct = Property<&collection_members::distinct>;
  using toBytes = ListToBytesNode;
  using getOrNull = Method1<&collection_members::getOrNull>;
  using isDistinctBy = Method1<&collection_members::isDistinctBy, ApplyVmFunction1Node>;
  using distinctBy = Method1<&collection_members::distinctBy, ApplyVmFunction1Node>;
  using findIndex = Method1<&collection_members::findIndex, ApplyVmFunction1Node>;
  using findIndexOrNull = Method1<&collection_members::findIndexOrNull, ApplyVmFunction1Node>;
  using findLastIndex = Method1<&collection_members::findLastIndex, ApplyVmFunction1Node>;
  using findLastIndexOrNull = Method1<&collection_members::findLastIndexOrNull, ApplyVmFunction1Node>;
  using indexOf = Method1<&collection_members::indexOf>;
  using indexOfOrNull = Method1<&collection_members::indexOfOrNull>;
  using lastIndexOf = Method1<&collection_members::lastIndexOf>;
  using lastIndexOfOrNull = Method1<&collection_members::lastIndexOfOrNull>;
  using sublist = Method2<&collection_members::sublist>;
  using sublistOrNull = Method2<&collection_members::sublistOrNull>;
  using replace = Method2<&collection_members::replace>;
  using replaceOrNull = Method2<&collection_members::replaceOrNull>;
  using replaceRange = Method3<&collection_members::replaceRange>;
  using replaceRangeOrNull = Method3<&collection_members::replaceRangeOrNull>;
};

// Built like `ListNodes`, with the node aliases again ahead of the macro. Shared members such as
// `ListNodes::filter` and `SetNodes::filter` have the same name but wrap different functions,
// `filter<VmList>` and `filter<VmSet>`, so the pair must not be mixed up when registering members.
struct SetNodes {
  // As with `ListNodes`, this is a scope for names and is not meant to have instances.
  SetNodes() = delete;
  using ApplyVmFunction1Node = collection_members::ApplyVmFunction1Node;
  using ApplyVmFunction2Node = collection_members::ApplyVmFunction2Node;
  using ApplyVmFunction3Node = collection_members::ApplyVmFunction3Node;
  using IsInstanceOfNode = collection_members::IsInstanceOfNode;
  // A member added to the macro appears here as well as in `ListNodes`, so its template has to be
  // instantiated for `VmSet` too. One that suits a single class belongs beside the macro use, as
  // the two set operations below do.
  VYL_COLLECTION_NODES(runtime::VmSet)
  using intersect = Method1<&collection_members::intersect>;
  using difference = Method1<&collection_members::difference>;
};
#undef VYL_COLLECTION_NODES

}  // namespace vyl::core::stdlib::base
