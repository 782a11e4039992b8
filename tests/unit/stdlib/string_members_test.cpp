// The members of `String`, run through their registered nodes: code-point indexing and slicing,
// predicates, padding, search, splitting, replacement, case, trimming, parsing, encodings.
#include "core/runtime/vm_regex.h"
#include "member_fixture.h"

namespace vyl::core::stdlibtest {
namespace {

using stdlib::registry::kMethod0;
using stdlib::registry::kMethod1;
using stdlib::registry::kMethod2;
using stdlib::registry::kMethod3;
using stdlib::registry::kProperty;

// Checks the members of String against literal results. Most tests hand a table to expectAll,
// where a row gives the member, its kind, the receiver, the arguments and the printed result or
// error. Results whose exact UTF-16 units matter go through call() instead, and failures whose
// attached values matter go through show(), which leaves the error in lastError. Many inputs hold
// a surrogate pair, because it is one code point but two units and so shows which of the two a
// member counts.
const char16_t kSmile[] = u"\U0001F600";  // two units

// Takes UTF-16 directly, so a test can build strings with lone surrogates, which valid UTF-8
// cannot express.
Value u16(std::u16string_view s) { return Value::ofString(VmString::create(s)); }
Value i(int64_t v) { return Value::ofInt(v); }

class StringMembers : public MemberTest {
 protected:
  // Puts `String.` before each member name, so a row for `take` runs `String.take`.
  void expectAll(const std::vector<ValueCase>& cases) { expectValueCases("String.", cases); }
  // Builds the pattern with the library's own `Regex` method, called on the base module as its
  // receiver.
  Value regex(const char* pattern) { return call("vyl.base#Regex", kMethod1, module("base"), {str(pattern)}); }
  // The text is a Vyl function literal, and evaluating it gives a function value to pass as a
  // predicate or mapper.
  Value fn(const char* text) { return valueOf(text); }
  // The result is rendered, so expected hex strings include the quotes.
  std::string hexOf(Value bytes) { return render(call("vyl.base#Bytes.hex", kProperty, bytes)); }
};

TEST_F(StringMembers, CodePointIndexing) {
  Value pair = u16(kSmile);
  Value aSmileB = u16(std::u16string(u"a") + kSmile + u"b");
  // A high surrogate counts with the low one that follows it; otherwise each counts alone. So D800
  // D800 DC00 has length 2, and DC00 D800, in the wrong order, also has 2. An index outside the
  // string gives null, including 2^40, whose low 32 bits are zero: narrowing it before the range
  // check would return the first character. In `a`, smile, `b`, index 2 is `b`, although `b` is
  // unit 3.
  expectAll({
      {"length", kProperty, str(""), {}, "0"},
      {"lastIndex", kProperty, str(""), {}, "-1"},
      {"length", kProperty, pair, {}, "1"},
      {"length", kProperty, u16(u"\xD800\xD800\xDC00"), {}, "2"},
      {"length", kProperty, u16(u"\xDC00\xD800"), {}, "2"},
      {"isEmpty", kProperty, u16(u"\xD800"), {}, "false"},
      {"isNotEmpty", kProperty, str(" "), {}, "true"},
      {"getOrNull", kMethod1, str("abcde"), {i(-1)}, "null"},
      {"getOrNull", kMethod1, str("abcde"), {i(4)}, "\"e\""},
      {"getOrNull", kMethod1, str("abcde"), {i(5)}, "null"},
      {"getOrNull", kMethod1, str("abcde"), {i(int64_t{1} << 40)}, "null"},
      {"getOrNull", kMethod1, aSmileB, {i(2)}, "\"b\""},
      {"getOrNull", kMethod1, str("abc"), {str("1")},
       "error: Method `vyl.base#String.getOrNull` is not defined for argument type `String`."},
      {"chars", kProperty, str("abc"), {}, "List(\"a\", \"b\", \"c\")"},
      {"codePoints", kProperty, u16(std::u16string(u"a") + kSmile), {}, "List(97, 128512)"},
      {"codePoints", kProperty, u16(u"\xD800"), {}, "List(55296)"},
      {"chars", kProperty, str(""), {}, "List()"},
  });
  // Compared as units, to show that index 1 returns the whole pair and not its first half.
  EXPECT_EQ(call("vyl.base#String.getOrNull", kMethod1, aSmileB, {i(1)}).asString()->view(), kSmile);
}

TEST_F(StringMembers, SlicingByIndex) {
  Value abcde = str("abcde");
  // The length itself is a valid bound, so 5 to 5 gives an empty string. The start is checked
  // first, against 0 to 5, and the end then against start to 5: (6, 2) reports 6, while (3, 2)
  // reports 2 as outside 3 to 5. The `OrNull` form turns these errors into null. Counts for take
  // are capped at the length, but a negative count is an error even on an empty string.
  expectAll({
      {"substring", kMethod2, abcde, {i(1), i(4)}, "\"bcd\""},
      {"substring", kMethod2, abcde, {i(5), i(5)}, "\"\""},
      {"substring", kMethod2, abcde, {i(-1), i(3)}, "error: Character index `-1` is out of range `0`..`5`."},
      {"substring", kMethod2, abcde, {i(0), i(6)}, "error: Character index `6` is out of range `0`..`5`."},
      {"substring", kMethod2, abcde, {i(3), i(2)}, "error: Character index `2` is out of range `3`..`5`."},
      {"substring", kMethod2, abcde, {i(6), i(2)}, "error: Character index `6` is out of range `0`..`5`."},
      {"substring", kMethod2, abcde, {i(1), i(INT64_MIN)},
       "error: Character index `-9223372036854775808` is out of range `1`..`5`."},
      {"substringOrNull", kMethod2, abcde, {i(3), i(2)}, "null"},
      {"substringOrNull", kMethod2, abcde, {i(5), i(5)}, "\"\""},
      {"take", kMethod1, abcde, {i(3)}, "\"abc\""},
      {"take", kMethod1, abcde, {i(int64_t{1} << 40)}, "\"abcde\""},
      {"takeLast", kMethod1, abcde, {i(2)}, "\"de\""},
      {"drop", kMethod1, abcde, {i(5)}, "\"\""},
      {"dropLast", kMethod1, abcde, {i(2)}, "\"abc\""},
      {"drop", kMethod1, str(""), {i(-1)}, "error: Expected a positive number, but got `-1`."},
  });
  Value aSmileB = u16(std::u16string(u"a") + kSmile + u"b");
  // Two code points from the left are three units here, and the same holds from the right below.
  EXPECT_EQ(call("vyl.base#String.take", kMethod1, aSmileB, {i(2)}).asString()->view(), std::u16string(u"a") + kSmile);
  EXPECT_EQ(call("vyl.base#String.takeLast", kMethod1, aSmileB, {i(2)}).asString()->view(),
            std::u16string(kSmile) + u"b");
  // The string has four units but three code points, so an end of 4 is out of range.
  EXPECT_EQ(show("vyl.base#String.substring", kMethod2, aSmileB, {i(0), i(4)}),
            "error: Character index `4` is out of range `0`..`3`.");
  // Relies on the show() just above having failed. The receiver is attached to the error under the
  // name `String`.
  ASSERT_TRUE(lastError);
  ASSERT_EQ(lastError->programValues().size(), 1u);
  EXPECT_EQ(lastError->programValues()[0].name, "String");
}

TEST_F(StringMembers, PredicatesPaddingRangesAndRepetition) {
  Value isDigit = fn("(c) -> c == \"1\" || c == \"2\"");
  // Answers null where a Boolean is needed. On an empty string the predicate is never called, so
  // `dropWhile` succeeds, whereas one character is enough to raise the type error.
  Value answersNull = fn("(c) -> null");
  // The `Last` variants test from the end: in `ab12` they accept `2` and `1` and stop at `b`. A
  // pad width below the current length changes nothing, and an empty range inserts. For repeat it
  // is the resulting length that is limited, not the count: an empty string passes with
  // 3000000000, two characters times 1073741824 is 2147483648, one above the Int32 maximum, and
  // two times 5000000000000000000 already overflows Int.
  expectAll({
      {"takeWhile", kMethod1, str("ab12"), {fn("(c) -> c == \"a\" || c == \"b\"")}, "\"ab\""},
      {"takeLastWhile", kMethod1, str("ab12"), {isDigit}, "\"12\""},
      {"dropLastWhile", kMethod1, str("ab12"), {isDigit}, "\"ab\""},
      {"dropWhile", kMethod1, str(""), {answersNull}, "\"\""},
      {"takeWhile", kMethod1, str("a"), {answersNull}, "error: Expected value of type `Boolean`, but got `null`."},
      {"padStart", kMethod2, str("abc"), {i(5), str("x")}, "\"xxabc\""},
      {"padEnd", kMethod2, str("abc"), {i(5), str("x")}, "\"abcxx\""},
      {"padEnd", kMethod2, str("abc"), {i(-3), str("x")}, "\"abc\""},
      {"replaceRange", kMethod3, str("abc"), {i(1), i(1), str("X")}, "\"aXbc\""},
      {"replaceRange", kMethod3, str("abc"), {i(3), i(3), str("d")}, "\"abcd\""},
      {"replaceRange", kMethod3, str("abc"), {i(2), i(1), str("x")},
       "error: Character index `1` is out of range `2`..`3`."},
      {"repeat", kMethod1, str("abc"), {i(3)}, "\"abcabcabc\""},
      {"repeat", kMethod1, str(""), {i(3000000000)}, "\"\""},
      {"repeat", kMethod1, str("ab"), {i(1073741824)},
       "error: Int value `2147483648` is too large (only Int32 supported here)."},
      {"repeat", kMethod1, str("ab"), {i(5000000000000000000)}, "error: Integer overflow."},
      {"reverse", kMethod0, str("abc"), {}, "\"cba\""},
  });
  // Padding has the same Int32 limit on the resulting length, and the error comes instead of an
  // attempt to build the string.
  EXPECT_EQ(show("vyl.base#String.padStart", kMethod2, str(""), {i(2147483648), str("x")}),
            "error: Int value `2147483648` is too large (only Int32 supported here).");
  Value padded = call("vyl.base#String.padStart", kMethod2, str("a"), {i(3), u16(kSmile)});
  // The width counts code points: `a` gets two smiles in front to reach 3, which makes five units.
  EXPECT_EQ(call("vyl.base#String.length", kProperty, padded).asInt(), 3);
  // Reversal moves whole code points. Reversing units would swap the halves of the pair and leave
  // two lone surrogates.
  EXPECT_EQ(call("vyl.base#String.reverse", kMethod0, u16(std::u16string(u"a") + kSmile)).asString()->view(),
            std::u16string(kSmile) + u"a");
}

TEST_F(StringMembers, SearchAndMatch) {
  Value aSmileX = u16(std::u16string(kSmile) + u"x");
  // Literal and regex patterns find different last matches. For `aa` in `aaa` the literal search
  // finds the rightmost occurrence, at 1, while the regex search goes left to right without
  // overlap and finds 0. Results are in code points, so `x` after the smile is at 1. `matches`
  // must cover the whole string, so an empty regex fails on `a`, and `startsWith` accepts a match
  // at the start only. An empty pattern is last found at the end, 3 for `abc`.
  expectAll({
      {"contains", kMethod1, str(""), {str("")}, "true"},
      {"lastIndexOf", kMethod1, str("abc"), {str("")}, "3"},
      {"indexOf", kMethod1, aSmileX, {str("x")}, "1"},
      {"lastIndexOf", kMethod1, str("aaa"), {str("aa")}, "1"},
      {"lastIndexOf", kMethod1, str("aaa"), {regex("aa")}, "0"},
      {"endsWith", kMethod1, str("aaa"), {str("aa")}, "true"},
      {"startsWith", kMethod1, str("abc"), {regex("b")}, "false"},
      {"contains", kMethod1, str("abc"), {regex("b")}, "true"},
      {"matches", kMethod1, str("abc"), {regex("a.c")}, "true"},
      {"startsWith", kMethod1, str("ab"), {regex("a")}, "true"},
      {"lastIndexOf", kMethod1, str("abc"), {regex("")}, "3"},
      {"matches", kMethod1, str("a"), {regex("")}, "false"},
      {"indexOf", kMethod1, str("abc"), {str("x")}, "error: String does not contain a match for literal pattern."},
      {"indexOf", kMethod1, str("abc"), {regex("x")}, "error: String does not contain a match for regex pattern."},
      {"lastIndexOfOrNull", kMethod1, str("abc"), {str("x")}, "null"},
      // A last match that needs look-around is found where it is, not lost.
      {"lastIndexOf", kMethod1, str("ab"), {regex("(?<=a)b")}, "1"},
      // Some match ends at the end, though the scan's last match ends earlier.
      {"endsWith", kMethod1, str("aaa"), {regex("aa")}, "true"},
      {"endsWith", kMethod1, str("aab"), {regex("a+")}, "false"},
  });
  // The failing call is repeated on its own, since later rows of the table fail too and lastError
  // keeps one error.
  show("vyl.base#String.indexOf", kMethod1, str("abc"), {str("x")});
  ASSERT_TRUE(lastError);
  ASSERT_EQ(lastError->programValues().size(), 2u);
  // The error carries two values, and the pattern is the second.
  EXPECT_EQ(lastError->programValues()[1].name, "Pattern");
}

TEST_F(StringMembers, SplittingAndPatternTests) {
  // `split` drops empty pieces at the end, `splitLimit` keeps them: `,` gives no pieces with the
  // first and two empty ones with the second. An empty receiver has no separator and comes back as
  // one empty piece. A limit caps the number of pieces and the last one holds the uncut rest, so 2
  // turns `abc` into `a` and `bc`. A literal `.` separates at dots, but the regex `.` matches
  // every character, which leaves only empty pieces, all dropped. Nested braces and a slash inside
  // brackets make a glob invalid.
  expectAll({
      {"split", kMethod1, str(""), {str(",")}, "List(\"\")"},
      {"split", kMethod1, str(","), {str(",")}, "List()"},
      {"splitLimit", kMethod2, str(","), {str(","), i(5)}, "List(\"\", \"\")"},
      {"split", kMethod1, str("a,b,,"), {str(",")}, "List(\"a\", \"b\")"},
      {"splitLimit", kMethod2, str("a,b,,"), {str(","), i(10)}, "List(\"a\", \"b\", \"\", \"\")"},
      {"split", kMethod1, str(",a"), {str(",")}, "List(\"\", \"a\")"},
      {"split", kMethod1, str("abc"), {str("")}, "List(\"a\", \"b\", \"c\")"},
      {"splitLimit", kMethod2, str("abc"), {str(""), i(2)}, "List(\"a\", \"bc\")"},
      {"splitLimit", kMethod2, str("abc"), {str(""), i(10)}, "List(\"a\", \"b\", \"c\", \"\")"},
      {"split", kMethod1, str("a.b.c"), {str(".")}, "List(\"a\", \"b\", \"c\")"},
      {"split", kMethod1, str("a.b.c"), {regex(".")}, "List()"},
      {"splitLimit", kMethod2, str("a.b.c"), {str("."), i(1)}, "List(\"a.b.c\")"},
      {"splitLimit", kMethod2, str("a.b:c"), {regex("[.:]"), i(3)}, "List(\"a\", \"b\", \"c\")"},
      {"isRegex", kProperty, str("a(b)c"), {}, "true"},
      {"isRegex", kProperty, str("("), {}, "false"},
      {"isRegex", kProperty, str("*"), {}, "false"},
      {"isGlobPattern", kProperty, str("**/*.txt"), {}, "true"},
      {"isGlobPattern", kProperty, str("{a,{b}}"), {}, "false"},
      {"isGlobPattern", kProperty, str("[a/b]"), {}, "false"},
  });
  // An empty pattern also occurs between the two units of a surrogate pair, so it cuts a
  // character outside the BMP into its halves.
  Value pieces = call("vyl.base#String.split", kMethod1, u16(std::u16string(u"a") + kSmile), {str("")});
  // Three pieces for two characters: `a`, the high half and the low half. The assertion guards the
  // reads at 1 and 2.
  ASSERT_EQ(pieces.dyn<VmList>()->getLength(), 3);
  // The expected halves are one-unit views into the constant, as neither half is valid text by
  // itself.
  EXPECT_EQ(pieces.dyn<VmList>()->get(1).asString()->view(), std::u16string_view(kSmile, 1));
  EXPECT_EQ(pieces.dyn<VmList>()->get(2).asString()->view(), std::u16string_view(kSmile + 1, 1));
}

TEST_F(StringMembers, Replacement) {
  Value toB = fn("(m) -> \"b\"");
  // With a literal pattern the replacement is plain text, so `$` stays. With a regex, `$1` and
  // `${x}` insert groups and a backslash escapes; a bad reference fails only once something
  // matches, so regex `x` leaves `ab` alone despite `$1`. What a mapper returns is inserted as it
  // is. `a*` matches `aa` and then the empty end, hence `XX`, and the last match in `baa` is that
  // empty one. For `aa` in `aaa`, replaceLast with a literal gives `ab`, but the mapped form scans
  // from the left and gives `ba`.
  expectAll({
      {"replaceAll", kMethod2, str("abc"), {str(""), str("-")}, "\"-a-b-c-\""},
      {"replaceFirst", kMethod2, str("abc"), {str(""), str("-")}, "\"-abc\""},
      {"replaceLast", kMethod2, str("abc"), {str(""), str("-")}, "\"abc-\""},
      {"replaceAll", kMethod2, str(""), {str(""), str("-")}, "\"-\""},
      {"replaceLast", kMethod2, str("aaa"), {str("aa"), str("b")}, "\"ab\""},
      {"replaceLast", kMethod2, str("aaa"), {regex("aa"), str("b")}, "\"ba\""},
      {"replaceLastMapped", kMethod2, str("aaa"), {str("aa"), toB}, "\"ba\""},
      {"replaceAll", kMethod2, str("a.b"), {str("."), str("$")}, "\"a$b\""},
      {"replaceAll", kMethod2, str("ab"), {regex("(a)"), str("[$1]")}, "\"[a]b\""},
      {"replaceAll", kMethod2, str("ab"), {regex("(a)"), str("\\$")}, "\"$b\""},
      {"replaceAll", kMethod2, str("ab"), {regex("(?<x>a)"), str("${x}!")}, "\"a!b\""},
      {"replaceAll", kMethod2, str("ab"), {regex("a"), str("$1")},
       "error: Error replacing matches for regex `a` with `$1`: `No group 1`"},
      {"replaceAll", kMethod2, str("ab"), {regex("a"), str("${}")},
       "error: Error replacing matches for regex `a` with `${}`: `named capturing group has 0 length name`"},
      {"replaceAll", kMethod2, str("ab"), {regex("a"), str("$")},
       "error: Error replacing matches for regex `a` with `$`: `Illegal group reference: group index is missing`"},
      {"replaceAll", kMethod2, str("ab"), {regex("x"), str("$1")}, "\"ab\""},
      {"replaceAll", kMethod2, str("aa"), {regex("a*"), str("X")}, "\"XX\""},
      {"replaceLast", kMethod2, str("baa"), {regex("a*"), str("X")}, "\"baaX\""},
      {"replaceLast", kMethod2, str("ab"), {regex("(?<=a)b"), str("X")}, "\"aX\""},
      {"replaceAllMapped", kMethod2, str("abc"), {regex("[ac]"), fn("(m) -> \"$1\"")}, "\"$1b$1\""},
      {"replaceFirstMapped", kMethod2, str("xay"), {str("a"), fn("(m) -> if (m.start == 1) \"S\" else \"?\"")}, "\"xSy\""},
      {"replaceAllMapped", kMethod2, str("a"), {str("a"), fn("(m) -> 1")},
       "error: Expected value of type `String`, but got type `Int`."},
  });
  // Regex match offsets are UTF-16 units.
  Value starts = call("vyl.base#String.replaceAllMapped", kMethod2, u16(std::u16string(kSmile) + u"x"),
                      {regex("x"), fn("(m) -> if (m.start == 2 && m.end == 3) \"X\" else \"?\"")});
  // The smile fills units 0 and 1, so `x` spans 2 to 3. Offsets in code points would be 1 to 2 and
  // make the mapper answer `?`.
  EXPECT_EQ(starts.asString()->view(), std::u16string(kSmile) + u"X");
}

TEST_F(StringMembers, CaseAndTrimming) {
  // Capitalizing uses title case, so `ǆ` becomes `ǅ` and `ß` stays, while full upper case turns
  // `ß` into two letters. Lowering `İ` yields `i` and a combining dot. A capital sigma at the end
  // of a word becomes the final form, but one standing alone does not. The whitespace sets differ
  // between members: `trim` keeps U+00A0 and `trimStart` removes it; `trim` removes U+001C, which
  // `isBlank` does not count as blank. An empty string is blank.
  expectAll({
      {"capitalize", kMethod0, str("pigeon bird"), {}, "\"Pigeon bird\""},
      {"decapitalize", kMethod0, str("Pigeon Bird"), {}, "\"pigeon Bird\""},
      {"capitalize", kMethod0, str("ǆemal"), {}, "\"ǅemal\""},
      {"capitalize", kMethod0, str("ßa"), {}, "\"ßa\""},
      {"toUpperCase", kMethod0, str("ßa"), {}, "\"SSA\""},
      {"decapitalize", kMethod0, str("İx"), {}, "\"i̇x\""},
      {"toLowerCase", kMethod0, str("ΟΔΟΣ"), {}, "\"οδος\""},
      {"toLowerCase", kMethod0, str("Σ"), {}, "\"σ\""},
      {"decapitalize", kMethod0, str("\U00010400"), {}, "\"\U00010428\""},
      {"trim", kMethod0, str("  a b  "), {}, "\"a b\""},
      {"trimStart", kMethod0, str("  a b  "), {}, "\"a b  \""},
      {"trimEnd", kMethod0, str("  a b  "), {}, "\"  a b\""},
      {"trim", kMethod0, str("\u00A0x\u00A0"), {}, "\"\u00A0x\u00A0\""},
      {"trimStart", kMethod0, str("\u00A0x\u00A0"), {}, "\"x\u00A0\""},
      {"trim", kMethod0, str("\x1Cx\x1F"), {}, "\"x\""},
      {"trim", kMethod0, str("\u3000abc\u2028"), {}, "\"abc\""},
      {"isBlank", kProperty, str("\u0085"), {}, "true"},
      {"isBlank", kProperty, str("\x1C"), {}, "false"},
      {"isBlank", kProperty, str("\u200B"), {}, "false"},
      {"isNotBlank", kProperty, str(""), {}, "false"},
  });
}

TEST_F(StringMembers, Parsing) {
  // Underscores are ignored except at the very start, so `-_1` parses and `_1` does not; in a
  // Float they are refused right after the exponent sign `e`. `toInt` allows no surrounding space,
  // but takes other decimal digits such as U+0661 if they are single units. `toFloat` allows ASCII
  // whitespace around the number, refuses U+0661, and reads hexadecimal: 0x1.8p1 is 1.5 times 2,
  // so 3.0. The Int range is exact: 2^63 is one too large, while its negative fits. Booleans
  // ignore case, and U+017F folds to `s`.
  expectAll({
      {"toInt", kMethod0, str("1__000"), {}, "1000"},
      {"toInt", kMethod0, str("1_"), {}, "1"},
      {"toInt", kMethod0, str("-_1"), {}, "-1"},
      {"toInt", kMethod0, str("_1"), {}, "error: Cannot parse string as `Int`."},
      {"toInt", kMethod0, str("+42"), {}, "42"},
      {"toInt", kMethod0, str(" 42"), {}, "error: Cannot parse string as `Int`."},
      {"toInt", kMethod0, str("-"), {}, "error: Cannot parse string as `Int`."},
      {"toInt", kMethod0, str("-9223372036854775808"), {}, "-9223372036854775808"},
      {"toIntOrNull", kMethod0, str("9223372036854775808"), {}, "null"},
      {"toInt", kMethod0, str("\u0661\u0662"), {}, "12"},
      {"toInt", kMethod0, str("\U0001D7CE"), {}, "error: Cannot parse string as `Int`."},
      {"toFloat", kMethod0, str("1_000.5"), {}, "1000.5"},
      {"toFloat", kMethod0, str("1_e5"), {}, "100000.0"},
      {"toFloatOrNull", kMethod0, str("1e_5"), {}, "null"},
      {"toFloat", kMethod0, str(" 1.5\n"), {}, "1.5"},
      {"toFloat", kMethod0, str("\u00A01.5"), {}, "error: Cannot parse string as `Float`."},
      {"toFloat", kMethod0, str("0x1.8p1"), {}, "3.0"},
      {"toFloatOrNull", kMethod0, str("\u0661"), {}, "null"},
      {"toBoolean", kMethod0, str("fal\u017Fe"), {}, "false"},
      {"toBoolean", kMethod0, str("TRUE"), {}, "true"},
      {"toBoolean", kMethod0, str(" true"), {}, "error: Cannot parse string as `Boolean`."},
      {"toBooleanOrNull", kMethod0, str("yes"), {}, "null"},
  });
  show("vyl.base#String.toInt", kMethod0, str("1_x"));
  ASSERT_TRUE(lastError);
  ASSERT_EQ(lastError->programValues().size(), 1u);
  // The error carries the whole receiver as written, with its underscore, not a stripped copy.
  EXPECT_EQ(render(lastError->programValues()[0].value), "\"1_x\"");
}

TEST_F(StringMembers, EncodingsAndDigests) {
  // The member returns Bytes, so they are printed as hex to compare them exactly, including any
  // byte order mark.
  auto encode = [&](Value s, const char* charset) {
    return hexOf(call("vyl.base#String.encodeToBytes", kMethod1, s, {str(charset)}));
  };
  // An empty string gets no byte order mark. Non-empty text in UTF-16 starts with feff and
  // continues big-endian, as the smile shows below.
  EXPECT_EQ(encode(str(""), "UTF-16"), "\"\"");
  EXPECT_EQ(encode(u16(kSmile), "UTF-8"), "\"f09f9880\"");
  EXPECT_EQ(encode(u16(u"\u00E9x\xDC00"), "UTF-8"), "\"c3a9783f\"");  // a lone surrogate is "?"
  EXPECT_EQ(encode(u16(kSmile), "UTF-16"), "\"feffd83dde00\"");
  // A pair that the charset cannot express becomes one `?`, not one for each unit.
  EXPECT_EQ(encode(u16(kSmile), "ISO-8859-1"), "\"3f\"");
  // The substitute depends on the charset: in UTF-16 a lone surrogate becomes U+FFFD, where UTF-8
  // above gives `?`.
  EXPECT_EQ(encode(u16(u"\xD800"), "UTF-16"), "\"fefffffd\"");
  EXPECT_EQ(encode(str("\u00E9"), "ISO-8859-1"), "\"e9\"");
  // `base64` encodes the UTF-8 bytes, so `é` goes in as c3 a9. Padding may be left out, as in
  // `AQIDBA`, but not half given, as in `QQ=`. A lone `Q` carries six bits, too few for a byte.
  // Decoded bytes that are not UTF-8 become U+FFFD. The illegal character is reported in
  // hexadecimal as a signed byte: a space is 20, and `é` is e9, which is -23, printed as -17. A
  // character outside the BMP is seen as `?`, hence 3f.
  expectAll({
      {"base64", kProperty, str("\u00E9"), {}, "\"w6k=\""},
      {"md5", kProperty, str(""), {}, "\"d41d8cd98f00b204e9800998ecf8427e\""},
      {"sha256Int", kProperty, str("abc"), {}, "-1527000031757436742"},
      {"isBase64", kProperty, str("QR=="), {}, "true"},
      {"isBase64", kProperty, str("AQIDBA"), {}, "true"},
      {"isBase64", kProperty, str("QQ="), {}, "false"},
      {"isBase64", kProperty, str("Q"), {}, "false"},
      {"base64Decoded", kProperty, str("/w=="), {}, "\"\uFFFD\""},
      {"base64Decoded", kProperty, str("QQ QQ"), {}, "error: Illegal base64 character 20"},
      {"base64Decoded", kProperty, str("\u00E9A"), {}, "error: Illegal base64 character -17"},
      {"base64DecodedBytes", kProperty, str("QQ==QQ=="), {},
       "error: Input byte array has incorrect ending byte at 4"},
      {"base64Decoded", kProperty, str("QUJDR"), {}, "error: Last unit does not have enough valid bits"},
      {"base64Decoded", kProperty, str("===="), {}, "error: Input byte array has wrong 4-byte ending unit"},
      {"base64Decoded", kProperty, str("Q"), {}, "error: Input byte[] should at least have 2 bytes for base64 bytes"},
      // A surrogate pair is one byte of the decoded form, so it alone is too short, and a byte
      // after the padding is counted in code points.
      {"base64Decoded", kProperty, str("\U0001F600"), {},
       "error: Input byte[] should at least have 2 bytes for base64 bytes"},
      {"isBase64", kProperty, str("\U0001F600"), {}, "false"},
      {"base64Decoded", kProperty, str("\U0001F600Q"), {}, "error: Illegal base64 character 3f"},
      {"base64DecodedBytes", kProperty, str("QQ==\U0001F600"), {},
       "error: Input byte array has incorrect ending byte at 4"},
      {"isBase64", kProperty, str("QUJD\u00E9"), {}, "false"},
  });
  // Three characters without padding carry 18 bits: two full bytes, 41 and 42, and two spare bits
  // that are dropped.
  EXPECT_EQ(hexOf(call("vyl.base#String.base64DecodedBytes", kProperty, str("QUI"))), "\"4142\"");
}

}  // namespace
}  // namespace vyl::core::stdlibtest
