// The bulk ASCII conversions at the text's edges: every length around the sixteen-unit blocks,
// with a non-ASCII unit at every place, agrees with a unit-by-unit reading, and so do the String
// conversions built on them.
#include "core/util/ascii_units.h"

#include <gtest/gtest.h>

#include <string>

#include "core/runtime/vm_string.h"

namespace vyl::core::util {
namespace {

std::string asciiText(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(0x20 + (i * 7) % 0x5F));
  return s;
}

template <class Unit>
size_t modelRun(const std::basic_string<Unit>& s) {
  size_t i = 0;
  while (i < s.size() && static_cast<std::make_unsigned_t<Unit>>(s[i]) < 0x80) ++i;
  return i;
}

TEST(AsciiUnits, TheAsciiRunStopsAtTheFirstUnitAboveAsciiWhereverItLies) {
  for (size_t n = 0; n <= 50; ++n) {
    const std::string bytes = asciiText(n);
    const std::u16string units(bytes.begin(), bytes.end());
    EXPECT_EQ(asciiRun(bytes.data(), n), n);
    EXPECT_EQ(asciiRun(units.data(), n), n);
    for (size_t at = 0; at < n; ++at) {
      // The lowest and highest values above ASCII, in a byte and in a unit.
      for (unsigned char b : {0x80, 0xC3, 0xFF}) {
        std::string withByte = bytes;
        withByte[at] = static_cast<char>(b);
        EXPECT_EQ(asciiRun(withByte.data(), n), modelRun(withByte)) << n << " " << at;
      }
      for (char16_t u : {u'\u0080', u'\u00FF', u'\u0100', u'\u7F00', static_cast<char16_t>(0xD83D), u'\uFFFF'}) {
        std::u16string withUnit = units;
        withUnit[at] = u;
        EXPECT_EQ(asciiRun(withUnit.data(), n), at) << n << " " << at;
      }
    }
  }
}

// Texts of every length around the words and blocks that are read, with the unit asked for at
// every place, or only units that share a byte with it; and nothing past the end counts.
TEST(AsciiUnits, AUnitIsFoundWhereverItLiesAndLookalikesAreNot) {
  struct Case {
    char16_t unit;
    std::u16string lookalikes;
  } cases[] = {
      {u'\n', {u'x', char16_t(0x010A), char16_t(0x0A00), char16_t(0x0A0A), char16_t(0x000B), char16_t(0x0009)}},
      {char16_t(0xD83D), {char16_t(0xD83E), char16_t(0x3DD8), char16_t(0x003D), char16_t(0xD800)}},
      {char16_t(0), {u'a', char16_t(0x0100), char16_t(0x8000)}},
  };
  for (const Case& c : cases) {
    for (size_t n = 0; n <= 40; ++n) {
      for (char16_t lookalike : c.lookalikes) {
        std::u16string text(n, lookalike);
        text.push_back(c.unit);  // just past the end
        EXPECT_FALSE(holdsUnit(text.data(), n, c.unit)) << n << " " << int(lookalike);
        for (size_t at = 0; at < n; ++at) {
          std::u16string with = text;
          with[at] = c.unit;
          ASSERT_TRUE(holdsUnit(with.data(), n, c.unit)) << n << " " << at << " " << int(lookalike);
        }
      }
    }
  }
}

TEST(AsciiUnits, WideningAndNarrowingKeepEveryUnitAndTouchNothingPastTheEnd) {
  for (size_t n = 0; n <= 50; ++n) {
    std::string bytes = asciiText(n);
    if (n > 3) bytes[n - 2] = static_cast<char>(0xE9);  // a byte above ASCII widens to its value
    std::u16string wide(n + 1, u'#');
    widenBytes(bytes.data(), wide.data(), n);
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(wide[i], static_cast<unsigned char>(bytes[i])) << n << " " << i;
    EXPECT_EQ(wide[n], u'#');
    std::string narrow(n + 1, '#');
    narrowUnits(wide.data(), narrow.data(), n);
    EXPECT_EQ(narrow.substr(0, n), bytes);
    EXPECT_EQ(narrow[n], '#');
  }
}

TEST(AsciiUnits, StringsMadeFromTextAndWrittenBackAgreeAtEveryLength) {
  using runtime::VmString;
  for (size_t n = 0; n <= 70; n += 1) {
    const std::string ascii = asciiText(n);
    auto s = VmString::fromUtf8(ascii);
    ASSERT_EQ(s->length(), n);
    EXPECT_TRUE(s->isAscii());
    EXPECT_EQ(s->toUtf8(), ascii);
    // A character of two bytes (one unit) and one outside the BMP (two units) in the middle.
    const std::string mixed = ascii.substr(0, n / 2) + "\xC3\xA9" + ascii.substr(n / 2) + "\xF0\x9F\x98\x80" + ascii;
    auto m = VmString::fromUtf8(mixed);
    EXPECT_FALSE(m->isAscii());
    EXPECT_EQ(m->length(), 2 * n + 3);
    EXPECT_EQ(m->view()[n / 2], u'\u00E9');
    EXPECT_EQ(m->toUtf8(), mixed);
  }
}

}  // namespace
}  // namespace vyl::core::util
