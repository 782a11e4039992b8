// The Jaro–Winkler similarity and the "did you mean" suggestions built on it.
#include <gtest/gtest.h>

#include <random>

#include "core/runtime/lookup_suggestions.h"
#include "core/util/string_similarity.h"

using namespace vyl::core;
using runtime::KeyLookupSuggestions;
using runtime::MemberLookupSuggestions;
using Kind = MemberLookupSuggestions::Kind;
using Member = MemberLookupSuggestions::Member;

TEST(StringSimilarity, Similarity) {
  util::StringSimilarity jw;
  struct Case {
    std::u16string_view first, second;
    double expected;
  };
  for (Case c : {
           Case{u"name", u"name", 1.0},
           {u"", u"", 1.0},
           {u"abc", u"xyz", 0.0},
           {u"", u"abc", 0.0},
           {u"abc", u"", 0.0},
           {u"martha", u"marhta", 0.9611111111111111},  // m 6, t 1, prefix 3, scale 0.1
           {u"nmae", u"name", 0.9249999999999999},
           {u"dixon", u"dicksonx", 0.8133333333333332},
           // Twenty units: the prefix scale is 1/20, and the prefix is not capped at four.
           {u"abcdefghijklmnopqrst", u"abcdefghijklmnopqrsz", 0.9983333333333333},
           {u"abdcefghijxy", u"abcdefghijKLMNOPQRST", 0.77},
       }) {
    EXPECT_DOUBLE_EQ(jw.similarity(c.first, c.second), c.expected) << std::string(c.first.begin(), c.first.end());
    EXPECT_DOUBLE_EQ(jw.similarity(c.second, c.first), c.expected);
  }
}

TEST(StringSimilarity, Matches) {
  auto m = util::StringSimilarity::matches(u"martha", u"marhta");
  EXPECT_EQ(m.matching, 6);
  EXPECT_EQ(m.transpositions, 1);
  EXPECT_EQ(m.prefix, 3);
  EXPECT_EQ(m.longerLength, 6);
  // A unit farther away than the window (half the longer length less one) does not match.
  m = util::StringSimilarity::matches(u"a", u"bbba");
  EXPECT_EQ(m.matching, 0);
  m = util::StringSimilarity::matches(u"ab", u"ba");
  EXPECT_EQ(m.matching, 0);  // window 0 for two units
  m = util::StringSimilarity::matches(u"abc", u"abdcefghijklmnopqrstu");
  EXPECT_EQ(m.prefix, 2);
  EXPECT_EQ(m.longerLength, 21);
}

TEST(StringSimilarity, LongStringsMatchAsTheWindowScanDoes) {
  // Each unit of the shorter string takes the first unmatched equal unit of the longer one
  // within its window; long strings (keys of a mapping, say) get the same matches.
  auto model = [](std::u16string_view s1, std::u16string_view s2) {
    std::u16string_view longer = s1.size() > s2.size() ? s1 : s2, shorter = s1.size() > s2.size() ? s2 : s1;
    int n = static_cast<int>(longer.size()), window = n < 2 ? 0 : n / 2 - 1;
    std::vector<bool> taken(longer.size());
    std::u16string fromShorter, fromLonger;
    for (int i = 0; i < static_cast<int>(shorter.size()); ++i) {
      for (int k = std::max(i - window, 0); k < std::min(i + window + 1, n); ++k) {
        if (!taken[k] && longer[k] == shorter[i]) {
          taken[k] = true;
          fromShorter += shorter[i];
          break;
        }
      }
    }
    for (int k = 0; k < n; ++k)
      if (taken[k]) fromLonger += longer[k];
    int differing = 0;
    for (size_t i = 0; i < fromShorter.size(); ++i) differing += fromShorter[i] != fromLonger[i];
    return std::pair<int, int>(static_cast<int>(fromShorter.size()), differing / 2);
  };
  std::mt19937 random(11);
  for (int round = 0; round < 2000; ++round) {
    int letters = 1 + static_cast<int>(random() % 4);
    std::u16string first, second;
    for (int i = static_cast<int>(random() % 400); i > 0; --i) first += static_cast<char16_t>(u'a' + random() % letters);
    if (round % 2) {
      second = first;  // a near miss: a few units changed and one dropped
      for (int e = static_cast<int>(random() % 5); e > 0 && !second.empty(); --e) second[random() % second.size()] = u'z';
      if (!second.empty()) second.erase(random() % second.size(), 1);
    } else {
      for (int i = static_cast<int>(random() % 400); i > 0; --i) second += static_cast<char16_t>(u'a' + random() % letters);
    }
    auto m = util::StringSimilarity::matches(first, second);
    EXPECT_EQ(std::pair(m.matching, m.transpositions), model(first, second)) << round;
  }
}

TEST(StringSimilarity, BoostOnlyAboveTheThreshold) {
  // dixon/dicksonx scores j = 2.3 / 3 before the boost.
  double j = (4.0 / 5 + 4.0 / 8 + 1) / 3;
  EXPECT_DOUBLE_EQ(util::StringSimilarity(j).similarity(u"dixon", u"dicksonx"), j);
  EXPECT_DOUBLE_EQ(util::StringSimilarity(0.7).similarity(u"dixon", u"dicksonx"), j + 0.1 * 2 * (1 - j));
}

