// Text forms of values: every kind, both layouts, contexts, uncomputed members, the length limit.
#include <gtest/gtest.h>

#include "core/runtime/vm_bytes.h"
#include "core/runtime/vm_list.h"
#include "core/runtime/vm_map.h"
#include "core/runtime/vm_pair.h"
#include "core/runtime/vm_set.h"
#include "core/runtime/vm_value_renderer.h"
#include "diagnostics_fixture.h"

namespace vyl::core::diagtest {
namespace {

using ast::member::VmModifier;

// Builds values by hand and compares their rendered text with exact strings. The helpers wrap a
// ready value in an element or entry member, dynamicOf collects such members into an object, and
// single and multi render it in the one-line or the indented layout. No module source is evaluated
// for the objects, so each test controls which members exist and whether they are computed before
// rendering.
class ValueRendererTest : public DiagnosticsTest {
 protected:
  // The result is UTF-8, so its size() equals the renderer's own length only for ASCII text; the
  // limit itself counts UTF-16 units.
  static std::string single(const Value& v, int32_t limit = VmValueRenderer::kNoLimit) {
    return VmValueRenderer::singleLine(limit).renderUtf8(v);
  }
  static std::string multi(const Value& v) { return VmValueRenderer::multiLine(VmValueRenderer::kNoLimit).renderUtf8(v); }

