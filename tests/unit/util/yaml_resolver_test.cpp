// Tests of the YAML scalar resolvers: the tables per mode and the hand-written matchers.
#include "core/util/yaml/yaml_resolver.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <memory>

namespace vyl::core::util::yaml {
namespace {

// Checks how plain YAML scalars resolve to tags in the modes compat, 1.1 and 1.2. A table fixes
// the tag of chosen texts per mode, and further tests cover resolver lookup and the tuples a
// resolver keeps per first character. The last test runs the hand-written matchers against ICU's
// regex engine, which takes each matcher's own pattern text as the reference.
struct Case {
  std::string_view value;
  YamlTag compat, v11, v12;
};

constexpr YamlTag N = YamlTag::Null, B = YamlTag::Bool, I = YamlTag::Int, F = YamlTag::Float, S = YamlTag::Str;

TEST(YamlResolverTest, TablesPerMode) {
  const Case cases[] = {
      {"", N, N, N},           {"~", N, N, N},          {"null", N, N, N},       {"Null", N, N, N},
      {"nULL", S, S, S},       {"yes", B, B, S},        {"y", B, B, S},          {"on", B, B, S},
      {"OFF", B, B, S},        {"n", B, B, S},          {"True", B, B, B},       {"FALSE", B, B, B},
      {"017", I, I, I},        {"0x1F", I, I, I},       {"0o17", I, S, I},       {"0b101", I, I, S},
      {"1_000", I, I, S},      {"+0x1F", I, I, S},      {"-12", I, I, I},        {"1:30", S, I, S},
      {"190:20:30.15", S, F, S}, {"1e5", F, S, F},      {"1.0e5", F, S, F},      {"1.0e+5", F, F, F},
      {"1.", F, F, F},         {".5", F, F, F},         {".inf", F, F, F},       {"-.inf", F, F, F},
      {".NaN", F, F, F},       {"+.nan", S, S, S},      {"08", F, S, I},         {".", S, F, S},
      {"0", I, I, I},          {"-0", I, I, I},         {"abc", S, S, S},        {"\xc3\xa9", S, S, S},
      {"1:60", S, S, S},       {"0x", S, S, S},         {"-", S, S, S},          {"._5", F, F, S},
  };
  // The same text may change its tag with the mode: "1:30" is a base-60 integer in 1.1 alone,
  // while "1:60" is a string in all three because 60 is no base-60 digit.
  for (const auto& c : cases) {
    EXPECT_EQ(YamlUtils::getScalarResolver("compat").resolve(c.value, true), c.compat) << c.value << " compat";
    EXPECT_EQ(YamlUtils::getScalarResolver("1.1").resolve(c.value, true), c.v11) << c.value << " 1.1";
    EXPECT_EQ(YamlUtils::getScalarResolver("1.2").resolve(c.value, true), c.v12) << c.value << " 1.2";
  }
}

TEST(YamlResolverTest, QuotedOrTaggedScalarsAreStrings) {
  for (std::string_view mode : {"compat", "1.1", "1.2"}) {
    EXPECT_EQ(YamlUtils::getScalarResolver(mode).resolve("123", false), S);
    // An empty scalar is null only when plain; with false as the second argument it stays a
    // string.
    EXPECT_EQ(YamlUtils::getScalarResolver(mode).resolve("", false), S);
  }
  // Comparing addresses shows that the lookup hands out the shared instance and not an equal copy.
  EXPECT_EQ(&YamlUtils::getScalarResolver("1.2"), &Yaml12Resolver::instance());
  EXPECT_EQ(&YamlUtils::getScalarResolver(u"compat"), &YamlCompatParserResolver::instance());
  try {
    YamlUtils::getScalarResolver("yaml");
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "yaml");
  }
}

TEST(YamlResolverTest, TuplesCompareByTagAndExpressionIdentity) {
  const auto& compat = YamlCompatParserResolver::instance();
  const auto& nTuples = compat.tuplesFor('n');
  // Two candidates start with n, null before bool. The size is asserted because the lines below
  // index both.
  ASSERT_EQ(nTuples.size(), 2u);
  EXPECT_EQ(nTuples[0].tag, N);
  EXPECT_EQ(nTuples[1].tag, B);
  EXPECT_EQ(nTuples[0], Yaml11Resolver::instance().tuplesFor('N')[0]);
  EXPECT_FALSE(nTuples[1] == Yaml12Resolver::instance().tuplesFor('t')[0]);
  EXPECT_EQ(nTuples[0].toString(), "Tuple tag=tag:yaml.org,2002:null regexp=~|null|Null|NULL");
  // This pair was found equal above, so its hashes must be equal too.
  EXPECT_EQ(nTuples[0].hash(), Yaml11Resolver::instance().tuplesFor('N')[0].hash());
  EXPECT_TRUE(Yaml12Resolver::instance().tuplesFor('y').empty());
  EXPECT_EQ(compat.tuplesFor(0).size(), 1u);
}

// Whether the whole text matches the expression, in the project's regular-expression engine.
class Expression {
 public:
  explicit Expression(std::string_view pattern) {
    UErrorCode status = U_ZERO_ERROR;
    pattern_.reset(icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), 0, status));
    EXPECT_TRUE(U_SUCCESS(status)) << pattern;
  }
  bool matchesWhole(const std::string& text) const {
    UErrorCode status = U_ZERO_ERROR;
    // The matcher refers to this string without copying it, so the string has to be declared first
    // and outlive the matcher.
    icu::UnicodeString input = icu::UnicodeString::fromUTF8(text);
    std::unique_ptr<icu::RegexMatcher> m(pattern_->matcher(input, status));
    return m->matches(status);
  }

 private:
  std::unique_ptr<icu::RegexPattern> pattern_;
};

