// The members of `List` and `Set`.
#include "core/stdlib/base/collection_nodes.h"

#include <unordered_map>

#include "core/ast/lambda/repeated_application.h"
#include "core/ast/type/vm_type_mismatch_exception.h"
#include "core/runtime/base_module.h"
#include "core/runtime/cancellation.h"
#include "core/runtime/vm_bytes.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_dynamic.h"
#include "core/runtime/vm_data_size.h"
#include "core/runtime/vm_listing_or_mapping.h"
#include "core/runtime/vm_map.h"
#include "core/runtime/vm_pair.h"
#include "core/runtime/vm_utils.h"
#include "core/stdlib/base/value_order.h"

namespace vyl::core::stdlib::base::collection_members {

using ast::lambda::RepeatedApplication;
using runtime::BaseModule;
using runtime::MessageArgument;
using runtime::VmCollection;
using runtime::VmFunction;

// Named rather than anonymous: the member templates, which have external linkage, hold them.
namespace detail {

// Carries out the operations of lists and sets as free functions, many of them templates over the
// receiver's class, which take the executing node and values that are already evaluated. An
// operation checks the kinds of its receiver and arguments, hands a mismatch to the node's
// fallback, then walks the elements and calls user functions through the node's inner nodes.
// Results that keep the receiver's kind are gathered in Out, so filtering a set gives a set; the
// sorting members work on a private array and give a list. ListToBytesNode differs in evaluating
// its own receiver before it converts the elements.
template <class C>
struct Out;
template <>
struct Out<VmList> {
  VmList::Builder b;
  void add(Value v) { b.add(std::move(v)); }
  // A whole collection, copied into the list a leaf at a time.
  void addAll(const runtime::ValueVector& elements) { b.addAll(elements); }
  Value build() { return Value::of(b.buildList()); }
};
// Has the same add, addAll and build as the list form, so a member template writes Out<C> once and
// never asks which receiver it has. Equal elements collapse here: mapping a set can give fewer
// elements than it had.
template <>
struct Out<VmSet> {
  VmSet::Builder b;
  void add(Value v) { b.add(std::move(v)); }
  void addAll(const runtime::ValueVector& elements) { b.addAll(elements); }
  Value build() { return Value::of(b.buildSet()); }
};

// Accepts a list or a set and gives null for any other value. The pointer is borrowed from the
// value, so the value must stay alive for as long as the collection is used.
VmCollection* asCollection(const Value& v) {
  if (v.isKind(runtime::HeapKind::List) || v.isKind(runtime::HeapKind::Set)) return static_cast<VmCollection*>(v.heap());
  return nullptr;
}

// The receiver and a function argument, or the fallback.
template <class C, class Node>
std::pair<C*, VmFunction*> withFunction(Node& node, const Value& r, const Value& f) {
  auto* c = r.dyn<C>();
  auto* function = f.dyn<VmFunction>();
  // Callers use both pointers without a check of their own, so they rely on fallback not coming
  // back here. One wrong operand is enough to reject the pair.
  if (!c || !function) node.fallback(r, f);
  return {c, function};
}

// Checks the receiver and an Int argument together but returns only the receiver. Callers write
// withInt(...)->take(n.asInt()), which is sound because C++17 evaluates the object before the
// call's arguments: asInt is reached only after the kind of n was checked.
template <class C>
C* withInt(M1& node, const Value& r, const Value& n) {
  auto* c = r.dyn<C>();
  if (!c || !n.isInt()) node.fallback(r, n);
  return c;
}

// Shows the whole receiver in the error. It never returns, which lets the find members use their
// index directly after the test for a negative one.
[[noreturn]] void noMatch(ExternalMemberNode& node, const Value& r) {
  throw node.exceptionBuilder().evalError("cannotFindMatchingCollectionElement").withProgramValue("Collection", r).build();
}

// A comparator's answer: a Boolean, or (where accepted) an Int whose sign orders the two.
bool comesFirst(ExternalMemberNode& node, const Value& answer, bool acceptInt) {
  if (answer.isBoolean()) return answer.asBoolean();
  // Only the sign counts: -1 and -7 both put the first argument before the second, while 0 means
  // neither comes first, just as a false answer does.
  if (acceptInt && answer.isInt()) return answer.asInt() < 0;
  if (!acceptInt) {
    throw node.exceptionBuilder().typeMismatch(answer, runtime::baseClass(BaseModule::ClassId::Boolean)).build();
  }
  // The error names both kinds that would have been accepted here, Boolean and Int; the branch
  // above names Boolean alone.
  throw node.exceptionBuilder()
      .typeMismatch(answer, runtime::baseClass(BaseModule::ClassId::Boolean), runtime::baseClass(BaseModule::ClassId::Int))
      .build();
}

// The stable merge sort of every sorting member. The comparator may run user code, so the exact
// sequence of its calls is visible (trace output, which error comes first) and is fixed: runs of
// eight are sorted by insertion, then merged pairwise in passes of doubling width; a merge whose
// runs are already in order costs one call. `answer(x, y)` tells whether x must come before y;
// an error it raises ends the sort, leaving `a` (always a private copy) partly sorted.
template <class Before>
void mergeSort(std::vector<Value>& a, Before answer) {
  constexpr size_t kRun = 8;
  const size_t n = a.size();
  // With no or one element there is nothing to compare, so the comparator is not called and cannot
  // raise an error.
  if (n < 2) return;
  // The natural order compares in native code and calls no function, so the sort itself notices
  // a time-out or a closed evaluator, once every 4096 comparisons, as the list builders do.
  int64_t comparisons = 0;
  // Both phases compare through this wrapper, so the count runs on across insertion and merging
  // and a long sort of many short runs still reaches the check.
  auto before = [&](const Value& x, const Value& y) {
    runtime::Cancellation::checkEvery(++comparisons);
    return answer(x, y);
  };
  // Twenty elements give the runs 0..7, 8..15 and 16..19; the last one may be short, hence the
  // min.
  for (size_t start = 0; start < n; start += kRun) {
    const size_t end = std::min(start + kRun, n);
    for (size_t i = start + 1; i < end; ++i) {
      // The element being moved is asked about first; it passes only predecessors it strictly
      // precedes, so equal elements keep their order.
      for (size_t j = i; j > start && before(a[j], a[j - 1]); --j) std::swap(a[j], a[j - 1]);
    }
  }
  if (n <= kRun) return;
  // One buffer as long as the array serves every pass. It is not needed for eight elements or
  // fewer, where the insertion phase has already finished the work.
  std::vector<Value> scratch(n);
  // With twenty elements, width 8 merges 0..7 with 8..15 and leaves 16..19 alone, as 16 + 8 is not
  // below 20. Width 16 then merges 0..15 with 16..19, and width 32 ends the loop.
  for (size_t width = kRun; width < n; width *= 2) {
    for (size_t lo = 0; lo + width < n; lo += 2 * width) {
      // The left run is lo..mid-1 and the right run mid..hi-1. The right one may be shorter than
      // width at the end of the array, but the loop condition ensures it is not empty.
      const size_t mid = lo + width, hi = std::min(lo + 2 * width, n);
      // Skips the merge only when the last element on the left strictly precedes the first on the
      // right. Two equal elements at the boundary answer false, so the full merge runs; it leaves
      // them in their order but makes further comparator calls.
      if (before(a[mid - 1], a[mid])) continue;
      // Elements keep their indexes in the scratch buffer, so i, j and k all count positions of
      // the same range lo..hi-1.
      for (size_t k = lo; k < hi; ++k) scratch[k] = std::move(a[k]);
      size_t i = lo, j = mid;
      for (size_t k = lo; k < hi; ++k) {
        // A right-run element overtakes only when it strictly comes first: ties take the left.
        if (i >= mid || (j < hi && before(scratch[j], scratch[i]))) {
          // Once one run is used up, the condition decides without calling the comparator, so the
          // remainder of the other run moves over at no cost in calls. The right element is passed
          // as x, since the question is whether it must come first.
          a[k] = std::move(scratch[j++]);
        } else {
          a[k] = std::move(scratch[i++]);
        }
      }
    }
  }
}

// Takes the sorted array by value so that callers can move it in. The result is a list for a set
// receiver too, as a set's members pass through here as well.
Value sortedList(std::vector<Value> v) {
  return Value::of(VmList::create(std::span<const Value>(v)));
}

// Adapts the runtime's hasher to the standard map. It must agree with the ValueEquals used beside
// it: values that are equal have to hash alike, or a repeat would go unnoticed.
struct ValueKeyHash {
  size_t operator()(const Value& v) const { return runtime::ValueHasher()(v); }
};
using ValueIndex = std::unordered_map<Value, size_t, ValueKeyHash, runtime::ValueEquals>;

}  // namespace detail
using namespace detail;

// ---- properties

template <class C>
Value length(P& node, const Value& r) {
  return Value::ofInt(receiverAs<C>(node, r)->getLength());
}
template <class C>
Value isEmpty(P& node, const Value& r) {
  return Value::ofBoolean(receiverAs<C>(node, r)->isEmpty());
}
template <class C>
Value isNotEmpty(P& node, const Value& r) {
  return Value::ofBoolean(!receiverAs<C>(node, r)->isEmpty());
}
// A list-only member, as are the others written without a template on the receiver's class; they
// have no entry in the instantiation macro at the end.
Value lastIndex(P& node, const Value& r) { return Value::ofInt(receiverAs<VmList>(node, r)->getLastIndex()); }
template <class C>
Value first(P& node, const Value& r) {
  return receiverAs<C>(node, r)->getFirst();
}
template <class C>
Value firstOrNull(P& node, const Value& r) {
  return receiverAs<C>(node, r)->getFirstOrNull();
}
template <class C>
Value rest(P& node, const Value& r) {
  return Value::of(receiverAs<C>(node, r)->getRest());
}
template <class C>
Value restOrNull(P& node, const Value& r) {
  return receiverAs<C>(node, r)->getRestOrNull();
}
template <class C>
Value last(P& node, const Value& r) {
  return receiverAs<C>(node, r)->getLast();
}
template <class C>
Value lastOrNull(P& node, const Value& r) {
  return receiverAs<C>(node, r)->getLastOrNull();
}
template <class C>
Value single(P& node, const Value& r) {
  return receiverAs<C>(node, r)->getSingle();
}
template <class C>
Value singleOrNull(P& node, const Value& r) {
  return receiverAs<C>(node, r)->getSingleOrNull();
}
// Uses the index map as a set of values seen so far; the mapped number is not read.
Value isDistinct(P& node, const Value& r) {
  VmList* list = receiverAs<VmList>(node, r);
  ValueIndex seen;
  // Room for every element is reserved at once, so the table does not rehash during the walk, even
  // though an early repeat may leave much of it unused.
  seen.reserve(static_cast<size_t>(list->getLength()));
  // The first repeat decides: the elements after it are never hashed, so their members are not
  // computed.
  for (const Value& e : list->elements()) {
    // Insertion fails when an equal value is already present. For 1, 2, 1, 3 the third insertion
    // fails and the answer is false before 3 is looked at.
    if (!seen.try_emplace(e, 0).second) return Value::ofBoolean(false);
  }
  return Value::ofBoolean(true);
}
// Goes through a set and back, so repeats fall away by the set's own equality and the result has
// the order in which that set hands out its elements.
Value distinct(P& node, const Value& r) { return Value::of(receiverAs<VmList>(node, r)->toSet()->toList()); }

namespace {
// Serves the four natural-order members: greatest turns the direction of the comparison, and
// orNull decides what an empty receiver gives. No user function is involved.
template <class C>
Value extreme(ExternalMemberNode& node, const Value& r, bool greatest, bool orNull) {
  C* c = receiverAs<C>(node, r);
  if (c->isEmpty()) {
    if (orNull) return Value::null();
    // Called only for an empty receiver, where it has to raise the error: the code below reads
    // element 0 unconditionally.
    c->checkNonEmpty();
  }
  const auto& elements = c->elements();
  Value kept = elements.get(0);
  for (int32_t i = 1; i < elements.size(); ++i) {
    const Value& e = elements.get(i);
    // The new element is the left operand and replaces the kept one only on a true answer. For the
    // minimum of 3, 1, 2, kept goes from 3 to 1, and 2 does not displace it. A single element is
    // returned without any comparison.
    if (ValueOrder::compare(node, e, kept, greatest)) kept = e;
  }
  return kept;
}
}  // namespace

template <class C>
Value min(P& node, const Value& r) {
  return extreme<C>(node, r, false, false);
}
template <class C>
Value minOrNull(P& node, const Value& r) {
  return extreme<C>(node, r, false, true);
}
template <class C>
Value max(P& node, const Value& r) {
  return extreme<C>(node, r, true, false);
}
template <class C>
Value maxOrNull(P& node, const Value& r) {
  return extreme<C>(node, r, true, true);
}

// ---- zero-parameter methods

template <class C>
Value filterNonNull(M0& node, const Value& r) {
  Out<C> out;
  receiverAs<C>(node, r)->elements().forEach([&](const Value& e) {
    // Null elements are dropped and the others keep their relative order.
    if (!e.isNull()) out.add(e);
  });
  return out.build();
}
template <class C>
Value flatten(M0& node, const Value& r) {
  return Value::of(receiverAs<C>(node, r)->flatten());
}
template <class C>
Value sort(M0& node, const Value& r) {
  // The sort works on a copy of the elements, so the receiver is unchanged even when a comparison
  // raises an error halfway.
  std::vector<Value> v = receiverAs<C>(node, r)->toArray();
  // A comparison that answers true places the left value first. The node is passed along so that
  // values which cannot be ordered are reported at this call.
  mergeSort(v, [&](const Value& a, const Value& b) { return ValueOrder::compare(node, a, b, false); });
  return sortedList(std::move(v));
}
template <class C>
Value reverse(M0& node, const Value& r) {
  return Value::of(receiverAs<C>(node, r)->reverse());
}
template <class C>
Value toList(M0& node, const Value& r) {
  // A list already is its own list form, so the very same value is returned and nothing is copied.
  // The receiver is still checked, and the pointer that the check yields is dropped on purpose.
  if constexpr (std::is_same_v<C, VmList>) {
    receiverAs<C>(node, r);
    return r;
  } else {
    return Value::of(receiverAs<C>(node, r)->toList());
  }
}
template <class C>
Value toSet(M0& node, const Value& r) {
  // The mirror image of toList: a set is handed back as it is after the check, and only a list is
  // converted.
  if constexpr (std::is_same_v<C, VmSet>) {
    receiverAs<C>(node, r);
    return r;
  } else {
    return Value::of(receiverAs<C>(node, r)->toSet());
  }
}
template <class C>
Value toListing(M0& node, const Value& r) {
  return Value::of(receiverAs<C>(node, r)->toListing());
}
template <class C>
Value toDynamic(M0& node, const Value& r) {
  return Value::of(receiverAs<C>(node, r)->toDynamic());
}
// ---- one-parameter methods

Value getOrNull(M1& node, const Value& r, const Value& index) {
  // Only the kinds are checked here. An index outside the list is passed on for the list's own
  // method to answer, so this path raises no range error.
  return withInt<VmList>(node, r, index)->getOrNull(index.asInt());
}
template <class C>
Value contains(M1& node, const Value& r, const Value& e) {
  auto* c = r.dyn<C>();
  if (!c) node.fallback(r, e);
  return Value::ofBoolean(c->contains(e));
}
template <class C>
Value startsWith(M1& node, const Value& r, const Value& other) {
  auto* c = r.dyn<C>();
  // The argument may be a list or a set whatever the receiver is, which is why it is not looked up
  // as a C.
  VmCollection* o = asCollection(other);
  // Both kinds must match before the dereference of o below; a string or a map as argument ends in
  // the fallback.
  if (!c || !o) node.fallback(r, other);
  return Value::ofBoolean(c->startsWith(*o));
}
template <class C>
Value endsWith(M1& node, const Value& r, const Value& other) {
  auto* c = r.dyn<C>();
  VmCollection* o = asCollection(other);
  if (!c || !o) node.fallback(r, other);
  return Value::ofBoolean(c->endsWith(*o));
}
namespace {
// An index outside the range it had to lie in, both bounds inclusive; the receiver is shown.
runtime::VmException indexOutOfRange(ast::VylNode& node, const Value& receiver, int64_t index, int64_t lower,
                                     int64_t upper) {
  return node.exceptionBuilder()
      .evalError("elementIndexOutOfRange",
                 {MessageArgument::ofInt(index), MessageArgument::ofInt(lower), MessageArgument::ofInt(upper)})
      .withProgramValue("Collection", receiver)
      .build();
}
// A range of a list of `length` elements: `start` in 0..length, then `exclusiveEnd` in
// start..length; only `start` is reported when both are wrong.
void checkRange(ast::VylNode& node, const Value& receiver, int64_t start, int64_t exclusiveEnd, int64_t length) {
  // An index equal to the length is allowed: it marks the empty range at the end. For five
  // elements, start may be 0 to 5.
  if (start < 0 || start > length) throw indexOutOfRange(node, receiver, start, 0, length);
  // The lower bound reported is start, not 0. With five elements, start 2 and end 1 give an error
  // showing 1 outside 2..5; with start 6 and end 9 the line above has already reported 6 outside
  // 0..5.
  if (exclusiveEnd < start || exclusiveEnd > length) throw indexOutOfRange(node, receiver, exclusiveEnd, start, length);
}
}  // namespace

template <class C>
Value split(M1& node, const Value& r, const Value& index) {
  C* c = withInt<C>(node, r, index);
  // Three elements accept 0 to 3, since a split may fall before the first or after the last
  // element. The test is done here rather than in the collection so that the error can show the
  // receiver and the bounds.
  if (index.asInt() < 0 || index.asInt() > c->getLength()) throw indexOutOfRange(node, r, index.asInt(), 0, c->getLength());
  return c->split(index.asInt());
}
template <class C>
Value splitOrNull(M1& node, const Value& r, const Value& index) {
  // No range test comes first, unlike in split: whether the index fits is left to the collection,
  // whose answer is returned as it is.
  return withInt<C>(node, r, index)->splitOrNull(index.asInt());
}
template <class C>
Value partition(M1F& node, const Value& r, const Value& p) {
  auto [c, f] = withFunction<C>(node, r, p);
  Out<C> yes, no;
  // The predicate runs once per element and its answer picks the builder, so each element lands in
  // exactly one half and both halves keep the receiver's order.
  c->elements().forEach([&](const Value& e) { (node.inner1()->executeBoolean(f, e) ? yes : no).add(e); });
  return Value::of(runtime::VmPair::create(yes.build(), no.build()));
}
template <class C>
Value filter(M1F& node, const Value& r, const Value& p) {
  auto [c, f] = withFunction<C>(node, r, p);
  Out<C> out;
  // Binds the inner node and the function for the whole walk, so each step supplies only the
  // element. It must not outlive this call, as it works with the node and function of this
  // execution.
  RepeatedApplication<1> predicate(node.inner1(), f);
  c->elements().forEach([&](const Value& e) {
    if (predicate.boolean(e)) out.add(e);
  });
  return out.build();
}
template <class C>
Value map(M1F& node, const Value& r, const Value& m) {
  auto [c, f] = withFunction<C>(node, r, m);
  Out<C> out;
  RepeatedApplication<1> transform(node.inner1(), f);
  // A list result has as many elements as the receiver. A set result may have fewer: mapping 1 and
  // -1 to their squares gives 1 twice, and the set keeps one.
  c->elements().forEach([&](const Value& e) { out.add(transform(e)); });
  return out.build();
}
template <class C>
Value mapNonNull(M1F& node, const Value& r, const Value& m) {
  auto [c, f] = withFunction<C>(node, r, m);
  Out<C> out;
  c->elements().forEach([&](const Value& e) {
    Value v = node.inner1()->execute(f, e);
    // The test is on the result, not on the element: a null element is still passed to the
    // function and may well produce a value that is kept.
    if (!v.isNull()) out.add(std::move(v));
  });
  return out.build();
}
template <class C>
Value flatMap(M1F& node, const Value& r, const Value& m) {
  auto [c, f] = withFunction<C>(node, r, m);
  Out<C> out;
  RepeatedApplication<1> transform(node.inner1(), f);
  c->elements().forEach([&](const Value& e) {
    // The local value keeps the returned collection alive while its elements are copied, as
    // asCollection only borrows it. The collection form of the call vouches for a list or set, so
    // the pointer is not tested for null.
    Value part = transform.collection(e);
    // One level is opened: a result of [1, [2, 3]] adds 1 and the inner list [2, 3] as two
    // elements. A set may be returned for a list receiver and the other way round.
    out.addAll(asCollection(part)->elements());
  });
  return out.build();
}
template <class C>
Value filterIndexed(M1F2& node, const Value& r, const Value& p) {
  auto [c, f] = withFunction<C>(node, r, p);
  Out<C> out;
  // Counts positions from 0 in the order of the walk; for a set this is the order in which its
  // elements are visited.
  int64_t i = 0;
  c->elements().forEach([&](const Value& e) {
    // The index advances for rejected elements too. For "a", "b", "c" the function sees 0, 1 and 2
    // even when "b" is left out, so an index always refers to the receiver and not to the result.
    if (node.inner1()->executeBoolean(f, Value::ofInt(i++), e)) out.add(e);
  });
  return out.build();
}
template <class C>
Value mapIndexed(M1F2& node, const Value& r, const Value& m) {
  auto [c, f] = withFunction<C>(node, r, m);
  Out<C> out;
  int64_t i = 0;
  // The index is the first argument of the function and the element the second, as in the other
  // indexed members.
  c->elements().forEach([&](const Value& e) { out.add(node.inner1()->execute(f, Value::ofInt(i++), e)); });
  return out.build();
}
template <class C>
Value mapNonNullIndexed(M1F2& node, const Value& r, const Value& m) {
  auto [c, f] = withFunction<C>(node, r, m);
  Out<C> out;
  int64_t i = 0;
  c->elements().forEach([&](const Value& e) {
    // The position is consumed before the result is known, so a null result leaves a gap in the
    // indexes of what is kept.
    Value v = node.inner1()->execute(f, Value::ofInt(i++), e);
    if (!v.isNull()) out.add(std::move(v));
  });
  return out.build();
}
template <class C>
Value flatMapIndexed(M1F2& node, const Value& r, const Value& m) {
  auto [c, f] = withFunction<C>(node, r, m);
  Out<C> out;
  int64_t i = 0;
  c->elements().forEach([&](const Value& e) {
    // As in flatMap, the result is held in a local while its elements are copied. The index counts
    // calls, not the elements that were added so far.
    Value part = node.inner1()->executeCollection(f, Value::ofInt(i++), e);
    out.addAll(asCollection(part)->elements());
  });
  return out.build();
}
template <class C>
Value filterIsInstance(M1I& node, const Value& r, const Value& clazzV) {
  auto* c = r.dyn<C>();
  auto* clazz = clazzV.dyn<runtime::VmClass>();
  // The class comes as an ordinary value, so it is checked like any operand; without this a null
  // class pointer would reach the inner node.
  if (!c || !clazz) node.fallback(r, clazzV);
  Out<C> out;
  c->elements().forEach([&](const Value& e) {
    // The inner node takes the element first and the class second. It is a type test and not a
    // function call, so no user function sees the elements.
    if (node.inner1()->executeBoolean(e, clazz)) out.add(e);
  });
  return out.build();
}
Value isDistinctBy(M1F& node, const Value& r, const Value& s) {
  auto [c, f] = withFunction<VmList>(node, r, s);
  ValueIndex seen;
  // The first repeated key decides; the selector never sees the elements after it.
  for (const Value& e : c->elements()) {
    // Compares the selector's results, not the elements. For "a", "bb", "c" selected by length the
    // keys are 1, 2, 1, and the third insertion fails.
    if (!seen.try_emplace(node.inner1()->execute(f, e), 0).second) return Value::ofBoolean(false);
  }
  return Value::ofBoolean(true);
}
Value distinctBy(M1F& node, const Value& r, const Value& s) {
  auto [c, f] = withFunction<VmList>(node, r, s);
  ValueIndex seen;
  VmList::Builder out;
  c->elements().forEach([&](const Value& e) {
    // The first element with a given key wins and later ones are dropped: "a", "bb", "c" by length
    // gives "a", "bb". Unlike isDistinctBy, the selector is called for every element.
    if (seen.try_emplace(node.inner1()->execute(f, e), 0).second) out.add(e);
  });
  return Value::of(out.buildList());
}

namespace {
// The first index from the start (or from the end) whose element satisfies the predicate, or -1.
template <class C>
int64_t indexWhere(M1F& node, C* c, VmFunction* f, bool fromEnd) {
  const auto& elements = c->elements();
  const int32_t n = elements.size();
  RepeatedApplication<1> predicate(node.inner1(), f);
  for (int32_t k = 0; k < n; ++k) {
    // k counts the calls made and i is the position looked at. From the end of four elements, k =
    // 0, 1, 2, 3 visits 3, 2, 1, 0; the returned index still counts from the front.
    int32_t i = fromEnd ? n - 1 - k : k;
    if (predicate.boolean(elements.get(i))) return i;
  }
  // An empty collection arrives here without a single call. Each caller turns -1 into false, null
  // or an error, so it never reaches the program as a number.
  return -1;
}
}  // namespace

template <class C>
Value every(M1F& node, const Value& r, const Value& p) {
  auto [c, f] = withFunction<C>(node, r, p);
  const auto& elements = c->elements();
  RepeatedApplication<1> predicate(node.inner1(), f);
  for (int32_t i = 0; i < elements.size(); ++i) {
    // The first failure ends the walk, so later elements are not passed to the predicate. An empty
    // receiver gives true.
    if (!predicate.boolean(elements.get(i))) return Value::ofBoolean(false);
  }
  return Value::ofBoolean(true);
}
template <class C>
Value any(M1F& node, const Value& r, const Value& p) {
  auto [c, f] = withFunction<C>(node, r, p);
  // An empty receiver gives false, the counterpart of every. The walk stops at the first element
  // that satisfies the predicate.
  return Value::ofBoolean(indexWhere(node, c, f, false) >= 0);
}
template <class C>
Value add(M1& node, const Value& r, const Value& e) {
  auto* c = r.dyn<C>();
  if (!c) node.fallback(r, e);
  return Value::of(c->add(e));
}
template <class C>
Value find(M1F& node, const Value& r, const Value& p) {
  auto [c, f] = withFunction<C>(node, r, p);
  int64_t i = indexWhere(node, c, f, false);
  if (i < 0) noMatch(node, r);
  // The index came from a 32-bit position, so narrowing it back loses nothing.
  return c->elements().get(static_cast<int32_t>(i));
}
template <class C>
Value findOrNull(M1F& node, const Value& r, const Value& p) {
  auto [c, f] = withFunction<C>(node, r, p);
  int64_t i = indexWhere(node, c, f, false);
  // A matching element that is itself null gives the same answer as no match at all; a caller that
  // has to tell them apart needs the index form.
  return i < 0 ? Value::null() : c->elements().get(static_cast<int32_t>(i));
}
template <class C>
Value findLast(M1F& node, const Value& r, const Value& p) {
  auto [c, f] = withFunction<C>(node, r, p);
  // Searches backwards, so the predicate sees the last element first and those before the match
  // are not tested. Visible effects of the predicate thus come in reverse order.
  int64_t i = indexWhere(node, c, f, true);
  if (i < 0) noMatch(node, r);
  return c->elements().get(static_cast<int32_t>(i));
}
template <class C>
Value findLastOrNull(M1F& node, const Value& r, const Value& p) {
  auto [c, f] = withFunction<C>(node, r, p);
  // The same backward search as findLast; only the case without a match differs.
  int64_t i = indexWhere(node, c, f, true);
  return i < 0 ? Value::null() : c->elements().get(static_cast<int32_t>(i));
}
Value findIndex(M1F& node, const Value& r, const Value& p) {
  auto [c, f] = withFunction<VmList>(node, r, p);
  // Equality plays no part here, unlike in indexOf: the predicate alone decides, and the position
  // is returned in place of the element.
  int64_t i = indexWhere(node, c, f, false);
  if (i < 0) noMatch(node, r);
  return Value::ofInt(i);
}
Value findIndexOrNull(M1F& node, const Value& r, const Value& p) {
  auto [c, f] = withFunction<VmList>(node, r, p);
  int64_t i = indexWhere(node, c, f, false);
  return i < 0 ? Value::null() : Value::ofInt(i);
}
Value findLastIndex(M1F& node, const Value& r, const Value& p) {
  auto [c, f] = withFunction<VmList>(node, r, p);
  // In 5, 8, 9, 2 with a test for more than 6, the search starts at 2, stops at 9 and gives 2, the
  // position from the front.
  int64_t i = indexWhere(node, c, f, true);
  if (i < 0) noMatch(node, r);
  return Value::ofInt(i);
}
Value findLastIndexOrNull(M1F& node, const Value& r, const Value& p) {
  auto [c, f] = withFunction<VmList>(node, r, p);
  int64_t i = indexWhere(node, c, f, true);
  return i < 0 ? Value::null() : Value::ofInt(i);
}
namespace {
// The position of an element found by equality; an absent element is an error, never -1.
Value foundAt(M1& node, const Value& r, const Value& e, int64_t i) {
  if (i < 0) {
    throw node.exceptionBuilder()
        .evalError("cannotFindCollectionElement")
        .withProgramValue("Element", e)
        .withProgramValue("Collection", r)
        .build();
  }
  return Value::ofInt(i);
}
}  // namespace
Value indexOf(M1& node, const Value& r, const Value& e) {
  auto* c = r.dyn<VmList>();
  if (!c) node.fallback(r, e);
  // The list reports absence as -1, which foundAt turns into an error showing both the element and
  // the list.
  return foundAt(node, r, e, c->indexOf(e));
}
Value indexOfOrNull(M1& node, const Value& r, const Value& e) {
  auto* c = r.dyn<VmList>();
  if (!c) node.fallback(r, e);
  // Needs no foundAt: the list's own method already answers null for an absent element.
  return c->indexOfOrNull(e);
}
Value lastIndexOf(M1& node, const Value& r, const Value& e) {
  auto* c = r.dyn<VmList>();
  if (!c) node.fallback(r, e);
  return foundAt(node, r, e, c->lastIndexOf(e));
}
Value lastIndexOfOrNull(M1& node, const Value& r, const Value& e) {
  auto* c = r.dyn<VmList>();
  if (!c) node.fallback(r, e);
  return c->lastIndexOfOrNull(e);
}
template <class C>
Value count(M1F& node, const Value& r, const Value& p) {
  auto [c, f] = withFunction<C>(node, r, p);
  int64_t n = 0;
  // Visits the whole receiver with no early end, so the predicate runs exactly as many times as
  // there are elements.
  c->elements().forEach([&](const Value& e) { n += node.inner1()->executeBoolean(f, e) ? 1 : 0; });
  return Value::ofInt(n);
}
template <class C>
Value take(M1& node, const Value& r, const Value& n) {
  // Checks only that n is an Int. What a negative n or one beyond the length means is settled by
  // the collection's method; the same goes for the three members that follow.
  return Value::of(withInt<C>(node, r, n)->take(n.asInt()));
}
template <class C>
Value takeLast(M1& node, const Value& r, const Value& n) {
  return Value::of(withInt<C>(node, r, n)->takeLast(n.asInt()));
}
template <class C>
Value drop(M1& node, const Value& r, const Value& n) {
  return Value::of(withInt<C>(node, r, n)->drop(n.asInt()));
}
template <class C>
Value dropLast(M1& node, const Value& r, const Value& n) {
  return Value::of(withInt<C>(node, r, n)->dropLast(n.asInt()));
}

namespace {
// The length of the longest prefix (or suffix) whose elements satisfy the predicate; the
// predicate is called up to and including the first element that fails it.
template <class C>
int32_t runLength(M1F& node, C* c, VmFunction* f, bool fromEnd) {
  const auto& elements = c->elements();
  const int32_t n = elements.size();
  // The count also gives the next position to test. For 1, 2, 9, 3 and a test for less than 5, the
  // prefix has length 2 and the suffix length 1, as 9 stops both. A collection that passes
  // throughout gives its full length.
  int32_t k = 0;
  while (k < n && node.inner1()->executeBoolean(f, elements.get(fromEnd ? n - 1 - k : k))) ++k;
  return k;
}
}  // namespace

template <class C>
Value takeWhile(M1F& node, const Value& r, const Value& p) {
  auto [c, f] = withFunction<C>(node, r, p);
  // All predicate calls are finished before the collection is cut, and the count lies in 0..length
  // by construction, so take gets no value out of range.
  return Value::of(c->take(runLength(node, c, f, false)));
}
template <class C>
Value takeLastWhile(M1F& node, const Value& r, const Value& p) {
  auto [c, f] = withFunction<C>(node, r, p);
  // Elements are tested from the last one backwards, but the part that is kept stays in the
  // receiver's order.
  return Value::of(c->takeLast(runLength(node, c, f, true)));
}
template <class C>
Value dropWhile(M1F& node, const Value& r, const Value& p) {
  auto [c, f] = withFunction<C>(node, r, p);
  int32_t k = runLength(node, c, f, false);
  // When the first element already fails, nothing is dropped and the receiver itself is returned
  // without building a new collection.
  return k == 0 ? r : Value::of(c->drop(k));
}
template <class C>
Value dropLastWhile(M1F& node, const Value& r, const Value& p) {
  auto [c, f] = withFunction<C>(node, r, p);
  int32_t k = runLength(node, c, f, true);
  // As in dropWhile, a count of 0 gives back the receiver unchanged; here this means that the last
  // element failed the test.
  return k == 0 ? r : Value::of(c->dropLast(k));
}

namespace {
// Shared by both reduce members, which differ only for an empty receiver: null, or the error
// raised by checkNonEmpty. Without that stop, element 0 would be read from an empty collection.
template <class C>
Value reduceOf(M1F2& node, const Value& r, const Value& op, bool orNull) {
  auto [c, f] = withFunction<C>(node, r, op);
  if (c->isEmpty()) {
    if (orNull) return Value::null();
    c->checkNonEmpty();
  }
  const auto& elements = c->elements();
  Value acc = elements.get(0);
  // The accumulated value is the first argument: 1, 2, 3 with subtraction gives (1 - 2) - 3 = -4.
  // A single element is returned as it is and the function is not called.
  for (int32_t i = 1; i < elements.size(); ++i) acc = node.inner1()->execute(f, acc, elements.get(i));
  return acc;
}
}  // namespace

template <class C>
Value reduce(M1F2& node, const Value& r, const Value& op) {
  return reduceOf<C>(node, r, op, false);
}
template <class C>
Value reduceOrNull(M1F2& node, const Value& r, const Value& op) {
  return reduceOf<C>(node, r, op, true);
}
template <class C>
Value groupBy(M1F& node, const Value& r, const Value& k) {
  auto [c, f] = withFunction<C>(node, r, k);
  // Maps each key to the position of its group. The groups stand in a vector so that they keep the
  // order in which their keys first appeared, which the hash map alone would lose.
  ValueIndex index;
  std::vector<std::pair<Value, Out<C>>> groups;
  c->elements().forEach([&](const Value& e) {
    Value key = node.inner1()->execute(f, e);
    // The size before the insertion is the position the new group will take, so the group must be
    // appended straight after. For a known key the stored position stays as it was.
    auto [it, added] = index.try_emplace(key, groups.size());
    if (added) groups.emplace_back(key, Out<C>());
    // The group is found by position and not by a saved pointer, because growing the vector moves
    // the groups. Elements 1, 2, 3 keyed by parity go to positions 0, 1, 0, giving 1, 3 and 2.
    groups[it->second].second.add(e);
  });
  runtime::VmMap::Builder out;
  // Keys are distinct by now, so each is added to the map once, in order of first appearance. A
  // group has the receiver's kind: grouping a set gives sets.
  for (auto& [key, group] : groups) out.add(key, group.build());
  return Value::of(out.build());
}
template <class C>
Value repeat(M1& node, const Value& r, const Value& n) {
  return Value::of(withInt<C>(node, r, n)->repeat(n.asInt()));
}

namespace {
// Finds the element whose selected key is least or greatest. It returns the element, not the key.
template <class C>
Value extremeBy(M1F& node, const Value& r, const Value& s, bool greatest, bool orNull) {
  auto [c, f] = withFunction<C>(node, r, s);
  if (c->isEmpty()) {
    if (orNull) return Value::null();
    c->checkNonEmpty();
  }
  const auto& elements = c->elements();
  Value kept = elements.get(0);
  // The key of the kept element is remembered, so the selector runs once per element instead of
  // twice per comparison. It runs even for a single element, whose key is then compared with
  // nothing.
  Value keptKey = node.inner1()->execute(f, kept);
  for (int32_t i = 1; i < elements.size(); ++i) {
    const Value& e = elements.get(i);
    Value key = node.inner1()->execute(f, e);
    if (ValueOrder::compare(node, key, keptKey, greatest)) {
      // Element and key must change together: a stale key would compare the following elements
      // with one that is no longer kept.
      kept = e;
      keptKey = std::move(key);
    }
  }
  return kept;
}
template <class C>
Value extremeWith(M1F2& node, const Value& r, const Value& cmp, bool greatest, bool orNull) {
  auto [c, f] = withFunction<C>(node, r, cmp);
  if (c->isEmpty()) {
    if (orNull) return Value::null();
    c->checkNonEmpty();
  }
  // A set's comparator may answer with an Int here, a list's must answer with a Boolean. sortWith
  // takes both kinds for either receiver.
  constexpr bool acceptInt = std::is_same_v<C, VmSet>;
  const auto& elements = c->elements();
  Value kept = elements.get(0);
  for (int32_t i = 1; i < elements.size(); ++i) {
    const Value& e = elements.get(i);
    // The greatest is found by swapping the operands, since the comparator only tells what comes
    // first. For the greatest of 1, 3, 2 under less-than, (1, 3) is true and 3 is kept; (3, 2) is
    // false and 3 stays. A false answer for equal elements keeps the earlier one.
    Value answer = greatest ? node.inner1()->execute(f, kept, e) : node.inner1()->execute(f, e, kept);
    if (comesFirst(node, answer, acceptInt)) kept = e;
  }
  return kept;
}
}  // namespace

template <class C>
Value minBy(M1F& node, const Value& r, const Value& s) {
  return extremeBy<C>(node, r, s, false, false);
}
template <class C>
Value minByOrNull(M1F& node, const Value& r, const Value& s) {
  return extremeBy<C>(node, r, s, false, true);
}
template <class C>
Value maxBy(M1F& node, const Value& r, const Value& s) {
  return extremeBy<C>(node, r, s, true, false);
}
template <class C>
Value maxByOrNull(M1F& node, const Value& r, const Value& s) {
  return extremeBy<C>(node, r, s, true, true);
}
template <class C>
Value minWith(M1F2& node, const Value& r, const Value& c) {
  return extremeWith<C>(node, r, c, false, false);
}
template <class C>
Value minWithOrNull(M1F2& node, const Value& r, const Value& c) {
  return extremeWith<C>(node, r, c, false, true);
}
template <class C>
Value maxWith(M1F2& node, const Value& r, const Value& c) {
  return extremeWith<C>(node, r, c, true, false);
}
template <class C>
Value maxWithOrNull(M1F2& node, const Value& r, const Value& c) {
  return extremeWith<C>(node, r, c, true, true);
}
template <class C>
Value sortBy(M1F& node, const Value& r, const Value& s) {
  auto [c, f] = withFunction<C>(node, r, s);
  std::vector<Value> v = c->toArray();
  // Keys are not stored, so the selector runs twice for each comparison. Two elements need one
  // comparison and two calls; a single element needs none, and its selector is never called.
  mergeSort(v, [&](const Value& a, const Value& b) {
    // The left element's key first: the selector may trace.
    Value left = node.inner1()->execute(f, a);
    Value right = node.inner1()->execute(f, b);
    return ValueOrder::compare(node, left, right, false);
  });
  return sortedList(std::move(v));
}
template <class C>
Value sortWith(M1F2& node, const Value& r, const Value& cmp) {
  auto [c, f] = withFunction<C>(node, r, cmp);
  std::vector<Value> v = c->toArray();
  RepeatedApplication<2> comparator(node.inner1(), f);
  // Accepts Boolean and Int answers from either receiver. An answer of true for equal elements
  // would let them overtake each other, so only a strict comparator gives a stable order.
  mergeSort(v, [&](const Value& a, const Value& b) { return comesFirst(node, comparator(a, b), true); });
  return sortedList(std::move(v));
}
template <class C>
Value zip(M1& node, const Value& r, const Value& other) {
  auto* c = r.dyn<C>();
  VmCollection* o = asCollection(other);
  if (!c || !o) node.fallback(r, other);
  // The other collection is passed by reference and may be of either kind; only the receiver's
  // kind is fixed by C.
  return Value::of(c->zip(*o));
}
template <class C>
Value join(M1& node, const Value& r, const Value& separator) {
  auto* c = r.dyn<C>();
  if (!c || !separator.isString()) node.fallback(r, separator);
  // The separator has to be a String, with no conversion of other values. The view points into
  // that string, which the argument keeps alive during the call.
  return runtime::makeString(c->join(separator.asString()->view()));
}
Value intersect(M1& node, const Value& r, const Value& other) {
  auto* c = r.dyn<VmSet>();
  auto* o = other.dyn<VmSet>();
  // Both operands must be sets: a list as argument goes to the fallback, unlike in zip or
  // startsWith.
  if (!c || !o) node.fallback(r, other);
  return Value::of(c->intersect(*o));
}
Value difference(M1& node, const Value& r, const Value& other) {
  auto* c = r.dyn<VmSet>();
  auto* o = other.dyn<VmSet>();
  // Not symmetric, so the order of the operands matters: the receiver is the set from which the
  // elements of the other are taken away.
  if (!c || !o) node.fallback(r, other);
  return Value::of(c->difference(*o));
}

// ---- two- and three-parameter methods

Value sublist(M2& node, const Value& r, const Value& start, const Value& end) {
  auto* c = r.dyn<VmList>();
  if (!c || !start.isInt() || !end.isInt()) node.fallback(r, start, end);
  // The range is tested first, so the error can show the receiver and the exact bound that failed.
  // With five elements, 2 and 5 pass and 5 and 5 is the empty range at the end.
  checkRange(node, r, start.asInt(), end.asInt(), c->getLength());
  return Value::of(c->subList(start.asInt(), end.asInt()));
}
Value sublistOrNull(M2& node, const Value& r, const Value& start, const Value& end) {
  auto* c = r.dyn<VmList>();
  if (!c || !start.isInt() || !end.isInt()) node.fallback(r, start, end);
  // Skips checkRange on purpose: an impossible range is no error for this member, and the list's
  // own method answers for it.
  return c->subListOrNull(start.asInt(), end.asInt());
}
Value replace(M2& node, const Value& r, const Value& index, const Value& e) {
  auto* c = r.dyn<VmList>();
  if (!c || !index.isInt()) node.fallback(r, index, e);
  // Unlike split, the length itself is not allowed, as an element must exist at the index. Three
  // elements accept 0 to 2, and the error shows 2 as the upper bound.
  if (index.asInt() < 0 || index.asInt() >= c->getLength()) throw indexOutOfRange(node, r, index.asInt(), 0, c->getLength() - 1);
  return Value::of(c->replace(index.asInt(), e));
}
Value replaceOrNull(M2& node, const Value& r, const Value& index, const Value& e) {
  auto* c = r.dyn<VmList>();
  if (!c || !index.isInt()) node.fallback(r, index, e);
  // The index is checked for its kind only; its range is left to the list.
  return c->replaceOrNull(index.asInt(), e);
}
template <class C>
Value fold(M2F2& node, const Value& r, const Value& initial, const Value& op) {
  auto* c = r.dyn<C>();
  auto* f = op.dyn<VmFunction>();
  if (!c || !f) node.fallback(r, initial, op);
  // An empty receiver gives the initial value unchanged and without a call. This is why, unlike
  // reduce, no check for emptiness is needed.
  Value acc = initial;
  RepeatedApplication<2> operation(node.inner1(), f);
  // The accumulator comes first: 1, 2, 3 from 0 with subtraction gives ((0 - 1) - 2) - 3 = -6.
  c->elements().forEach([&](const Value& e) { acc = operation(acc, e); });
  return acc;
}
template <class C>
Value foldBack(M2F2& node, const Value& r, const Value& initial, const Value& op) {
  auto* c = r.dyn<C>();
  auto* f = op.dyn<VmFunction>();
  if (!c || !f) node.fallback(r, initial, op);
  Value acc = initial;
  const auto& elements = c->elements();
  // Walks from the last element to the first, with the element as first argument. For 1, 2, 3 from
  // 0 with subtraction: 3 - 0 = 3, 2 - 3 = -1, 1 - (-1) = 2. The index is signed, so an empty
  // receiver starts at -1 and ends at once.
  for (int32_t i = elements.size() - 1; i >= 0; --i) acc = node.inner1()->execute(f, elements.get(i), acc);
  return acc;
}
template <class C>
Value foldIndexed(M2F3& node, const Value& r, const Value& initial, const Value& op) {
  auto* c = r.dyn<C>();
  auto* f = op.dyn<VmFunction>();
  if (!c || !f) node.fallback(r, initial, op);
  Value acc = initial;
  int64_t i = 0;
  // The function receives the index, then the accumulator, then the element; the index starts at 0
  // and grows by one per call.
  c->elements().forEach([&](const Value& e) { acc = node.inner1()->execute(f, Value::ofInt(i++), acc, e); });
  return acc;
}
template <class C>
Value toMap(Method2Base<ApplyVmFunction1Node, ApplyVmFunction1Node>& node, const Value& r, const Value& k,
            const Value& v) {
  auto* c = r.dyn<C>();
  auto* kf = k.dyn<VmFunction>();
  auto* vf = v.dyn<VmFunction>();
  if (!c || !kf || !vf) node.fallback(r, k, v);
  runtime::VmMap::Builder out;
  c->elements().forEach([&](const Value& e) {
    // The key is computed in a statement of its own, so its function always runs before the
    // value's. Inside one argument list C++ would leave that order open, and a trace or the first
    // error could change.
    Value key = node.inner1()->execute(kf, e);
    out.add(std::move(key), node.inner2()->execute(vf, e));
  });
  return Value::of(out.build());
}

namespace {
// Shared by both replaceRange members. The kinds of all four operands are checked first, so a
// wrong kind ends in the fallback even when orNull is set.
Value rangeReplaced(M3& node, const Value& r, const Value& startV, const Value& endV, const Value& rep, bool orNull) {
  auto* c = r.dyn<VmList>();
  VmCollection* replacement = asCollection(rep);
  if (!c || !startV.isInt() || !endV.isInt() || !replacement) node.fallback(r, startV, endV, rep);
  // Leaves before checkRange, so a range outside the list is answered by the list's method and not
  // by an exception. The replacement may be a list or a set and need not be as long as the range.
  if (orNull) return c->replaceRangeOrNull(startV.asInt(), endV.asInt(), *replacement);
  int64_t start = startV.asInt(), end = endV.asInt();
  checkRange(node, r, start, end, c->getLength());
  return Value::of(c->replaceRange(start, end, *replacement));
}
}  // namespace

Value replaceRange(M3& node, const Value& r, const Value& s, const Value& e, const Value& rep) {
  return rangeReplaced(node, r, s, e, rep, false);
}
Value replaceRangeOrNull(M3& node, const Value& r, const Value& s, const Value& e, const Value& rep) {
  return rangeReplaced(node, r, s, e, rep, true);
}

}  // namespace vyl::core::stdlib::base::collection_members

