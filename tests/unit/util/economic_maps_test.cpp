// Insertion-ordered map and set helpers: order, in-place replacement, equality.
#include "core/util/economic_maps.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace vyl::core::util {
namespace {

using Map = EconomicMap<std::string, int>;

// Lists the entries in cursor order, which lets the tests compare position as well as content. The
// cursor starts before the first entry, so advance must succeed before a key or value is read; an
// empty map gives an empty vector.
std::vector<std::pair<std::string, int>> entriesOf(const Map& map) {
  std::vector<std::pair<std::string, int>> out;
  auto cursor = EconomicMaps::getEntries(map);
  while (cursor.advance()) out.emplace_back(cursor.getKey(), cursor.getValue());
  return out;
}

TEST(EconomicMaps, PutKeepsTheFirstPositionAndReturnsThePreviousValue) {
  Map map = EconomicMaps::create<Map>();
  EXPECT_EQ(EconomicMaps::put(map, "b", 1), std::nullopt);
  EXPECT_EQ(EconomicMaps::put(map, "a", 2), std::nullopt);
  // The second put of "b" hands back the replaced 1 and leaves "b" ahead of "a", so an update does
  // not move a key to the end.
  EXPECT_EQ(EconomicMaps::put(map, "b", 3), 1);
  EXPECT_EQ(entriesOf(map), (std::vector<std::pair<std::string, int>>{{"b", 3}, {"a", 2}}));
  EXPECT_EQ(EconomicMaps::size(map), 2);
  EXPECT_EQ(*EconomicMaps::get(map, "a"), 2);
  // get answers with a pointer, and null means absent. Check it before dereferencing when the key
  // may be missing.
  EXPECT_EQ(EconomicMaps::get(map, "c"), nullptr);
  EXPECT_TRUE(EconomicMaps::containsKey(map, "b"));
  EXPECT_FALSE(EconomicMaps::containsKey(map, "c"));
}

TEST(EconomicMaps, PutAllAppendsNewKeysAndReplacesPresentOnes) {
  Map target;
  EconomicMaps::put(target, "b", 1);
  EconomicMaps::put(target, "a", 2);
  Map source;
  EconomicMaps::put(source, "a", 20);
  EconomicMaps::put(source, "c", 30);
  // "a" exists in both maps: it takes the source's 20 but stays in second place, and only "c" is
  // appended.
  EconomicMaps::putAll(target, source);
  EXPECT_EQ(entriesOf(target), (std::vector<std::pair<std::string, int>>{{"b", 1}, {"a", 20}, {"c", 30}}));
}

TEST(EconomicMaps, EqualityIgnoresOrder) {
  Map ab = EconomicMaps::create<Map>(4);
  EconomicMaps::put(ab, "a", 1);
  EconomicMaps::put(ab, "b", 2);
  Map ba = EconomicMaps::create<Map>(5);  // sized up front, behaves the same
  EconomicMaps::put(ba, "b", 2);
  EconomicMaps::put(ba, "a", 1);
  // The unequal maps cover two separate causes: this one lacks a key, while ab3 has the same keys
  // and size but a different value under "b".
  Map a;
  EconomicMaps::put(a, "a", 1);
  Map ab3;
  EconomicMaps::put(ab3, "a", 1);
  EconomicMaps::put(ab3, "b", 3);
  EXPECT_TRUE(EconomicMaps::equals(ab, ba));
  EXPECT_FALSE(EconomicMaps::equals(ab, a));
  EXPECT_FALSE(EconomicMaps::equals(ab, ab3));
  EXPECT_TRUE(EconomicMaps::equals(ab, ab));
}

TEST(EconomicMaps, OfPutsFourEntriesInOrder) {
  // "name" is given twice on purpose: the later 4 replaces 2 in the slot of the first, so four
  // pairs leave three entries.
  Map map = EconomicMaps::of<Map>("_isXmlElement", 1, "name", 2, "attributes", 3, "name", 4);
  EXPECT_EQ(entriesOf(map), (std::vector<std::pair<std::string, int>>{{"_isXmlElement", 1}, {"name", 4}, {"attributes", 3}}));
}

TEST(EconomicSets, AddReportsWhetherTheElementWasNew) {
  auto set = EconomicSets::create<EconomicSet<std::string>>();
  EXPECT_TRUE(EconomicSets::add(set, "x"));
  EXPECT_FALSE(EconomicSets::add(set, "x"));
  EXPECT_TRUE(EconomicSets::add(set, "a"));
  EXPECT_EQ(set.size(), 2u);
  // "x" comes before "a", which shows insertion order rather than sorted order.
  EXPECT_EQ(*set.begin(), "x");
}

}  // namespace
}  // namespace vyl::core::util