// Each hand-written matcher agrees with its expression, run by the regex engine, on every scalar up
// to four characters long over the characters that matter to the expressions, and on longer
// random ones.
TEST(YamlResolverTest, MatchersAgreeWithTheirExpressions) {
  const ScalarPattern* patterns[] = {
      &ScalarPatterns::intCompat(), &ScalarPatterns::floatCompat(), &ScalarPatterns::int11(),
      &ScalarPatterns::float11(),   &ScalarPatterns::int12(),       &ScalarPatterns::float12(),
  };
  const std::string alphabet = "0159_.:+-eEoxbiF";
  // Seeds that the generator below cannot spell or reach, such as ".inf", whose n is not in the
  // alphabet, or "0b1_0", which has five characters.
  std::vector<std::string> corpus = {"", ".inf", "-.Inf", "+.INF", ".nan", ".NaN", "+.nan", "1:2:3:4.5",
                                     "12:345", "1_2:0_5", "0b1_0", "0x_", "0o7_"};
  std::string s;
  std::function<void(size_t)> grow = [&](size_t left) {
    // Adding s before the length check puts every prefix into the corpus, the empty one included.
    // With 16 characters and depth 4 that makes 1 + 16 + 256 + 4096 + 65536 = 69905 texts.
    corpus.push_back(s);
    if (left == 0) return;
    for (char c : alphabet) {
      s.push_back(c);
      grow(left - 1);
      // s is shared by all levels of the recursion, so each level must take back its character
      // before trying the next.
      s.pop_back();
    }
  };
  grow(4);
  std::mt19937 random(20240611);
  for (int i = 0; i < 20000; ++i) {
    // Lengths run from 5 to 12, starting where the exhaustive part ends. The fixed seed gives the
    // same texts on each run, so a failure can be repeated.
    std::string r(5 + random() % 8, ' ');
    for (char& c : r) c = alphabet[random() % alphabet.size()];
    corpus.push_back(r);
  }
  for (const auto* p : patterns) {
    Expression re(p->pattern());
    size_t matched = 0;
    for (const auto& v : corpus) {
      bool expected = re.matchesWhole(v);
      matched += expected;
      ASSERT_EQ(p->matches(v), expected) << p->pattern() << " on `" << v << "`";
    }
    // A matcher and an expression that both refuse everything would agree as well, so some real
    // matches are required.
    EXPECT_GT(matched, 10u) << p->pattern();
  }
  const ScalarPattern* wordPatterns[] = {&ScalarPatterns::null(), &ScalarPatterns::bool11(), &ScalarPatterns::bool12(),
                                         &ScalarPatterns::empty()};
  for (const auto* p : wordPatterns) {
    Expression re(p->pattern());
    // The word patterns get their own list because the alphabet above lacks letters such as n and
    // u. It mixes reserved words with near misses in case or length, such as "yES" and "nul".
    for (std::string w : {"", "~", "null", "Null", "NULL", "nul", "y", "Yes", "yES", "off", "OFF", "True", "tRUE", "N"})
      EXPECT_EQ(p->matches(w), re.matchesWhole(w)) << p->pattern() << " on `" << w << "`";
  }
}

}  // namespace
}  // namespace vyl::core::util::yaml
