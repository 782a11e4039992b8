// The literal search over code units gives the standard searches' answers, long patterns included.
#include "core/util/unit_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace vyl::core::util {
namespace {

constexpr std::size_t npos = std::u16string_view::npos;

// Texts over two or three units with long runs, so that long patterns nearly occur everywhere and
// occur overlapping; surrogates among them, which the search treats as any other unit.
std::u16string generated(std::mt19937& random, std::size_t length) {
  static constexpr char16_t kUnits[] = {u'a', u'a', u'a', u'b', 0xD83D, 0xDE00};
  std::u16string s;
  std::uniform_int_distribution<int> unit(0, 5), run(1, 40);
  while (s.size() < length) s.append(static_cast<std::size_t>(run(random)), kUnits[unit(random)]);
  s.resize(length);
  return s;
}

TEST(UnitSearchTest, AgreesWithTheStandardSearches) {
  std::mt19937 random(20261221);
  for (int round = 0; round < 3000; ++round) {
    std::u16string text = generated(random, std::uniform_int_distribution<std::size_t>(0, 400)(random));
    std::u16string pattern;
    if (!text.empty() && round % 2 == 0) {
      // A piece of the text, so that it occurs, sometimes with one unit changed.
      std::size_t from = std::uniform_int_distribution<std::size_t>(0, text.size() - 1)(random);
      pattern = text.substr(from, std::uniform_int_distribution<std::size_t>(1, 120)(random));
      if (round % 4 == 0) pattern.back() = pattern.back() == u'a' ? u'b' : u'a';
    } else {
      pattern = generated(random, std::uniform_int_distribution<std::size_t>(0, 120)(random));
    }
    std::u16string_view t(text), p(pattern);
    SCOPED_TRACE(testing::Message() << "round " << round << ", text " << t.size() << ", pattern " << p.size());
    EXPECT_EQ(rfindUnits(t, p), t.rfind(p));
    for (std::size_t from : {std::size_t{0}, t.size() / 3, t.size(), t.size() + 1}) {
      EXPECT_EQ(findUnits(t, p, from), t.find(p, from)) << "from " << from;
    }
  }
}

TEST(UnitSearchTest, LongPatternAtTheEdgesAndBeyondTheText) {
  const std::u16string a(100, u'a');
  const std::u16string ab = a + u"b";
  EXPECT_EQ(findUnits(a + ab, ab), 100u);
  EXPECT_EQ(rfindUnits(ab + a, ab), 0u);
  EXPECT_EQ(findUnits(ab + ab, ab, 1), 101u);
  EXPECT_EQ(rfindUnits(a + a, a), 100u);
  EXPECT_EQ(findUnits(a + a, a, 101), npos);
  EXPECT_EQ(findUnits(a, ab), npos);
  EXPECT_EQ(rfindUnits(a, ab), npos);
  EXPECT_EQ(findUnits(a, u"", 100), 100u);
  EXPECT_EQ(rfindUnits(a, u""), 100u);
}

}  // namespace
}  // namespace vyl::core::util