namespace {
std::vector<std::string> signatures(const std::vector<MemberLookupSuggestions::Candidate>& cs) {
  std::vector<std::string> out;
  for (const auto& c : cs) out.push_back(c.toString());
  return out;
}
}  // namespace

TEST(MemberLookupSuggestions, SuggestionRules) {
  const std::vector<Member> properties = {{u"name", false, "name"},
                                          {u"size", false, "size"},
                                          {u"secret", true, "secret"},
                                          {u"", false, ""}};  // an element: no name
  struct Case {
    const char* what;
    std::u16string_view missing;
    int arity;
    bool localsAllowed;
    std::vector<std::string> offered;
  };
  for (const Case& c : {
           Case{"misspelt property", u"nmae", -1, false, {"name"}},
           {"function property called with an argument", u"size", 1, false, {"size.apply(...)"}},
           {"function property called without arguments", u"size", 0, false, {"size"}},
           {"the very property read again", u"size", -1, false, {}},
           {"local member on the lexical walk", u"secrat", -1, true, {"secret"}},
           {"local member on an explicit receiver", u"secrat", -1, false, {}},
           {"nothing close", u"zzz", -1, true, {}},
       }) {
    MemberLookupSuggestions s(c.missing, {}, c.arity);
    s.addPropertyCandidates(properties, c.localsAllowed);
    EXPECT_EQ(signatures(s.sorted()), c.offered) << c.what;
  }
}

TEST(MemberLookupSuggestions, MethodsAndKinds) {
  const std::vector<Member> methods = {{u"foo", false, "foo(a)", 1}, {u"fooo", false, "fooo()", 0}};
  // Reading the property foo where only a method foo exists offers nothing for foo.
  MemberLookupSuggestions read(u"foo", {}, -1);
  read.addMethodCandidates(methods, false);
  EXPECT_EQ(signatures(read.sorted()), std::vector<std::string>{"fooo()"});
  // Properties only: methods are not offered at all.
  MemberLookupSuggestions propertiesOnly(u"foo", {.properties = true, .methods = false}, -1);
  propertiesOnly.addMethodCandidates(methods, false);
  EXPECT_TRUE(propertiesOnly.sorted().empty());
  // Calling foo with one argument: the method of that name, by its `apply` form.
  MemberLookupSuggestions call(u"foo", {}, 1);
  call.addMethodCandidates(methods, false);
  EXPECT_EQ(signatures(call.sorted()), (std::vector<std::string>{"foo(a).apply(...)", "fooo()"}));
}

TEST(MemberLookupSuggestions, OrderAndDuplicates) {
  // Equal names score equally: the smaller arity difference first, then the first found.
  MemberLookupSuggestions s(u"bar", {}, 2);
  const std::vector<Member> methods = {{u"baz", false, "baz(a)", 1}, {u"bay", false, "bay(a, b, c, d)", 4},
                                       {u"bax", false, "bax(a, b)", 2}, {u"baw", false, "baw(a)", 1}};
  s.addMethodCandidates(methods, false);
  // The same kind and name again keeps the first one found.
  s.addIfSimilar({u"baz", false, "baz(other)", 9}, Kind::METHOD, 9, false);
  // A property of the same name is another candidate.
  s.addIfSimilar({u"baz", false, "baz"}, Kind::PROPERTY, -1, false);
  auto sorted = s.sorted();
  EXPECT_EQ(signatures(sorted), (std::vector<std::string>{"bax(a, b)", "baz(a)", "baw(a)", "bay(a, b, c, d)", "baz"}));
  EXPECT_EQ(sorted[0].arityDifference, 0);
  EXPECT_EQ(sorted[4].kind, Kind::PROPERTY);
  EXPECT_EQ(sorted[4].arityDifference, 3);
  EXPECT_EQ(sorted[1].name, "baz");
}

TEST(KeyLookupSuggestions, ScoresStringKeysInOrder) {
  std::vector<std::u16string_view> keys = {u"zeta", u"ab", u"abcdefghijKLMNOPQRST", u"abcdefghijKLMNOPQRSU", u"foo"};
  auto found = KeyLookupSuggestions::forKeys(keys, u"abdcefghijxy");
  ASSERT_EQ(found.size(), 2u);  // exactly 0.77 is accepted
  EXPECT_EQ(found[0].key, u"abcdefghijKLMNOPQRST");
  EXPECT_EQ(found[1].key, u"abcdefghijKLMNOPQRSU");  // equal score: the map's order
  EXPECT_DOUBLE_EQ(found[0].similarity, 0.77);
  EXPECT_TRUE(KeyLookupSuggestions::forKeys(keys, u"abdcefghijxyz").empty());  // 0.75 is not
  auto best = KeyLookupSuggestions::forKeys(std::vector<std::u16string_view>{u"fou", u"fo", u"foo"}, u"foo");
  ASSERT_EQ(best.size(), 3u);
  EXPECT_EQ(best[0].key, u"foo");
  EXPECT_TRUE(KeyLookupSuggestions::forKeys({}, u"foo").empty());
}
