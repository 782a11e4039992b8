// Tests of XML name validation under XML 1.0 and XML 1.1.
#include "core/util/xml/xml_validator.h"

#include <gtest/gtest.h>

namespace vyl::core::util::xml {
namespace {

// Checks isValidName for XML 1.0 and 1.1, first on one table of names with a verdict per version,
// then at the edges of the character runs of 1.0. The validators come from a create function,
// which must also reject version strings it does not know.
TEST(XmlValidatorTest, Names) {
  const std::u16string pair = u"\U00010000";
  const std::u16string plane15 = u"\U000F0000";
  const std::u16string loneHigh(1, char16_t(0xD800));
  struct Case {
    std::u16string name;
    bool v10, v11;
  } cases[] = {
      {u"", false, false},
      {u"a", true, true},
      {u"_a", true, true},
      {u":a", true, true},
      {u"a-b.c", true, true},
      {u"a1", true, true},
      {u"1a", false, false},
      {u"-a", false, false},
      {u".a", false, false},
      {u"ab\u0300", true, true},
      {u"\u0300", false, false},
      {u"\u00f7", false, false},
      {u"a\u00f7", false, false},
      {u"\u0e46", false, true},
      {u"a\u0e46", true, true},
      {u"\u2070", false, true},
      {u"a\u203f", false, true},
      {u"\u00b7a", false, false},
      {u"a\u00b7", true, true},
      {u"\u3005", false, true},
      {u"\uac00\ud7a3", true, true},
      {u"\u4e2d\u6587", true, true},
      {pair, false, true},
      {u"a" + pair, false, true},
      {plane15, false, false},
      {loneHigh, false, false},
      {u"a" + loneHigh, false, false},
      {u"a b", false, false},
      {u"a\U0001F600", false, true},
  };
  const XmlValidator& v10 = XmlValidator::create("1.0");
  const XmlValidator& v11 = XmlValidator::create("1.1");
  EXPECT_EQ(&XmlValidator::create(u"1.1"), &v11);
  for (const auto& c : cases) {
    // c refers into the array, so the pointer difference is the row number from zero: a failure on
    // "1a" reports case 6.
    EXPECT_EQ(v10.isValidName(c.name), c.v10) << "1.0, case " << (&c - cases);
    EXPECT_EQ(v11.isValidName(c.name), c.v11) << "1.1, case " << (&c - cases);
  }
}

TEST(XmlValidatorTest, TableOfXml10FollowsTheRecommendation) {
  const XmlValidator& v10 = XmlValidator::create("1.0");
  // Run boundaries of Appendix B: the first and the last runs of each kind.
  EXPECT_TRUE(v10.isValidName(u"\u00c0\u00d6\u00d8"));
  EXPECT_FALSE(v10.isValidName(u"\u00d7"));
  EXPECT_TRUE(v10.isValidName(u"\u4e00\u9fa5\u3007\u3021\u3029"));
  EXPECT_FALSE(v10.isValidName(u"\u9fa6"));
  EXPECT_FALSE(v10.isValidName(u"\ud7a4"));
  EXPECT_TRUE(v10.isValidName(u"a\u0345\u3005\u0e4e"));
  // The leading a is a valid start, so the refusal comes from U+0346 itself, one past the accepted
  // U+0345.
  EXPECT_FALSE(v10.isValidName(u"a\u0346"));
}

TEST(XmlValidatorTest, UnknownVersionsAreInvalidArguments) {
  for (std::string_view version : {"1.2", "1", ""}) {
    try {
      XmlValidator::create(version);
      ADD_FAILURE() << version;
    } catch (const std::invalid_argument& e) {
      // The message has to be the rejected version itself, so for "" it is empty.
      EXPECT_EQ(std::string(e.what()), version);
    }
  }
}

}  // namespace
}  // namespace vyl::core::util::xml
