// Persistent hash maps and sets: oracle runs against the standard containers, transients, key order.
#include "core/util/champ.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/util/rrb_tree.h"
#include "tracked_element.h"

namespace vyl::core::util {
namespace {

using testing::Tracked;
using testing::TrackedHash;
using testing::WeakTrackedHash;

// Copies a map or a transient into a sorted std::map so that it can be compared whole. The emplace
// fails on a key already copied, so an entry that iteration yields twice is reported instead of
// being silently merged.
template <class Map>
std::map<int, int> contentsOf(const Map& map) {
  std::map<int, int> out;
  for (const auto& [key, value] : map) {
    EXPECT_TRUE(out.emplace(key.value(), value.value()).second) << "key " << key.value() << " seen twice";
  }
  return out;
}

std::map<int, int> sorted(const std::unordered_map<int, int>& oracle) { return {oracle.begin(), oracle.end()}; }

// Compares size, then the full contents by iteration, then single lookups, because iteration and
// get can go wrong independently. An ASSERT only returns from this function, so callers wrap the
// call in ASSERT_NO_FATAL_FAILURE to stop as well.
template <class Map>
void expectSameMap(const Map& map, const std::unordered_map<int, int>& oracle, int probeLimit) {
  ASSERT_EQ(map.size(), static_cast<int>(oracle.size()));
  ASSERT_EQ(contentsOf(map), sorted(oracle));
  // The probes run -3, 14, 31 and so on. The tests put no negative key, so -3 is absent in every
  // call, and get must answer null for it.
  for (int key = -3; key < probeLimit; key += 17) {  // absent keys too
    const auto* value = map.get(Tracked(key));
    auto it = oracle.find(key);
    if (it == oracle.end()) {
      ASSERT_EQ(value, nullptr) << key;
    } else {
      ASSERT_NE(value, nullptr) << key;
      ASSERT_EQ(value->value(), it->second) << key;
    }
  }
}

// Keeps six independent versions, each a persistent map beside a standard map that gets the same
// changes. Each step picks a version, applies a random operation to both, and checks that the map
// as it was before the step still reads the same. Hash decides how often keys collide.
template <class Hash>
void runMapOracle(unsigned seed) {
  using Map = ChampMap<Tracked, Tracked, Hash>;
  // The count is taken outside the inner block, so that all versions, snapshots and transients are
  // destroyed before it is compared at the end.
  const std::int64_t liveBefore = Tracked::live();
  {
    std::mt19937 random(seed);
    // Gives 0 to n - 1; n must be positive, since it is the divisor.
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const int keys = 800;
    std::vector<std::pair<Map, std::unordered_map<int, int>>> versions(6);
    for (int step = 0; step < 2000; ++step) {
      // The names are bound by reference, so assigning to map or oracle below replaces the pair
      // stored in the chosen slot.
      auto& [map, oracle] = versions[below(6)];
      const auto before = std::make_pair(map, oracle);
      // Of ten values, 0 to 4 put, 5 to 7 remove, 8 goes through a transient and 9 rebuilds the
      // map, so the maps tend to grow while removals still hit many present keys.
      const int op = below(10);
      if (op < 5) {
        const int key = below(keys);
        const int value = below(1000000);
        map = map.put(Tracked(key), Tracked(value));
        oracle[key] = value;
      } else if (op < 8) {
        const int key = below(keys);
        map = map.without(Tracked(key));
        oracle.erase(key);
      } else if (op == 8) {  // a transient from the map, filled in place, then frozen twice
        auto transient = map.mutableCopy();
        const int count = below(200);
        for (int k = 0; k < count; ++k) {
          const int key = below(keys);
          const int value = below(1000000);
          // Must be read before the oracle is written, since the transient's put answers whether
          // the key was new, not whether the value changed.
          const bool isNew = oracle.find(key) == oracle.end();
          ASSERT_EQ(transient.put(Tracked(key), Tracked(value)), isNew);
          oracle[key] = value;
          if (k == count / 2) {  // an early snapshot must not see later puts
            Map early = transient.immutable();
            auto earlyOracle = oracle;
            // The key is 800 or more, outside the range of the random keys, so the oracle's random
            // changes never touch it. The oracle receives it only after the early snapshot has
            // been compared with its own copy.
            transient.put(Tracked(keys + k), Tracked(0));
            ASSERT_NO_FATAL_FAILURE(expectSameMap(early, earlyOracle, keys));
            oracle[keys + k] = 0;
          }
        }
        // The transient is still readable after the snapshot was taken from it, and must hold both
        // the earlier and the later puts.
        ASSERT_NO_FATAL_FAILURE(expectSameMap(transient, oracle, keys));
        map = transient.immutable();
      } else {  // the same entries put in another order make an equal map with the same hash
        auto rebuilt = typename Map::Transient();
        std::vector<std::pair<int, int>> entries(oracle.begin(), oracle.end());
        std::shuffle(entries.begin(), entries.end(), random);
        for (const auto& [key, value] : entries) rebuilt.put(Tracked(key), Tracked(value));
        Map other = rebuilt.immutable();
        // The hash functions for keys and values are passed to hashCode, so the run with colliding
        // hashes also uses TrackedHash here, whatever hash places the entries.
        auto valueHash = [](const Tracked& t) { return TrackedHash{}(t); };
        ASSERT_TRUE(map.equals(other));
        ASSERT_EQ(map.hashCode(TrackedHash{}, valueHash), other.hashCode(TrackedHash{}, valueHash));
        // An empty map has no front entry to change. Otherwise -1 is a value no put uses, so the
        // first changed map differs in one value at equal size, and the second differs in size.
        if (!oracle.empty()) {
          const int key = entries.front().first;
          ASSERT_FALSE(map.equals(other.put(Tracked(key), Tracked(-1))));
          ASSERT_FALSE(map.equals(other.without(Tracked(key))));
          ASSERT_TRUE(map.containsValue(Tracked(entries.front().second)));
        }
        ASSERT_FALSE(map.containsValue(Tracked(-5)));
      }
      // Catches an operation that wrote into nodes shared with the older map. It also checks the
      // result of earlier steps, because a version's last result becomes the "before" of the next
      // step that picks it.
      ASSERT_NO_FATAL_FAILURE(expectSameMap(before.first, before.second, keys)) << "an old version changed at " << step;
      if (step % 10 == 0) {
        ASSERT_NO_FATAL_FAILURE(expectSameMap(map, oracle, keys)) << "step " << step;
      }
    }
    for (const auto& [map, oracle] : versions) ASSERT_NO_FATAL_FAILURE(expectSameMap(map, oracle, keys));
  }
  EXPECT_EQ(Tracked::live(), liveBefore) << "entries leaked or destroyed too often";
  EXPECT_EQ(Tracked::misuses(), 0);
}

TEST(ChampMap, MatchesUnorderedMapWithAGoodHash) { runMapOracle<TrackedHash>(11); }
TEST(ChampMap, MatchesUnorderedMapWithCollidingHashes) { runMapOracle<WeakTrackedHash>(12); }

// The same scheme as the map run, with four versions of a set and elements from 0 to 699.
template <class Hash>
void runSetOracle(unsigned seed) {
  using Set = ChampSet<Tracked, Hash>;
  const std::int64_t liveBefore = Tracked::live();
  {
    std::mt19937 random(seed);
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    auto same = [](const Set& set, const std::unordered_set<int>& oracle) {
      ASSERT_EQ(set.size(), static_cast<int>(oracle.size()));
      std::set<int> seen;
      for (const Tracked& element : set) ASSERT_TRUE(seen.insert(element.value()).second);
      ASSERT_EQ(seen, std::set<int>(oracle.begin(), oracle.end()));
      // The probes go from -2 in steps of 13 and end with 700 and 713. Those three are never
      // inserted, so absent elements are tested below and above the range.
      for (int k = -2; k < 720; k += 13) ASSERT_EQ(set.contains(Tracked(k)), oracle.count(k) == 1) << k;
    };
    std::vector<std::pair<Set, std::unordered_set<int>>> versions(4);
    for (int step = 0; step < 2000; ++step) {
      auto& [set, oracle] = versions[below(4)];
      const auto before = std::make_pair(set, oracle);
      const int op = below(8);
      if (op < 4) {
        const int element = below(700);
        Set next = set.put(Tracked(element));
        // Putting an element that is already there must give an equal set, so this is checked
        // against the set before the slot is overwritten.
        if (oracle.count(element) == 1) {
          ASSERT_TRUE(next.equals(set));
        }
        set = next;
        oracle.insert(element);
      } else if (op < 7) {
        const int element = below(700);
        set = set.without(Tracked(element));
        oracle.erase(element);
      } else {
        auto transient = set.mutableCopy();
        for (int k = below(200); k > 0; --k) {
          const int element = below(700);
          // The insertion into the oracle happens inside the assertion and supplies the expected
          // answer: true only for a new element. Dropping the assertion would also drop the
          // oracle's update.
          ASSERT_EQ(transient.put(Tracked(element)), oracle.insert(element).second);
        }
        set = transient.immutable();
      }
      ASSERT_NO_FATAL_FAILURE(same(before.first, before.second)) << "an old version changed at " << step;
      if (step % 10 == 0) {
        ASSERT_NO_FATAL_FAILURE(same(set, oracle));
      }
    }
    // Set equality ignores the order of insertion; the hash is the sum of the element hashes.
    std::vector<int> elements(versions[0].second.begin(), versions[0].second.end());
    std::shuffle(elements.begin(), elements.end(), random);
    std::vector<Tracked> tracked;
    for (int e : elements) tracked.emplace_back(e);
    Set rebuilt = Set::fromRange(tracked);
    EXPECT_TRUE(rebuilt.equals(versions[0].first));
    EXPECT_EQ(rebuilt.hashCode(), versions[0].first.hashCode());
    // Summed unsigned so that overflow wraps, then converted to the signed 32-bit result that
    // hashCode gives. A sum does not depend on order, which is why the shuffled set has the same
    // hash.
    std::uint32_t sum = 0;
    for (int e : elements) sum += static_cast<std::uint32_t>(Hash{}(Tracked(e)));
    EXPECT_EQ(rebuilt.hashCode(), static_cast<std::int32_t>(sum));
  }
  EXPECT_EQ(Tracked::live(), liveBefore);
  EXPECT_EQ(Tracked::misuses(), 0);
}

TEST(ChampSet, MatchesUnorderedSetWithAGoodHash) { runSetOracle<TrackedHash>(21); }
TEST(ChampSet, MatchesUnorderedSetWithCollidingHashes) { runSetOracle<WeakTrackedHash>(22); }

TEST(ChampMap, EmptyMapsAndSharing) {
  ChampMap<std::string, int> empty;
  EXPECT_TRUE(empty.isEmpty());
  EXPECT_EQ(empty.get("a"), nullptr);
  EXPECT_EQ(empty.begin() == std::default_sentinel, true);
  EXPECT_EQ(empty.hashCode(), 0);
  EXPECT_TRUE(empty.without("a").isEmpty());

  auto one = empty.put("a", 1);
  auto replaced = one.put("a", 2);
  EXPECT_EQ(*one.get("a"), 1);
  EXPECT_EQ(*replaced.get("a"), 2);
  EXPECT_EQ(replaced.size(), 1);
  EXPECT_TRUE(one.without("a").isEmpty());
  EXPECT_TRUE(one.without("b").equals(one));

  ChampMap<std::string, int>::Transient transient;
  EXPECT_TRUE(transient.put("x", 1));
  // False means the key was present, yet the value is still replaced, as the next lookup shows.
  EXPECT_FALSE(transient.put("x", 2));
  EXPECT_EQ(*transient.get("x"), 2);
  EXPECT_EQ(transient.immutable().size(), 1);
}

// Full 32-bit hash collisions: the keys end in a collision node, and removal folds it back.
TEST(ChampMap, KeysWithEqualHashesLiveSideBySide) {
  struct SameHash {
    std::size_t operator()(int) const noexcept { return 42; }
  };
  ChampMap<int, int, SameHash> map;
  for (int i = 0; i < 10; ++i) map = map.put(i, i * 10);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(*map.get(i), i * 10);
  // Key 10 has the same hash as the ten stored keys, so only comparing the keys themselves can
  // tell that it is absent.
  EXPECT_EQ(map.get(10), nullptr);
  for (int i = 0; i < 9; ++i) map = map.without(i);
  EXPECT_EQ(map.size(), 1);
  EXPECT_EQ(*map.get(9), 90);
  EXPECT_TRUE(map.without(9).isEmpty());
}

// Keys sharing their first hash fragments sit below the root; removing all but one brings the
// last one back up, where lookups by the root's fragment find it.
TEST(ChampMap, RemovalFoldsASingleEntryBackToTheRoot) {
  struct Identity {
    std::size_t operator()(int x) const noexcept { return static_cast<std::size_t>(x); }
  };
  // The shifts set how far down the two keys part: 1 << 5 is 32, which agrees with 0 in its low
  // five bits, while 1 << 30 agrees with it in the low thirty.
  for (int depthShift : {5, 10, 30}) {
    ChampMap<int, int, Identity> map;
    const int a = 1 << depthShift;  // differs from 0 only in a deeper fragment
    map = map.put(0, 1).put(a, 2);
    ChampMap<int, int, Identity> one = map.without(0);
    ASSERT_EQ(one.size(), 1);
    ASSERT_NE(one.get(a), nullptr) << depthShift;
    EXPECT_EQ(*one.get(a), 2);
    // Adding 0 again must split the folded entry once more, here persistently and below through a
    // transient, without losing the other key.
    EXPECT_EQ(one.put(0, 3).size(), 2);
    auto transient = one.mutableCopy();
    transient.put(0, 4);
    EXPECT_EQ(*transient.get(a), 2);
    EXPECT_EQ(*transient.get(0), 4);
    EXPECT_TRUE(map.without(a).without(0).isEmpty());
  }
}

// ---------------------------------------------------------------------------------------------
// Insertion order: a map paired with an RrbTree of its keys, with the order rules of Map values.

class OrderedMapModel {
 public:
  using Keys = RrbTree<Tracked>::ImRrbt;
  using Map = ChampMap<Tracked, Tracked, TrackedHash>;

