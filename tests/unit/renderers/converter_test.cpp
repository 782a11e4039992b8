// Output converters: path specs, matching, precedence of path and class converters, and property annotations.
#include "core/stdlib/base/json_renderer_nodes.h"
#include "core/stdlib/vyl_converter.h"

#include "render_fixture.h"

namespace vyl::core::rendertest {
namespace {

using stdlib::PathConverterSupport;
using stdlib::PathSpecParser;
using stdlib::base::JsonRendererNodes;

// Checks converters at two levels. PathSpecSyntax and PathMatching call the spec parser and the
// matcher directly; the other tests render a value through JsonRendererNodes and judge a converter
// by the text it leaves or the error it causes. In the `converters` mapping a String key is a path
// spec and a class key selects by the value's class. The converters are native functions:
// constant() hides the value it is given, while tag() shows which value reached it.
class ConverterTest : public RenderTest {
 protected:
  // Compact JSON with these converters (and transformers).
  std::string json(const Value& v, Value converters, Value transformers = Value(), bool omitNull = true) {
    // Absent transformers leave `convertPropertyTransformers` out of the settings entirely,
    // instead of passing a null for it.
    VmTyped* r = transformers.isAbsent()
                     ? settings({{"indent", str("")}, {"omitNullProperties", B(omitNull)}, {"converters", converters}})
                     : settings({{"indent", str("")},
                                 {"omitNullProperties", B(omitNull)},
                                 {"converters", converters},
                                 {"convertPropertyTransformers", transformers}});
    return JsonRendererNodes::renderValue(r, v);
  }
  // A converter that answers a fixed value and counts its calls.
  Value constant(Value result, int* calls = nullptr) {
    // The counter is captured as a pointer, so the caller's int must outlive every render that
    // uses this converter.
    return fn1([result, calls](const Value&) {
      if (calls) ++*calls;
      return result;
    });
  }
  Value tag(const char* t) {
    std::string text = t;
    // Objects are shown by class name and plain values by their text: tag("p") turns a Dynamic
    // into "p:Dynamic" and the Int 1 into "p:1". The label is copied into a std::string, so the
    // function keeps no pointer to the argument.
    return fn1([text](const Value& v) {
      std::string shown = v.isHeap() && !v.isString() ? util::toUtf8(VmUtils::getClass(v)->getDisplayName())
                                                      : util::toUtf8(valueToString(v));
      return str(text + ":" + shown);
    });
  }
  Value cls(Id id) { return baseClass(id)->self(); }
};

TEST_F(ConverterTest, PathSpecSyntax) {
  // Accepted forms include the empty spec, "^" alone or before a first name or star, brackets
  // directly after a name or another bracket, and a key with a space in it.
  for (const char* spec : {"server", "server.timeout", "^server.timeout", "racks[12345].server", "racks[*].server", "*",
                           "[*]", "^", "a[b][c]", "*.name", "^*", "", "[a b]", "[*].x", "a.*.b"}) {
    EXPECT_NO_THROW(PathSpecParser::parse(util::fromUtf8(spec))) << spec;
  }
  // Refused are a dot with nothing on one side or a bracket after it, empty or unbalanced
  // brackets, a star joined to other characters, a dot inside a key, "^" followed by a dot or
  // placed after a name, and a name directly after "]".
  for (const char* spec : {".a", "a.", "a..b", "a.[b]", "a[]", "a[b", "a]", "a*", "**", "[a*]", "[a.b]", "^.a", "a^",
                           "a[b]c", "[*", "[*x]", "]"}) {
    VmException e = errorOf([&] { PathSpecParser::parse(util::fromUtf8(spec)); });
    EXPECT_EQ(messageOf(e), "Converter path `" + std::string(spec) + "` has invalid syntax.") << spec;
  }
  // Components in written order; the empty spec means the top-level value.
  auto components = PathSpecParser::parse(u"^a[k].*[*]");
  // Fatal on failure, because the checks below index up to component 4. The five are "^", `a`,
  // `[k]`, `*` and `[*]`.
  ASSERT_EQ(components.size(), 5u);
  EXPECT_EQ(components[0].marker(), PathElement::Marker::TopLevelValue);
  EXPECT_EQ(components[1].property(), id("a"));
  // A bracketed key is held as a String, which is why "[12345]" cannot match an Int.
  EXPECT_TRUE(components[2].key().isString());
  EXPECT_EQ(components[3].marker(), PathElement::Marker::WildcardProperty);
  EXPECT_EQ(components[4].marker(), PathElement::Marker::WildcardElement);
  EXPECT_EQ(PathSpecParser::parse(u"")[0].marker(), PathElement::Marker::TopLevelValue);
}

TEST_F(ConverterTest, PathMatching) {
  // A path runs from the top-level value down to the value being converted; this one is
  // racks["12345"].server.
  ConverterPath path = {PathElement::TOP_LEVEL_VALUE, PathElement(id("racks")), PathElement(str("12345")),
                        PathElement(id("server"))};
  auto matches = [&](const char* spec) { return PathConverterSupport::pathMatches(PathSpecParser::parse(util::fromUtf8(spec)), path); };
  // Without "^" a spec is compared with the end of the path, so the last component alone is
  // enough.
  EXPECT_TRUE(matches("server"));
  EXPECT_TRUE(matches("racks[12345].server"));
  EXPECT_TRUE(matches("^racks[12345].server"));
  EXPECT_TRUE(matches("racks[*].server"));
  EXPECT_TRUE(matches("*"));
  // With "^" the spec must cover the path from its start: here `server` is preceded by a key, not
  // by the top-level marker.
  EXPECT_FALSE(matches("^server"));
  EXPECT_FALSE(matches("[*]"));
  // One component too many: `x` would have to match the top-level marker.
  EXPECT_FALSE(matches("x.racks[12345].server"));
  // An index is matched by "[*]" but never by a key of the same digits.
  ConverterPath element = {PathElement::TOP_LEVEL_VALUE, PathElement(id("l")), PathElement(I(12345))};
  EXPECT_FALSE(PathConverterSupport::pathMatches(PathSpecParser::parse(u"l[12345]"), element));
  EXPECT_TRUE(PathConverterSupport::pathMatches(PathSpecParser::parse(u"l[*]"), element));
  // The spec's key is the String "1" and the path holds the Int 1, so they differ even directly
  // under the top-level value.
  ConverterPath intKey = {PathElement::TOP_LEVEL_VALUE, PathElement(I(1))};
  EXPECT_FALSE(PathConverterSupport::pathMatches(PathSpecParser::parse(u"[1]"), intKey));
  // The parsers' markers: a value under a non-String key is matched by "*" and "[*]".
  ConverterPath marked = {PathElement::TOP_LEVEL_VALUE, PathElement::WILDCARD_PROPERTY};
  EXPECT_TRUE(PathConverterSupport::pathMatches(PathSpecParser::parse(u"*"), marked));
  EXPECT_TRUE(PathConverterSupport::pathMatches(PathSpecParser::parse(u"[*]"), marked));
  ConverterPath arrayElement = {PathElement::TOP_LEVEL_VALUE, PathElement::WILDCARD_ELEMENT};
  EXPECT_TRUE(PathConverterSupport::pathMatches(PathSpecParser::parse(u"[*]"), arrayElement));
  EXPECT_FALSE(PathConverterSupport::pathMatches(PathSpecParser::parse(u"*"), arrayElement));
  EXPECT_FALSE(PathConverterSupport::pathMatches(PathSpecParser::parse(u"[0]"), arrayElement));
}

TEST_F(ConverterTest, PathConverterWinsAndFirstMatchWins) {
  int intCalls = 0;
  Value v = dyn({{"a", I(1)}, {"b", I(2)}});
  // Both converters fit `a`, one by path and one by its class Int; only the path converter is
  // applied.
  EXPECT_EQ(json(v, mapping({{str("a"), constant(str("path"))}, {cls(Id::Int), constant(str("int"), &intCalls)}})),
            "{\"a\":\"path\",\"b\":\"int\"}");
  // The single call is for `b`. Had the class converter also been tried on `a`, the count would be
  // 2.
  EXPECT_EQ(intCalls, 1);
  Value nested = dyn({{"outer", dyn({{"inner", I(1)}})}});
  // Both specs match the inner value, and the order of the mapping decides. The swapped mapping
  // below gives "second", so a longer spec has no priority.
  EXPECT_EQ(json(nested, mapping({{str("outer.inner"), constant(str("first"))}, {str("inner"), constant(str("second"))}})),
            "{\"outer\":{\"inner\":\"first\"}}");
  EXPECT_EQ(json(nested, mapping({{str("inner"), constant(str("second"))}, {str("outer.inner"), constant(str("first"))}})),
            "{\"outer\":{\"inner\":\"second\"}}");
}

TEST_F(ConverterTest, ClassConverters) {
  Ref<VmClass> base = userClass("Base", {"x"});
  Ref<VmClass> derived = userClass("Derived", {"y"}, base.get());
  Value v = dyn({{"t", Value::of(instance(derived.get(), {}))},
                 {"s", str("s")},
                 {"i", I(1)},
                 {"l", listing({I(2)})},
                 {"d", dyn({})}});
  std::string viaTyped = json(v, mapping({{cls(Id::Typed), tag("typed")}}));
  // Only the 12 characters up to "typed:" are compared, which leaves the exact display name of the
  // class open.
  EXPECT_EQ(viaTyped.substr(0, 12), "{\"t\":\"typed:");
  EXPECT_NE(viaTyped.find("\"s\":\"s\",\"i\":1,\"l\":[2],\"d\":{}"), std::string::npos) << viaTyped;
  // A converter for Any leaves these String, Int, Listing and Dynamic members as they were, just
  // as the one for Typed did.
  EXPECT_EQ(json(v, mapping({{cls(Id::Any), tag("any")}})).find("\"s\":\"s\",\"i\":1,\"l\":[2],\"d\":{}") != std::string::npos, true);
  // The nearest class of the chain wins.
  EXPECT_EQ(json(Value::of(instance(derived.get(), {})), mapping({{base->self(), constant(str("base"))},
                                                                  {derived->self(), constant(str("derived"))}})),
            "\"derived\"");
  // The outer Listing has length 1 and is returned unchanged, so the walk goes on into it; the
  // inner one has length 0 and becomes "empty".
  EXPECT_EQ(json(listing({listing({})}), mapping({{cls(Id::Listing), fn1([](const Value& l) {
                   return l.as<VmListing>()->getLength() == 0 ? str("empty") : l;
                 })}})),
            "[\"empty\"]");
}

TEST_F(ConverterTest, NullsAndConvertedContainers) {
  Value v = dyn({{"a", nul()}, {"b", I(1)}});
  // Null properties are omitted in this render, yet `a` appears: the null is converted before the
  // omission is decided.
  EXPECT_EQ(json(v, mapping({{cls(Id::Null), constant(str("was null"))}})), "{\"a\":\"was null\",\"b\":1}");
  // A converter's result is walked, and its members converted by their own paths.
  Value replacement = dyn({{"x", I(1)}, {"y", I(2)}});
  // The Int 0 at `c` is replaced by the Dynamic, whose `x` then has the path c.x and is converted
  // in turn. No spec matches `y`, so it stays 2.
  EXPECT_EQ(json(dyn({{"c", I(0)}}), mapping({{str("c"), constant(replacement)}, {str("c.x"), constant(str("inner"))}})),
            "{\"c\":{\"x\":\"inner\",\"y\":2}}");
}

TEST_F(ConverterTest, AnchorsAndWildcards) {
  Value v = dyn({{"a", dyn({{"b", I(1)}})}, {"l", listing({I(2)})}, {"m", mapping({{str("k"), I(3)}})}});
  EXPECT_EQ(json(v, mapping({{str("^"), constant(str("top"))}})), "\"top\"");
  // "*" takes the three properties but not the top-level value, which would otherwise have become
  // "p:Dynamic" as a whole.
  EXPECT_EQ(json(v, mapping({{str("*"), tag("p")}})), "{\"a\":\"p:Dynamic\",\"l\":\"p:Listing\",\"m\":\"p:Mapping\"}");
  // The identity converter returns `a` itself, so its members are still visited. `b` fits both
  // specs and takes the first, giving "p:1".
  EXPECT_EQ(json(dyn({{"a", dyn({{"b", I(1)}})}}), mapping({{str("b"), tag("p")}, {str("*"), fn1([](const Value& x) { return x; })}})),
            "{\"a\":{\"b\":\"p:1\"}}");
  // "[*]" covers Listing elements and Mapping entry values, but none of the properties `a`, `b`,
  // `l` and `m`.
  EXPECT_EQ(json(v, mapping({{str("[*]"), tag("e")}})), "{\"a\":{\"b\":1},\"l\":[\"e:2\"],\"m\":{\"k\":\"e:3\"}}");
  // A bad spec fails every render, also when no value has such a path.
  VmException e = errorOf([&] { json(I(1), mapping({{str("a.[b]"), tag("x")}})); });
  EXPECT_EQ(messageOf(e), "Converter path `a.[b]` has invalid syntax.");
}

TEST_F(ConverterTest, KeysAreConvertedWithAnEmptyPath) {
  // Path converters never reach a key itself; a key's properties are matched without "^".
  Value key = dyn({{"p", I(1)}});
  Value v = map({{str("k"), I(1)}});
  // The value's path holds the converted key.
  EXPECT_EQ(json(v, mapping({{str("^[k]"), tag("v")}, {cls(Id::String), tag("s")}})), "{\"s:k\":1}");
  EXPECT_EQ(json(v, mapping({{str("^[s:k]"), tag("v")}, {cls(Id::String), tag("s")}})), "{\"s:k\":\"v:1\"}");
  VmTyped* r = settings({{"indent", str("")}, {"omitNullProperties", B(true)},
                         {"converters", mapping({{str("p"), constant(str("converted"))}})}});
  // JSON refuses the object key after converting its property: the refusal shows the walk got there.
  VmException e = errorOf([&] { JsonRendererNodes::renderValue(r, map({{key, I(1)}})); });
  EXPECT_EQ(messageOf(e), "Cannot render map with non-string key as JSON.");
}

TEST_F(ConverterTest, PropertyAnnotations) {
  // An annotation of a subclass of `ConvertProperty` whose `render` renames the property.
  Ref<VmClass> rename = makeClass("Rename", convertPropertyClass.get(), 0, "test", "file:///test.vyl");
  // `render` receives the property as a pair of name and value and answers the pair to write. This
  // one keeps the value and ignores its second argument.
  Value render = fn2([this](const Value& pair, const Value&) {
    return this->pair(str("renamed"), pair.as<VmPair>()->getSecond());
  });
  Ref<VmTyped> annotation = instance(rename.get(), {{"render", render}});
  Ref<VmClass> c = userClass("C", {});
  // Only this property carries the annotation; `other` is the control that must keep its name.
  declare(c.get(), "original", 0, I(5), {annotation});
  declare(c.get(), "other", 0, I(6));
  Value v = Value::of(instance(c.get(), {}));
  EXPECT_EQ(json(v, mapping({})), "{\"renamed\":5,\"other\":6}");
  // A path converter keyed by the declared name still applies.
  EXPECT_EQ(json(v, mapping({{str("original"), constant(I(7))}})), "{\"renamed\":7,\"other\":6}");
  // A transformer that gives annotations a `render` returning the property switches them off.
  Ref<VmClass> identityRender = makeClass("Identity", convertPropertyClass.get(), 0, "test", "file:///test.vyl");
  // The transformer ignores the annotation it is given and answers a fresh ConvertProperty whose
  // `render` returns the pair untouched.
  Value transformer = fn1([this](const Value&) {
    Value keep = fn2([](const Value& p, const Value&) { return p; });
    return Value::of(instance(convertPropertyClass.get(), {{"render", keep}}));
  });
  // The transformer is keyed by ConvertProperty while the annotation is a Rename, so the key also
  // covers subclasses.
  EXPECT_EQ(json(v, mapping({}), mapping({{convertPropertyClass->self(), transformer}})), "{\"original\":5,\"other\":6}");
  // A `render` that answers no pair is an error.
  Ref<VmTyped> bad = instance(rename.get(), {{"render", fn2([](const Value&, const Value&) { return I(1); })}});
  Ref<VmClass> d = userClass("D", {});
  declare(d.get(), "p", 0, I(1), {bad});
  VmException e = errorOf([&] { json(Value::of(instance(d.get(), {})), mapping({})); });
  EXPECT_EQ(e.message(), "typeMismatch");
}

}  // namespace
}  // namespace vyl::core::rendertest
