// Semantic versions: parsing, failures, precedence, equality and text form.
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/version.h"

namespace vyl::core {
namespace {

// Checks how version texts are parsed, refused, ordered, compared for equality and printed. The
// order tests walk a rising chain and compare each neighbouring pair in both directions, so a
// comparison that is right only one way round fails. Ordering and equality are separate relations
// here: two versions can compare as 0 and still be unequal.
TEST(VersionTest, ParsesPartsAndPrintsWithoutLeadingZeros) {
  Version v = Version::parse("1.2.3");
  EXPECT_EQ(v.major(), 1);
  EXPECT_EQ(v.minor(), 2);
  EXPECT_EQ(v.patch(), 3);
  EXPECT_FALSE(v.preRelease());
  EXPECT_FALSE(v.build());
  EXPECT_EQ(Version::parse("01.02.03").toString(), "1.2.3");
  EXPECT_EQ(Version::parse("01.02.03"), v);
  Version a = Version::parse("1.2.3-alpha+build+x");
  EXPECT_EQ(*a.preRelease(), "alpha");
  EXPECT_EQ(*a.build(), "build+x");
  Version b = Version::parse("1.2.3+build-x");
  EXPECT_FALSE(b.preRelease());
  EXPECT_EQ(*b.build(), "build-x");
  EXPECT_EQ(Version::parse("2147483647.0.0").major(), 2147483647);
}

TEST(VersionTest, RefusesMalformedAndTooLargeTexts) {
  for (const char* text : {"1.2", "v1.2.3", " 1.2.3", "1.2.3-", "1.2.3+", "1.2.3.4", "1.2.3+a\nb"}) {
    try {
      Version::parse(text);
      ADD_FAILURE() << text;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(e.what(), "`" + std::string(text) + "` could not be parsed as a semantic version number.");
    }
    EXPECT_FALSE(Version::parseOrNull(text));
  }
  // These have the right form but a part beyond the 32-bit range. 2147483648 is one above the
  // largest accepted value, and the message differs from that for malformed text.
  for (const char* text : {"2147483648.0.0", "1.2.99999999999"}) {
    try {
      Version::parse(text);
      ADD_FAILURE() << text;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(e.what(), "`" + std::string(text) + "` is too large to fit into a Version.");
    }
  }
}

TEST(VersionTest, OrdersByPrecedence) {
  // Each step tests one rule: more identifiers rank higher (alpha, alpha.1), numbers rank below
  // texts (1, beta), numbers compare by value (2, 11), and a release ranks above its pre-releases.
  const char* chain[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                         "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "1.0.1", "1.1.0", "2.0.0"};
  for (size_t i = 0; i + 1 < std::size(chain); ++i) {
    EXPECT_LT(Version::parse(chain[i]).compareTo(Version::parse(chain[i + 1])), 0) << chain[i];
    EXPECT_GT(Version::parse(chain[i + 1]).compareTo(Version::parse(chain[i])), 0) << chain[i];
  }
  // Both have the value one, so the order shows that a leading zero keeps an identifier from
  // comparing as a number.
  EXPECT_LT(Version::parse("1.0.0-1").compareTo(Version::parse("1.0.0-01")), 0);
  // Texts compare by character code: A is 65, a is 97.
  EXPECT_LT(Version::parse("1.0.0-Alpha").compareTo(Version::parse("1.0.0-alpha")), 0);
  Version empty = Version::parse("1.0.0-a..b");
  ASSERT_EQ(empty.getPreReleaseIdentifiers().size(), 3u);
  EXPECT_EQ(*empty.getPreReleaseIdentifiers()[1].text, "");
  // The empty identifier between the dots is kept and counts as text: above the number 5, below
  // the longer text x.
  EXPECT_GT(Version::parse("1.0.0-a..b").compareTo(Version::parse("1.0.0-a.5.b")), 0);
  EXPECT_LT(Version::parse("1.0.0-a..b").compareTo(Version::parse("1.0.0-a.x.b")), 0);
}

// Numeric identifiers too large for 64 bits are still numbers: above every 64-bit number and
// below every text, and ordered by value among themselves.
TEST(VersionTest, NumericIdentifiersBeyondSixtyFourBitsOrderByValue) {
  // 9223372036854775807 is the largest signed 64-bit value. The step from twenty nines to a one
  // with twenty zeros would come out reversed if digits were compared as plain text.
  const char* chain[] = {"1.0.0-9", "1.0.0-9223372036854775807", "1.0.0-9223372036854775808",
                         "1.0.0-99999999999999999999", "1.0.0-100000000000000000000",
                         "1.0.0-100000000000000000001", "1.0.0-0a", "1.0.0-a"};
  for (size_t i = 0; i + 1 < std::size(chain); ++i) {
    EXPECT_LT(Version::parse(chain[i]).compareTo(Version::parse(chain[i + 1])), 0) << chain[i];
    EXPECT_GT(Version::parse(chain[i + 1]).compareTo(Version::parse(chain[i])), 0) << chain[i];
  }
  Version big = Version::parse("1.0.0-100000000000000000000.1");
  EXPECT_EQ(big.compareTo(Version::parse("1.0.0-100000000000000000000.1")), 0);
  ASSERT_EQ(big.getPreReleaseIdentifiers().size(), 2u);
  // No text is stored, so the oversized identifier is still marked as a number.
  EXPECT_FALSE(big.getPreReleaseIdentifiers()[0].text);
}

TEST(VersionTest, BuildAndTrailingDotsTakeNoPartInOrder) {
  Version a = Version::parse("1.0.0+a");
  Version b = Version::parse("1.0.0+b");
  EXPECT_EQ(a.compareTo(b), 0);
  EXPECT_EQ(a, b);
  // Equal versions must hash alike, so the hash has to leave out the build part as equality does.
  EXPECT_EQ(a.hashCode(), b.hashCode());
  EXPECT_NE(a.toString(), b.toString());
  Version rcDot = Version::parse("1.0.0-rc.");
  Version rc = Version::parse("1.0.0-rc");
  EXPECT_EQ(rcDot.compareTo(rc), 0);
  // Order ignores the trailing dot but equality does not, so a result of 0 from compareTo must not
  // be taken for equality.
  EXPECT_NE(rcDot, rc);
}

// The main point is that current returns without throwing.
TEST(VersionTest, RunningVersionParses) { EXPECT_GE(Version::current().major(), 0); }

}  // namespace
}  // namespace vyl::core