  // A present key keeps its position; a new key goes last.
  OrderedMapModel put(int key, int value) const {
    OrderedMapModel next = *this;
    // The old map is asked whether the key is present; only a new key is appended, so order_ never
    // holds a key twice.
    if (!map_.containsKey(Tracked(key))) next.order_ = order_.append(Tracked(key));
    next.map_ = map_.put(Tracked(key), Tracked(value));
    return next;
  }
  // The key's position is found by a scan and cut out of the order.
  OrderedMapModel remove(int key) const {
    // An absent key has no position to cut out, so this return must come before the indexOf below.
    if (!map_.containsKey(Tracked(key))) return *this;
    OrderedMapModel next = *this;
    next.map_ = map_.without(Tracked(key));
    next.order_ = order_.without(order_.indexOf(Tracked(key)));
    return next;
  }
  // Keys of other not yet here follow in other's order; values come from other.
  OrderedMapModel concatenate(const OrderedMapModel& other) const {
    if (other.map_.isEmpty()) return *this;
    auto map = map_.mutableCopy();
    auto order = order_.mutableCopy();
    for (const Tracked& key : other.order_) {
      // The question must come before the put, which would make every key look present and leave
      // it out of the order.
      if (!map.containsKey(key)) order.append(key);
      map.put(key, *other.map_.get(key));
    }
    OrderedMapModel next;
    next.map_ = map.immutable();
    next.order_ = std::move(order).immutable();
    return next;
  }
  std::vector<std::pair<int, int>> entries() const {
    std::vector<std::pair<int, int>> out;
    // Dereferences the lookup without a check, relying on each key in order_ also being in map_.
    for (const Tracked& key : order_) out.emplace_back(key.value(), map_.get(key)->value());
    return out;
  }
  int size() const { return order_.size(); }

