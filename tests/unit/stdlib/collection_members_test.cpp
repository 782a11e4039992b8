// The members of `List` and `Set`, run through their registered nodes.
#include "core/runtime/cancellation.h"
#include "core/runtime/vm_bytes.h"
#include "core/runtime/vm_set.h"
#include "member_fixture.h"

namespace vyl::core::stdlibtest {
namespace {

using stdlib::registry::kMethod0;
using stdlib::registry::kMethod1;
using stdlib::registry::kMethod2;
using stdlib::registry::kMethod3;
using stdlib::registry::kProperty;

Value i(int64_t v) { return Value::ofInt(v); }

class CollectionMembers : public MemberTest {
 protected:
  Value fn(const char* text) { return valueOf(text); }
  // Renders a set through its list form, which also shows its order, and adds a suffix. A result
  // that is not a set is rendered without the suffix, so returning a List by mistake fails the
  // comparison.
  std::string setText(const Value& v) {
    auto* set = v.dyn<VmSet>();
    if (!set) return render(v);
    return render(Value::ofHeap(set->toList().get())) + " as a set";
  }
};

// Each case gives the member, its kind, the receiver as source text, the arguments and the
// expected rendering; a raised error is expected as text beginning with "error: ".
TEST_F(CollectionMembers, QueriesAndElementAccess) {
  // Range ends are exclusive: `sublist(1, 3)` of three elements yields the second and the third.
  // In `replaceRange(2, 1, ...)` the end must lie between the start and the length, hence the
  // range 2 to 3 in the message. The variants ending in `OrNull` answer null where the others
  // raise an error. Conversion to bytes checks the type and then the range, so 255 passes and 256
  // does not.
  expectCases({
      {"List.length", kProperty, "List(1, 2, 3)", {}, "3"},
      {"List.lastIndex", kProperty, "List()", {}, "-1"},
      {"List.first", kProperty, "List()", {}, "error: Expected a non-empty collection."},
      {"List.firstOrNull", kProperty, "List()", {}, "null"},
      {"List.single", kProperty, "List(1, 2)", {}, "error: Expected a single-element collection."},
      {"List.rest", kProperty, "List(1, 2, 3)", {}, "List(2, 3)"},
      {"List.isDistinct", kProperty, "List(1, 2, 1)", {}, "false"},
      {"List.isDistinct", kProperty, "List(1, 1.0)", {}, "true"},
      {"List.distinct", kProperty, "List(3, 1, 3, 2, 1)", {}, "List(3, 1, 2)"},
      {"List.getOrNull", kMethod1, "List(1, 2)", {i(2)}, "null"},
      {"List.indexOf", kMethod1, "List(1, 2, 1)", {i(1)}, "0"},
      {"List.lastIndexOf", kMethod1, "List(1, 2, 1)", {i(1)}, "2"},
      {"List.indexOfOrNull", kMethod1, "List(1, 2)", {i(5)}, "null"},
      {"List.contains", kMethod1, "List(1, \"a\")", {str("a")}, "true"},
      {"List.startsWith", kMethod1, "List(1, 2, 3)", {valueOf("List(1, 2)")}, "true"},
      {"List.endsWith", kMethod1, "List(1, 2, 3)", {valueOf("Set(3)")}, "true"},
      {"List.split", kMethod1, "List(1, 2, 3)", {i(1)}, "Pair(List(1), List(2, 3))"},
      {"List.add", kMethod1, "List(1)", {i(2)}, "List(1, 2)"},
      {"List.join", kMethod1, "List(1, \"a\", 2.5)", {str(", ")}, "\"1, a, 2.5\""},
      {"List.sublist", kMethod2, "List(1, 2, 3)", {i(1), i(3)}, "List(2, 3)"},
      {"List.replace", kMethod2, "List(1, 2, 3)", {i(1), str("x")}, "List(1, \"x\", 3)"},
      {"List.replaceRange", kMethod3, "List(1, 2, 3)", {i(1), i(2), valueOf("List(7, 8)")}, "List(1, 7, 8, 3)"},
      {"List.replaceRange", kMethod3, "List(1, 2, 3)", {i(2), i(1), valueOf("List()")},
       "error: Element index `1` is out of range `2`..`3`."},
      {"List.replaceRangeOrNull", kMethod3, "List(1, 2, 3)", {i(-1), i(1), valueOf("List()")}, "null"},
      {"List.take", kMethod1, "List(1, 2, 3)", {i(2)}, "List(1, 2)"},
      {"List.dropLast", kMethod1, "List(1, 2, 3)", {i(-1)}, "error: Expected a positive number, but got `-1`."},
      {"List.repeat", kMethod1, "List(1, 2)", {i(2)}, "List(1, 2, 1, 2)"},
      {"List.reverse", kMethod0, "List(1, 2, 3)", {}, "List(3, 2, 1)"},
      {"List.flatten", kMethod0, "List(List(1), Set(2, 3))", {}, "List(1, 2, 3)"},
      {"List.flatten", kMethod0, "List(List(1), 2)", {},
       "error: Cannot flatten a collection containing a non-collection element."},
      {"List.filterNonNull", kMethod0, "List(1, null, 2)", {}, "List(1, 2)"},
      {"List.toBytes", kMethod0, "List(1, 255)", {}, "Bytes(1, 255)"},
      {"List.toBytes", kMethod0, "List(1, 256)", {}, "error: Type constraint `isBetween(0, 255)` violated.\nValue: 256"},
      {"List.toBytes", kMethod0, "List(\"a\")", {},
       "error: Expected value of type `Int`, but got type `String`.\nValue: \"a\""},
  });
}

TEST_F(CollectionMembers, FunctionsAreAppliedInOrder) {
  // Tells elements apart by a Boolean, so in `groupBy` and `distinctBy` the same function also
  // serves as a key with just two values.
  Value isOne = fn("(x) -> x == 1");
  Value pairUp = fn("(x) -> List(x, x)");
  // The folds build nested lists, which record the order of the calls: `fold` gives ((0, 1), 2)
  // and `foldBack` ((0, 2), 1). The parameter order differs: `foldBack` passes the element first,
  // and `foldIndexed` passes index, accumulator, element. `distinctBy` keeps the first element for
  // each key: 1, 2 and 3 have the keys true, false and false, so 1 and 2 remain. Results are
  // checked for their type: a predicate must return a Boolean, and `flatMap` needs a collection.
  expectCases({
      {"List.filter", kMethod1, "List(1, 2, 1)", {isOne}, "List(1, 1)"},
      {"List.map", kMethod1, "List(1, 2)", {fn("(x) -> x == 2")}, "List(false, true)"},
      {"List.mapNonNull", kMethod1, "List(1, 2)", {fn("(x) -> if (x == 1) null else x")}, "List(2)"},
      {"List.flatMap", kMethod1, "List(1, 2)", {pairUp}, "List(1, 1, 2, 2)"},
      {"List.flatMap", kMethod1, "List(1)", {fn("(x) -> x")},
       "error: Expected value of type `Collection`, but got type `Int`."},
      {"List.filterIndexed", kMethod1, "List(5, 6, 7)", {fn("(i, x) -> i == 1")}, "List(6)"},
      {"List.mapIndexed", kMethod1, "List(5, 6)", {fn("(i, x) -> i")}, "List(0, 1)"},
      {"List.partition", kMethod1, "List(1, 2, 1)", {isOne}, "Pair(List(1, 1), List(2))"},
      {"List.every", kMethod1, "List()", {isOne}, "true"},
      {"List.any", kMethod1, "List(2, 1)", {isOne}, "true"},
      {"List.count", kMethod1, "List(1, 2, 1)", {isOne}, "2"},
      {"List.find", kMethod1, "List(2, 3)", {isOne}, "error: Cannot find matching element in collection."},
      {"List.findLastIndex", kMethod1, "List(1, 2, 1)", {isOne}, "2"},
      {"List.findIndexOrNull", kMethod1, "List(2)", {isOne}, "null"},
      {"List.takeWhile", kMethod1, "List(1, 1, 2, 1)", {isOne}, "List(1, 1)"},
      {"List.dropLastWhile", kMethod1, "List(1, 2, 1, 1)", {isOne}, "List(1, 2)"},
      {"List.takeLastWhile", kMethod1, "List(1, 2, 1, 1)", {isOne}, "List(1, 1)"},
      {"List.fold", kMethod2, "List(1, 2)", {i(0), fn("(acc, x) -> List(acc, x)")}, "List(List(0, 1), 2)"},
      {"List.foldBack", kMethod2, "List(1, 2)", {i(0), fn("(x, acc) -> List(acc, x)")}, "List(List(0, 2), 1)"},
      {"List.foldIndexed", kMethod2, "List(7, 8)", {i(0), fn("(i, acc, x) -> List(acc, i, x)")},
       "List(List(0, 0, 7), 1, 8)"},
      {"Set.fold", kMethod2, "Set(1, 2, 1)", {i(0), fn("(acc, x) -> List(acc, x)")}, "List(List(0, 1), 2)"},
      {"List.reduce", kMethod1, "List()", {fn("(a, b) -> a")}, "error: Expected a non-empty collection."},
      {"List.reduce", kMethod1, "List(1, 2, 3)", {fn("(a, b) -> b")}, "3"},
      {"List.reduceOrNull", kMethod1, "List()", {fn("(a, b) -> a")}, "null"},
      {"List.groupBy", kMethod1, "List(1, 2, 1)", {isOne}, "Map(true: List(1, 1), false: List(2))"},
      {"List.distinctBy", kMethod1, "List(1, 2, 3)", {isOne}, "List(1, 2)"},
      {"List.isDistinctBy", kMethod1, "List(1, 2, 3)", {isOne}, "false"},
      {"List.toMap", kMethod2, "List(1, 2)", {fn("(x) -> x"), isOne}, "Map(1: true, 2: false)"},
      {"List.filter", kMethod1, "List(1)", {fn("(x) -> null")}, "error: Expected value of type `Boolean`, but got `null`."},
      {"List.filterIsInstance", kMethod1, "List(1, \"a\", 2.0)", {valueOf("Int")}, "List(1)"},
  });
}

// Natural order works on numbers, strings and durations. Values that have no common order raise
// the error of the `<` operator instead of being placed arbitrarily.
TEST_F(CollectionMembers, OrderingIsNaturalStableAndChecked) {
  // Durations are compared by length and not by amount: 3.ms, 2.s, 1.min. In the `sortBy` case the
  // keys of 3, 1 and 2 are 0, 9 and 0, so 3 stays ahead of 2. The comparator of `sortWith` may
  // return a Boolean or an Int, where a negative number means less. `minWith` is stricter on a
  // List, where an Int is an error, than on a Set, where it is accepted.
  expectCases({
      {"List.sort", kMethod0, "List(3, 1.5, 2)", {}, "List(1.5, 2, 3)"},
      {"List.sort", kMethod0, "List(\"b\", \"a\", \"B\")", {}, "List(\"B\", \"a\", \"b\")"},
      {"List.sort", kMethod0, "List(2.s, 1.min, 3.ms)", {}, "List(3.ms, 2.s, 1.min)"},
      {"List.sort", kMethod0, "List(1, \"a\")", {},
       "error: Operator `<` is not defined for operand types `String` and `Int`."},
      {"List.min", kProperty, "List(3, 1, 2)", {}, "1"},
      {"List.max", kProperty, "List(3, 1, 2)", {}, "3"},
      {"List.maxOrNull", kProperty, "List()", {}, "null"},
      // Equal keys keep the first element, and the sort is stable.
      {"List.minBy", kMethod1, "List(\"b\", \"a\", \"c\")", {fn("(x) -> x == \"c\"")},
       "error: Operator `<` is not defined for operand types `Boolean` and `Boolean`."},
      {"List.sortBy", kMethod1, "List(3, 1, 2)", {fn("(x) -> if (x == 1) 9 else 0")}, "List(3, 2, 1)"},
      {"List.sortWith", kMethod1, "List(1, 2, 3)", {fn("(a, b) -> if (a == 3) -1 else 1")}, "List(3, 1, 2)"},
      {"List.sortWith", kMethod1, "List(1, 2)", {fn("(a, b) -> \"x\"")},
       "error: Expected value of type `Boolean` or `Int`, but got type `String`."},
      {"List.minWith", kMethod1, "List(1, 2, 3)", {fn("(a, b) -> a == 2")}, "2"},
      {"List.minWith", kMethod1, "List(1, 2)", {fn("(a, b) -> -1")},
       "error: Expected value of type `Boolean`, but got type `Int`."},
      {"Set.minWith", kMethod1, "Set(1, 2)", {fn("(a, b) -> -1")}, "2"},
      {"List.maxBy", kMethod1, "List(1, 5, 5)", {fn("(x) -> x")}, "5"},
  });
}

// Sorting by the natural order compares in native code and calls no function, so the sort
// itself notices a cancelled evaluation (its time-out, a closed evaluator).
TEST_F(CollectionMembers, NaturalSortStopsWhenTheEvaluationIsCancelled) {
  // The list is long, so the sort has many comparisons in which to notice the flag, and it starts
  // reversed, so it is not already in order.
  Value list = valueOf("IntSeq(1, 20000).toList().reverse()");
  Value set = valueOf("IntSeq(1, 20000).toList().reverse().toSet()");
  std::atomic<bool> cancelled{false};
  Cancellation::Scope scope(&cancelled);
  // The sort succeeds while the flag is false; the later exceptions are therefore due to the flag
  // and not to the data.
  EXPECT_EQ(call("vyl.base#List.sort", kMethod0, list).dyn<VmList>()->get(0).asInt(), 1);
  cancelled = true;
  EXPECT_THROW(call("vyl.base#List.sort", kMethod0, list), VmCancelledException);
  EXPECT_THROW(call("vyl.base#Set.sort", kMethod0, set), VmCancelledException);
}

// The bytes keep the list they came from as their list form: turning them back copies nothing.
TEST_F(CollectionMembers, BytesFromAListKeepThatList) {
  // 0 and 255 are the ends of the range that an element may have.
  Value list = valueOf("List(0, 7, 255)");
  Value result = call("vyl.base#List.toBytes", kMethod0, list);
  auto* bytes = result.dyn<runtime::VmBytes>();
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(bytes->bytes().begin(), bytes->bytes().end()), (std::vector<uint8_t>{0, 7, 255}));
  // Addresses are compared, not contents: an equal copy of the list would not pass. The cast gives
  // both sides the same pointer type.
  EXPECT_EQ(static_cast<HeapObject*>(bytes->toList()), list.heap());
}

// `filter`, `map`, `intersect` and `difference` on a Set return a Set, while `sort` returns a
// List, since its order is the point of the result.
TEST_F(CollectionMembers, SetResultsKeepTheirKind) {
  EXPECT_EQ(setText(call("vyl.base#Set.filter", kMethod1, valueOf("Set(1, 2, 3)"), {fn("(x) -> x == 2 || x == 3")})),
            "List(2, 3) as a set");
  // The function yields false, true, false for the three elements, and the repeated false is
  // dropped because the result is a Set.
  EXPECT_EQ(setText(call("vyl.base#Set.map", kMethod1, valueOf("Set(1, 2, 3)"), {fn("(x) -> x == 2")})),
            "List(false, true) as a set");
  EXPECT_EQ(setText(call("vyl.base#Set.intersect", kMethod1, valueOf("Set(1, 2, 3)"), {valueOf("Set(3, 1)")})),
            "List(3, 1) as a set");  // the smaller set is walked, so its order stays
  EXPECT_EQ(setText(call("vyl.base#Set.difference", kMethod1, valueOf("Set(1, 2, 3)"), {valueOf("Set(3, 1)")})),
            "List(2) as a set");
  EXPECT_EQ(render(call("vyl.base#Set.sort", kMethod0, valueOf("Set(3, 1)"))), "List(1, 3)");
  EXPECT_EQ(setText(call("vyl.base#Set.toSet", kMethod0, valueOf("Set(3, 1)"))), "List(3, 1) as a set");
  EXPECT_EQ(render(call("vyl.base#Set.toList", kMethod0, valueOf("Set(3, 1)"))), "List(3, 1)");
  // Of the two 3s the first keeps its place, so the order is 3, 1.
  EXPECT_EQ(setText(call("vyl.base#List.toSet", kMethod0, valueOf("List(3, 1, 3)"))),
            "List(3, 1) as a set");
}

}  // namespace
}  // namespace vyl::core::stdlibtest