namespace vyl::core::stdlib::base {

// Converts a list to bytes by checking each element against the UInt8 type. The value r is held
// for the whole call and keeps alive the list that the raw pointer refers to.
Value ListToBytesNode::executeGeneric(VmFrame& frame) {
  Value r = receiverNode_->executeGeneric(frame);
  auto* list = receiverAs<runtime::VmList>(*this, r);
  // The type node is built at the first execution, adopted by this node, and reused by all later
  // ones.
  if (!typeNode_) typeNode_ = adopt(ast::type::createUInt8TypeAliasTypeNode());
  // Sized before the walk, so each write below hits an existing slot; i advances once per element
  // and ends at the length.
  std::vector<uint8_t> bytes(static_cast<size_t>(list->getLength()));
  size_t i = 0;
  try {
    // The first element in index order that fails decides the error.
    list->elements().forEach([&](const Value& e) {
      // The element is checked before it is narrowed, so an unsuitable value raises a mismatch
      // instead of being cut to eight bits. A value of 255 is stored as 0xFF.
      bytes[i++] = static_cast<uint8_t>(typeNode_->executeEagerly(frame, e).asInt() & 0xFF);
    });
  } catch (ast::type::VmTypeMismatchException& mismatch) {
    // A mismatch is turned into the evaluator's ordinary exception here. Other exceptions pass
    // through untouched, and in either case no bytes value is created.
    throw mismatch.toVmException();
  }
  // The receiver stays the bytes' list form, so converting back costs nothing.
  return Value::of(runtime::VmBytes::create(Ref<runtime::VmList>(list), std::move(bytes)));
}

}  // namespace vyl::core::stdlib::base

