// The evaluation helpers: doc-comment text, code-point offsets, leading whitespace, decimal formats, the fixed checks.
#include <gtest/gtest.h>

#include "evaluation_fixture.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_string.h"
#include "core/runtime/vm_utils.h"

namespace vyl::core::contexttest {
namespace {

using namespace vyl::core::runtime;

// The doc comment of the given sections, each a separate text.
std::optional<std::u16string> docComment(std::vector<std::u16string> texts) {
  // Each text gets its own span, and the newline added after it stays outside that span. For the
  // texts "/// word" and "///   two" the spans are (0, 8) and (9, 9), since the newline sits at
  // index 8.
  std::u16string joined;
  std::vector<std::pair<int32_t, int32_t>> spans;
  for (const auto& t : texts) {
    spans.emplace_back(static_cast<int32_t>(joined.size()), static_cast<int32_t>(t.size()));
    joined += t + u"\n";
  }
  auto source = makeRef<Source>("m", "file:///m.vyl", joined);
  std::vector<SourceSection> sections;
  // The sections receive a raw pointer, so `source` has to stay a local that lives until the
  // export has returned.
  for (auto [at, length] : spans) sections.emplace_back(source.get(), at, length);
  return VmUtils::exportDocComment(sections);
}

TEST(VmUtilsHelpersTest, DocCommentText) {
  // No sections at all gives no value, while a bare marker on the next line gives an empty text.
  EXPECT_FALSE(VmUtils::exportDocComment({}));
  EXPECT_EQ(docComment({u"///"}), u"");
  EXPECT_EQ(docComment({u"/// word"}), u"word");
  // One space after the marker is dropped and the rest is kept, so three spaces leave two.
  EXPECT_EQ(docComment({u"///   word"}), u"  word");
  EXPECT_EQ(docComment({u"/// word", u"///   two"}), u"word\n  two");
  // The marker is exactly three slashes. The fourth is text, and the space behind it stays because
  // it no longer follows the marker directly.
  EXPECT_EQ(docComment({u"//// word"}), u"/ word");
  EXPECT_EQ(docComment({u" \t/// word  "}), u"word  ");
  // A line may end in \n, \r\n or a lone \r, and each of them comes out as one \n.
  EXPECT_EQ(docComment({u"/// a\n  /// b\r\n/// c\r/// d"}), u"a\nb\nc\nd");
  EXPECT_EQ(docComment({u"/// a\n///\n/// b"}), u"a\n\nb");
  EXPECT_EQ(docComment({u"/// a /// b"}), u"a /// b");  // markers count only at a line start
}

TEST(VmUtilsHelpersTest, CodePointOffsets) {
  std::u16string s = u"a\U0001F600b";  // four chars, three code points
  // The third argument is the char index to start from, and the result counts from the start of
  // the string. Two code points from 0 pass `a` (one char) and the surrogate pair (two chars),
  // which gives 3.
  EXPECT_EQ(VmUtils::codePointOffsetToCharOffset(s, 2, 0), 3);
  EXPECT_EQ(VmUtils::codePointOffsetToCharOffset(s, 3, 0), 4);
  EXPECT_EQ(VmUtils::codePointOffsetToCharOffset(s, 4, 0), -1);
  EXPECT_EQ(VmUtils::codePointOffsetToCharOffset(s, 0, 4), 4);
  // An offset of zero returns the start index unchanged, even when it lies past the end of the
  // four chars.
  EXPECT_EQ(VmUtils::codePointOffsetToCharOffset(s, 0, 9), 9);
  EXPECT_EQ(VmUtils::codePointOffsetToCharOffset(s, -1, 0), -1);
  EXPECT_EQ(VmUtils::codePointOffsetToCharOffset(s, 1, 1), 3);
  // Counting back from the end at 4, `b` leads to 3 and the surrogate pair to 1.
  EXPECT_EQ(VmUtils::codePointOffsetFromEndToCharOffset(s, 2), 1);
  EXPECT_EQ(VmUtils::codePointOffsetFromEndToCharOffset(s, 0), 4);
  EXPECT_EQ(VmUtils::codePointOffsetFromEndToCharOffset(s, 4), -1);
  std::u16string lone = u"\xD800x";  // a lone surrogate is one code point
  EXPECT_EQ(VmUtils::codePointOffsetToCharOffset(lone, 1, 0), 1);
  EXPECT_EQ(VmUtils::codePointOffsetFromEndToCharOffset(u"x\xDC00", 1), 1);
}

TEST(VmUtilsHelpersTest, LeadingWhitespace) {
  EXPECT_EQ(VmUtils::countLeadingWhitespace(u""), 0);
  // The non-breaking spaces U+00A0, U+2007 and U+202F stop the count, although Unicode classes
  // them as space separators.
  EXPECT_EQ(VmUtils::countLeadingWhitespace(u"\u00a0x"), 0);
  EXPECT_EQ(VmUtils::countLeadingWhitespace(u"\t  x"), 3);
  EXPECT_EQ(VmUtils::countLeadingWhitespace(u"\u2007x"), 0);
  EXPECT_EQ(VmUtils::countLeadingWhitespace(u"\u202fx"), 0);
  EXPECT_EQ(VmUtils::countLeadingWhitespace(u"\u001c\u2028\u3000\u2003\x0bx"), 5);
}

TEST(VmUtilsHelpersTest, DecimalFormats) {
  auto two = VmUtils::createDecimalFormat(2);
  // 0.125 and 0.375 are exact in binary, so both are true ties, and ties go to the even digit:
  // 0.12 and 0.38.
  EXPECT_EQ(two.format(0.125), "0.12");
  EXPECT_EQ(two.format(0.375), "0.38");
  EXPECT_EQ(two.format(1234567.5), "1234567.50");
  EXPECT_EQ(two.format(int64_t{-3}), "-3.00");
  EXPECT_EQ(two.format(std::numeric_limits<double>::infinity()), "\u221e");
  EXPECT_EQ(two.format(std::nan("")), "NaN");
  auto none = VmUtils::createDecimalFormat(0);
  EXPECT_EQ(none.format(0.5), "0");
  EXPECT_EQ(none.format(1.5), "2");
  // This number has no exact double, so the integer overload must not convert through one.
  EXPECT_EQ(none.format(int64_t{9223372036854775807}), "9223372036854775807");
  // 1e300 has 301 integer digits; the point and three decimals bring it to 305 chars.
  EXPECT_EQ(VmUtils::createDecimalFormat(3).format(1e300).size(), 305u);
}

TEST(VmUtilsHelpersTest, FixedChecks) {
  EXPECT_NO_THROW(VmUtils::checkPositive(0));
  try {
    VmUtils::checkPositive(-1);
    FAIL();
  } catch (const VmException& e) {
    EXPECT_EQ(messageOf(e), "Expected a positive number, but got `-1`.");
  }
  EvaluationContext ctx;
  ctx.addSource("file:///test/c.vyl", "open class A\nclass B extends A\nclass C\n");
  VmTyped* module = ctx.load("file:///test/c.vyl");
  auto member = [&](const char* name) {
    return VmUtils::readMember(module, MemberKey(Identifier::get(std::string_view(name))));
  };
  VmClass* a = member("A").dyn<VmClass>();
  VmClass* b = member("B").dyn<VmClass>();
  VmClass* c = member("C").dyn<VmClass>();
  // A class's prototype is a typed object of that class.
  Value instanceOfA = Value::ofHeap(a->prototype());
  Value instanceOfB = Value::ofHeap(b->prototype());
  // On success the check returns the heap object of the value it was given.
  EXPECT_EQ(VmUtils::checkAmends(instanceOfB, a), instanceOfB.heap());  // a subclass of an open class
  EXPECT_EQ(VmUtils::checkAmends(instanceOfA, a), instanceOfA.heap());
  EXPECT_THROW(VmUtils::checkAmends(instanceOfA, c), VmException);
  EXPECT_THROW(VmUtils::checkAmends(Value::ofHeap(c->prototype()), b), VmException);
  try {
    VmUtils::checkAmends(Value::null(), b);
    FAIL();
  } catch (const VmException& e) {
    // `message()` gives the message key, whereas `messageOf` above gives the finished text.
    EXPECT_EQ(e.message(), "typeMismatchValue");
  }
  EXPECT_NO_THROW(VmUtils::checkIsInstantiable(b, nullptr));
  try {
    VmUtils::checkIsInstantiable(baseClass(BaseModule::ClassId::Any), nullptr);  // abstract and external
    FAIL();
  } catch (const VmException& e) {
    EXPECT_EQ(e.message(), "cannotInstantiateAbstractClass");  // abstract before external
  }
  try {
    // `Int` gets past the abstract check, so the external one is what refuses it.
    VmUtils::checkIsInstantiable(baseClass(BaseModule::ClassId::Int), nullptr);
    FAIL();
  } catch (const VmException& e) {
    EXPECT_EQ(e.message(), "cannotInstantiateExternalClass");
  }
}

}  // namespace
}  // namespace vyl::core::contexttest
