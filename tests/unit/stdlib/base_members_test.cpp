// The base module's core members, run through their registered nodes: the module-level
// constructors, IntSeq, Bytes, Regex and match objects, Any, function application, Pair,
// Module and Class.
#include <bit>
#include <cmath>

#include "core/runtime/vm_bytes.h"
#include "core/runtime/vm_int_seq.h"
#include "core/runtime/vm_list.h"
#include "core/runtime/vm_null.h"
#include "core/runtime/vm_object_builder.h"
#include "core/runtime/vm_pair.h"
#include "core/runtime/vm_regex.h"
#include "core/runtime/cancellation.h"
#include "core/stdlib/base/module_class_nodes.h"
#include "core/stdlib/base/regex_support.h"
#include "member_fixture.h"

namespace vyl::core::stdlibtest {
namespace {

using stdlib::registry::kMethod0;
using stdlib::registry::kMethod1;
using stdlib::registry::kMethod2;
using stdlib::registry::kMethod3;
using stdlib::registry::kMethod4;
using stdlib::registry::kMethod5;
using stdlib::registry::kProperty;

// The step defaults to 1 whatever the bounds, so `seq(5, 2)` is an empty sequence and not a
// descending one; a descending one needs a negative step, as in `seq(5, 2, -1)`.
Value seq(int64_t start, int64_t end, int64_t step = 1) { return Value::of(VmIntSeq::create(start, end, step)); }
Value bytes(std::vector<uint8_t> b) { return Value::of(VmBytes::create(std::move(b))); }

class BaseMembers : public MemberTest {
 protected:
  Value base() { return module("base"); }
};

// The constants are compared as raw bits because NaN is unequal to itself under `==`, so an
// ordinary comparison could never pass for it. The bits also pin the sign and the payload: a clear
// sign, an exponent of all ones and, for NaN, just the top mantissa bit set.
TEST_F(BaseMembers, FloatConstantsHaveTheCanonicalBitPatterns) {
  EXPECT_EQ(std::bit_cast<uint64_t>(call("vyl.base#NaN", kProperty, base()).asFloat()), 0x7FF8000000000000u);
  EXPECT_EQ(std::bit_cast<uint64_t>(call("vyl.base#Infinity", kProperty, base()).asFloat()), 0x7FF0000000000000u);
}

// Each constructor is called with the base module as its receiver, and the result is checked by
// its runtime type before any of its fields is read.
TEST_F(BaseMembers, ConstructorsBuildValues) {
  Value made = call("vyl.base#IntSeq", kMethod2, base(), {Value::ofInt(2), Value::ofInt(5)});
  ASSERT_TRUE(made.dyn<VmIntSeq>());
  // The two-argument form takes no step, so the step must come out as 1 for the sequence to equal
  // `seq(2, 5)`.
  EXPECT_EQ(made.dyn<VmIntSeq>()->getStep(), 1);
  EXPECT_TRUE(made.dyn<VmIntSeq>()->equals(seq(2, 5)));
  Value pair = call("vyl.base#Pair", kMethod2, base(), {Value::null(), Value::null()});
  ASSERT_TRUE(pair.dyn<VmPair>());
  EXPECT_TRUE(pair.dyn<VmPair>()->getFirst().isNull());
  // `Null(3)` yields a value that still answers true to `isNull` but carries 3 as its default.
  // Both sides are checked, since either could be lost without the other.
  Value withDefault = call("vyl.base#Null", kMethod1, base(), {Value::ofInt(3)});
  EXPECT_TRUE(withDefault.isNull());
  EXPECT_EQ(VmNull::getDefaultValue(withDefault).asInt(), 3);
  // A Float is not converted to Int, even where only the first argument has the wrong type. The
  // message lists the types of both arguments, and the error keeps the argument values as well,
  // numbered from 1 when there is more than one.
  EXPECT_EQ(show("vyl.base#IntSeq", kMethod2, base(), {Value::ofFloat(1.5), Value::ofInt(2)}),
            "error: Method `vyl.base#IntSeq` is not defined for argument types `Float` and `Int`.");
  // `show` turns the raised error into text and leaves the error itself in `lastError`. The
  // assertion on the size must come before the indexed reads below, which would otherwise run past
  // the end.
  ASSERT_TRUE(lastError);
  ASSERT_EQ(lastError->programValues().size(), 2u);
  EXPECT_EQ(lastError->programValues()[0].name, "Argument 1");
  EXPECT_EQ(lastError->programValues()[1].name, "Argument 2");
}

// Two kinds of error are told apart here: `Undefined` is recognized by a flag on the exception,
// while the literal functions are recognized by their message.
TEST_F(BaseMembers, UndefinedAndTheLiteralFunctionsRaiseTheirErrors) {
  try {
    call("vyl.base#Undefined", kMethod0, base());
    // Reached only if the call returned normally. `FAIL()` records the failure and leaves the
    // test, so the loop below does not run in that case.
    FAIL();
  } catch (const VmException& e) {
    EXPECT_TRUE(e.isUndefinedValue());
  }
  // These names have registered nodes, but running one is an error by design: the body raises a
  // message that names the node. One Int argument is enough to reach it, for `Map` too.
  for (const char* name : {"List", "Set", "Map", "Bytes"}) {
    EXPECT_EQ(show(std::string("vyl.base#") + name, kMethod1, base(), {Value::ofInt(1)}),
              std::string("error: Node `BaseNodes.") + name + "` should never be executed.");
  }
}

// The cache belongs to the node, so the test builds one root and executes it repeatedly. With a
// new root for each pattern, no pattern would ever be found again.
TEST_F(BaseMembers, RegexCachesThreePatternsThenGivesUp) {
  // One node (one call site) keeps up to three patterns.
  auto registry = stdlib::registry::MemberRegistryFactory::getByName("base");
  ast::FrameDescriptor d;
  // The body finds its argument in slot 0 of the frame, so the descriptor needs one slot;
  // `regexOf` fills it before each run.
  d.addSlot(nullptr);
  auto* root = ast::makeNode<ast::SimpleRootNode>(
      d, SourceSection::unavailable(), "vyl.base#Regex",
      registry->getFunctionBody("vyl.base#Regex", SourceSection::unavailable(), 1));
  // Runs the shared root with a new frame and returns the address of the resulting regex.
  // Comparing addresses shows whether the node handed out the same object, which comparing
  // patterns could not show.
  auto regexOf = [&](const char* p) {
    const Value args[] = {base(), base()};
    Ref<ast::VmFrame> frame = ast::VmFrame::create(d, args, 2);
    frame->slot(0) = str(p);
    return root->execute(*frame).heap();
  };
  auto* a = regexOf("a");
  regexOf("b");
  regexOf("c");
  // With three patterns stored, the first one must still be there: the same object comes back, so
  // "b" and "c" did not push "a" out.
  EXPECT_EQ(regexOf("a"), a);
  regexOf("d");  // the fourth distinct pattern
  EXPECT_NE(regexOf("a"), regexOf("a"));
  // `rfind(prefix, 0) == 0` is a starts-with test. Only the beginning of the message is pinned,
  // because the text after it describes the syntax error in more detail.
  EXPECT_EQ(show("vyl.base#Regex", kMethod1, base(), {str("a(")}).rfind("error: Syntax error in regex `a(`", 0), 0u);
}

TEST_F(BaseMembers, IntSeqMembersWalkWithoutOverflow) {
  // Pairs a sequence with the exact members it must produce, in order; an empty vector stands for
  // a sequence without members.
  struct Case {
    Value seq;
    std::vector<int64_t> members;
  };
  // Sequences that touch these bounds show whether the walk steps past its last member: adding 1
  // to `INT64_MAX` is signed overflow, which is undefined behaviour in C++.
  const int64_t maxInt = INT64_MAX, minInt = INT64_MIN;
  // The end is inclusive but need not be hit. From -7 to 3 by 3 the members are -7, -4, -1 and 2,
  // as the next, 5, would pass the end. When start equals end there is one member whatever the
  // step's sign. The last case uses a step of `INT64_MIN`, whose negation does not fit in 64 bits,
  // so a walk that takes the step's absolute value would go wrong.
  std::vector<Case> cases = {
      {seq(2, 5), {2, 3, 4, 5}},       {seq(5, 2), {}},          {seq(5, 2, -1), {5, 4, 3, 2}},
      {seq(5, 2, -2), {5, 3}},         {seq(2, 5, 2), {2, 4}},   {seq(-7, 3, 3), {-7, -4, -1, 2}},
      {seq(2, 2), {2}},                {seq(2, 2, -5), {2}},     {seq(maxInt - 1, maxInt), {maxInt - 1, maxInt}},
      {seq(minInt + 1, minInt, -1), {minInt + 1, minInt}},       {seq(0, -10, minInt), {0}},
  };
  // Each sequence is turned into a list and read back as plain integers, so a failure prints both
  // vectors along with the sequence's own text.
  for (const Case& c : cases) {
    Value list = call("vyl.base#IntSeq.toList", kMethod0, c.seq);
    auto* l = list.dyn<VmList>();
    ASSERT_TRUE(l);
    std::vector<int64_t> got;
    for (int64_t i = 0; i < l->getLength(); ++i) got.push_back(l->get(i).asInt());
    EXPECT_EQ(got, c.members) << utf16ToUtf8(c.seq.dyn<VmIntSeq>()->toString());
  }
  // `step` names both a method and a property, told apart by the member kind: `kMethod1` makes a
  // new sequence with another step, `kProperty` reads the step.
  Value stepped = call("vyl.base#IntSeq.step", kMethod1, seq(2, 5), {Value::ofInt(2)});
  // The end stays as given and is not pulled back to the last member: 2 to 5 by 2 has the members
  // 2 and 4 but still reports 5.
  EXPECT_EQ(call("vyl.base#IntSeq.end", kProperty, stepped).asInt(), 5);
  EXPECT_EQ(call("vyl.base#IntSeq.step", kProperty, stepped).asInt(), 2);
  // An empty sequence keeps its bounds and step too, so start reads 5 although the sequence has no
  // member 5.
  EXPECT_EQ(call("vyl.base#IntSeq.step", kProperty, seq(5, 2)).asInt(), 1);
  EXPECT_EQ(call("vyl.base#IntSeq.start", kProperty, seq(5, 2)).asInt(), 5);
  Value listing = call("vyl.base#IntSeq.toListing", kMethod0, seq(1, 3));
  EXPECT_EQ(render(listing), "{ 1; 2; 3 }");
  EXPECT_EQ(render(call("vyl.base#IntSeq.toListing", kMethod0, seq(3, 1))), "{}");
  // The full Int range has 2^64 members, a count that does not fit in an Int. The conversion must
  // raise an error at once rather than begin to fill a list.
  EXPECT_EQ(show("vyl.base#IntSeq.toList", kMethod0, seq(minInt, maxInt)).rfind("error", 0), 0u);
}

// The functions return one of their parameters unchanged, so the result shows which argument
// arrived in which position and how often the accumulator was passed on.
TEST_F(BaseMembers, IntSeqFoldAndMapApplyFunctions) {
  Value second = valueOf("(acc, i) -> i");
  Value first = valueOf("(acc, i) -> acc");
  Value identity = valueOf("(it) -> it");
  // `second` returns the member, so the fold ends with the last one, 3. With `first` below, the
  // accumulator is handed through all three steps and the initial 7 comes out.
  EXPECT_EQ(call("vyl.base#IntSeq.fold", kMethod2, seq(1, 3), {Value::ofInt(0), second}).asInt(), 3);
  // On an empty sequence the function is not applied and the initial value is returned as it is,
  // here a String, so the accumulator need not be an Int.
  EXPECT_EQ(show("vyl.base#IntSeq.fold", kMethod2, seq(3, 1), {str("init"), second}), "\"init\"");
  EXPECT_EQ(call("vyl.base#IntSeq.fold", kMethod2, seq(1, 3), {Value::ofInt(7), first}).asInt(), 7);
  // A descending sequence maps in its own order: the first element is 5, the fourth is 2.
  Value mapped = call("vyl.base#IntSeq.map", kMethod1, seq(5, 2, -1), {identity});
  ASSERT_EQ(mapped.dyn<VmList>()->getLength(), 4);
  EXPECT_EQ(mapped.dyn<VmList>()->get(0).asInt(), 5);
  EXPECT_EQ(mapped.dyn<VmList>()->get(3).asInt(), 2);
  EXPECT_EQ(call("vyl.base#IntSeq.map", kMethod1, seq(5, 2), {identity}).dyn<VmList>()->getLength(), 0);
  EXPECT_EQ(show("vyl.base#IntSeq.map", kMethod1, seq(1, 2), {Value::ofInt(1)}),
            "error: Method `vyl.base#IntSeq.map` is not defined for argument type `Int`.");
  // A single argument is named plainly "Argument"; the numbers seen for `IntSeq` above appear only
  // when there are several.
  ASSERT_EQ(lastError->programValues().size(), 1u);
  EXPECT_EQ(lastError->programValues()[0].name, "Argument");
}

// The digest checks use the bytes 97, 98, 99, which are "abc" in ASCII, a standard test input for
// these hash functions.
TEST_F(BaseMembers, BytesMembers) {
  Value none = bytes({});
  EXPECT_EQ(call("vyl.base#Bytes.length", kProperty, none).asInt(), 0);
  EXPECT_EQ(show("vyl.base#Bytes.base64", kProperty, none), "\"\"");
  // The Int is made from the first eight bytes of the SHA-256 digest, lowest byte first. For "abc"
  // the digest begins ba 78 16 bf 8f 01 cf ea, which gives 0xEACF018FBF1678BA; its top bit is set,
  // so the next expectation is a negative number.
  EXPECT_EQ(call("vyl.base#Bytes.sha256Int", kProperty, none).asInt(), 1449310910991872227);
  EXPECT_EQ(call("vyl.base#Bytes.sha256Int", kProperty, bytes({97, 98, 99})).asInt(), -1527000031757436742);
  EXPECT_EQ(show("vyl.base#Bytes.md5", kProperty, bytes({97, 98, 99})), "\"900150983cd24fb0d6963f7d28e17f72\"");
  EXPECT_EQ(show("vyl.base#Bytes.sha1", kProperty, bytes({97, 98, 99})),
            "\"a9993e364706816aba3e25717850c26c9cd0d89d\"");
  // The bits of 251 and 255 split into the six-bit groups 62, 63 and 60, which are "+", "/" and
  // "8", followed by one "=" of padding. This pins the standard alphabet against the URL variant,
  // which uses "-" and "_".
  EXPECT_EQ(show("vyl.base#Bytes.base64", kProperty, bytes({251, 255})), "\"+/8=\"");
  EXPECT_EQ(show("vyl.base#Bytes.hex", kProperty, bytes({171, 205})), "\"abcd\"");
  // 200 lies above 127, so a byte read as signed would show up as -56 in the checks below.
  Value b200 = bytes({200});
  EXPECT_EQ(call("vyl.base#Bytes.getOrNull", kMethod1, b200, {Value::ofInt(0)}).asInt(), 200);
  // An index below zero, equal to the length, or far beyond it gives null instead of an error. The
  // largest Int also catches an index that is narrowed before the range check.
  for (int64_t i : {int64_t{-1}, int64_t{1}, INT64_MAX})
    EXPECT_TRUE(call("vyl.base#Bytes.getOrNull", kMethod1, b200, {Value::ofInt(i)}).isNull()) << i;
  EXPECT_EQ(call("vyl.base#Bytes.toList", kMethod0, b200).dyn<VmList>()->get(0).asInt(), 200);
  // Both calls must return one and the same object: the list form is built once and kept with the
  // bytes.
  EXPECT_EQ(call("vyl.base#Bytes.toList", kMethod0, b200).heap(), call("vyl.base#Bytes.toList", kMethod0, b200).heap());
}

// Malformed input must raise an error; replacing bad sequences with U+FFFD, as lenient decoders
// do, would make the failing cases return text.
TEST_F(BaseMembers, DecodeToStringIsStrict) {
  struct Case {
    std::vector<uint8_t> bytes;
    const char* charset;
    std::u16string text;  // empty with `fails`
    bool fails;
  };
  // The UTF-8 failures are a bad continuation byte, an overlong form (C0 AF), an encoded surrogate
  // (ED A0 80) and a truncated sequence. A leading byte order mark stays in the text for UTF-8,
  // but for UTF-16 it is consumed and selects the byte order; without one, big-endian is assumed,
  // so 00 61 is "a". UTF-16 fails on an odd number of bytes and on a lone surrogate (D8 00).
  const Case cases[] = {
      {{0xC3, 0x28}, "UTF-8", u"", true},           {{0xEF, 0xBB, 0xBF, 0x61}, "UTF-8", u"\uFEFFa", false},
      {{0xC0, 0xAF}, "UTF-8", u"", true},           {{0xED, 0xA0, 0x80}, "UTF-8", u"", true},
      {{0xE2, 0x82}, "UTF-8", u"", true},           {{0xF0, 0x9F, 0x98, 0x80}, "UTF-8", u"\U0001F600", false},
      {{0xFF, 0xFE, 0x61, 0x00}, "UTF-16", u"a", false}, {{0x00, 0x61, 0x00}, "UTF-16", u"", true},
      {{0x00, 0x61}, "UTF-16", u"a", false},        {{0xD8, 0x00}, "UTF-16", u"", true},
      {{0xE9}, "ISO-8859-1", u"\u00E9", false},
  };
  for (const Case& c : cases) {
    // `show` renders a String result in quotes and an error with the prefix "error: ", so one
    // string covers both outcomes.
    std::string got = show("vyl.base#Bytes.decodeToString", kMethod1, bytes(c.bytes), {str(c.charset)});
    if (c.fails) {
      EXPECT_EQ(got, std::string("error: Invalid bytes for charset \"") + c.charset + "\".");
    } else {
      EXPECT_EQ(got, "\"" + utf16ToUtf8(c.text) + "\"");
    }
  }
}

// 999 bytes stay in `b`, while 1536 bytes give 1.536 `kb`: the amount is divided by 1000, where a
// binary unit would give 1.5.
TEST_F(BaseMembers, BytesSizeUnitsAreDecimal) {
  EXPECT_EQ(utf16ToUtf8(valueToString(call("vyl.base#Bytes.size", kProperty, bytes(std::vector<uint8_t>(999))))),
            "999.b");
  EXPECT_EQ(utf16ToUtf8(valueToString(call("vyl.base#Bytes.size", kProperty, bytes(std::vector<uint8_t>(1536))))),
            "1.536.kb");
}

// Match positions count UTF-16 code units, not bytes or code points, and the end is exclusive.
TEST_F(BaseMembers, RegexFindsMatchesWithUtf16Positions) {
  auto regex = [&](const char* p) { return call("vyl.base#Regex", kMethod1, base(), {str(p)}); };
  // Writes each match as value@start-end, joined by spaces, so that one string pins the number,
  // order, text and position of all matches.
  auto matches = [&](const char* p, const char* input) {
    Value list = call("vyl.base#Regex.findMatchesIn", kMethod1, regex(p), {str(input)});
    std::string out;
    auto* l = list.dyn<VmList>();
    for (int64_t i = 0; i < l->getLength(); ++i) {
      VmObjectLike* m = asObjectLike(l->get(i));
      // The fields of a match are read as members of an object, through the same path a program's
      // property access would need, instead of from a native structure.
      auto read = [&](const char* name) { return VmUtils::readMember(m, MemberKey(Identifier::get(std::string_view(name)))); };
      out += (i ? " " : "") + read("value").asString()->toUtf8() + "@" + std::to_string(read("start").asInt()) + "-" +
             std::to_string(read("end").asInt());
    }
    return out;
  };
  // An empty match must not stop the scan or repeat forever. On "baa" the pattern matches nothing
  // at 0, then "aa" from 1 to 3, then nothing once more at the end of the input.
  EXPECT_EQ(matches("a*", "baa"), "@0-0 aa@1-3 @3-3");
  EXPECT_EQ(matches("", "ab"), "@0-0 @1-1 @2-2");
  EXPECT_EQ(matches("x", "ab"), "");
  // Alternatives are tried from left to right and the first that fits wins, even though the second
  // would match more. The "b" left over matches neither.
  EXPECT_EQ(matches("a|ab", "ab"), "a@0-1");
  // The emoji takes four bytes in UTF-8 and two units in UTF-16, so "b" begins at 2. The literal
  // is split in two because "b" is a hex digit and would otherwise be read as part of the escape
  // `\x80`.
  EXPECT_EQ(matches("b", "\xF0\x9F\x98\x80" "b"), "b@2-3");
  // Only capturing groups count; the same pattern with `(?:` has none.
  EXPECT_EQ(call("vyl.base#Regex.groupCount", kProperty, regex("(\\s+)x(\\s+)")).asInt(), 2);
  EXPECT_EQ(call("vyl.base#Regex.groupCount", kProperty, regex("(?:\\s+)x(?:\\s+)")).asInt(), 0);
  EXPECT_EQ(show("vyl.base#Regex.pattern", kProperty, regex("a|b")), "\"a|b\"");
  // The pattern is found at the start of "ab", but a match of the entire input is required, so the
  // answer is null.
  EXPECT_TRUE(call("vyl.base#Regex.matchEntire", kMethod1, regex("a"), {str("ab")}).isNull());
  // The groups list has the whole match at index 0 and one entry for each group of the pattern. A
  // group that took no part is null, not an empty match, and keeps its place, so "(b)" is still at
  // index 2.
  Value whole = call("vyl.base#Regex.matchEntire", kMethod1, regex("(a)|(b)"), {str("b")});
  Value groups = VmUtils::readMember(asObjectLike(whole), MemberKey(Identifier::get(std::string_view("groups"))));
  auto* g = groups.dyn<VmList>();
  ASSERT_EQ(g->getLength(), 3);
  EXPECT_TRUE(g->get(1).isNull());
  Value g2 = VmUtils::readMember(asObjectLike(g->get(2)), MemberKey(Identifier::get(std::string_view("value"))));
  EXPECT_EQ(g2.asString()->toUtf8(), "b");
  // The entry for a group is itself a match object, but its own list of groups is empty.
  Value g2groups =
      VmUtils::readMember(asObjectLike(g->get(2)), MemberKey(Identifier::get(std::string_view("groups"))));
  EXPECT_EQ(g2groups.dyn<VmList>()->getLength(), 0);
  // A repeated group reports its last round: on "aa" it matched at 0 and then at 1, so its start
  // is 1.
  Value repeated = call("vyl.base#Regex.matchEntire", kMethod1, regex("(a)*"), {str("aa")});
  Value rg = VmUtils::readMember(asObjectLike(repeated), MemberKey(Identifier::get(std::string_view("groups"))));
  EXPECT_EQ(VmUtils::readMember(asObjectLike(rg.dyn<VmList>()->get(1)), MemberKey(Identifier::get(std::string_view("start")))).asInt(), 1);
}

// A pattern that backtracks exponentially stops at the next step of the engine once the
// evaluation is cancelled (its time-out), instead of running to its end.
TEST(RegexScan, StopsWhenTheEvaluationIsCancelled) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError;
  // With no "b" in the input, the engine has to try the ways to divide the run of "a" between the
  // inner and outer repetition, and their number doubles with each further letter.
  std::unique_ptr<icu::RegexPattern> pattern(
      icu::RegexPattern::compile(icu::UnicodeString(u"(a+)+b"), 0, parseError, status));
  ASSERT_TRUE(U_SUCCESS(status));
  std::u16string text(22, u'a');
  icu::UnicodeString input = stdlib::base::icuAlias(text);
  // The flag is already set before the scan begins, so the outcome does not depend on timing or on
  // a second thread.
  std::atomic<bool> cancelled{true};
  Cancellation::Scope scope(&cancelled);
  auto matcher = stdlib::base::matcherOver(*pattern, input);
  // The callback counts reported matches. A count of 0 after the exception shows that the scan
  // ended inside the engine's search and not between two matches.
  int matches = 0;
  EXPECT_THROW(stdlib::base::forEachMatch(*matcher, input, [&] { return ++matches > 0; }), VmCancelledException);
  EXPECT_EQ(matches, 0);
}

// Members that build a long result in one native loop (no function is called in it) stop once
// the evaluation is cancelled, as calls do. The members run here without a call's own check.
TEST_F(BaseMembers, LongNativeLoopsStopWhenTheEvaluationIsCancelled) {
  // The flag starts out false, so the same calls are first shown to succeed; the exceptions
  // further down can then come only from the cancellation.
  std::atomic<bool> cancelled{false};
  Cancellation::Scope scope(&cancelled);
  auto repeat = [&] { return call("vyl.base#String.repeat", kMethod1, str("ab"), {Value::ofInt(10000)}); };
  auto toListing = [&] { return call("vyl.base#IntSeq.toListing", kMethod0, seq(1, 10000)); };
  auto pad = [&](const char* member) {
    return call(member, kMethod2, str("a"), {Value::ofInt(10000), str("x")});
  };
  // 10000 copies of the two letters of "ab" make 20000. For the padding below, 10000 is the total
  // length, with the original "a" included.
  EXPECT_EQ(repeat().asString()->length(), 20000);
  EXPECT_NO_THROW(toListing());
  EXPECT_EQ(pad("vyl.base#String.padStart").asString()->length(), 10000);
  EXPECT_EQ(pad("vyl.base#String.padEnd").asString()->length(), 10000);
  // The scope holds the address of the flag, so changing the variable is enough and no new scope
  // is needed.
  cancelled = true;
  EXPECT_THROW(repeat(), VmCancelledException);
  EXPECT_THROW(toListing(), VmCancelledException);
  EXPECT_THROW(pad("vyl.base#String.padStart"), VmCancelledException);
  EXPECT_THROW(pad("vyl.base#String.padEnd"), VmCancelledException);
}

TEST_F(BaseMembers, AnyMembers) {
  // Names the class of a value as `getClass` reports it.
  auto className = [&](Value v) {
    return utf16ToUtf8(call("vyl.base#Any.getClass", kMethod0, std::move(v)).dyn<VmClass>()->getDisplayName());
  };
  EXPECT_EQ(className(Value::null()), "Null");
  // A null that carries a default belongs to the same class as a plain one; the default does not
  // show in its type.
  EXPECT_EQ(className(VmNull::withDefault(Value::ofInt(1))), "Null");
  EXPECT_EQ(className(str("a")), "String");
  EXPECT_EQ(className(Value::ofInt(1)), "Int");
  // The class of a function depends on the number of its parameters.
  EXPECT_EQ(className(valueOf("(x) -> x")), "Function1");
  // The quotes come from `show`, which renders the String result. `toString` of a String adds none
  // of its own, or they would appear twice.
  EXPECT_EQ(show("vyl.base#Any.toString", kMethod0, str("abc")), "\"abc\"");
  EXPECT_EQ(show("vyl.base#Any.toString", kMethod0, Value::ofBoolean(true)), "\"true\"");
  EXPECT_EQ(show("vyl.base#Any.toString", kMethod0, Value::null()), "\"null\"");
  EXPECT_EQ(show("vyl.base#Any.toString", kMethod0, bytes({1, 2, 255})), "\"Bytes(1, 2, 255)\"");
  EXPECT_EQ(show("vyl.base#Any.toString", kMethod0, seq(1, 5, 2)), "\"IntSeq(1, 5).step(2)\"");
  Value identity = valueOf("(it) -> it");
  EXPECT_EQ(call("vyl.base#Any.ifNonNull", kMethod1, Value::ofInt(2), {identity}).asInt(), 2);
  Value nullWithDefault = VmNull::withDefault(Value::ofInt(1));
  // A null receiver comes back as the same object, so its default of 1 is kept. Checking with
  // `isNull` alone would also accept a new null without the default.
  EXPECT_TRUE(call("vyl.base#Any.ifNonNull", kMethod1, nullWithDefault, {identity}).isIdentical(nullWithDefault));
  EXPECT_EQ(show("vyl.base#Any.ifNonNull", kMethod1, Value::ofInt(2), {Value::ofInt(3)}),
            "error: Method `vyl.base#Any.ifNonNull` is not defined for argument type `Int`.");
}

TEST_F(BaseMembers, FunctionApplication) {
  // The functions with several parameters return one that is neither the first nor, for five, the
  // last, so arguments passed in the wrong order give a wrong number.
  Value f0 = valueOf("() -> 42");
  Value f2 = valueOf("(a, b) -> b");
  Value f5 = valueOf("(a, b, c, d, e) -> d");
  EXPECT_EQ(call("vyl.base#Function0.apply", kMethod0, f0).asInt(), 42);
  EXPECT_EQ(call("vyl.base#Function2.apply", kMethod2, f2, {Value::ofInt(1), Value::ofInt(2)}).asInt(), 2);
  EXPECT_EQ(call("vyl.base#Function5.apply", kMethod5, f5,
                 {Value::ofInt(1), Value::ofInt(2), Value::ofInt(3), Value::ofInt(4), Value::ofInt(5)})
                .asInt(),
            4);
  Value empty = Value::ofHeap(VmList::empty());
  // `applyToList` takes the arguments from a list, and an empty list fits a function without
  // parameters.
  EXPECT_EQ(call("vyl.base#Function.applyToList", kMethod1, f0, {empty}).asInt(), 42);
  // A null element is an argument like the others: it fills parameter `b` and is returned.
  EXPECT_EQ(call("vyl.base#Function.applyToList", kMethod1, f2, {Value::of(VmList::of(Value::ofInt(1), Value::null()))})
                .isNull(),
            true);
  // The number of elements must equal the number of parameters. Too many and too few raise the
  // same error, and surplus arguments are not dropped.
  EXPECT_EQ(show("vyl.base#Function.applyToList", kMethod1, f2,
                 {Value::of(VmList::create(std::vector<Value>{Value::ofInt(1), Value::ofInt(2), Value::ofInt(3)}))}),
            "error: Expected 2 function arguments but got 3.");
  EXPECT_EQ(show("vyl.base#Function.applyToList", kMethod1, valueOf("(a) -> a"), {empty}),
            "error: Expected 1 function arguments but got 0.");
  // The receiver here is an Int, not a function. The message and the program values cover the
  // three arguments only and leave the receiver out; three types are joined with commas and a
  // final "and".
  EXPECT_EQ(show("vyl.base#Function3.apply", kMethod3, Value::ofInt(1), {Value::ofInt(1), str("x"), Value::null()}),
            "error: Method `vyl.base#Function3.apply` is not defined for argument types `Int`, `String`, and `Null`.");
  EXPECT_EQ(lastError->programValues().size(), 3u);
}

// `key` and `value` read the same two components as `first` and `second`.
TEST_F(BaseMembers, PairAndClassMembers) {
  Value pair = Value::of(VmPair::create(Value::ofInt(1), str("two")));
  EXPECT_EQ(call("vyl.base#Pair.first", kProperty, pair).asInt(), 1);
  EXPECT_EQ(call("vyl.base#Pair.key", kProperty, pair).asInt(), 1);
  EXPECT_EQ(show("vyl.base#Pair.second", kProperty, pair), "\"two\"");
  EXPECT_EQ(show("vyl.base#Pair.value", kProperty, pair), "\"two\"");
  Value stringClass = call("vyl.base#Any.getClass", kMethod0, str("a"));
  EXPECT_EQ(show("vyl.base#Class.simpleName", kProperty, stringClass), "\"String\"");
  Value moduleClass = call("vyl.base#Any.getClass", kMethod0, base());
  EXPECT_EQ(show("vyl.base#Class.simpleName", kProperty, moduleClass), "\"ModuleClass\"");
}

// The path is optional: `nullopt` means that the target does not lie under the receiver's
// directory, while an empty path means that it lies in that very directory.
TEST_F(BaseMembers, RelativePathToGoesDownFromTheReceiversDirectory) {
  using stdlib::base::ModuleClassNodes;
  using Path = std::optional<std::vector<std::string>>;
  // File names do not count. The receiver's directory is /dir1, the target's is /dir1/dir2/dir3,
  // and what remains is dir2, dir3.
  EXPECT_EQ(ModuleClassNodes::descendantPath("file:///dir1/mod1.vyl", "file:///dir1/dir2/dir3/mod2.vyl"),
            Path({"dir2", "dir3"}));
  EXPECT_EQ(ModuleClassNodes::descendantPath("file:///dir1/mod1.vyl", "file:///dir1/mod1.vyl"), Path(std::vector<std::string>{}));
  EXPECT_EQ(ModuleClassNodes::descendantPath("file:///dir1/mod1.vyl", "file:///dir1/other.vyl"), Path(std::vector<std::string>{}));
  // The path only leads downwards: a target in a parent or a sibling directory has none, and no
  // ".." is produced.
  EXPECT_EQ(ModuleClassNodes::descendantPath("file:///dir1/mod1.vyl", "file:///mod2.vyl"), std::nullopt);
  EXPECT_EQ(ModuleClassNodes::descendantPath("file:///dir1/mod1.vyl", "file:///dir9/mod2.vyl"), std::nullopt);
  // Equal directories do not help when the scheme differs, nor, in the next case, when the host
  // does.
  EXPECT_EQ(ModuleClassNodes::descendantPath("file:///dir1/mod1.vyl", "https://host/dir1/mod2.vyl"), std::nullopt);
  EXPECT_EQ(ModuleClassNodes::descendantPath("https://a/dir1/m.vyl", "https://b/dir1/n.vyl"), std::nullopt);
  // `vyl:base` has no directory to start from or to end in, so it gives no path on either side.
  EXPECT_EQ(ModuleClassNodes::descendantPath("vyl:base", "file:///m.vyl"), std::nullopt);
  EXPECT_EQ(ModuleClassNodes::descendantPath("file:///m.vyl", "vyl:base"), std::nullopt);
  // Segments are percent-decoded: `my%20dir` comes out as "my dir".
  EXPECT_EQ(ModuleClassNodes::descendantPath("file:///d/m.vyl", "file:///d/my%20dir/n.vyl"), Path({"my dir"}));
  // Both URIs are normalized before they are compared: /d/./x/../ becomes /d/ and the doubled
  // slash in /d//e/ counts as one.
  EXPECT_EQ(ModuleClassNodes::descendantPath("file:///d/./x/../m.vyl", "file:///d//e/n.vyl"), Path({"e"}));
  // The receiver's directory ends at the last "/" of its URI, here inside the fragment: two
  // modules of one package version share the package's path, so they lie in one directory
  // whatever their paths inside the package; another version is another path.
  const char* pkg = "package://example.com/birds@1.0.0#";
  auto in = [&](const char* path) { return std::string(pkg) + path; };
  const Path none = Path(std::vector<std::string>{});
  EXPECT_EQ(ModuleClassNodes::descendantPath(in("/a/m.vyl"), in("/a/b/c/n.vyl")), none);
  EXPECT_EQ(ModuleClassNodes::descendantPath(in("/a/m.vyl"), in("/a/n.vyl")), none);
  EXPECT_EQ(ModuleClassNodes::descendantPath(in("/a/b/m.vyl"), in("/a/n.vyl")), none);
  EXPECT_EQ(ModuleClassNodes::descendantPath(in("/a/m.vyl"), "package://example.com/birds@2.0.0#/a/b/n.vyl"),
            std::nullopt);
  EXPECT_EQ(ModuleClassNodes::descendantPath("package://example.com/birds@1.0.0#/m.vyl",
                                             "package://example.com/birds/sub@1.0.0#/n.vyl"),
            std::nullopt);
}

TEST_F(BaseMembers, RelativePathToRefusesObjectsThatAmendModules) {
  std::string m1 = addModule("m1", "x = 1\n");
  std::string m2 = addModule("sub/m2", "y = 2\n");
  Value mod1 = Value::ofHeap(loader_.load(m1));
  Value mod2 = Value::ofHeap(loader_.load(m2));
  Value path = call("vyl.base#Module.relativePathTo", kMethod1, mod1, {mod2});
  ASSERT_EQ(path.dyn<VmList>()->getLength(), 1);
  EXPECT_EQ(path.dyn<VmList>()->get(0).asString()->toUtf8(), "sub");
  EXPECT_EQ(show("vyl.base#Module.relativePathTo", kMethod1, mod2, {mod1}),
            "error: No descendent path exists between modules `file:///test/sub/m2.vyl` and `file:///test/m1.vyl`.");
  // An object that amends a module is not the module itself. The receiver and the argument are
  // checked separately, each with its own message.
  Value amended = valueOf("(import(\"" + m1 + "\")) { x = 3 }");
  EXPECT_EQ(show("vyl.base#Module.relativePathTo", kMethod1, amended, {mod1}),
            "error: Expected a module as the receiver, but got an object that amends a module.");
  EXPECT_EQ(show("vyl.base#Module.relativePathTo", kMethod1, mod1, {amended}),
            "error: Expected a module as argument, but got an object that amends a module.");
}

}  // namespace
}  // namespace vyl::core::stdlibtest

namespace vyl::core::stdlibtest {
namespace {

TEST_F(BaseMembers, ListingIsDistinctUsesValueEquality) {
  // Builds the listing natively from ready values, without evaluating source text.
  auto listing = [](std::vector<Value> elements) {
    VmObjectBuilder builder;
    for (Value& e : elements) builder.addElement(std::move(e));
    return Value::of(builder.toListing());
  };
  auto distinct = [&](std::vector<Value> elements) {
    return call("vyl.base#Listing.isDistinct", stdlib::registry::kProperty, listing(std::move(elements))).asBoolean();
  };
  EXPECT_TRUE(distinct({Value::ofInt(1), Value::ofInt(2), Value::ofInt(3)}));
  EXPECT_FALSE(distinct({Value::ofInt(1), Value::ofInt(2), Value::ofInt(1)}));
  // An Int and a Float are distinct here even when they are numerically equal; `List.isDistinct`
  // treats 1 and 1.0 the same way.
  EXPECT_TRUE(distinct({Value::ofInt(1), Value::ofFloat(1.0)}));
  EXPECT_TRUE(distinct({}));
  EXPECT_FALSE(distinct({str("a"), str("a")}));
}

}  // namespace
}  // namespace vyl::core::stdlibtest
