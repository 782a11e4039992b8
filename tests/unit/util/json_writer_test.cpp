// Tests of the JSON writer: layout, deferred names, numbers, errors, and Python's reading.
#include "core/util/json/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "python_check.h"

namespace vyl::core::util::json {
namespace {

// Drives a JsonWriter through chained calls and compares the text it appends to a caller-owned
// string with exact literals. Later tests feed it calls in a wrong order, non-finite numbers and
// unfinished documents, and check both the exception and, for numbers, what had already been
// written. The last test hands a compact and an indented document to Python's json module, so that
// an independent parser confirms the values. Each document follows the same order: optional
// setIndent, the begin, name, value and end calls, then close.
TEST(JsonWriterTest, IndentedAndCompactLayouts) {
  auto write = [](bool indent) {
    std::string out;
    JsonWriter w(out);
    if (indent) w.setIndent("  ");
    w.beginObject().name(u"a").value(1).name(u"b").beginArray().value(true).value(false).endArray().endObject();
    w.close();
    return out;
  };
  EXPECT_EQ(write(true), "{\n  \"a\": 1,\n  \"b\": [\n    true,\n    false\n  ]\n}");
  EXPECT_EQ(write(false), "{\"a\":1,\"b\":[true,false]}");
}

TEST(JsonWriterTest, EmptyContainersAndNullMembers) {
  std::string out;
  JsonWriter w(out);
  w.setIndent("  ");
  // Empty containers must stay on one line as {} and [] even with an indent set; only members
  // cause line breaks.
  w.beginObject().name(u"o").beginObject().endObject().name(u"a").beginArray().endArray();
  w.name(u"s").value(nullptr).name(u"n").nullValue().endObject();
  w.newline();
  w.close();
  EXPECT_EQ(out, "{\n  \"o\": {},\n  \"a\": [],\n  \"s\": null,\n  \"n\": null\n}\n");
}

TEST(JsonWriterTest, NamesAreEscapedLikeValues) {
  std::string out;
  JsonWriter w(out);
  w.beginObject().name(u"q\"\x01").value(u"\u2028/").endObject().close();
  // U+2028 is escaped although JSON allows it raw, while the slash stays as it is.
  EXPECT_EQ(out, "{\"q\\\"\\u0001\":\"\\u2028/\"}");
}

TEST(JsonWriterTest, Numbers) {
  std::string out;
  JsonWriter w(out);
  // The doubles straddle the changes of notation: 100.0 and 0.001 stay plain, 1e7 and 1.0e-4 take
  // an exponent. Floats must print their own shortest digits: 0.1f widened to double would give
  // 0.10000000149011612.
  w.beginArray()
      .value(std::numeric_limits<int64_t>::min())
      .value(uint64_t(18446744073709551615u))
      .value(100.0)
      .value(1e7)
      .value(-0.0)
      .value(0.001)
      .value(1.0e-4)
      .value(0.1f)
      .value(1.0e10f)
      .value(-2.5e-5f)
      .value(std::numeric_limits<float>::denorm_min())
      .endArray()
      .close();
  EXPECT_EQ(out, "[-9223372036854775808,18446744073709551615,100.0,1.0E7,-0.0,0.001,1.0E-4,0.1,1.0E10,-2.5E-5,1.4E-45]");
}

TEST(JsonWriterTest, DeepNestingGrowsTheScopeStack) {
  std::string out;
  JsonWriter w(out);
  w.setIndent(" ");
  for (int i = 0; i < 40; ++i) w.beginArray();
  w.value(1);
  for (int i = 0; i < 40; ++i) w.endArray();
  w.close();
  std::string expected;
  // The outermost bracket has no line break before it; for i = 2 the piece is a newline, two
  // spaces and "[".
  for (int i = 0; i < 40; ++i) expected += (i ? "\n" + std::string(i, ' ') : "") + "[";
  expected += "\n" + std::string(40, ' ') + "1";
  for (int i = 39; i >= 0; --i) expected += "\n" + std::string(i, ' ') + "]";
  EXPECT_EQ(out, expected);
}

// Returns the message of a std::logic_error thrown by f. The marker for no error keeps a call that
// succeeds apart from one that throws with an empty message, which the second name in a row does
// below. Exceptions of other types pass through and fail the test.
template <class F>
std::string stateError(F f) {
  try {
    f();
  } catch (const std::logic_error& e) {
    return e.what();
  }
  return "<no error>";
}

TEST(JsonWriterTest, MisuseFails) {
  std::string out;
  EXPECT_EQ(stateError([&] { JsonWriter(out).beginObject().name(u"x").endObject(); }), "Dangling name: x");
  EXPECT_EQ(stateError([&] { JsonWriter(out).beginObject().name(u"x").name(u"y"); }), "");
  EXPECT_EQ(stateError([&] { JsonWriter(out).name(u"x").value(1); }), "Nesting problem.");
  EXPECT_EQ(stateError([&] { JsonWriter(out).beginObject().value(1); }), "Nesting problem.");
  EXPECT_EQ(stateError([&] { JsonWriter(out).beginArray().endObject(); }), "Nesting problem.");
  EXPECT_EQ(stateError([&] { JsonWriter(out).value(1).value(2); }), "JSON must have only one top-level value.");
  EXPECT_EQ(stateError([&] {
              JsonWriter w(out);
              w.value(1).close();
              w.name(u"x");
            }),
            "JsonWriter is closed.");
  EXPECT_EQ(stateError([&] {
              JsonWriter w(out);
              w.value(1).close();
              w.value(2);
            }),
            "JsonWriter is closed.");
}

TEST(JsonWriterTest, NonFiniteNumbersFailAfterTheNameIsWritten) {
  struct Case {
    double value;
    const char* message;
  } cases[] = {{std::nan(""), "Numeric values must be finite, but was NaN"},
               {std::numeric_limits<double>::infinity(), "Numeric values must be finite, but was Infinity"},
               {-std::numeric_limits<double>::infinity(), "Numeric values must be finite, but was -Infinity"}};
  for (const auto& c : cases) {
    std::string out;
    JsonWriter w(out);
    w.beginObject().name(u"x");
    try {
      w.value(c.value);
      ADD_FAILURE() << "accepted " << c.message;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    // A name is held back until its value arrives, and it is written before the number is checked.
    // The failure therefore leaves the quoted name without its colon.
    EXPECT_EQ(out, "{\"x\"");
  }
  std::string out;
  // The float overload needs its own check, as the cases above are all doubles.
  EXPECT_THROW(JsonWriter(out).value(std::numeric_limits<float>::quiet_NaN()), std::invalid_argument);
}

TEST(JsonWriterTest, CloseChecksTheDocumentIsComplete) {
  std::string out;
  EXPECT_THROW(JsonWriter(out).close(), JsonWriter::IoError);
  JsonWriter open(out);
  open.beginArray();
  try {
    open.close();
    ADD_FAILURE();
  } catch (const JsonWriter::IoError& e) {
    EXPECT_STREQ(e.what(), "Incomplete document");
  }
}

// The document is read back by Python's json module, which must give exactly these values.
TEST(JsonWriterTest, PythonReadsTrickyDocuments) {
  std::string compact, indented;
  for (std::string* out : {&compact, &indented}) {
    JsonWriter w(*out);
    // Only the second pass indents, so both layouts carry the same data.
    if (out == &indented) w.setIndent("  ");
    std::u16string lone = u"x";
    // Appended as a number because a u"" literal cannot spell a lone surrogate.
    lone += char16_t(0xDBFF);
    w.beginObject();
    // The explicit length of 5 keeps the leading NUL, which would otherwise end the view at once.
    w.name(u"ctrl\t\"\\").value(std::u16string_view(u"\0\x01\x1f\x7f\x9f", 5));
    w.name(u"seps").value(u"\u2028\u2029</script>");
    w.name(u"text").value(u"caf\u00e9 \u4e2d \U0001F600");
    w.name(u"lone").value(lone);
    w.name(u"nums").beginArray();
    // The minimum is computed because 9223372036854775808 does not fit a signed literal. 4.9e-324
    // is the same double as Python's 5e-324.
    w.value(int64_t(-9223372036854775807 - 1)).value(1e21).value(0.001).value(-0.0).value(4.9e-324);
    w.value(std::numeric_limits<double>::max()).endArray();
    w.name(u"nested").beginObject().name(u"e").beginArray().endArray().name(u"o").beginObject().endObject();
    w.name(u"n").nullValue().endObject();
    w.name(u"").value(false);
    w.endObject().close();
  }
  // The raw string leaves the backslash escapes for Python to decode. Strict UTF-8 reading rejects
  // a surrogate written raw, and parse_constant rejects NaN and Infinity. Negative zero is
  // compared as text, since -0.0 == 0.0 in Python.
  const char* script = R"PY(
import json, sys
def no_constants(name):
    raise ValueError("non-standard constant " + name)
expected = {
    "ctrl\t\"\\": "\x00\x01\x1f\x7f\x9f",
    "seps": "\u2028\u2029</script>",
    "text": "caf\u00e9 \u4e2d \U0001F600",
    "lone": "x\udbff",
    "nums": [-9223372036854775808, 1e21, 0.001, -0.0, 5e-324, 1.7976931348623157e308],
    "nested": {"e": [], "o": {}, "n": None},
    "": False,
}
for path in sys.argv[1:]:
    with open(path, encoding="utf-8", errors="strict") as f:
        got = json.loads(f.read(), parse_constant=no_constants)
    if got != expected:
        print(path, "read back as", ascii(got))
        sys.exit(1)
    if str(got["nums"][3]) != "-0.0":
        print("negative zero lost")
        sys.exit(1)
print("ok")
)PY";
  std::string output;
  EXPECT_EQ(vyl::testing_util::runPython(script, {compact, indented}, output), 0) << output;
}

}  // namespace
}  // namespace vyl::core::util::json
