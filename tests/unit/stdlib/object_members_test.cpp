// The members of `Map`, `Listing`, `Mapping`, `Dynamic`, `Typed`, `DataSize` and `Duration`, run
// through their registered nodes.
#include <cmath>

#include "member_fixture.h"

namespace vyl::core::stdlibtest {
namespace {

using stdlib::registry::kMethod0;
using stdlib::registry::kMethod1;
using stdlib::registry::kMethod2;
using stdlib::registry::kProperty;

// Wraps a plain number as an Int value, so that one argument list can hold it next to `str` and
// `fn` results.
Value i(int64_t v) { return Value::ofInt(v); }

class ObjectMembers : public MemberTest {
 protected:
  // Evaluates a function literal such as `(k, v) -> v == 1` to the function value that a member
  // takes as its argument. It is plain `valueOf`; the name only tells the reader that the text is
  // a function.
  Value fn(const char* text) { return valueOf(text); }
};

// A row gives the member, its registry kind, the source text of the receiver, the arguments and
// the rendered result; a result starting with `error: ` stands for a failed call. The kind has to
// agree with the arguments: none for `kProperty` and `kMethod0`, one for `kMethod1`, two for
// `kMethod2`.
TEST_F(ObjectMembers, MapMembers) {
  const char* ab = "Map(\"a\", 1, \"b\", 2)";
  // True for the entry "a" and false for "b", so the one predicate separates `filter` (keeps "a"),
  // `every` (false) and `any` (true).
  Value valueIsOne = fn("(k, v) -> v == 1");
  // Entry order is part of the expected text: `put` on the existing key "a" keeps its place, while
  // the new key "c" goes last. `fold` threads its accumulator through the entries, 0, then List(0,
  // "a"), then List(List(0, "a"), "b"). `flatMap` joins the maps returned per entry, two entries
  // each, into four. `toDynamic` turns the String key "a" into a property but leaves the key 2 as
  // the entry `[2]`, whereas `toMapping` keeps String keys as entries.
  expectCases({
      {"Map.length", kProperty, ab, {}, "2"},
      {"Map.keys", kProperty, ab, {}, "Set(\"a\", \"b\")"},
      {"Map.values", kProperty, ab, {}, "List(1, 2)"},
      {"Map.entries", kProperty, ab, {}, "List(Pair(\"a\", 1), Pair(\"b\", 2))"},
      {"Map.getOrNull", kMethod1, ab, {str("c")}, "null"},
      {"Map.containsValue", kMethod1, ab, {i(2)}, "true"},
      {"Map.remove", kMethod1, ab, {str("a")}, "Map(\"b\": 2)"},
      {"Map.put", kMethod2, ab, {str("a"), i(9)}, "Map(\"a\": 9, \"b\": 2)"},
      {"Map.put", kMethod2, ab, {str("c"), i(3)}, "Map(\"a\": 1, \"b\": 2, \"c\": 3)"},
      {"Map.filter", kMethod1, ab, {valueIsOne}, "Map(\"a\": 1)"},
      {"Map.map", kMethod1, ab, {fn("(k, v) -> Pair(v, k)")}, "Map(1: \"a\", 2: \"b\")"},
      {"Map.map", kMethod1, ab, {fn("(k, v) -> List(k, v)")},
       "error: Expected value of type `Pair`, but got type `List`."},
      {"Map.mapKeys", kMethod1, ab, {fn("(k, v) -> v")}, "Map(1: 1, 2: 2)"},
      {"Map.mapValues", kMethod1, ab, {fn("(k, v) -> k")}, "Map(\"a\": \"a\", \"b\": \"b\")"},
      {"Map.flatMap", kMethod1, ab, {fn("(k, v) -> Map(k, v, v, k)")},
       "Map(\"a\": 1, 1: \"a\", \"b\": 2, 2: \"b\")"},
      {"Map.every", kMethod1, ab, {valueIsOne}, "false"},
      {"Map.any", kMethod1, ab, {valueIsOne}, "true"},
      {"Map.fold", kMethod2, ab, {i(0), fn("(acc, k, v) -> List(acc, k)")}, "List(List(0, \"a\"), \"b\")"},
      {"Map.toMapping", kMethod0, ab, {}, "{ [\"a\"] = 1; [\"b\"] = 2 }"},
      {"Map.toDynamic", kMethod0, "Map(\"a\", 1, 2, 3)", {}, "{ a = 1; [2] = 3 }"},
  });
  // `any` stops at the deciding entry: the second value is never evaluated.
  expectCases({{"Map.any", kMethod1, "Map(\"a\", 1, \"b\", List().first)", {valueIsOne}, "error: Expected a non-empty collection."}});
}

// Indexes count from 0, so with three elements index 1 gives 9 and index 3 gives null.
// `getOrDefault` past the end yields an empty object unless the listing sets `default`; a function
// there receives the index, hence 7. `distinctBy` compares the function's results, not the
// elements: 1, 2, 3 map to false, true, false, so 3 is dropped as a repeat of 1. For the same
// reason `isDistinctBy` is false for 1 and 3.
TEST_F(ObjectMembers, ListingMembers) {
  // The elements are deliberately unsorted, so `join` and `last` show declaration order and not
  // size. The functions passed to the folds ignore the accumulator, which leaves the last step's
  // value: the element 6 for `fold` and the index 2 for `foldIndexed`.
  const char* three = "new Listing { 3; 9; 6 }";
  expectCases({
      {"Listing.length", kProperty, three, {}, "3"},
      {"Listing.lastIndex", kProperty, "new Listing {}", {}, "-1"},
      {"Listing.first", kProperty, "new Listing {}", {}, "error: Expected a non-empty Listing."},
      {"Listing.single", kProperty, three, {}, "error: Expected a single-element Listing."},
      {"Listing.last", kProperty, three, {}, "6"},
      {"Listing.singleOrNull", kProperty, "new Listing { 1 }", {}, "1"},
      {"Listing.getOrNull", kMethod1, three, {i(3)}, "null"},
      {"Listing.getOrNull", kMethod1, three, {i(1)}, "9"},
      {"Listing.getOrDefault", kMethod1, "new Listing { 1 }", {i(7)}, "{}"},
      {"Listing.getOrDefault", kMethod1, "new Listing { default = (i) -> i; 1 }", {i(7)}, "7"},
      {"Listing.contains", kMethod1, three, {i(9)}, "true"},
      {"Listing.any", kMethod1, three, {fn("(x) -> x == 9")}, "true"},
      {"Listing.every", kMethod1, three, {fn("(x) -> x == 9")}, "false"},
      {"Listing.join", kMethod1, three, {str("-")}, "\"3-9-6\""},
      {"Listing.fold", kMethod2, three, {i(0), fn("(acc, x) -> x")}, "6"},
      {"Listing.foldIndexed", kMethod2, three, {i(0), fn("(i, acc, x) -> i")}, "2"},
      {"Listing.toList", kMethod0, "(new Listing { 1; 2 }) { 3 }", {}, "List(1, 2, 3)"},
      {"Listing.toSet", kMethod0, "new Listing { 1; 2; 1 }", {}, "Set(1, 2)"},
      {"Listing.distinct", kProperty, "new Listing { 1; 2; 1 }", {}, "{ 1; 2 }"},
      {"Listing.distinctBy", kMethod1, "new Listing { 1; 2; 3 }", {fn("(x) -> x == 2")}, "{ 1; 2 }"},
      {"Listing.isDistinctBy", kMethod1, "new Listing { 1; 3 }", {fn("(x) -> x == 2")}, "false"},
  });
  // The lazy members stop at the deciding element; the forced ones evaluate every element.
  const char* failingLast = "new Listing { 9; List().first }";
  // The second element fails as soon as it is evaluated, so a row without an error shows that the
  // member never touched it. `contains` has to look for 9, the first element; another value would
  // make the search go on to the failing one. `toList` needs both elements and so reports the
  // error.
  expectCases({
      {"Listing.length", kProperty, failingLast, {}, "2"},
      {"Listing.first", kProperty, failingLast, {}, "9"},
      {"Listing.contains", kMethod1, failingLast, {i(9)}, "true"},
      {"Listing.toList", kMethod0, failingLast, {}, "error: Expected a non-empty collection."},
  });
}

// Key lookups see entries only: `default` is a property of the mapping, so
// `containsKey("default")` is false. `getOrDefault` hands the missing key to the `default`
// function, so "z" comes back as itself. In the `toMap` row the amending object overrides "a" in
// its inherited place, giving 5, and its new key "c" follows.
TEST_F(ObjectMembers, MappingMembers) {
  const char* ab = "new Mapping { [\"a\"] = 1; [\"b\"] = 2 }";
  expectCases({
      {"Mapping.length", kProperty, ab, {}, "2"},
      {"Mapping.isEmpty", kProperty, "new Mapping {}", {}, "true"},
      {"Mapping.keys", kProperty, ab, {}, "Set(\"a\", \"b\")"},
      {"Mapping.containsKey", kMethod1, ab, {str("b")}, "true"},
      {"Mapping.containsKey", kMethod1, ab, {str("default")}, "false"},
      {"Mapping.containsValue", kMethod1, ab, {i(2)}, "true"},
      {"Mapping.getOrNull", kMethod1, ab, {str("c")}, "null"},
      {"Mapping.getOrDefault", kMethod1, "new Mapping { default = (k) -> k; [\"a\"] = 1 }", {str("z")}, "\"z\""},
      {"Mapping.every", kMethod1, ab, {fn("(k, v) -> v == 1")}, "false"},
      {"Mapping.any", kMethod1, ab, {fn("(k, v) -> k == \"b\"")}, "true"},
      {"Mapping.fold", kMethod2, ab, {i(0), fn("(acc, k, v) -> List(acc, k, v)")},
       "List(List(0, \"a\", 1), \"b\", 2)"},
      {"Mapping.toMap", kMethod0, "(new Mapping { [\"a\"] = 1 }) { [\"a\"] = 5; [\"c\"] = 3 }", {},
       "Map(\"a\": 5, \"c\": 3)"},
  });
  // Keys and the length evaluate no value.
  expectCases({{"Mapping.length", kProperty, "new Mapping { [1] = 1; [2] = List().first }", {}, "2"}});
}

TEST_F(ObjectMembers, DynamicAndTypedMembers) {
  // Mixes the three sorts of member a Dynamic can hold: the property `a`, the elements "x" and
  // "y", and the entry `["k"]`. `length` and `toList` take the elements only, `toMap` takes
  // properties and entries but no elements, and `hasProperty` finds properties only, so "k" gives
  // false. `default` counts as a property even on an empty Dynamic, and the error text lists it
  // too, yet `toMap` leaves it out.
  const char* d = "new Dynamic { a = 1; \"x\"; [\"k\"] = 2; \"y\" }";
  expectCases({
      {"Dynamic.length", kMethod0, d, {}, "2"},
      {"Dynamic.toList", kMethod0, d, {}, "List(\"x\", \"y\")"},
      {"Dynamic.toMap", kMethod0, d, {}, "Map(\"a\": 1, \"k\": 2)"},
      {"Dynamic.toMap", kMethod0, "(new Dynamic { a = 1; b = 2 }) { a = 3; c = 4 }", {}, "Map(\"a\": 3, \"b\": 2, \"c\": 4)"},
      {"Dynamic.hasProperty", kMethod1, d, {str("a")}, "true"},
      {"Dynamic.hasProperty", kMethod1, d, {str("k")}, "false"},
      {"Dynamic.hasProperty", kMethod1, "new Dynamic {}", {str("default")}, "true"},
      {"Dynamic.getProperty", kMethod1, d, {str("a")}, "1"},
      {"Dynamic.getPropertyOrNull", kMethod1, d, {str("zz")}, "null"},
      {"Dynamic.getProperty", kMethod1, d, {str("b")}, "error: Cannot find property `b` in object of type `Dynamic`.\n\nAvailable properties:\na\ndefault"},
  });
  // A Typed receiver needs a declared class, so it is read from a loaded module instead of being
  // written as an expression in a table row.
  std::string uri = addModule("typed", "class Bird { name = \"Pigeon\"; age = 2 }\nbird = new Bird {}\n");
  Value bird = VmUtils::readMember(loader_.load(uri), MemberKey(Identifier::get(std::string_view("bird"))));
  // Direct calls take the full registry key with its `vyl.base#` prefix, which the table rows
  // leave out. Neither property is set on `bird` itself, so both values here are inherited from
  // the class.
  EXPECT_EQ(describe(call("vyl.base#Typed.toMap", kMethod0, bird)), "Map(\"name\": \"Pigeon\", \"age\": 2)");
  EXPECT_EQ(describe(call("vyl.base#Typed.hasProperty", kMethod1, bird, {str("age")})), "true");
  EXPECT_EQ(describe(call("vyl.base#Typed.hasProperty", kMethod1, bird, {str("color")})), "false");
  EXPECT_EQ(describe(call("vyl.base#Typed.getProperty", kMethod1, bird, {str("name")})), "\"Pigeon\"");
  EXPECT_EQ(describe(call("vyl.base#Typed.getPropertyOrNull", kMethod1, bird, {str("color")})), "null");

  // Asking for a name that nothing has leaves no identifier behind; a failed `getProperty` still
  // names it in its error.
  Value dynamic = VmUtils::readMember(loader_.load(addModule("fresh", "d = new Dynamic { a = 1 }\n")),
                                      MemberKey(Identifier::get(std::string_view("d"))));
  // One name per call below, so a failure tells which member left the identifier behind. The names
  // must not be used as identifiers elsewhere, or `find` would return them for another reason.
  const char16_t* fresh[] = {u"neverDeclaredName1", u"neverDeclaredName2", u"neverDeclaredName3",
                             u"neverDeclaredName4"};
  EXPECT_EQ(describe(call("vyl.base#Typed.hasProperty", kMethod1, bird, {str("neverDeclaredName1")})), "false");
  EXPECT_EQ(describe(call("vyl.base#Typed.getPropertyOrNull", kMethod1, bird, {str("neverDeclaredName2")})), "null");
  EXPECT_EQ(describe(call("vyl.base#Dynamic.hasProperty", kMethod1, dynamic, {str("neverDeclaredName3")})), "false");
  EXPECT_EQ(describe(call("vyl.base#Dynamic.getPropertyOrNull", kMethod1, dynamic, {str("neverDeclaredName4")})), "null");
  // Has to run after the four calls, since before them the names would be absent whatever the
  // members do. It uses `find` because `get`, used above to obtain identifiers, would not serve to
  // test for absence.
  for (const char16_t* name : fresh) EXPECT_EQ(Identifier::find(name), nullptr);
  // The counterpart to the false results above: a name that is declared is still found, so the
  // lookup does not simply refuse what it is given.
  EXPECT_EQ(describe(call("vyl.base#Dynamic.hasProperty", kMethod1, dynamic, {str("a")})), "true");
}

TEST_F(ObjectMembers, ConversionsDelegateToTheirSource) {
  std::string uri = addModule("convert", "class Bird { name = \"Pigeon\"; age = 2 }\n"
                                         "abstract class Shape\n"
                                         "bird = new Bird { age = 5 }\n");
  VmTyped* m = loader_.load(uri);
  // Reads a member of the loaded module by name, be it a class such as `Bird` or an object such as
  // `bird`. It captures `m` by reference, so it must not outlive this test body.
  auto member = [&](const char* name) { return VmUtils::readMember(m, MemberKey(Identifier::get(std::string_view(name)))); };
  Value birdClass = member("Bird");
  // `bird` overrides only `age`, so the result has to combine the inherited `name` with the new 5.
  // The Dynamic is turned into a Map just to compare its contents as text.
  Value asDynamic = call("vyl.base#Typed.toDynamic", kMethod0, member("bird"));
  EXPECT_EQ(describe(call("vyl.base#Dynamic.toMap", kMethod0, asDynamic)), "Map(\"name\": \"Pigeon\", \"age\": 5)");
  // Properties the source lacks come from the class's defaults.
  Value fromMap = call("vyl.base#Map.toTyped", kMethod1, valueOf("Map(\"age\", 7, \"extra\", 1)"), {birdClass});
  // `age` is 7 from the map and `name` falls back to "Pigeon"; the key "extra" has no property in
  // `Bird` and is dropped without an error.
  EXPECT_EQ(describe(call("vyl.base#Typed.toMap", kMethod0, fromMap)), "Map(\"name\": \"Pigeon\", \"age\": 7)");
  Value fromDynamic = call("vyl.base#Dynamic.toTyped", kMethod1, valueOf("new Dynamic { name = \"Crow\" }"), {birdClass});
  EXPECT_EQ(describe(call("vyl.base#Typed.getProperty", kMethod1, fromDynamic, {str("name")})), "\"Crow\"");
  // `show` returns a failure as text, so it is used where an error is expected. The target class
  // is checked even when the source object is empty.
  EXPECT_EQ(show("vyl.base#Dynamic.toTyped", kMethod1, valueOf("new Dynamic {}"), {valueOf("Dynamic")}),
            "error: Class `Dynamic` is not a subtype of `Typed`.");
  // `rfind` with position 0 can match only at the start, so this compares a prefix and leaves the
  // rest of the message open.
  EXPECT_EQ(show("vyl.base#Map.toTyped", kMethod1, valueOf("Map()"), {member("Shape")}).rfind(
                "error: Cannot instantiate abstract class `convert#Shape`.", 0),
            0u);
}

TEST_F(ObjectMembers, DataSizeAndDurationMembers) {
  expectCases({
      {"DataSize.value", kProperty, "1.5.mb", {}, "1.5"},
      {"DataSize.value", kProperty, "3.kib", {}, "3"},
      // A huge whole amount stays a Float rather than saturating to the largest Int.
      {"DataSize.value", kProperty, "1.0e300.b", {}, "1.0E300"},
      {"DataSize.unit", kProperty, "3.kib", {}, "\"kib\""},
      {"DataSize.isPositive", kProperty, "-0.0.b", {}, "true"},
      {"DataSize.isBinaryUnit", kProperty, "1.b", {}, "true"},
      {"DataSize.isDecimalUnit", kProperty, "1.kib", {}, "false"},
      {"DataSize.toBinaryUnit", kMethod0, "1.kb", {}, "0.9765625.kib"},
      {"DataSize.toDecimalUnit", kMethod0, "1.kib", {}, "1.024.kb"},
      {"DataSize.toDecimalUnit", kMethod0, "1.kb", {}, "1.kb"},
      {"DataSize.toUnit", kMethod1, "2048.b", {str("kib")}, "2.kib"},
      // Converting to the own unit keeps the amount, however large.
      {"DataSize.toUnit", kMethod1, "1.0e300.pib", {str("pib")}, "1.0E300.pib"},
      {"Duration.value", kProperty, "90.s", {}, "90"},
      {"Duration.unit", kProperty, "90.s", {}, "\"s\""},
      {"Duration.toUnit", kMethod1, "90.s", {str("min")}, "1.5.min"},
      {"Duration.isoString", kProperty, "1.1.ms", {}, "\"PT0.0011S\""},
      {"Duration.isoString", kProperty, "90.min", {}, "\"PT1H30M\""},
      {"Duration.isPositive", kProperty, "-1.s", {}, "false"},
  });
  // The bounds are inclusive and compared across units: 60 s equals the lower bound of 1 min, and
  // 121 s is just over the upper bound of 120 s.
  Value oneMin = valueOf("1.min"), twoMin = valueOf("2.min");
  EXPECT_EQ(describe(call("vyl.base#Duration.isBetween", kMethod2, valueOf("60.s"), {oneMin, twoMin})), "true");
  EXPECT_EQ(describe(call("vyl.base#Duration.isBetween", kMethod2, valueOf("121.s"), {oneMin, twoMin})), "false");
  // A value must lie between itself and itself. An amount with a long fraction shows up rounding,
  // because converting only one side of the comparison could make equal sizes differ.
  Value odd = valueOf("137.34863332162362.kb");
  EXPECT_EQ(describe(call("vyl.base#DataSize.isBetween", kMethod2, odd, {odd, odd})), "true");
  // NaN has no ISO form, so the property fails instead of returning text; only the start of the
  // message is compared.
  EXPECT_EQ(show("vyl.base#Duration.isoString", kProperty, valueOf("NaN.s")).rfind("error: Cannot convert duration", 0), 0u);
}

}  // namespace
}  // namespace vyl::core::stdlibtest