 private:
  // Both members hold the same keys, and order_ holds each of them once. Every method that changes
  // one must change the other.
  Map map_;
  Keys order_;
};

// The same rules on plain containers.
struct OrderedOracle {
  std::vector<int> order;
  std::unordered_map<int, int> values;
  void put(int key, int value) {
    // Tested before the assignment, because values[key] creates the entry and the key would then
    // never be added to the order.
    if (values.find(key) == values.end()) order.push_back(key);
    values[key] = value;
  }
  void remove(int key) {
    // The erase count is 1 only for a key that was present, so the find is sure to succeed and
    // never passes end() to erase.
    if (values.erase(key) == 1) order.erase(std::find(order.begin(), order.end(), key));
  }
  std::vector<std::pair<int, int>> entries() const {
    std::vector<std::pair<int, int>> out;
    for (int key : order) out.emplace_back(key, values.at(key));
    return out;
  }
};

TEST(ChampMap, PairedWithAKeyVectorKeepsInsertionOrder) {
  const std::int64_t liveBefore = Tracked::live();
  {
    std::mt19937 random(31);
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    std::vector<std::pair<OrderedMapModel, OrderedOracle>> versions(4);
    for (int step = 0; step < 3000; ++step) {
      auto& [model, oracle] = versions[below(4)];
      const int op = below(10);
      if (op < 6) {
        const int key = below(400);
        const int value = below(1000);
        model = model.put(key, value);
        oracle.put(key, value);
      } else if (op < 9) {
        const int key = below(400);
        model = model.remove(key);
        oracle.remove(key);
      } else {
        // The other version may be the same slot as the target. The join is therefore built in a
        // copy and stored only after both sides have been read; joining a version with itself
        // leaves it unchanged.
        const auto& [otherModel, otherOracle] = versions[below(4)];
        OrderedOracle joined = oracle;
        for (const auto& [key, value] : otherOracle.entries()) joined.put(key, value);
        model = model.concatenate(otherModel);
        oracle = joined;
      }
      ASSERT_EQ(model.entries(), oracle.entries()) << "step " << step;
    }
    // The edge cases of maps: re-put keeps the place, remove and re-add moves to the end.
    OrderedMapModel ab = OrderedMapModel().put(1, 1).put(2, 2);
    EXPECT_EQ(ab.put(1, 3).entries(), (std::vector<std::pair<int, int>>{{1, 3}, {2, 2}}));
    EXPECT_EQ(ab.remove(1).put(1, 1).entries(), (std::vector<std::pair<int, int>>{{2, 2}, {1, 1}}));
    // Key 2 keeps its second place but takes the value 3 from the right side, and key 3, new to
    // the left side, goes last.
    EXPECT_EQ(ab.concatenate(OrderedMapModel().put(2, 3).put(3, 4)).entries(),
              (std::vector<std::pair<int, int>>{{1, 1}, {2, 3}, {3, 4}}));
    OrderedMapModel hundred;
    for (int i = 0; i < 100; ++i) hundred = hundred.put(i, i);
    auto removed = hundred.remove(50).put(1000, 0).entries();
    // With 50 cut out of 0 to 99, index 49 still holds 49 and index 50 now holds 51. The new key
    // 1000 follows 99 at the end.
    EXPECT_EQ(removed[49].first, 49);
    EXPECT_EQ(removed[50].first, 51);
    EXPECT_EQ(removed.back().first, 1000);
  }
  EXPECT_EQ(Tracked::live(), liveBefore);
  EXPECT_EQ(Tracked::misuses(), 0);
}

}  // namespace
}  // namespace vyl::core::util
