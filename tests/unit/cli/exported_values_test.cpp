// Exported values, the evaluator settings record and the user settings record.
#include <gtest/gtest.h>

#include <pthread.h>

#include <cmath>
#include <functional>

#include "core/evaluatorSettings/vyl_evaluator_settings.h"
#include "core/exported_values.h"
#include "core/loggers.h"
#include "core/settings/vyl_settings.h"
#include "core/stack_frame_transformers.h"
#include "core/vyl_exception.h"
#include "../thread_with_stack.h"

namespace vyl::cli::test {

using core::DataSize;
using core::Duration;
using core::ExportedValue;
using core::VObject;
using core::runtime::DataSizeUnit;
using core::runtime::DurationUnit;

namespace {

// Objects built here share one module URI, so two calls with equal `module` and `name` describe
// the same class, and any inequality between them has to come from the properties. `p` is an
// ordered list: the text of an object follows that order, while equality and hash ignore it.
std::shared_ptr<const VObject> object(const std::string& module, const std::string& name, VObject::Properties p) {
  return std::make_shared<VObject>(core::VClassInfo::get(module, name, "file:///m.vyl"), std::move(p));
}

// Runs `fn` on a thread with the 8 MiB stack that hosts' threads commonly have.
void onHostStack(const std::function<void()>& fn) { vyl::test::runOnThreadWithStack(8u << 20, fn); }

// Spells the expected text of a deep value level by level: `repeated("[1, ", 2) + "x" +
// repeated("]", 2)` is `[1, [1, x]]`. A count of zero gives no text.
std::string repeated(const std::string& text, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += text;
  return out;
}

}  // namespace

TEST(ExportedValuesTest, DataSizesAndDurations) {
  // Sizes compare by the amount they stand for, not by number and unit: 1024 bytes are 1 KiB. A
  // kilobyte is 1000 bytes and a kibibyte 1024, so the next pair stays unequal although both
  // numbers are 1.
  EXPECT_EQ(DataSize(1024, DataSizeUnit::BYTES), DataSize(1, DataSizeUnit::KIBIBYTES));
  EXPECT_FALSE(DataSize(1, DataSizeUnit::KILOBYTES) == DataSize(1, DataSizeUnit::KIBIBYTES));
  EXPECT_EQ(Duration(60, DurationUnit::SECONDS), Duration(1, DurationUnit::MINUTES));
  // A NaN duration is unequal even to another NaN, as in plain floating point. Bare doubles inside
  // an ExportedValue follow a different rule, under which NaN equals NaN, so the two comparisons
  // must not be merged.
  EXPECT_FALSE(Duration(NAN, DurationUnit::SECONDS) == Duration(NAN, DurationUnit::SECONDS));
  EXPECT_EQ(DataSize(1.5, DataSizeUnit::GIGABYTES).toString(), "1.5.gb");
  // A whole number loses its fraction in the text, hence `2.gb` and not `2.0.gb`, while a small
  // one such as 1e-4 takes the exponent form with one decimal.
  EXPECT_EQ(DataSize(2.0, DataSizeUnit::GIGABYTES).toString(), "2.gb");
  EXPECT_EQ(Duration(0.5, DurationUnit::MILLIS).toString(), "0.5.ms");
  EXPECT_EQ(Duration(1e-4, DurationUnit::SECONDS).toString(), "1.0E-4.s");
  EXPECT_EQ(core::parseDataSizeUnit("kib"), DataSizeUnit::KIBIBYTES);
  // Unit names have to match exactly. Upper case, a leading blank or an unknown short form gives
  // nullopt, neither a near match nor an exception.
  EXPECT_EQ(core::parseDataSizeUnit("KB"), std::nullopt);
  EXPECT_EQ(core::parseDataSizeUnit(" kb"), std::nullopt);
  EXPECT_EQ(core::parseDurationUnit("min"), DurationUnit::MINUTES);
  EXPECT_EQ(core::parseDurationUnit("m"), std::nullopt);
}

TEST(ExportedValuesTest, ObjectsAndModules) {
  auto person = object("mod", "Person", {{"name", std::string("Pigeon")}, {"age", int64_t(42)}});
  EXPECT_EQ(person->toString(), "mod#Person { name = Pigeon; age = 42 }");
  // Without properties both blanks around the missing list remain, so the braces enclose two
  // spaces.
  EXPECT_EQ(object("mod", "Person", {})->toString(), "mod#Person {  }");
  auto reordered = object("mod", "Person", {{"age", int64_t(42)}, {"name", std::string("Pigeon")}});
  EXPECT_TRUE(person->equals(*reordered));
  // The module and the plain object below share class and properties and differ just in being a
  // module or not. Equality is asked from both sides because an override in one class alone could
  // answer differently depending on which operand comes first.
  core::VModule module(core::util::Uri::parse("file:///m.vyl"), "m", core::VClassInfo::get("m", "ModuleClass", "file:///m.vyl"),
                       {{"x", core::VNull{}}});
  core::VObject sameAsModule(core::VClassInfo::get("m", "ModuleClass", "file:///m.vyl"), {{"x", core::VNull{}}});
  EXPECT_FALSE(module.equals(sameAsModule));
  EXPECT_FALSE(sameAsModule.equals(module));
  EXPECT_TRUE(module.getProperty("x").isNull());
  try {
    person->getProperty("height");
    FAIL();
  } catch (const core::NoSuchPropertyException& e) {
    // The list of available names follows the order in which the properties were given, here name
    // before age. Objects are named by their class in this message, modules by their module name.
    EXPECT_STREQ(e.what(),
                 "Object of type `mod#Person` does not have a property named `height`. Available properties: [name, age]");
  }
  try {
    module.getProperty("y");
    FAIL();
  } catch (const core::NoSuchPropertyException& e) {
    EXPECT_STREQ(e.what(), "Module `m` does not have a property named `y`. Available properties: [x]");
  }
  EXPECT_EQ(core::Pair(int64_t(1), core::VNull{}).toString(), "Pair(1, null)");
}

// Values nested far deeper than a host thread's stack could recurse: their text, equality, hash
// and destruction walk them without recursing per level.
TEST(ExportedValuesTest, DeepValuesOnAHostStack) {
  // Spread over an 8 MiB stack, 100000 levels leave about 84 bytes for each, too little for a call
  // frame that does real work. A walk that recursed per level would therefore overflow instead of
  // passing by luck.
  constexpr int kDepth = 100000;
  // One way of nesting a value. `wrap` adds a single level, and `open` and `close` are the text
  // that level puts before and after the inner value, so the text of the whole can be computed
  // without asking the code under test.
  struct Case {
    std::string name;
    std::function<ExportedValue(ExportedValue)> wrap;
    std::string open, close;
    // Builds a value equal to that of `wrap` where the two differ (sets and maps in another order).
    std::function<ExportedValue(ExportedValue)> wrapEqual = nullptr;
  };
  auto dynamic = core::VClassInfo::baseClass("Dynamic");
  auto moduleClass = core::VClassInfo::get("m", "ModuleClass", "file:///m.vyl");
  // Most wrappers put a sibling beside the nested value, so a walk has to resume the outer level
  // after finishing the inner one. The map cases nest through the value and through the key, since
  // these are separate paths for equality and hash.
  std::vector<Case> cases = {
      {"list", [](ExportedValue v) { return ExportedValue::list({int64_t(1), std::move(v)}); }, "[1, ", "]"},
      {"set", [](ExportedValue v) { return ExportedValue::set({int64_t(1), std::move(v)}); }, "[1, ", "]",
       [](ExportedValue v) { return ExportedValue::set({std::move(v), int64_t(1)}); }},
      {"map value",
       [](ExportedValue v) { return ExportedValue::map({{std::string("k"), std::move(v)}, {std::string("j"), 1.0}}); },
       "{k=", ", j=1.0}",
       [](ExportedValue v) { return ExportedValue::map({{std::string("j"), 1.0}, {std::string("k"), std::move(v)}}); }},
      {"map key", [](ExportedValue v) { return ExportedValue::map({{std::move(v), true}}); }, "{", "=true}"},
      {"pair", [](ExportedValue v) { return ExportedValue(std::make_shared<const core::Pair>(std::move(v), 2.5)); },
       "Pair(", ", 2.5)"},
      {"object",
       [&](ExportedValue v) {
         // `Dynamic` comes from `baseClass` and prints without a module prefix, unlike
         // `mod#Person`, which is why the opening text is just `Dynamic { a = `.
         return ExportedValue(std::shared_ptr<const VObject>(std::make_shared<VObject>(
             dynamic, VObject::Properties{{"a", std::move(v)}, {"b", int64_t(2)}})));
       },
       "Dynamic { a = ", "; b = 2 }"},
      {"module",
       [&](ExportedValue v) {
         // The module is handed over through a pointer to its base VObject, yet its text must
         // begin with the module name `m` and not with the class name. The walk therefore has to
         // tell modules from other objects at each level.
         return ExportedValue(std::shared_ptr<const VObject>(std::make_shared<core::VModule>(
             core::util::Uri::parse("file:///m.vyl"), "m", moduleClass, VObject::Properties{{"x", std::move(v)}})));
       },
       "m { x = ", " }"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Building, comparing, hashing, printing and destroying all happen inside this lambda. The
    // three values are its locals, so their destructors also run on the small stack; moving them
    // outside would leave destruction untested there.
    onHostStack([&] {
      auto build = [&](ExportedValue leaf, const std::function<ExportedValue(ExportedValue)>& wrap) {
        ExportedValue v = std::move(leaf);
        // Nests from the inside out in a loop, so that making the value needs no recursion of its
        // own.
        for (int i = 0; i < kDepth; ++i) v = wrap(std::move(v));
        return v;
      };
      ExportedValue a = build(std::string("x"), c.wrap);
      ExportedValue b = build(std::string("x"), c.wrapEqual ? c.wrapEqual : c.wrap);
      // `other` differs from `a` in the innermost leaf alone. Equality can answer false only after
      // descending through all the levels, and the hash has to carry the leaf's difference up to
      // the top.
      ExportedValue other = build(std::string("y"), c.wrap);
      EXPECT_TRUE(a == b);
      EXPECT_FALSE(a == other);
      EXPECT_EQ(a.hashCode(), b.hashCode());
      // Unequal values may share a hash in general, but this pair must not. A list level computes
      // 31 * (31 + 1) + h = 992 + h from the inner hash h, so a difference in the leaf survives
      // each level.
      EXPECT_NE(a.hashCode(), other.hashCode());
      EXPECT_EQ(a.toString(), repeated(c.open, kDepth) + "x" + repeated(c.close, kDepth));
    });
  }
}

// The walks give what they give on shallow values: sets and maps compare in any order, and
// each element or entry has to find its own match.
TEST(ExportedValuesTest, EqualityAndHashesOfCollections) {
  auto list = [](ExportedValue a, ExportedValue b) { return ExportedValue::list({std::move(a), std::move(b)}); };
  ExportedValue set1 = ExportedValue::set({list(int64_t(1), int64_t(2)), list(int64_t(3), int64_t(4))});
  ExportedValue set2 = ExportedValue::set({list(int64_t(3), int64_t(4)), list(int64_t(1), int64_t(2))});
  // Shares the element [3, 4] with `set1` but holds [1, 5] where that has [1, 2]. One match is
  // thus not enough: the comparison has to look for a partner of the second element too.
  ExportedValue set3 = ExportedValue::set({list(int64_t(3), int64_t(4)), list(int64_t(1), int64_t(5))});
  EXPECT_TRUE(set1 == set2);
  EXPECT_FALSE(set1 == set3);
  EXPECT_EQ(set1.hashCode(), set2.hashCode());
  ExportedValue map1 = ExportedValue::map({{list(int64_t(1), int64_t(2)), set1}, {std::string("b"), int64_t(1)}});
  // Differs from `map1` in two orders at once, that of the entries and that of the elements inside
  // the set held as a value. A list serves as a key, so finding the partner compares keys by
  // content.
  ExportedValue map2 = ExportedValue::map({{std::string("b"), int64_t(1)}, {list(int64_t(1), int64_t(2)), set2}});
  ExportedValue map3 = ExportedValue::map({{std::string("b"), int64_t(1)}, {list(int64_t(1), int64_t(2)), set3}});
  EXPECT_TRUE(map1 == map2);
  EXPECT_FALSE(map1 == map3);
  EXPECT_EQ(map1.hashCode(), map2.hashCode());
  // The text keeps the order of insertion, and a set prints in square brackets like a list, so
  // text alone does not tell the two kinds apart.
  EXPECT_EQ(map1.toString(), "{[1, 2]=[[1, 2], [3, 4]], b=1}");
  // The kind of collection, the type of the number and the length all count: a list is not a set,
  // integer 1 is not float 1.0, and a list is unequal to a longer one that begins with the same
  // element.
  EXPECT_FALSE(ExportedValue::list({int64_t(1)}) == ExportedValue::set({int64_t(1)}));
  EXPECT_FALSE(ExportedValue::list({int64_t(1)}) == ExportedValue::list({1.0}));
  EXPECT_FALSE(ExportedValue::list({int64_t(1)}) == ExportedValue::list({int64_t(1), int64_t(1)}));
  EXPECT_EQ(ExportedValue::list({}).hashCode(), 1);
  // A list hash starts at 1 and takes 31 * h + element for each element, so the empty list gives 1
  // and [7] gives 31 + 7 = 38. A set adds up its element hashes, 7 + 8 = 15, which makes the
  // result independent of order.
  EXPECT_EQ(ExportedValue::list({int64_t(7)}).hashCode(), 31 + 7);
  EXPECT_EQ(ExportedValue::set({int64_t(7), int64_t(8)}).hashCode(), 15);
  auto person = object("mod", "Person", {{"name", std::string("Pigeon")}, {"tags", set1}});
  auto same = object("mod", "Person", {{"tags", set2}, {"name", std::string("Pigeon")}});
  auto otherClass = object("mod", "Bird", {{"tags", set2}, {"name", std::string("Pigeon")}});
  EXPECT_TRUE(person->equals(*same));
  EXPECT_FALSE(person->equals(*otherClass));
  EXPECT_EQ(person->hashCode(), same->hashCode());
  // `render` gives the braces and properties without the class name that `toString` puts in front.
  EXPECT_EQ(person->render(nullptr), "{ name = Pigeon; tags = [[1, 2], [3, 4]] }");
  EXPECT_TRUE(core::Pair(set1, map1) == core::Pair(set2, map2));
  EXPECT_EQ(core::Pair(set1, map1).hashCode(), core::Pair(set2, map2).hashCode());
}

// Wide sets, maps and objects find each member's partner by its hash; the answers are those of
// the narrow ones: in any order, not with a missing or changed member, and with data sizes of 0
// and -0, which are equal although their hashes differ. Also below the depth where the
// comparison stops recursing and walks.
TEST(ExportedValuesTest, WideCollectionsAndObjectsCompareAsNarrowOnes) {
  auto nested = [](ExportedValue leaf, int depth) {
    for (int i = 0; i < depth; ++i) leaf = ExportedValue::list({std::move(leaf)});
    return leaf;
  };
  auto objectValue = [](VObject::Properties p) { return ExportedValue(object("m", "C", std::move(p))); };
  // Depth 0 compares the collections directly, while 200 enclosing lists push them below the point
  // where recursion gives way to the walk. Widths 4 and 40 stand for the narrow and the wide case,
  // so the four combinations must agree.
  for (int depth : {0, 200}) {
    for (int width : {4, 40}) {
      auto same = [&](ExportedValue a, ExportedValue b) { return nested(std::move(a), depth) == nested(std::move(b), depth); };
      core::ExportedList elements, reversed;
      core::ExportedMap entries, reversedEntries;
      VObject::Properties properties, reversedProperties;
      for (int i = 0; i < width; ++i) {
        // `k` mirrors `i`: for width 4 it runs 3, 2, 1, 0. The first member of each reversed list
        // therefore corresponds to the last one of the forward list, which the replacements below
        // rely on.
        int k = width - 1 - i;
        elements.push_back(ExportedValue::list({int64_t(i)}));
        reversed.push_back(ExportedValue::list({int64_t(k)}));
        entries.emplace_back(std::string("k") + std::to_string(i), int64_t(i));
        reversedEntries.emplace_back(std::string("k") + std::to_string(k), int64_t(k));
        properties.emplace_back("p" + std::to_string(i), int64_t(i));
        reversedProperties.emplace_back("p" + std::to_string(k), int64_t(k));
      }
      std::string at = std::to_string(width) + " at depth " + std::to_string(depth);
      EXPECT_TRUE(same(ExportedValue::set(elements), ExportedValue::set(reversed))) << at;
      EXPECT_TRUE(same(ExportedValue::map(entries), ExportedValue::map(reversedEntries))) << at;
      EXPECT_TRUE(same(objectValue(properties), objectValue(reversedProperties))) << at;
      auto changed = reversed;
      // At width 4 this turns [3] into [-1]. The other three elements still have partners, so the
      // sizes agree and just one lookup fails.
      changed[0] = ExportedValue::list({int64_t(-1)});
      EXPECT_FALSE(same(ExportedValue::set(elements), ExportedValue::set(changed))) << at;
      auto changedEntries = reversedEntries;
      // The key stays and its value changes, so a lookup by key succeeds and the comparison must
      // still go on to the value.
      changedEntries[0].second = int64_t(-1);
      EXPECT_FALSE(same(ExportedValue::map(entries), ExportedValue::map(changedEntries))) << at;
      auto renamed = reversedProperties;
      renamed[0].first = "q";
      EXPECT_FALSE(same(objectValue(properties), objectValue(renamed))) << at;
      auto zeros = elements, negativeZeros = reversed;
      // `back()` here and `front()` in the reversed copy replace the same member, number width -
      // 1. The remaining members pair up as before, and the result depends solely on matching 0
      // with -0, which a lookup by hash alone would miss.
      zeros.back() = DataSize(0.0, DataSizeUnit::BYTES);
      negativeZeros.front() = DataSize(-0.0, DataSizeUnit::BYTES);
      EXPECT_TRUE(same(ExportedValue::set(zeros), ExportedValue::set(negativeZeros))) << at;
      auto zeroKeys = entries, negativeZeroKeys = reversedEntries;
      zeroKeys.back().first = DataSize(0.0, DataSizeUnit::BYTES);
      negativeZeroKeys.front().first = DataSize(-0.0, DataSizeUnit::BYTES);
      EXPECT_TRUE(same(ExportedValue::map(zeroKeys), ExportedValue::map(negativeZeroKeys))) << at;
    }
  }
}

// Floats compare as their hash reads them: any NaN equals any NaN and 0.0 differs from -0.0,
// so that a value equals its copy and equal values hash alike, at the top, inside collections
// and objects, and below the depth where the comparison stops recursing.
TEST(ExportedValuesTest, FloatsEqualExactlyWhenTheirHashesMay) {
  auto nested = [](ExportedValue leaf, int depth) {
    for (int i = 0; i < depth; ++i) leaf = ExportedValue::list({std::move(leaf)});
    return leaf;
  };
  // The second NaN is negated and built from another tag, so the two are meant to differ in their
  // bits. Equality and hash must treat them as one value all the same.
  const double nan = std::nan(""), otherNan = -std::nan("1");
  struct Case {
    double a, b;
    bool equal;
  };
  // Two rows reverse what `==` says of plain doubles: NaN equals NaN, and 0.0 differs from -0.0.
  // This is also the opposite of data sizes, where 0 and -0 are equal.
  for (Case c : {Case{nan, nan, true}, Case{nan, otherNan, true}, Case{0.0, -0.0, false}, Case{1.5, 1.5, true}}) {
    for (int depth : {0, 1, 300}) {
      ExportedValue a = nested(c.a, depth), b = nested(c.b, depth);
      EXPECT_EQ(a == b, c.equal) << c.a << " " << c.b << " at depth " << depth;
      // Hashes are compared just for the equal pairs. Unequal values are free to collide, so
      // nothing is demanded of them.
      if (c.equal) EXPECT_EQ(a.hashCode(), b.hashCode()) << c.a << " at depth " << depth;
    }
    ExportedValue setA = ExportedValue::set({c.a, int64_t(1)}), setB = ExportedValue::set({int64_t(1), c.b});
    EXPECT_EQ(setA == setB, c.equal) << c.a << " " << c.b;
    // The float is both key and value, so the rule has to hold for finding the entry as well as
    // for comparing what it holds.
    ExportedValue mapA = ExportedValue::map({{c.a, c.a}}), mapB = ExportedValue::map({{c.b, c.b}});
    EXPECT_EQ(mapA == mapB, c.equal) << c.a << " " << c.b;
    auto objectA = object("mod", "Point", {{"x", c.a}}), objectB = object("mod", "Point", {{"x", c.b}});
    EXPECT_EQ(objectA->equals(*objectB), c.equal) << c.a << " " << c.b;
    EXPECT_EQ(core::Pair(c.a, int64_t(1)) == core::Pair(c.b, int64_t(1)), c.equal) << c.a << " " << c.b;
  }
}

TEST(ExportedValuesTest, EvaluatorSettingsRecord) {
  namespace ES = core::evaluatorSettings;
  auto http = object("vyl.EvaluatorSettings", "Http",
                     {{"proxy", object("vyl.EvaluatorSettings", "Proxy",
                                       {{"address", std::string("http://proxy:1")},
                                        {"noProxy", ExportedValue::list({std::string("a"), std::string("b")})}})},
                      {"rewrites", ExportedValue::map({})},
                      {"headers", ExportedValue::map({{std::string("https://*"),
                                                       ExportedValue::map({{std::string("X"), std::string("1")},
                                                                           {std::string("Y"),
                                                                            ExportedValue::list({std::string("2"),
                                                                                                 std::string("3")})}})}})}});
  VObject::Properties all;
  for (const char* name : {"externalProperties", "env", "allowedModules", "allowedResources", "color", "noCache",
                           "modulePath", "timeout", "moduleCacheDir", "rootDir", "http", "externalModuleReaders",
                           "externalResourceReaders", "traceMode"})
    all.emplace_back(name, core::VNull{});
  ES::VylEvaluatorSettings empty = ES::VylEvaluatorSettings::parse(object("vyl.EvaluatorSettings", "ModuleClass", all));
  std::string text = empty.toString();
  size_t nulls = 0;
  // Counts the occurrences of `null` in the text. Fourteen names were given and none of them
  // contains that word, so the count shows that each null setting stayed null.
  for (size_t at = 0; (at = text.find("null", at)) != std::string::npos; ++at) ++nulls;
  EXPECT_EQ(nulls, 14u);
  // Fills four of the settings in place and leaves the rest null. The list is used again below as
  // the valid starting point for the NUL checks.
  for (auto& [name, value] : all) {
    if (name == "color") value = std::string("auto");
    if (name == "traceMode") value = std::string("pretty");
    if (name == "allowedModules") value = ExportedValue::list({std::string("https:"), std::string("file:")});
    if (name == "http") value = http;
  }
  ES::VylEvaluatorSettings s = ES::VylEvaluatorSettings::parse(object("vyl.EvaluatorSettings", "ModuleClass", all));
  EXPECT_EQ(s.color, core::evaluatorSettings::Color::AUTO);
  EXPECT_EQ(s.traceMode, core::runtime::TraceMode::PRETTY);
  ASSERT_EQ(s.allowedModules->size(), 2u);
  EXPECT_EQ(s.allowedModules->at(1).text(), "file:");
  // An empty map parses to a present but empty list, not to an absent one as null would. The
  // pointer-like test comes first so that a missing value fails the check instead of being
  // dereferenced.
  EXPECT_TRUE(s.http->rewrites && s.http->rewrites->empty());
  EXPECT_EQ(s.http->proxy->address->toString(), "http://proxy:1");
  EXPECT_EQ(s.http->proxy->noProxy, (std::vector<std::string>{"a", "b"}));
  const auto& headers = s.http->headers->at(0).second;
  // A header value may be a single string or a list of strings. Both arrive as a vector, so "1"
  // becomes a vector of one element.
  EXPECT_EQ(headers.at(0).second, (std::vector<std::string>{"1"}));
  EXPECT_EQ(headers.at(1).second, (std::vector<std::string>{"2", "3"}));
  ES::VylEvaluatorSettings other = s;
  other.modulePath = std::vector<std::filesystem::path>{"x"};
  EXPECT_EQ(s, other);  // the module path takes no part
  auto badProxy = object("vyl.EvaluatorSettings", "Proxy", {{"address", std::string("http://a b")}, {"noProxy", core::VNull{}}});
  try {
    ES::Proxy::parse(badProxy);
    FAIL();
  } catch (const core::VylException& e) {
    EXPECT_STREQ(e.what(), "URI `http://a b` has invalid syntax.");
  }
  // Parsing stops at the first invalid text, and of one rewrite the key comes first.
  for (auto [from, to, bad] : {std::tuple{"https://a b/", "https://c d/", "https://a b/"},
                               std::tuple{"https://a/", "https://c d/", "https://c d/"}}) {
    try {
      ES::Http::parseHttpRewrites(ExportedValue::map({{std::string(from), std::string(to)}}));
      ADD_FAILURE() << from;
    } catch (const core::VylException& e) {
      EXPECT_EQ(e.message(), std::string("URI `") + bad + "` has invalid syntax.") << from;
    }
  }
  // A value that is not a settings object at all raises the bug exception, whereas malformed text
  // inside a setting gives an ordinary VylException with a message about that text.
  EXPECT_THROW(ES::VylEvaluatorSettings::parse(std::string("x")), core::VylBugException);
  // A path setting holding a NUL byte would name the file before the NUL: it is refused.
  const std::string nul("c\0d", 3);
  for (const char* name : {"moduleCacheDir", "rootDir", "modulePath"}) {
    VObject::Properties withNul = all;
    for (auto& [key, value] : withNul) {
      // The module path is a list, and the bad entry stands second behind a valid one, so a check
      // of the first entry alone would not pass. The message shows the NUL as the two characters
      // `\0`.
      if (key == name) value = key == "modulePath" ? ExportedValue::list({std::string("x"), nul}) : ExportedValue(nul);
    }
    try {
      ES::VylEvaluatorSettings::parse(object("vyl.EvaluatorSettings", "ModuleClass", withNul));
      ADD_FAILURE() << name;
    } catch (const core::VylException& e) {
      EXPECT_EQ(e.message(), "Nul character not allowed: c\\0d") << name;
    }
  }
}

TEST(ExportedValuesTest, UserSettingsRecord) {
  // A home directory that does not exist is no error: the defaults apply, with the built-in editor
  // scheme and no HTTP settings.
  auto settings = core::settings::VylSettings::loadFromVylHomeDir("/nonexistent-home-dir");
  EXPECT_EQ(settings.editor.urlScheme, "%{url}, line %{line}");
  EXPECT_FALSE(settings.http);
  auto module = object("vyl.settings", "ModuleClass",
                       {{"editor", object("vyl.settings", "Editor", {{"urlScheme", std::string("vscode://file/%{path}")}})},
                        {"http", core::VNull{}}});
  auto parsed = core::settings::VylSettings::parseSettings(*module, core::ModuleSource::ofUri(core::util::Uri::parse("file:///s.vyl")));
  EXPECT_EQ(parsed.editor.urlScheme, "vscode://file/%{path}");
  // An integer stands where the editor object belongs. The failure must name the settings file,
  // which the parser knows through the module source passed beside the object.
  auto broken = object("vyl.settings", "ModuleClass", {{"editor", int64_t(1)}, {"http", core::VNull{}}});
  try {
    core::settings::VylSettings::parseSettings(*broken, core::ModuleSource::ofUri(core::util::Uri::parse("file:///s.vyl")));
    FAIL();
  } catch (const core::VylException& e) {
    EXPECT_NE(std::string(e.what()).find("Settings file `file:///s.vyl` is invalid"), std::string::npos) << e.what();
  }
}

TEST(ExportedValuesTest, LoggersAndTransformers) {
  core::StackFrame frame{"file:///m.vyl", std::nullopt, {"x"}, 120, 3, 120, 5};
  EXPECT_EQ(core::Loggers::formatMessage("TRACE", "x = 1", frame), "vyl: TRACE: x = 1 (file:///m.vyl)");
  // Normally a blank joins the message and its location. A message that ends with a line feed
  // keeps it, and the location then begins the next line with no blank before it.
  EXPECT_EQ(core::Loggers::formatMessage("WARN", "a\n", frame), "vyl: WARN: a\n(file:///m.vyl)");
  core::BufferedLogger buffered(core::Loggers::noop());
  buffered.trace("a", frame);
  buffered.warn("b", frame);
  // The buffer holds the bare messages, each with a line feed, without level or location, even
  // though the logger it wraps discards them.
  EXPECT_EQ(buffered.getLogs(), "a\nb\n");
  buffered.clear();
  EXPECT_EQ(buffered.getLogs(), "");

  namespace T = core::StackFrameTransformers;
  auto file = T::convertFilePathToUriScheme("x:%{path}:%{line}:%{column}:%{line}");
  EXPECT_EQ(file(frame).moduleUri, "x:/m.vyl:120:3:120");
  core::StackFrame stdlib = frame;
  stdlib.moduleUri = "vyl:base";
  EXPECT_TRUE(T::standardLibraryToSourcePage()(stdlib).moduleUri.ends_with("blob/0.32.2/stdlib/base.vyl#L120"));
  // A transformer returns a frame unchanged when the URI is not of its kind, so several can be
  // applied one after another without undoing each other.
  EXPECT_EQ(file(stdlib), stdlib);
  EXPECT_EQ(T::standardLibraryToSourcePage()(frame), frame);
  core::StackFrame upper = frame;
  // The scheme is compared with regard to case, so an upper-case `FILE:` does not count as a file
  // URI and the frame passes through untouched.
  upper.moduleUri = "FILE:///m.vyl";
  EXPECT_EQ(file(upper), upper);
  EXPECT_EQ(T::convertFilePathToUriScheme("fixed")(frame).moduleUri, "fixed");
}

}  // namespace vyl::cli::test