namespace vyl::core::stdlibtest {
namespace {

// The comparator's calls, in order, as a sort with a tracing comparator logs them.
class SortComparisons : public MemberTest {
 protected:
  // Sorts the given list with a comparator that traces each pair before comparing it. `trace`
  // returns its argument, which is not null, so the result is decided by `a < b` alone while every
  // call leaves one log line.
  std::vector<std::string> comparisons(const std::string& list) {
    // The log is shared by all evaluations of a test, so entries from an earlier call must be
    // removed first.
    log.clear();
    std::string out = eval("x = " + list + ".sortWith((a, b) -> trace(Pair(a, b)) != null && a < b)\n");
    // An evaluation that failed would leave a short but plausible log, so the output is checked to
    // be a value for `x`.
    EXPECT_EQ(out.rfind("x = ", 0), 0u) << out;
    std::vector<std::string> pairs;
    // A log line holds the traced expression, " = " and the value. Skipping the three characters
    // of the separator leaves just the pair.
    for (const std::string& line : log) pairs.push_back(line.substr(line.find(" = ") + 3));
    return pairs;
  }
};

TEST_F(SortComparisons, FollowTheInsertionRunsAndMerges) {
  // Each new element is compared with its left neighbours until one is not greater. 1 goes before
  // 3; then 2 is tested against 3 and moves, and against 1, where it stops.
  EXPECT_EQ(comparisons("List(3, 1, 2)"), (std::vector<std::string>{"Pair(1, 3)", "Pair(2, 3)", "Pair(2, 1)"}));
  EXPECT_TRUE(comparisons("List(7)").empty());
  // Sorted input: one test per neighbour pair, the skipped merges included.
  std::vector<std::string> ascending = comparisons("IntSeq(1, 17).toList()");
  EXPECT_EQ(ascending.size(), 16u);
  EXPECT_EQ(ascending[13], "Pair(16, 15)");  // the last insertion test
  EXPECT_EQ(ascending[14], "Pair(8, 9)");    // the skip tests of the two merges
  EXPECT_EQ(ascending[15], "Pair(16, 17)");
  // Descending input of 16: 28 insertion tests per run, one failed skip test, 8 merge steps.
  std::vector<std::string> descending = comparisons("IntSeq(16, 1).step(-1).toList()");
  EXPECT_EQ(descending.size(), 65u);
  // 16 is not less than 1, so the merge has to run. Its steps compare the heads of the runs, right
  // one first; 1 to 8 are all taken before 9, and the rest of the left run needs no tests: 56 + 1
  // + 8 = 65.
  EXPECT_EQ(descending[56], "Pair(16, 1)");
  EXPECT_EQ(descending[57], "Pair(1, 9)");
}

}  // namespace
}  // namespace vyl::core::stdlibtest
