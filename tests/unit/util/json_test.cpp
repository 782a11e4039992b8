// Tests of the JSON object model: parsing objects, typed getters and their messages.
#include "core/util/json/json.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vyl::core::util::json {
namespace {

using JsObject = Json::JsObject;

std::shared_ptr<JsObject> parse(std::u16string_view text) { return Json::parseObject(text); }

// Joins key and text so that one comparison checks both. The result of f is dropped, and
// exceptions outside the JsonParseException family pass through and fail the test.
template <class F>
std::string message(F f) {
  try {
    f();
  } catch (const Json::JsonParseException& e) {
    return e.key() + ": " + e.what();
  }
  return "<no error>";
}

TEST(JsonTest, TopLevelMustBeAnObject) {
  // These inputs are valid JSON of the wrong kind, so they give a format error rather than
  // malformedJson. The kind names are those of the object model, where null is `Void`.
  EXPECT_EQ(message([] { parse(u"[1]"); }), "badJsonFormat1: Expected object of type `object`, but got type `JsArray`.");
  EXPECT_EQ(message([] { parse(u"null"); }), "badJsonFormat1: Expected object of type `object`, but got type `Void`.");
  EXPECT_EQ(message([] { parse(u"\"s\""); }), "badJsonFormat1: Expected object of type `object`, but got type `String`.");
  EXPECT_TRUE(parse(u" {} ")->isEmpty());
}

TEST(JsonTest, MalformedTextQuotesTheInput) {
  EXPECT_EQ(message([] { parse(u"x{}"); }),
            "malformedJson: Malformed JSON: Expected value at 1:1.\n\nOriginal input:\n`x{}`");
  try {
    parse(u"{\"a\":}");
    FAIL();
  } catch (const Json::MalformedJsonException& e) {
    // The parser's error stays reachable as the cause. In {"a":} the brace stands where a value is
    // due, in column 6. The second message argument is the input text.
    EXPECT_EQ(e.cause().location().column, 6);
    EXPECT_EQ(e.args()[1], "{\"a\":}");
  }
}

TEST(JsonTest, NumberKinds) {
  // A number without fraction or exponent becomes an int32_t if it fits; 3000000000 exceeds
  // 2147483647 and becomes a double. "1.0" and "1e2" are doubles despite their whole values, and
  // -0 loses its sign as an integer. Values outside the double range turn into infinity or 0
  // without an error.
  auto o = parse(u"{\"big\": 3000000000, \"negZero\": -0, \"exp\": 1e2, \"min\": -2147483648, \"frac\": 1.0,"
                 u" \"huge\": 1e400, \"tiny\": 1e-400, \"long\": 123456789012345678901234567890}");
  EXPECT_EQ(Json::kindName(*o->get(u"big")), "Double");
  EXPECT_EQ(std::get<double>(*o->get(u"big")), 3e9);
  EXPECT_EQ(std::get<int32_t>(*o->get(u"negZero")), 0);
  EXPECT_EQ(std::get<double>(*o->get(u"exp")), 100.0);
  EXPECT_EQ(o->getInt(u"min"), INT32_MIN);
  EXPECT_EQ(Json::kindName(*o->get(u"frac")), "Double");
  EXPECT_EQ(std::get<double>(*o->get(u"huge")), std::numeric_limits<double>::infinity());
  EXPECT_EQ(std::get<double>(*o->get(u"tiny")), 0.0);
  EXPECT_EQ(std::get<double>(*o->get(u"long")), 1.2345678901234568e29);
}

TEST(JsonTest, GettersAndTheirErrors) {
  auto o = parse(u"{\"s\": \"text\", \"i\": 7, \"d\": 1.5, \"n\": null, \"a\": [1, \"x\"], \"o\": {\"k\": true}}");
  EXPECT_EQ(o->getString(u"s"), u"text");
  EXPECT_EQ(o->getInt(u"i"), 7);
  EXPECT_EQ(o->getArray(u"a")->size(), 2u);
  EXPECT_TRUE(std::get<bool>(*o->getObject(u"o")->get(u"k")));
  // The OrNull getters treat an explicit null and an absent field alike.
  EXPECT_EQ(o->getStringOrNull(u"n"), nullptr);
  EXPECT_EQ(o->getStringOrNull(u"absent"), nullptr);
  // The mapper would return 1, so nullopt shows that it is not applied to a null field.
  EXPECT_EQ(o->getNullable(u"n", [](const Json::Value&) { return 1; }), std::nullopt);

  EXPECT_EQ(message([&] { o->getInt(u"d"); }),
            "badJsonFormat2: Expected object of type `integer` at field `d`, but got type `Double`.");
  EXPECT_EQ(message([&] { o->getString(u"i"); }),
            "badJsonFormat2: Expected object of type `string` at field `i`, but got type `Integer`.");
  EXPECT_EQ(message([&] { o->getArray(u"o"); }),
            "badJsonFormat2: Expected object of type `array` at field `o`, but got type `JsObject`.");
  EXPECT_EQ(message([&] { o->getObject(u"a"); }),
            "badJsonFormat2: Expected object of type `object` at field `a`, but got type `JsArray`.");
  // For a required field, null counts as missing, not as a wrong type. The cut at 48 characters
  // leaves out the printed object.
  EXPECT_EQ(message([&] { o->getString(u"n"); }).substr(0, 48), "badJsonMissingField: Cannot find field \"n\" in ob");
}

TEST(JsonTest, MissingFieldPrintsTheObject) {
  EXPECT_EQ(message([] { parse(u"{}")->getString(u"name"); }),
            "badJsonMissingField: Cannot find field \"name\" in object {}.");
  // The object is printed in a key=value form with unquoted strings, so the message is not JSON
  // that could be parsed again.
  EXPECT_EQ(message([] { parse(u"{\"a\": [1, 2.5, \"t\", null], \"b\": {\"c\": false}}")->getInt(u"x"); }),
            "badJsonMissingField: Cannot find field \"x\" in object {a=[1, 2.5, t, null], b={c=false}}.");
}

TEST(JsonTest, DuplicateNamesKeepTheLastValue) {
  auto o = parse(u"{\"a\": 1, \"b\": 2, \"a\": 3}");
  // The repeated "a" replaces its earlier value instead of adding a third member.
  EXPECT_EQ(o->size(), 2u);
  EXPECT_EQ(o->getInt(u"a"), 3);
}

TEST(JsonTest, MapperErrorsAreWrapped) {
  auto o = parse(u"{\"schemaVersion\": 1.5, \"inner\": {\"x\": 1}}");
  EXPECT_EQ(o->get(u"inner", [](const Json::Value& v) { return std::get<std::shared_ptr<JsObject>>(v)->getInt(u"x"); }),
            1);
  // An error raised inside the mapper is reported under the outer key, with the inner message
  // embedded. That message already ends with a full stop and the wrapper adds its own, hence the
  // two at the end.
  EXPECT_EQ(message([&] {
              o->get(u"inner", [](const Json::Value& v) {
                return std::get<std::shared_ptr<JsObject>>(v)->getString(u"x");
              });
            }),
            "badJsonInvalidMapping: Failed to parse key `inner`: Expected object of type `string` at field `x`, but got "
            "type `Integer`..");
  // The missing field is detected before the mapper runs, so this error is not wrapped as a
  // mapping failure.
  EXPECT_EQ(message([&] { o->get(u"absent", [](const Json::Value&) { return 0; }); }).substr(0, 19),
            "badJsonMissingField");
}

// Stand-ins with the parse contract of the URI and version classes.
struct FakeUri {
  std::u16string text;
  static FakeUri parse(const std::u16string& t) {
    // Throws a plain standard exception, so the test shows that the wrapper accepts errors from
    // outside the JSON classes. "foo bar" has its space at index 3, which matches the fixed text.
    if (t.find(u' ') != std::u16string::npos) throw std::runtime_error("Illegal character in path at index 3");
    return {t};
  }
};
struct FakeVersion {
  std::u16string text;
  static FakeVersion parse(const std::u16string& t) {
    // Exactly two dots are required, so "1.2" is refused. The exception is a logic_error type,
    // unlike the runtime_error of FakeUri, so both branches of the standard hierarchy are covered.
    if (std::count(t.begin(), t.end(), u'.') != 2) throw std::invalid_argument("`" + toUtf8(t) + "` could not be parsed as a semantic version.");
    return {t};
  }
};

TEST(JsonTest, UriAndVersionMembers) {
  auto o = parse(u"{\"u\": \"https://x/y\", \"bad\": \"foo bar\", \"v\": \"1.2.3\", \"short\": \"1.2\", \"n\": null}");
  EXPECT_EQ(o->getURI<FakeUri>(u"u").text, u"https://x/y");
  EXPECT_FALSE(o->getURIOrNull<FakeUri>(u"n"));
  EXPECT_EQ(message([&] { o->getURI<FakeUri>(u"bad"); }),
            "badJsonInvalidMapping: Failed to parse key `bad`: Illegal character in path at index 3.");
  // A null member fails as missing before FakeUri::parse is reached, while getURIOrNull above
  // accepts the same member.
  EXPECT_EQ(message([&] { o->getURI<FakeUri>(u"n"); }).substr(0, 19), "badJsonMissingField");
  EXPECT_EQ(o->getVersion<FakeVersion>(u"v").text, u"1.2.3");
  EXPECT_EQ(message([&] { o->getVersion<FakeVersion>(u"short"); }),
            "badJsonInvalidMapping: Failed to parse key `short`: `1.2` could not be parsed as a semantic version..");
  EXPECT_EQ(message([&] { o->getVersion<FakeVersion>(u"absent"); }).substr(0, 19), "badJsonMissingField");
}

TEST(JsonTest, ArraysForwardListOperations) {
  auto o = parse(u"{\"a\": [1, \"x\", [2], 1]}");
  // Works on a copy of the array object, so the add and remove calls below act on a rather than
  // through the pointer held by o.
  Json::JsArray a = *o->getArray(u"a");
  EXPECT_EQ(a.indexOf(1), 0);
  EXPECT_EQ(a.lastIndexOf(1), 3);
  EXPECT_TRUE(a.contains(Json::Value(std::u16string(u"x"))));
  // Inserts at the index and shifts the rest, so the first 1 moves from position 0 to 1.
  a.add(0, true);
  EXPECT_EQ(Json::textForm(std::make_shared<Json::JsArray>(a)), "[true, 1, x, [2], 1]");
  EXPECT_TRUE(a.removeValue(1));
  // The end index is exclusive: 1 to 3 covers two elements.
  EXPECT_EQ(a.subList(1, 3).size(), 2u);
  // An index past the end raises an exception instead of reading beyond the list.
  EXPECT_THROW(a.get(9), std::out_of_range);
}

}  // namespace
}  // namespace vyl::core::util::json
