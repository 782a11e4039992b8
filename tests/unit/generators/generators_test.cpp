// Generator bodies evaluated end to end: what each parent kind takes, the errors with where they
// point, and what the built objects keep (saved frames, caches, the parent itself when nothing
// was generated).
#include "../builder/eval_fixture.h"
#include "core/ast/expression/generator/object_data.h"
#include "core/runtime/base_module.h"

namespace vyl::core::buildertest {
namespace {

using ast::expression::generator::GeneratorFrames;

struct GeneratorCase {
  const char* source;
  const char* expected;   // the value of `x`, or "error: message"; "@" is the module's name
  const char* location;   // "line:column" of an error, or null
};

class GeneratorsTest : public EvalTest {
 protected:
  void check(const GeneratorCase* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      const GeneratorCase& c = cases[i];
      // "@" stands for the name of the module that the case is evaluated as.
      std::string expected = c.expected;
      std::string module = "m" + std::to_string(counter_ + 1);
      for (size_t at = expected.find('@'); at != std::string::npos; at = expected.find('@', at))
        expected.replace(at, 1, module);
      std::string actual = evalProperty(c.source);
      // A bundle text's explanation paragraphs are the report's hint; compare the message.
      if (size_t end = actual.find("\n\n"); end != std::string::npos) actual.resize(end);
      EXPECT_EQ(actual, expected) << c.source;
      if (c.location) {
        ASSERT_TRUE(lastError.has_value()) << c.source;
        EXPECT_EQ(locationOf(*lastError), c.location) << c.source;
      }
    }
  }
  VmTyped* load(const std::string& text) { return loader_.load(addModule("v" + std::to_string(++counter_), text)); }
  static Value read(VmTyped* module, const char* property) {
    return VmUtils::readMember(module, MemberKey(Identifier::get(std::string_view(property))));
  }
  Value read(const std::string& text, const char* property) { return read(load(text), property); }
};

TEST_F(GeneratorsTest, ParentsDecideWhatTheBodyBuilds) {
  const GeneratorCase cases[] = {
      // Elements of a new listing count from 0, of an amended one from the parent's length.
      {"x = (Listing) { for (s in List(\"a\", \"b\")) { s } }\n", "{ \"a\"; \"b\" }", nullptr},
      {"l = (Listing) { 1; 2; 3 }\nx = (l) { when (true) { 4; 5 } }\n", "{ 1; 2; 3; 4; 5 }", nullptr},
      {"d { 7 }\nx = (d) { for (s in List(8)) { s } }\n", "{ [0] = 7; [1] = 8 }", nullptr},
      {"x = (Mapping) { for (k, v in Map(1, \"a\")) { [k] = v } }\n", "{ [1] = \"a\" }", nullptr},
      // Listing entries replace the parent's own elements and keep its length.
      {"l = (Listing) { 1; 2; 3 }\nx = (l) { for (i in List(0, 2)) { [i] = 9 } }\n", "{ 9; 2; 9 }", nullptr},
      // `default` and local properties are the only ones a listing or mapping takes.
      {"x = (Listing) { when (true) { local a = 1; default = 0; a } }\n", "{ 1 }", nullptr},
      {"x = (Mapping) { when (true) { local a = 1; [\"k\"] = a } }\n", "{ [\"k\"] = 1 }", nullptr},
      {"class C { a = 1 }\nx = (C) { when (true) { local b = 2; a = b } }\n", "{ a = 2 }", nullptr},
      // A null parent is amended as its default: an empty Dynamic.
      {"x = (null) { for (s in List(1)) { s } }\n", "{ [0] = 1 }", nullptr},
      // Nested generators land in the one record, each element taking the next index.
      {"x = (Listing) { 0; for (a in List(1, 2)) { when (true) { a; for (b in List(\"x\")) { \"\\(a)\\(b)\" } } }; 9 }\n",
       "{ 0; 1; \"1x\"; 2; \"2x\"; 9 }", nullptr},
      // Dense element frames, then frames by key once an entry has come between.
      {"x { for (v in List(1, 2)) { \"e\\(v)\"; [\"k\\(v)\"] = \"v\\(v)\" } }\n",
       "{ [0] = \"e1\"; [\"k1\"] = \"v1\"; [1] = \"e2\"; [\"k2\"] = \"v2\" }", nullptr},
  };
  check(cases, std::size(cases));
}

TEST_F(GeneratorsTest, RefusedMembersAndParents) {
  const GeneratorCase cases[] = {
      {"x = (Listing) { when (true) { a = 1 } }\n",
       "error: Object of type `Listing` cannot have a property (other than `default`).", "1:31"},
      {"x = (Mapping) { when (true) { a = 1 } }\n",
       "error: Object of type `Mapping` cannot have a property (other than `default`).", "1:31"},
      {"x = (Mapping) { for (v in List(1)) { v } }\n", "error: Object of type `Mapping` cannot have an element.",
       "1:38"},
      {"class C {}\nx = (C) { when (true) { 1 } }\n", "error: Object of type `@#C` cannot have an element.",
       nullptr},
      {"class C {}\nx = (C) { when (true) { [\"k\"] = 1 } }\n",
       "error: Object of type `@#C` cannot have an entry.", "2:25"},
      {"l = (Listing) { 1; 2; 3 }\nx = (l) { when (true) { [\"k\"] = 1 } }\n",
       "error: Expected key of type `Int`, but got type `String`.", "2:26"},
      {"l = (Listing) { 1; 2; 3 }\nx = (l) { when (true) { [1.0] = 1 } }\n",
       "error: Expected key of type `Int`, but got type `Float`.", "2:26"},
      {"l = (Listing) { 1; 2; 3 }\nx = (l) { for (i in List(-1)) { [i] = 1 } }\n",
       "error: Element index `-1` is out of range `0`..`2`.", "2:34"},
      // The parent's length counts, not the elements the same body adds before the entry.
      {"l = (Listing) { 1 }\nx = (l) { 2; for (i in List(1)) { [i] = 1 } }\n",
       "error: Element index `1` is out of range `0`..`0`.", nullptr},
      {"x = (Listing) { for (i in List(0)) { [i] = 1 } }\n",
       "error: Element index `0` is out of range `0`..`-1`.", nullptr},
      {"class C { fixed a = 1; const b = 2; fixed const c = 3 }\nx = (C) { when (true) { a = 5 } }\n",
       "error: Cannot assign to fixed property `a`.", "2:25"},
      {"class C { fixed a = 1; const b = 2; fixed const c = 3 }\nx = (C) { when (true) { b = 5 } }\n",
       "error: Cannot assign to const property `b`.", nullptr},
      {"class C { fixed a = 1; const b = 2; fixed const c = 3 }\nx = (C) { when (true) { c = 5 } }\n",
       "error: Cannot assign to const property `c`.", nullptr},
      {"abstract class A {}\nx = (A) { when (true) {} }\n",
       "error: Cannot instantiate abstract class `@#A`.", "2:6"},
      {"x = (List(1)) { when (true) {} }\n",
       "error: Cannot instantiate, or amend an instance of, external class `List`.", "1:6"},
      // A body with parameters amends only a function, of as many parameters.
      {"x = (Mapping) { a -> when (true) {} }\n",
       "error: Expected a function that returns a `Mapping`, but got a `Mapping`.", nullptr},
      {"x = (Listing) { a -> when (true) {} }\n",
       "error: Expected a function that returns a `Listing`, but got a `Listing`.", nullptr},
      {"x = (null) { a -> when (true) {} }\n", "error: Expected a function that returns an object, but got an object.",
       nullptr},
      {"local f = (a, b) -> 1\nx = (f) { a -> when (true) {} }\n",
       "error: Expected a function with 1 parameters, but got 2.", "2:6"},
  };
  check(cases, std::size(cases));
}

TEST_F(GeneratorsTest, DuplicatesWithinOneBody) {
  const GeneratorCase cases[] = {
      {"x { a = 1; when (true) { a = 2 } }\n", "error: Duplicate definition of member `a`.", "1:26"},
      // A local property and a regular one of the same name are different members.
      {"x { a = 1; when (true) { local a = 2 } }\n", "{ a = 1 }", nullptr},
      {"x { for (k in List(1, 1)) { [k] = 1 } }\n", "error: Duplicate definition of member `1`.", "1:30"},
      // Only members of the same body clash; the parent's are overridden.
      {"d { [\"k\"] = 1 }\nx = (d) { ...Map(\"k\", 2) }\n", "{ [\"k\"] = 2 }", nullptr},
      {"x = (Dynamic) { [1] = 7; ...List(8, 9) }\n",
       "error: Cannot spread object because the enclosing object already has a declaration of entry key `1`.",
       "1:26"},
      {"x = (Listing) { ...List(1); ...List(2, 3) }\n", "{ 1; 2; 3 }", nullptr},
      {"d { a = 1 }\nx = (Dynamic) { ...d; ...d }\n",
       "error: Cannot spread object because the enclosing object already has a declaration of property `a`.",
       "2:23"},
      {"d { 1 }\nx = (Dynamic) { ...d; ...d }\n", "{ [0] = 1; [1] = 1 }", nullptr},
      // Two predicates matching one key; an earlier iteration matching it again.
      {"l = (Listing) { true }\nx = (l) { [[this]] = 1; [[this]] = 2 }\n",
       "error: Duplicate definition of member `0`.", "2:27"},
      {"l = (Listing) { true }\nx = (l) { for (_ in List(1, 2)) { [[this]] = 1 } }\n",
       "error: Duplicate definition of member `0`.", nullptr},
  };
  check(cases, std::size(cases));
}

TEST_F(GeneratorsTest, IteratingAndSpreadingValuesOfEachKind) {
  const GeneratorCase cases[] = {
      {"x { for (v in 5) { v } }\n", "error: Cannot iterate over value of type `Int`.", "1:15"},
      {"class C {}\nc = (C) {}\nx { for (v in c) { v } }\n", "error: Cannot iterate over value of type `@#C`.", nullptr},
      {"x { ...\"s\" }\n", "error: Cannot iterate over value of type `String`.", "1:8"},
      {"class C {}\nc = (C) {}\nx { ...c }\n", "error: Cannot iterate over value of type `@#C`.", nullptr},
      {"x = (Mapping) { ...List() }\n", "error: Cannot spread value of type `List` into object of type `Mapping`.",
       "1:17"},
      {"x = (Listing) { ...List() }\n", "{}", nullptr},
      {"x = (Listing) { ...Map(5, 1) }\n", "error: Cannot spread value of type `Map` into object of type `Listing`.",
       nullptr},
      {"x = (Mapping) { ...Set(1) }\n", "error: Cannot spread value of type `Set` into object of type `Mapping`.",
       nullptr},
      {"x = (Dynamic) { ...Map(5, 1) }\n", "{ [5] = 1 }", nullptr},
      {"m { [\"a\"] = 1 }\nx = (Listing) { ...m }\n",
       "error: Cannot spread object containing entries into object of type `Listing`.", "2:17"},
      {"l = (Listing) { 1 }\nx = (Mapping) { ...l }\n",
       "error: Cannot spread object containing elements into object of type `Mapping`.", nullptr},
      {"e = (Listing) {}\nx = (Mapping) { ...e }\n", "{}", nullptr},
      // An element spread before a refused property is added; the property then fails.
      {"d { 1; a = 2 }\nx = (Listing) { ...d }\n",
       "error: Cannot spread object containing properties into object of type `Listing`.", nullptr},
      {"class P { name = \"\" }\nd { name = \"n\" }\nx = (P) { ...d }\n", "{ name = \"n\" }", nullptr},
      {"class P { name = \"\" }\nd { age = 1 }\nx = (P) { ...d }\n",
       "error: Cannot find property `age` in object of type `@#P`.", nullptr},
      {"class P { name = \"\" }\nd { 1 }\nx = (P) { ...d }\n",
       "error: Cannot spread object containing elements into object of type `@#P`.", nullptr},
      // A spread object's failing member fails the spread, before its kind is looked at.
      {"d { a = throw(\"boom\") }\nx = (Listing) { ...d }\n", "error: boom", nullptr},
      // A listing whose element fails makes the `for` fail before its first iteration.
      {"l = (Listing) { 1; throw(\"late\") }\nx { for (v in l) { v } }\n", "error: late", nullptr},
      // A predicate over a new object has nothing to test; over a typed one it is refused.
      {"x = (Listing) { [[true]] = 1 }\n", "{}", nullptr},
      {"class C {}\nx = (C) { [[true]] = 1 }\n", "error: Object of type `@#C` cannot have a predicate member.",
       "2:13"},
      {"l = (Listing) { 1 }\nx = (l) { [[1]] = 2 }\n", "error: Expected value of type `Boolean`, but got type `Int`.",
       "2:13"},
      {"x { when (null) { a = 1 } }\n", "error: Expected value of type `Boolean`, but got `null`.", "1:11"},
  };
  check(cases, std::size(cases));
}

TEST_F(GeneratorsTest, NothingGeneratedGivesTheParentItself) {
  std::string text =
      "o { a = 1 }\n"
      "same = (o) { for (v in List()) { v } }\n"
      "o2 = o\n"
      "listing = (Listing) { when (false) { 1 } }\n"
      "mapping = (Mapping) { ...?null }\n"
      "dynamic = (Dynamic) { for (v in Set()) { v } }\n"
      "class C { a = 1 }\n"
      "typed = (C) { for (v in List()) { v } }\n";
  VmTyped* module = load(text);
  EXPECT_EQ(read(module, "same").heap(), read(module, "o2").heap());
  BaseModule* base = BaseModule::current();
  EXPECT_EQ(read(module, "listing").heap(), base->getEmptyListing());
  EXPECT_EQ(read(module, "mapping").heap(), base->getEmptyMapping());
  EXPECT_EQ(read(module, "dynamic").heap(), base->getEmptyDynamic());
  auto* typed = read(module, "typed").dyn<VmTyped>();
  ASSERT_NE(typed, nullptr);
  EXPECT_TRUE(typed->isPrototype());
}

TEST_F(GeneratorsTest, OnlyMembersThatNeedTheirBindingsKeepAFrame) {
  // A constant element needs no frame; one reading the loop variable keeps its iteration's.
  Value constants = read("x = (Listing) { for (v in List(1, 2)) { 5 } }\n", "x");
  EXPECT_EQ(constants.as<VmObject>()->getExtraStorage(), nullptr);
  Value computed = read("x = (Listing) { for (v in List(1, 2)) { v } }\n", "x");
  auto* frames = dynamic_cast<GeneratorFrames*>(computed.as<VmObject>()->getExtraStorage());
  ASSERT_NE(frames, nullptr);
  EXPECT_EQ(frames->size(), 2u);
  const auto* first = frames->find(MemberKey::element(0));
  const auto* second = frames->find(MemberKey::element(1));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // Each keeps its own iteration's value; the bindings from outside the loop are shared.
  EXPECT_EQ(first->value.asInt(), 1);
  EXPECT_EQ(second->value.asInt(), 2);
  EXPECT_EQ(first->outer.get(), second->outer.get());
  // Outside a `for` nothing is saved.
  Value plain = read("x = (Listing) { when (true) { \"\\(1)\" } }\n", "x");
  EXPECT_EQ(plain.as<VmObject>()->getExtraStorage(), nullptr);
  // Typed objects never hold the frames.
  Value typed = read("class C { a = 1 }\nx = (C) { when (true) { a = 2 } }\n", "x");
  EXPECT_EQ(typed.as<VmObject>()->getExtraStorage(), nullptr);
}

TEST_F(GeneratorsTest, APredicateCachesTheTestedValueInTheAmendedObjectOnly) {
  // `base[0]` is late-bound (`flag`); tested through `child`, it is `true` for the child only.
  std::string text =
      "base { flag = false; flag }\n"
      "child = (base) { flag = true }\n"
      "r = (child) { [[this]] = \"hit\" }\n";
  VmTyped* module = load(text);
  Value r = read(module, "r");
  EXPECT_EQ(render(r), "{ flag = true; [0] = \"hit\" }");
  auto* base = read(module, "base").as<VmObject>();
  EXPECT_EQ(base->findCachedValue(MemberKey::element(0)), nullptr);
  auto* child = read(module, "child").as<VmObject>();
  const Value* cached = child->findCachedValue(MemberKey::element(0));
  ASSERT_NE(cached, nullptr);
  EXPECT_TRUE(cached->isBoolean() && cached->asBoolean());
  EXPECT_EQ(render(Value::ofHeap(base)), "{ flag = false; [0] = false }");
}

}  // namespace
}  // namespace vyl::core::buildertest
