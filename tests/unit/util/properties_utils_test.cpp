// Tests of properties key and value escaping.
#include "core/util/properties/properties_utils.h"

#include <gtest/gtest.h>

namespace vyl::core::util::properties {
namespace {

// Units that no u"" literal can spell: lone surrogates, a pair in the wrong order, a high one last.
constexpr char16_t kLoneHigh[] = {u'x', 0xD800, u'y'};
constexpr char16_t kLoneLow[] = {0xDC00};
constexpr char16_t kReversed[] = {0xDE00, 0xD83D};
constexpr char16_t kHighLast[] = {0xD83D, 0xDE00, 0xD83D};

TEST(PropertiesUtilsTest, KeysAndValues) {
  struct Case {
    std::u16string_view text;
    bool isKey, restrict;
    std::string out;
  } cases[] = {
      {u"a b", true, false, "a\\ b"},
      {u"a b", false, false, "a b"},
      {u" x", false, false, "\\ x"},
      {u"  x", false, false, "\\  x"},
      {u" x", true, false, "\\ x"},
      {u"a=b:c", true, false, "a\\=b\\:c"},
      {u"a=b:c", false, false, "a\\=b\\:c"},
      {u"#note", false, false, "\\#note"},
      {u"!note", true, false, "\\!note"},
      {u"l\nf\tt\fr\r", true, false, "l\\nf\\tt\\fr\\r"},
      {u"back\\slash", false, false, "back\\\\slash"},
      {u"\u00e9", false, false, "\xc3\xa9"},
      {u"\u00e9", false, true, "\\u00E9"},
      {u"\U0001F600", true, true, "\\uD83D\\uDE00"},
      {u"\x01", false, false, "\x01"},
      {u"\x01\x7f", false, true, "\\u0001\\u007F"},
      {u"\t", false, true, "\\t"},
      {u"~ok~", true, true, "~ok~"},
      {u"", true, true, ""},
      {u"", false, false, ""},
      // A surrogate without its pair has no UTF-8 form: it is escaped whatever the charset.
      {std::u16string_view(kLoneHigh, 3), false, false, "x\\uD800y"},
      {std::u16string_view(kLoneHigh, 3), true, true, "x\\uD800y"},
      {std::u16string_view(kLoneLow, 1), true, false, "\\uDC00"},
      {std::u16string_view(kReversed, 2), false, false, "\\uDE00\\uD83D"},
      {std::u16string_view(kHighLast, 3), true, false, "\xf0\x9f\x98\x80\\uD83D"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PropertiesUtils::renderPropertiesKeyOrValue(c.text, c.isKey, c.restrict), c.out) << c.out;
}

}  // namespace
}  // namespace vyl::core::util::properties