  Ref<ObjectMember> element(Value v) {
    Ref<ObjectMember> m = ObjectMember::create(SourceSection(), SourceSection(), VmModifier::ELEMENT, nullptr, "element");
    m->initConstantValue(std::move(v));
    return m;
  }
  Ref<ObjectMember> entry(Value v) {
    Ref<ObjectMember> m = ObjectMember::create(SourceSection(), SourceSection(), VmModifier::ENTRY, nullptr, "entry");
    m->initConstantValue(std::move(v));
    return m;
  }
  // A Dynamic of the given members; `force` computes them first, as a forced object has them.
  Ref<VmDynamic> dynamicOf(std::vector<std::pair<MemberKey, Ref<ObjectMember>>> members, bool force = true) {
    Ref<MemberMap> map = MemberMap::create();
    int32_t length = 0;
    for (auto& [k, m] : members) {
      // The length comes from the members' modifiers, not their keys, so properties and entries do
      // not count: a property, an entry and one element give length 1.
      if (m->isElement()) ++length;
      map->put(k, m);
    }
    Ref<VmDynamic> d =
        VmDynamic::create(VmFrame::createEmpty(), Ref<VmObject>(dynamicClass->prototype()), map, length);
    // Even a member holding a constant counts as uncomputed until the object is forced; without
    // this step a = 1 would render as a = ?.
    if (force) d->force(false);
    return d;
  }
};

TEST_F(ValueRendererTest, PlainValues) {
  struct Case {
    Value value;
    const char* text;
  } cases[] = {
      {Value::ofBoolean(true), "true"},
      {Value::ofInt(-42), "-42"},
      {Value::ofInt(INT64_MIN), "-9223372036854775808"},
      {Value::ofFloat(1.0), "1.0"},
      {Value::ofFloat(1e7), "1.0E7"},
      {Value::ofFloat(1.5e-4), "1.5E-4"},
      {Value::ofFloat(-0.0), "-0.0"},
      {Value::ofFloat(0.0 / 0.0), "NaN"},
      {Value::null(), "null"},
      {str("a\"b\\c\td\ne\rf"), "\"a\\\"b\\\\c\\td\\ne\\rf\""},
      {str("\x1b and ü"), "\"\x1b and ü\""},
      {Value::ofHeap(baseClass(BaseModule::ClassId::Int)), "Int"},
  };
  // Quotes, backslashes, tabs, line feeds and carriage returns are escaped, while other
  // characters, even the escape control character, pass through unchanged.
  for (const Case& c : cases) EXPECT_EQ(single(c.value), c.text);
  EXPECT_EQ(single(Value::of(VmPair::create(Value::ofInt(1), str("x")))), "Pair(1, \"x\")");
}

TEST_F(ValueRendererTest, Collections) {
  Value items[] = {Value::ofInt(1), Value::ofInt(2)};
  Ref<VmList> list = VmList::create(std::span<const Value>(items));
  EXPECT_EQ(single(list->self()), "List(1, 2)");
  EXPECT_EQ(single(VmList::empty()->self()), "List()");
  EXPECT_EQ(single(VmSet::empty()->self()), "Set()");
  EXPECT_EQ(single(VmSet::create(list->elements())->self()), "Set(1, 2)");
  VmMap::Builder map;
  map.add(str("a"), Value::ofInt(1));
  map.add(Value::ofInt(2), list->self());
  // A map is written flat, with keys and values alternating, so two entries give four arguments.
  EXPECT_EQ(single(map.build()->self()), "Map(\"a\", 1, 2, List(1, 2))");
  // Lists and sets answer `toString` with the multi-line form; a Dynamic element is explicit.
  Ref<VmDynamic> d = dynamicOf({{MemberKey(id("a")), constantMember(id("a"), Value::ofInt(1))}});
  Value withObject[] = {d->self()};
  EXPECT_EQ(utf16ToUtf8(VmList::create(std::span<const Value>(withObject))->toString()),
            "List(new Dynamic {\n  a = 1\n})");
}

TEST_F(ValueRendererTest, BytesShowEightValuesAndTheSizeBeyond) {
  auto bytes = [](size_t n) {
    std::vector<uint8_t> b(n);
    // The first byte is 255 to show that bytes print unsigned. Indexes above 255 wrap in the cast,
    // which does not matter because only the first eight values are printed.
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i == 0 ? 255 : i);
    return single(VmBytes::create(std::move(b))->self());
  };
  EXPECT_EQ(bytes(0), "Bytes()");
  EXPECT_EQ(bytes(8), "Bytes(255, 1, 2, 3, 4, 5, 6, 7)");
  EXPECT_EQ(bytes(9), "Bytes(255, 1, 2, 3, 4, 5, 6, 7, ... <total size: 9.b>)");
  struct Case {
    size_t size;
    const char* text;
  } sizes[] = {{1500, "1.5.kb"}, {1234, "1.23.kb"}, {1235, "1.24.kb"}, {1005, "1.01.kb"}, {2000, "2.kb"}, {999999, "1000.00.kb"}};
  // Sizes are divided by 1000 and rounded half up in decimal: 1005 gives 1.01, although the double
  // nearest 1.005 lies just below it. 999999 rounds to 1000.00 and still keeps the kb unit.
  for (const Case& c : sizes) {
    std::string text = bytes(c.size);
    // 13 is the length of "<total size: ", so the comparison starts at the number.
    EXPECT_EQ(text.substr(text.find("<total size: ") + 13), std::string(c.text) + ">)") << c.size;
  }
}

TEST_F(ValueRendererTest, ObjectBodiesInBothLayouts) {
  Ref<VmDynamic> inner = dynamicOf({{MemberKey(id("c")), constantMember(id("c"), Value::ofInt(2))}});
  Ref<VmDynamic> d = dynamicOf({
      {MemberKey(id("a")), constantMember(id("a"), Value::ofInt(1))},
      {MemberKey(id("b")), constantMember(id("b"), inner->self())},
      {MemberKey::element(0), element(str("e"))},
      {MemberKey::entry(str("k")), entry(Value::ofBoolean(false))},
      {MemberKey(id("class")), constantMember(id("class"), Value::ofInt(3))},
      {MemberKey(id("two words")), constantMember(id("two words"), Value::ofInt(4))},
  });
  // A Dynamic held by a property drops both the equals sign and "new Dynamic", as b shows. Names
  // that are keywords or contain a space are put in backquotes.
  EXPECT_EQ(single(d->self()),
            "new Dynamic { a = 1; b { c = 2 }; \"e\"; [\"k\"] = false; `class` = 3; `two words` = 4 }");
  EXPECT_EQ(multi(d->self()),
            "new Dynamic {\n  a = 1\n  b {\n    c = 2\n  }\n  \"e\"\n  [\"k\"] = false\n  `class` = 3\n  `two words` = 4\n}");
  // An element is in explicit context, so a Dynamic there carries its class.
  Ref<VmDynamic> holder = dynamicOf({{MemberKey::element(0), element(inner->self())}});
  EXPECT_EQ(single(holder->self()), "new Dynamic { new Dynamic { c = 2 } }");
}

TEST_F(ValueRendererTest, DeeplyNestedDistinctObjectsRenderInFull) {
  // Far deeper than the nesting at which the renderer starts to watch for an object that
  // contains itself: distinct objects are never mistaken for one.
  Ref<VmDynamic> d = dynamicOf({});
  std::string expected = "{}";
  for (int i = 0; i < 400; ++i) {
    // Each round wraps the previous object, so the expected text grows from the inside out: "{}",
    // then "{ a {} }", then "{ a { a {} } }". Only the outermost object carries "new Dynamic".
    d = dynamicOf({{MemberKey(id("a")), constantMember(id("a"), d->self())}});
    expected = "{ a " + expected + " }";
  }
  EXPECT_EQ(single(d->self()), "new Dynamic " + expected);
}

TEST_F(ValueRendererTest, UncomputedMembersShowAsQuestionMarksAndNothingIsForced) {
  Ref<VmDynamic> d = dynamicOf({{MemberKey(id("a")), constantMember(id("a"), Value::ofInt(1))},
                                {MemberKey::element(0), element(Value::ofInt(2))}},
                               /*force=*/false);
  // An uncomputed property keeps its name, while an element has none and shows as a bare question
  // mark.
  EXPECT_EQ(single(d->self()), "new Dynamic { a = ?; ? }");
  EXPECT_EQ(single(d->self()), "new Dynamic { a = ?; ? }");  // rendering computed nothing
}

TEST_F(ValueRendererTest, HiddenLocalAndDeclarationMembersAreLeftOut) {
  Ref<ObjectMember> local = constantMember(id("l"), Value::ofInt(1), VmModifier::LOCAL);
  Ref<ObjectMember> clazz = constantMember(id("C"), Value::ofInt(1), VmModifier::CLASS);
  // The local is keyed by its member object rather than by its name.
  Ref<VmDynamic> d = dynamicOf({{MemberKey::localValue(local.get()), local}, {MemberKey(id("C")), clazz}});
  EXPECT_EQ(single(d->self()), "new Dynamic {}");
  EXPECT_EQ(multi(d->self()), "new Dynamic {}");
}

TEST_F(ValueRendererTest, TheLengthLimitCutsToExactlyTheLimit) {
  // The three dots count towards the limit: of the 12 units with quotes, 10 - 3 = 7 are kept, the
  // opening quote and six letters.
  EXPECT_EQ(single(str("abcdefghij"), 10), "\"abcdef...");
  EXPECT_EQ(single(str("abcdefgh"), 10), "\"abcdef...");  // exactly ten characters is cut too
  EXPECT_EQ(single(str("abcdefg"), 10), "\"abcdefg\"");
  EXPECT_EQ(single(str("abcdef"), 10), "\"abcdef\"");
  EXPECT_EQ(single(str(std::string(100000, 'x').c_str()), 80).size(), 80u);
  Ref<VmDynamic> d = dynamicOf({{MemberKey(id("alpha")), constantMember(id("alpha"), Value::ofInt(123456))}});
  EXPECT_EQ(single(d->self(), 20), "new Dynamic { alp...");
  // A cut never keeps half of a character outside the Basic Multilingual Plane.
  std::u16string text = VmValueRenderer::singleLine(6).render(makeStringUtf8("ab😀c"));
  // With quotes the text is 7 units, as the emoji takes two. Limit 6 keeps three units and the
  // dots. Limit 7 would keep four, ending in half the emoji, so that half is dropped and the
  // result is one unit short of the limit. Limit 8 keeps five, which includes the whole emoji.
  EXPECT_EQ(text, u"\"ab...");
  EXPECT_EQ(VmValueRenderer::singleLine(7).render(makeStringUtf8("ab😀cd")), u"\"ab...");
  EXPECT_EQ(VmValueRenderer::singleLine(8).render(makeStringUtf8("ab😀cd")), u"\"ab\U0001F600...");
  // Two units cannot even hold the dots, so the limit is rejected when the renderer is created.
  EXPECT_THROW(VmValueRenderer::singleLine(2), std::invalid_argument);
}

TEST_F(ValueRendererTest, RenderingAppendsAndLimitsFromWhereTheTextStood) {
  std::u16string out = u"prefix:";
  // Only the appended text is measured: limit 5 leaves two units before the dots, though the seven
  // units of the prefix already exceed it.
  VmValueRenderer::singleLine(5).render(str("abcdef"), out);
  EXPECT_EQ(out, u"prefix:\"a...");
}

TEST_F(ValueRendererTest, ATextThatMustBeWholeFailsBeyondTheLimitInsteadOfBeingCut) {
  auto whole = [](int32_t limit) { return VmValueRenderer::singleLine(limit, VmValueRenderer::AtLimit::Fail); };
  // Exactly as long as the limit is whole; one unit more is the error for a string too long.
  EXPECT_EQ(whole(8).render(str("abcdef")), u"\"abcdef\"");
  VmException e = errorOf([&] { whole(7).render(str("abcdef")); });
  EXPECT_EQ(e.message(), "The resulting string is too large to hold in memory.");
  Value nested = Value::of(VmList::create(std::vector<Value>{Value::ofInt(1), Value::ofInt(2)}));
  // Each round doubles the text while adding just one list, because both elements are the same
  // value. After 20 rounds there are 2^20 copies of "List(1, 2)", over ten million units, against
  // a limit of 1000.
  for (int i = 0; i < 20; ++i) nested = Value::of(VmList::create(std::vector<Value>{nested, nested}));
  e = errorOf([&] { whole(1000).render(nested); });
  EXPECT_EQ(e.message(), "The resulting string is too large to hold in memory.");
}

TEST_F(ValueRendererTest, TextFormsOfObjectsComeFromTheRenderer) {
  Ref<VmDynamic> d = dynamicOf({{MemberKey(id("a")), constantMember(id("a"), Value::ofInt(1))}}, false);
  EXPECT_EQ(utf16ToUtf8(d->toString()), "new Dynamic { a = 1 }");  // toString forces tolerantly first
  // The toString call above has already computed the members of this same object, so the value of
  // a is there to show.
  EXPECT_EQ(utf16ToUtf8(renderMultiLine(d->self())), "new Dynamic {\n  a = 1\n}");
}

}  // namespace
}  // namespace vyl::core::diagtest