namespace vyl::core::stdlib::base::collection_members {

// ---- instantiations for both receivers

#define VYL_INSTANTIATE(C)                                                                          \
  template Value length<C>(P&, const Value&);                                                       \
  template Value isEmpty<C>(P&, const Value&);                                                      \
  template Value isNotEmpty<C>(P&, const Value&);                                                   \
  template Value first<C>(P&, const Value&);                                                        \
  template Value firstOrNull<C>(P&, const Value&);                                                  \
  template Value rest<C>(P&, const Value&);                                                         \
  template Value restOrNull<C>(P&, const Value&);                                                   \
  template Value last<C>(P&, const Value&);                                                         \
  template Value lastOrNull<C>(P&, const Value&);                                                   \
  template Value single<C>(P&, const Value&);                                                       \
  template Value singleOrNull<C>(P&, const Value&);                                                 \
  template Value min<C>(P&, const Value&);                                                          \
  template Value minOrNull<C>(P&, const Value&);                                                    \
  template Value max<C>(P&, const Value&);                                                          \
  template Value maxOrNull<C>(P&, const Value&);                                                    \
  template Value filterNonNull<C>(M0&, const Value&);                                               \
  template Value flatten<C>(M0&, const Value&);                                                     \
  template Value sort<C>(M0&, const Value&);                                                        \
  template Value reverse<C>(M0&, const Value&);                                                     \
  template Value toList<C>(M0&, const Value&);                                                      \
  template Value toSet<C>(M0&, const Value&);                                                       \
  template Value toListing<C>(M0&, const Value&);                                                   \
  template Value toDynamic<C>(M0&, const Value&);                                                   \
  template Value contains<C>(M1&, const Value&, const Value&);                                      \
  template Value startsWith<C>(M1&, const Value&, const Value&);                                    \
  template Value endsWith<C>(M1&, const Value&, const Value&);                                      \
  template Value split<C>(M1&, const Value&, const Value&);                                         \
  template Value splitOrNull<C>(M1&, const Value&, const Value&);                                   \
  template Value partition<C>(M1F&, const Value&, const Value&);                                    \
  template Value filter<C>(M1F&, const Value&, const Value&);                                       \
  template Value map<C>(M1F&, const Value&, const Value&);                                          \
  template Value mapNonNull<C>(M1F&, const Value&, const Value&);                                   \
  template Value flatMap<C>(M1F&, const Value&, const Value&);                                      \
  template Value filterIndexed<C>(M1F2&, const Value&, const Value&);                               \
  template Value mapIndexed<C>(M1F2&, const Value&, const Value&);                                  \
  template Value mapNonNullIndexed<C>(M1F2&, const Value&, const Value&);                           \
  template Value flatMapIndexed<C>(M1F2&, const Value&, const Value&);                              \
  template Value filterIsInstance<C>(M1I&, const Value&, const Value&);                             \
  template Value every<C>(M1F&, const Value&, const Value&);                                        \
  template Value any<C>(M1F&, const Value&, const Value&);                                          \
  template Value add<C>(M1&, const Value&, const Value&);                                           \
  template Value find<C>(M1F&, const Value&, const Value&);                                         \
  template Value findOrNull<C>(M1F&, const Value&, const Value&);                                   \
  template Value findLast<C>(M1F&, const Value&, const Value&);                                     \
  template Value findLastOrNull<C>(M1F&, const Value&, const Value&);                               \
  template Value count<C>(M1F&, const Value&, const Value&);                                        \
  template Value take<C>(M1&, const Value&, const Value&);                                          \
  template Value takeWhile<C>(M1F&, const Value&, const Value&);                                    \
  template Value takeLast<C>(M1&, const Value&, const Value&);                                      \
  template Value takeLastWhile<C>(M1F&, const Value&, const Value&);                                \
  template Value drop<C>(M1&, const Value&, const Value&);                                          \
  template Value dropWhile<C>(M1F&, const Value&, const Value&);                                    \
  template Value dropLast<C>(M1&, const Value&, const Value&);                                      \
  template Value dropLastWhile<C>(M1F&, const Value&, const Value&);                                \
  template Value reduce<C>(M1F2&, const Value&, const Value&);                                      \
  template Value reduceOrNull<C>(M1F2&, const Value&, const Value&);                                \
  template Value groupBy<C>(M1F&, const Value&, const Value&);                                      \
  template Value repeat<C>(M1&, const Value&, const Value&);                                        \
  template Value minBy<C>(M1F&, const Value&, const Value&);                                        \
  template Value minByOrNull<C>(M1F&, const Value&, const Value&);                                  \
  template Value maxBy<C>(M1F&, const Value&, const Value&);                                        \
  template Value maxByOrNull<C>(M1F&, const Value&, const Value&);                                  \
  template Value minWith<C>(M1F2&, const Value&, const Value&);                                     \
  template Value minWithOrNull<C>(M1F2&, const Value&, const Value&);                               \
  template Value maxWith<C>(M1F2&, const Value&, const Value&);                                     \
  template Value maxWithOrNull<C>(M1F2&, const Value&, const Value&);                               \
  template Value sortBy<C>(M1F&, const Value&, const Value&);                                       \
  template Value sortWith<C>(M1F2&, const Value&, const Value&);                                    \
  template Value zip<C>(M1&, const Value&, const Value&);                                           \
  template Value join<C>(M1&, const Value&, const Value&);                                          \
  template Value fold<C>(M2F2&, const Value&, const Value&, const Value&);                          \
  template Value foldBack<C>(M2F2&, const Value&, const Value&, const Value&);                      \
  template Value foldIndexed<C>(M2F3&, const Value&, const Value&, const Value&);                   \
  template Value toMap<C>(Method2Base<ApplyVmFunction1Node, ApplyVmFunction1Node>&, const Value&, const Value&, \
                          const Value&);
// The template bodies exist only in this file, so other files can link just the members
// instantiated here. A new member template needs a line in the macro, with the same node type as
// its definition, or its use elsewhere fails at link time.
VYL_INSTANTIATE(VmList)
VYL_INSTANTIATE(VmSet)
#undef VYL_INSTANTIATE

}  // namespace vyl::core::stdlib::base::collection_members
