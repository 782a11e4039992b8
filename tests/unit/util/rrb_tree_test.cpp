// The persistent vector: oracle runs against std::vector, the named tree shapes, errors and texts.
#include "core/util/rrb_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tracked_element.h"

namespace vyl::core::util {
namespace {

using testing::Tracked;
using Tree = RrbTree<int>;
using Vec = Tree::ImRrbt;
using Mut = Tree::MutRrbt;
using Node = Tree::Node;

// 0, 1, ..., n - 1 appended one by one to a builder.
Vec appended(int n, int first = 0) {
  Mut builder;
  for (int i = 0; i < n; ++i) builder.append(first + i);
  return builder.immutable();
}

std::vector<int> range(int n, int first = 0) {
  std::vector<int> out;
  for (int i = 0; i < n; ++i) out.push_back(first + i);
  return out;
}

// Every position of v, twice: the second pass reads through the leaf table, where there is one.
template <class V>
void readsTwice(const V& v, const std::vector<int>& expected) {
  ASSERT_EQ(v.size(), static_cast<int>(expected.size()));
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < v.size(); ++i) ASSERT_EQ(v.get(i), expected[static_cast<std::size_t>(i)]) << "at " << i;
  }
}

std::vector<int> childSizes(const Node* node) {
  std::vector<int> out;
  for (int i = 0; i < node->numChildren(); ++i) out.push_back(node->child(i)->size());
  return out;
}

// The shape rules every vector keeps; returns the node's element count.
template <class T>
int checkNode(const typename RrbTree<T>::Node* node, bool inTree, std::string& problem) {
  if (node->isLeaf()) {
    if (node->numChildren() > 43) problem = "leaf over 43 elements";
    if (inTree && node->numChildren() == 0) problem = "empty leaf in a tree";
    return node->numChildren();
  }
  if (node->numChildren() < 1) problem = "inner node without children";
  int total = 0;
  const auto* inner = static_cast<const typename RrbTree<T>::Relaxed*>(node);
  for (int i = 0; i < node->numChildren(); ++i) {
    const auto* child = node->child(i);
    if (child->height() != node->height() - 1) problem = "children of unequal height";
    total += checkNode<T>(child, true, problem);
    if (inner->cumulativeSizes()[i] != total) problem = "cumulative size wrong";
  }
  if (total < RrbTree<T>::MIN_LEAF) problem = "inner node under 22 elements";
  return total;
}

template <class V>
std::string checkVector(const V& v) {
  std::string problem;
  const auto* root = v.rootNode();
  const int rootSize = checkNode<typename std::remove_cvref_t<decltype(*v.focusItems())>>(root, false, problem);
  if (v.focusStartIndex() < 0 || v.focusStartIndex() > rootSize) problem = "focus start outside the tree";
  if (v.size() != rootSize + v.focusLength()) problem = "size is not tree plus focus";
  if (v.focusLength() > 32) problem = "focus over 32 elements";
  return problem;
}

// Every read path agrees with the oracle: get, iteration, forEach, the reverse cursor.
template <class V, class Value>
void expectSame(const V& v, const std::vector<int>& oracle, Value value) {
  ASSERT_EQ(v.size(), static_cast<int>(oracle.size()));
  ASSERT_EQ(checkVector(v), "");
  std::size_t i = 0;
  for (const auto& element : v) {
    ASSERT_LT(i, oracle.size());
    ASSERT_EQ(value(element), oracle[i]) << "iterator at " << i;
    ++i;
  }
  ASSERT_EQ(i, oracle.size());
  i = 0;
  v.forEach([&](const auto& element) { ASSERT_EQ(value(element), oracle[i++]); });
  // Enough reads that roots kept over several steps get leaf tables, which later reads then use.
  for (std::size_t k = 0; k < oracle.size(); k += 1 + oracle.size() / 1000) {
    ASSERT_EQ(value(v.get(static_cast<int>(k))), oracle[k]) << "get at " << k;
  }
  auto cursor = v.listIterator(v.size());
  for (std::size_t k = oracle.size(); k-- > 0;) {
    ASSERT_TRUE(cursor.hasPrevious());
    ASSERT_EQ(value(cursor.previous()), oracle[k]) << "previous at " << k;
  }
  ASSERT_FALSE(cursor.hasPrevious());
}

int valueOf(const Tracked& t) { return t.value(); }

// ---------------------------------------------------------------------------------------------
// Randomised runs against std::vector

class RrbOracle : public ::testing::TestWithParam<unsigned> {};

TEST_P(RrbOracle, PersistentOperationsMatchVectors) {
  using TV = RrbTree<Tracked>::ImRrbt;
  using TM = RrbTree<Tracked>::MutRrbt;
  const std::int64_t liveBefore = Tracked::live();
  {
    std::mt19937 random(GetParam());
    auto below = [&](int n) { return n <= 0 ? 0 : static_cast<int>(random() % static_cast<unsigned>(n)); };
    struct Slot {
      TV vector;
      std::vector<int> oracle;
    };
    std::vector<Slot> pool(8);
    int next = 0;
    for (int step = 0; step < 1500; ++step) {
      const int a = below(8);
      const int b = below(4) == 0 ? a : (a + 1 + below(7)) % 8;  // sometimes the receiver itself
      Slot& s = pool[a];
      const int size = s.vector.size();
      const Slot before = s;  // the receiver must survive every operation unchanged
      switch (below(10)) {
        case 0:
        case 1: {  // a run of appends, so that trees grow several levels
          const int count = 1 + below(300);
          for (int k = 0; k < count; ++k) {
            s.vector = s.vector.append(Tracked(next));
            s.oracle.push_back(next++);
          }
          break;
        }
        case 2: {
          const int count = 1 + below(40);
          for (int k = 0; k < count; ++k) {
            const int at = below(s.vector.size() + 1);
            s.vector = s.vector.insert(at, Tracked(next));
            s.oracle.insert(s.oracle.begin() + at, next++);
          }
          break;
        }
        case 3:
          if (size > 0) {
            const int at = below(size);
            s.vector = s.vector.replace(at, Tracked(next));
            s.oracle[at] = next++;
          }
          break;
        case 4: {
          if (b == a) break;
          const int at = below(size + 1);
          auto [first, second] = s.vector.split(at);
          pool[b].vector = second;
          pool[b].oracle.assign(s.oracle.begin() + at, s.oracle.end());
          s.vector = first;
          s.oracle.resize(static_cast<std::size_t>(at));
          break;
        }
        case 5:
        case 6: {
          TV joined = s.vector.join(pool[b].vector);
          std::vector<int> expected = s.oracle;
          expected.insert(expected.end(), pool[b].oracle.begin(), pool[b].oracle.end());
          s.vector = joined;
          s.oracle = expected;
          break;
        }
        case 7:
          if (size > 0) {
            const int at = below(size);
            s.vector = s.vector.without(at);
            s.oracle.erase(s.oracle.begin() + at);
          }
          break;
        case 8: {  // a builder from the vector, changed, frozen; the vector stays as it was
          TM builder = s.vector.mutableCopy();
          std::vector<int> expected = s.oracle;
          const int count = below(80);
          for (int k = 0; k < count; ++k) {
            if (below(3) == 0) {
              const int at = below(builder.size() + 1);
              builder.insert(at, Tracked(next));
              expected.insert(expected.begin() + at, next++);
            } else {
              builder.append(Tracked(next));
              expected.push_back(next++);
            }
          }
          ASSERT_NO_FATAL_FAILURE(expectSame(before.vector, before.oracle, valueOf));
          pool[b].vector = builder.immutable();
          pool[b].oracle = expected;
          break;
        }
        case 9: {
          s.vector = s.vector.concat(pool[b].vector);
          std::vector<int> expected = s.oracle;
          expected.insert(expected.end(), pool[b].oracle.begin(), pool[b].oracle.end());
          s.oracle = expected;
          break;
        }
      }
      ASSERT_NO_FATAL_FAILURE(expectSame(before.vector, before.oracle, valueOf)) << "receiver changed at step " << step;
      if (below(3) == 0 && b != a) {  // the older version grows too, beside the new one
        pool[b].vector = before.vector.append(Tracked(next));
        pool[b].oracle = before.oracle;
        pool[b].oracle.push_back(next++);
      }
      ASSERT_NO_FATAL_FAILURE(expectSame(s.vector, s.oracle, valueOf)) << "step " << step;
      ASSERT_NO_FATAL_FAILURE(expectSame(pool[b].vector, pool[b].oracle, valueOf)) << "step " << step;
      for (Slot& slot : pool) {
        if (slot.vector.size() > 4000) {  // keep the run quick: drop the front half
          auto half = slot.vector.size() / 2;
          slot.vector = slot.vector.split(half).second;
          slot.oracle.erase(slot.oracle.begin(), slot.oracle.begin() + half);
        }
      }
    }
  }
  EXPECT_EQ(Tracked::live(), liveBefore) << "elements leaked or destroyed too often";
  EXPECT_EQ(Tracked::misuses(), 0);
}

TEST_P(RrbOracle, BuilderMatchesVectorAndSnapshotsStayFixed) {
  using TV = RrbTree<Tracked>::ImRrbt;
  using TM = RrbTree<Tracked>::MutRrbt;
  const std::int64_t liveBefore = Tracked::live();
  {
    std::mt19937 random(GetParam() * 7919u + 1);
    auto below = [&](int n) { return n <= 0 ? 0 : static_cast<int>(random() % static_cast<unsigned>(n)); };
    TM builder;
    std::vector<int> oracle;
    std::vector<std::pair<TV, std::vector<int>>> snapshots;
    int next = 0;
    for (int step = 0; step < 4000; ++step) {
      const int op = below(100);
      if (op < 60) {
        builder.append(Tracked(next));
        oracle.push_back(next++);
      } else if (op < 95) {
        const int at = below(builder.size() + 1);
        builder.insert(at, Tracked(next));
        oracle.insert(oracle.begin() + at, next++);
      } else if (op < 99) {
        snapshots.emplace_back(builder.immutable(), oracle);
      } else if (below(3) == 0) {  // a split builder keeps working on its own
        const int at = below(builder.size() + 1);
        auto [first, second] = builder.split(at);
        ASSERT_NO_FATAL_FAILURE(expectSame(second, std::vector<int>(oracle.begin() + at, oracle.end()), valueOf));
        builder = first;
        oracle.resize(static_cast<std::size_t>(at));
      }
      if (step % 50 == 0) {
        ASSERT_NO_FATAL_FAILURE(expectSame(builder, oracle, valueOf)) << "step " << step;
      }
    }
    ASSERT_NO_FATAL_FAILURE(expectSame(builder, oracle, valueOf));
    for (const auto& [snapshot, expected] : snapshots) ASSERT_NO_FATAL_FAILURE(expectSame(snapshot, expected, valueOf));
  }
  EXPECT_EQ(Tracked::live(), liveBefore);
  EXPECT_EQ(Tracked::misuses(), 0);
}

INSTANTIATE_TEST_SUITE_P(Seeds, RrbOracle, ::testing::Values(1u, 2u, 3u, 4u));

// Lookups compute the child on evenly filled nodes (leaves of exactly 32, equal subtrees with a
// larger or smaller last one) and search the size table elsewhere; every position of every
// shape must come back right, the child edges above all.
TEST(RrbTree, GetAgreesWithTheOracleAtEveryPositionOfEveryShape) {
  std::vector<std::pair<Vec, std::vector<int>>> shapes;
  for (int n : {33, 64, 65, 95, 43 * 32, 43 * 32 + 33, 30000, 100000}) shapes.emplace_back(appended(n), range(n));
  for (int at : {0, 50000}) {  // reads past the focus of an even tree, at its start and in its middle
    std::vector<int> o = range(100000);
    o.insert(o.begin() + at, -9);
    shapes.emplace_back(appended(100000).insert(at, -9), o);
  }
  Vec big = appended(50000);
  std::vector<int> bigOracle = range(50000);
  {  // a small leaf in the middle of even leaves, and a last leaf under or over 32
    Vec v = big.insert(7000, -1);
    std::vector<int> o = bigOracle;
    o.insert(o.begin() + 7000, -1);
    v = v.insert(0, -2);  // pushes the one-element focus into the tree
    o.insert(o.begin(), -2);
    shapes.emplace_back(v, o);
    Vec tail = appended(74).insert(5, -3);  // leaves 32 and 42
    std::vector<int> t = range(74);
    t.insert(t.begin() + 5, -3);
    shapes.emplace_back(tail, t);
    shapes.emplace_back(tail.insert(0, -4), [&] {
      t.insert(t.begin(), -4);
      return t;
    }());
  }
  {  // cuts leave single-child chains and uneven edges; joins link trees of other heights
    auto [front, back] = big.split(12345);
    shapes.emplace_back(front, std::vector<int>(bigOracle.begin(), bigOracle.begin() + 12345));
    shapes.emplace_back(back, std::vector<int>(bigOracle.begin() + 12345, bigOracle.end()));
    Vec joined = back.join(appended(3000, 50000)).join(front);
    std::vector<int> o(bigOracle.begin() + 12345, bigOracle.end());
    for (int i = 0; i < 3000; ++i) o.push_back(50000 + i);
    o.insert(o.end(), bigOracle.begin(), bigOracle.begin() + 12345);
    shapes.emplace_back(joined, o);
  }
  for (const auto& [v, oracle] : shapes) {
    ASSERT_EQ(v.size(), static_cast<int>(oracle.size()));
    for (int pass = 0; pass < 2; ++pass) {  // the second pass reads through the leaf table, where there is one
      for (int i = 0; i < v.size(); ++i) ASSERT_EQ(v.get(i), oracle[static_cast<std::size_t>(i)]) << "size " << v.size() << " at " << i;
    }
    if (v.size() > 43 * 32 + 32) {
      EXPECT_TRUE(v.hasLeafTable()) << "size " << v.size();
    }
    Mut builder = v.mutableCopy();  // the builder reads through the same tree
    for (int i = 0; i < v.size(); i += 97) ASSERT_EQ(builder.get(i), oracle[static_cast<std::size_t>(i)]);
  }
}

// A leaf table comes only after many reads of one tree, and stays right while the builder that
// owns the tree changes it in place and while other vectors share, split and join the tree.
TEST(RrbTree, LeafTablesFollowTheirTrees) {
  Vec fresh = appended(100000);
  (void)fresh.get(5);
  EXPECT_FALSE(fresh.hasLeafTable()) << "one read must not pay for a table";

  Mut builder;
  std::vector<int> oracle;
  for (int i = 0; i < 3000; ++i) {
    builder.append(i);
    oracle.push_back(i);
  }
  ASSERT_NO_FATAL_FAILURE(readsTwice(builder, oracle));
  ASSERT_TRUE(builder.hasLeafTable());
  std::mt19937 random(5);
  for (int round = 0; round < 30; ++round) {  // inserts push the focus into the tree in place
    const int at = static_cast<int>(random() % static_cast<unsigned>(builder.size() + 1));
    builder.insert(at, -round);
    oracle.insert(oracle.begin() + at, -round);
    for (int k = 0; k < 40; ++k) {
      builder.append(10000 + round * 40 + k);
      oracle.push_back(10000 + round * 40 + k);
    }
    ASSERT_NO_FATAL_FAILURE(readsTwice(builder, oracle)) << "round " << round;
  }

  Vec frozen = builder.immutable();
  ASSERT_NO_FATAL_FAILURE(readsTwice(frozen, oracle));
  ASSERT_TRUE(frozen.hasLeafTable());
  for (int at : {1, 777, frozen.size() / 2, frozen.size() - 33}) {
    auto [front, back] = frozen.split(at);
    Vec rejoined = back.join(front);  // the old roots' pieces under new roots
    std::vector<int> expected(oracle.begin() + at, oracle.end());
    expected.insert(expected.end(), oracle.begin(), oracle.begin() + at);
    ASSERT_NO_FATAL_FAILURE(readsTwice(rejoined, expected)) << "cut at " << at;
    ASSERT_NO_FATAL_FAILURE(readsTwice(front, std::vector<int>(oracle.begin(), oracle.begin() + at)));
    ASSERT_NO_FATAL_FAILURE(readsTwice(frozen.replace(at, -7).without(0), [&] {
      std::vector<int> e = oracle;
      e[static_cast<std::size_t>(at)] = -7;
      e.erase(e.begin());
      return e;
    }()));
  }
  ASSERT_NO_FATAL_FAILURE(readsTwice(frozen, oracle));  // the shared tree is unchanged by all of it
}

// Reads of small vectors go through the field that holds their focus or their one-leaf root, and
// reads of large ones through their root's table once it has one: a copy, a moved-to vector and
// an assigned one must read through their own, after the vector they came from is gone.
TEST(RrbTree, CopiesReadThroughTheirOwnFieldsAndTables) {
  std::vector<std::pair<Vec, std::vector<int>>> shapes;
  for (int n : {1, 20, 32, 40, 75, 2000, 5000}) shapes.emplace_back(appended(n), range(n));
  {  // joined: an uneven table, whose runs reads find in the vector
    auto [front, back] = appended(5000).split(1234);
    std::vector<int> rotated = range(5000);
    std::rotate(rotated.begin(), rotated.begin() + 1234, rotated.end());
    shapes.emplace_back(back.join(front), rotated);
  }
  for (auto& [shape, oracle] : shapes) {
    const int n = shape.size();
    auto original = std::make_unique<Vec>(std::move(shape));
    auto readAll = [&](const Vec& v) {
      for (int pass = 0; pass < 2; ++pass) {  // the second pass reads through a table where there is one
        for (int i = 0; i < v.size(); ++i) ASSERT_EQ(v.get(i), oracle[static_cast<std::size_t>(i)]) << "size " << n << " at " << i;
      }
    };
    ASSERT_NO_FATAL_FAILURE(readAll(*original));
    Vec copied(*original);
    Vec spare(*original);
    Vec moved(std::move(spare));
    Vec assigned = appended(3);
    assigned = *original;
    Vec swappedIn = appended(7);
    Vec other(*original);
    swappedIn = std::move(other);
    original.reset();
    for (const Vec* v : {&copied, &moved, &assigned, &swappedIn}) ASSERT_NO_FATAL_FAILURE(readAll(*v));
    EXPECT_EQ(spare.size(), 0);
    EXPECT_THROW((void)spare.get(0), IndexOutOfBoundsError);
  }
}

// A joined vector has an empty focus, so all its positions are its root's, and its direct reads
// may cover them all once a read finds its table. Every vector made from it must cover only the
// root's positions it keeps: a focus placed anywhere, even where the empty one was, takes
// positions away from the root.
TEST(RrbTree, VectorsMadeFromAJoinedVectorReadTheirOwnPositions) {
  auto joinedAt = [](int n, int cut) {
    auto [front, back] = appended(n).split(cut);
    std::vector<int> rotated = range(n);
    std::rotate(rotated.begin(), rotated.begin() + cut, rotated.end());
    return std::pair(back.join(front), rotated);
  };
  // Uneven leaves (runs), and halves of whole leaves (an even table under a joined root).
  for (auto [n, cut] : {std::pair(5000, 1234), std::pair(4096, 2048)}) {
    auto [joined, oracle] = joinedAt(n, cut);
    ASSERT_NO_FATAL_FAILURE(readsTwice(joined, oracle)) << n;
    ASSERT_TRUE(joined.hasLeafTable());
    auto with = [&](int at, int element) {
      std::vector<int> e = oracle;
      e.insert(e.begin() + at, element);
      return e;
    };
    for (int at : {0, 1, 700, n - 1, n}) {
      ASSERT_NO_FATAL_FAILURE(readsTwice(joined.insert(at, -1), with(at, -1))) << n << " insert at " << at;
      Mut builder = joined.mutableCopy();
      builder.insert(at, -2);
      ASSERT_NO_FATAL_FAILURE(readsTwice(builder, with(at, -2))) << n << " builder insert at " << at;
    }
    std::vector<int> replaced = oracle;
    replaced[0] = -3;
    ASSERT_NO_FATAL_FAILURE(readsTwice(joined.insert(0, -3).without(1), replaced)) << n;
    ASSERT_NO_FATAL_FAILURE(readsTwice(joined.append(-4), with(n, -4))) << n;
    Mut builder = joined.mutableCopy();
    builder.append(-5);
    ASSERT_NO_FATAL_FAILURE(readsTwice(builder, with(n, -5))) << n;
    ASSERT_NO_FATAL_FAILURE(readsTwice(joined, oracle)) << n;
  }
}

// A walk keeps what it walks alive: the function it calls may replace the vector under it.
TEST(RrbTree, ForEachSurvivesTheVectorBeingReplaced) {
  for (int n : {20, 2000}) {
    for (bool prepended : {false, true}) {  // the focus at the end, then at the start
      Vec v = prepended ? appended(n - 1, 1).insert(0, 0) : appended(n);
      std::vector<int> seen;
      v.forEach([&](int x) {
        if (seen.empty()) v = appended(1, -1);
        seen.push_back(x);
      });
      EXPECT_EQ(seen, range(n)) << "size " << n;
      EXPECT_EQ(v.size(), 1);
    }
  }
}

// Readers on two threads may both reach the point of building a table; one table serves both.
TEST(RrbTree, ReadsFromTwoThreadsAgree) {
  for (int shape = 0; shape < 3; ++shape) {
    Vec v = appended(20000);
    std::vector<int> oracle = range(20000);
    if (shape == 1) {  // joined: unevenly filled leaves
      auto [front, back] = v.split(9999);
      v = back.join(front);
      std::rotate(oracle.begin(), oracle.begin() + 9999, oracle.end());
    } else if (shape == 2) {  // a focus at the start, with the tree's even leaves after it
      v = v.insert(0, -1);
      oracle.insert(oracle.begin(), -1);
    }
    int wrong[2] = {0, 0};
    auto reader = [&](int id) {
      for (int pass = 0; pass < 3; ++pass) {
        for (int i = 0; i < v.size(); ++i) wrong[id] += v.get(i) != oracle[static_cast<std::size_t>(i)];
      }
    };
    std::thread first(reader, 0);
    std::thread second(reader, 1);
    first.join();
    second.join();
    EXPECT_EQ(wrong[0] + wrong[1], 0) << "shape " << shape;
    EXPECT_TRUE(v.hasLeafTable());
  }
}

TEST(RrbTree, EqualElementsBuiltDifferentlyAreEqualAndHashEqually) {
  Vec byAppends = appended(500);
  Vec byInserts;
  for (int i = 499; i >= 0; --i) byInserts = byInserts.insert(0, i);
  auto [front, back] = byAppends.split(123);
  Vec byJoin = front.join(back);
  for (const Vec& other : {byInserts, byJoin}) {
    EXPECT_TRUE(byAppends.equals(other));
    EXPECT_EQ(byAppends.hashCode(), other.hashCode());
  }
  EXPECT_FALSE(byAppends.equals(byAppends.replace(7, -1)));
  EXPECT_FALSE(byAppends.equals(appended(499)));
  EXPECT_TRUE(appended(40).equals(appended(40).mutableCopy()));  // either form
}

// ---------------------------------------------------------------------------------------------
// Appending, inserting, replacing

TEST(RrbTreeShapes, AppendsFillTheFocusThenLeavesOf32) {
  Vec v = appended(32);
  EXPECT_EQ(v.rootNode()->size(), 0);
  EXPECT_EQ(v.focusLength(), 32);

  Vec v33 = v.append(32);  // the full focus becomes the root leaf
  EXPECT_TRUE(v33.rootNode()->isLeaf());
  EXPECT_EQ(v33.rootNode()->size(), 32);
  EXPECT_EQ(v33.focusStartIndex(), 32);
  EXPECT_EQ(v33.focusLength(), 1);

  Vec v65 = appended(64).append(64);
  const Node* root = v65.rootNode();
  EXPECT_FALSE(root->isLeaf());
  EXPECT_EQ(childSizes(root), (std::vector<int>{32, 32}));
  EXPECT_EQ(v65.focusStartIndex(), 64);
  EXPECT_EQ(v65.focusLength(), 1);
  ASSERT_NO_FATAL_FAILURE(expectSame(v65, range(65), [](int x) { return x; }));
}

TEST(RrbTreeShapes, AppendAfterAnEmptyFocusAtTheStartGoesLast) {
  Vec big = appended(200);
  Vec second = big.split(64).second;  // a cut at a leaf boundary: both foci empty
  EXPECT_EQ(second.focusLength(), 0);
  EXPECT_EQ(second.focusStartIndex(), 0);
  Vec grown = second.append(-1);
  EXPECT_EQ(grown.get(grown.size() - 1), -1);
  EXPECT_EQ(grown.get(0), 64);

  Vec joined = appended(100).join(appended(100, 100));
  EXPECT_EQ(joined.focusLength(), 0);
  EXPECT_EQ(joined.append(-2).get(200), -2);
}

TEST(RrbTreeShapes, InsertsFarFromTheFocusPushItAndNextToItGrowIt) {
  Vec v = appended(100);  // focus of 4 at the end
  Vec far = v.insert(10, -1);
  EXPECT_EQ(far.focusStartIndex(), 10);
  EXPECT_EQ(far.focusLength(), 1);
  std::vector<int> expected = range(100);
  expected.insert(expected.begin() + 10, -1);
  ASSERT_NO_FATAL_FAILURE(expectSame(far, expected, [](int x) { return x; }));

  Vec atStart = far.insert(10, -2);  // at the focus's start
  Vec atEnd = far.insert(11, -3);    // just after its end
  for (const Vec& grown : {atStart, atEnd}) {
    EXPECT_EQ(grown.rootNode(), far.rootNode()) << "the tree is untouched";
    EXPECT_EQ(grown.focusLength(), 2);
  }
  EXPECT_EQ(atStart.get(10), -2);
  EXPECT_EQ(atEnd.get(11), -3);

  EXPECT_EQ(v.insert(0, -4).get(0), -4);
  EXPECT_EQ(v.insert(100, -5).get(100), -5);
  EXPECT_EQ(Vec().insert(0, 9).get(0), 9);
}

TEST(RrbTreeShapes, APushedFocusBecomesALeafOrMergesAtALeafBoundary) {
  // A focus of 25 at the boundary between the first two leaves becomes a leaf of its own.
  Vec v = appended(96).insert(32, -1);
  for (int i = 1; i < 25; ++i) v = v.insert(32 + i, -1 - i);
  ASSERT_EQ(v.focusLength(), 25);
  Vec pushed = v.insert(0, -100);
  EXPECT_EQ(childSizes(pushed.rootNode()), (std::vector<int>{32, 25, 32, 32}));

  // Fewer than 22 at the end merge into the last leaf, which splits in halves at 44.
  Vec ten = appended(74);  // leaves 32, 32 and a focus of 10 at the end
  ASSERT_EQ(ten.focusLength(), 10);
  Vec merged = ten.insert(5, -1);  // pushes the focus of 10 into the last leaf: 32 + 10 < 44
  EXPECT_EQ(childSizes(merged.rootNode()), (std::vector<int>{32, 42}));
  Vec twelve = appended(76);
  Vec halves = twelve.insert(5, -1);  // 32 + 12 reaches 44: two leaves of 22
  EXPECT_EQ(childSizes(halves.rootNode()), (std::vector<int>{32, 22, 22}));
  std::vector<int> expected = range(76);
  expected.insert(expected.begin() + 5, -1);
  ASSERT_NO_FATAL_FAILURE(expectSame(halves, expected, [](int x) { return x; }));
}

TEST(RrbTreeShapes, AFullInnerNodeSplitsIn21And22BeforeANewChild) {
  Vec full = appended(43 * 32 + 32);  // 43 leaves of 32 under the root and a full focus
  ASSERT_EQ(full.rootNode()->numChildren(), 43);
  Vec next = full.append(-1);
  const Node* root = next.rootNode();
  ASSERT_EQ(root->numChildren(), 2);
  EXPECT_EQ(root->height(), 3);
  EXPECT_EQ(root->child(0)->numChildren(), 21);
  EXPECT_EQ(root->child(1)->numChildren(), 23);  // 22 after the split, plus the pushed focus
  ASSERT_NO_FATAL_FAILURE(expectSame(next, [] {
    std::vector<int> v = range(43 * 32 + 32);
    v.push_back(-1);
    return v;
  }(), [](int x) { return x; }));
}

TEST(RrbTree, BuildersAndSnapshotsAreIndependent) {
  Vec v = appended(50);
  Mut builder = v.mutableCopy();
  builder.append(-1).insert(0, -2);
  EXPECT_TRUE(v.equals(appended(50)));
  Vec snapshot = builder.immutable();
  builder.append(-3).insert(1, -4);
  EXPECT_EQ(snapshot.size(), 52);
  EXPECT_EQ(snapshot.get(0), -2);
  EXPECT_EQ(snapshot.get(51), -1);
  EXPECT_EQ(builder.size(), 54);

  const std::vector<int>* absent = nullptr;
  EXPECT_TRUE(v.concat(absent).equals(v));
  EXPECT_TRUE(v.concat(std::vector<int>{}).equals(v));
  EXPECT_TRUE(v.concat(std::vector<int>{7, 8}).equals(appended(50).append(7).append(8)));
}

// Versions may share a focus array and fill its spare slots; no version may see another's additions.
TEST(RrbTree, VersionsForkingFromASharedFocusStayApart) {
  auto same = [](int x) { return x; };
  {  // two appends to one version
    Vec base = appended(40);
    Vec a = base.append(-1);
    Vec b = base.append(-2);
    std::vector<int> expected = range(40);
    ASSERT_NO_FATAL_FAILURE(expectSame(base, expected, same));
    expected.push_back(-1);
    ASSERT_NO_FATAL_FAILURE(expectSame(a, expected, same));
    expected.back() = -2;
    ASSERT_NO_FATAL_FAILURE(expectSame(b, expected, same));
  }
  {  // a snapshot extended, then the builder pushes its focus into its tree
    Mut builder;
    for (int i = 0; i < 20; ++i) builder.append(i);
    Vec snapshot = builder.immutable();
    Vec extended = snapshot.append(-1).append(-2);
    builder.insert(0, -3);  // the old focus goes into the builder's tree
    builder.append(-4);
    std::vector<int> expected = range(20);
    expected.insert(expected.begin(), -3);
    expected.push_back(-4);
    ASSERT_NO_FATAL_FAILURE(expectSame(builder, expected, same));
    ASSERT_NO_FATAL_FAILURE(expectSame(snapshot, range(20), same));
    expected = range(20);
    expected.push_back(-1);
    expected.push_back(-2);
    ASSERT_NO_FATAL_FAILURE(expectSame(extended, expected, same));
    ASSERT_NO_FATAL_FAILURE(expectSame(extended.insert(0, 5).append(6).split(3).second,
                                       [&] {
                                         std::vector<int> e = expected;
                                         e.insert(e.begin(), 5);
                                         e.push_back(6);
                                         return std::vector<int>(e.begin() + 3, e.end());
                                       }(),
                                       same));
  }
  {  // a builder left alone with an array that a dropped version had filled further
    Vec base = Vec().append(0).append(1);
    Vec other = base.append(2);  // fills the third slot of the shared array
    Mut builder = base.mutableCopy();
    other = Vec();
    base = Vec();
    builder.append(9);
    ASSERT_NO_FATAL_FAILURE(expectSame(builder, {0, 1, 9}, same));
    builder.insert(1, 8);
    ASSERT_NO_FATAL_FAILURE(expectSame(builder, {0, 8, 1, 9}, same));
  }
  {  // a builder copied from a vector and the vector itself both grow
    Vec base = appended(10);
    Mut builder = base.mutableCopy();
    builder.append(-1);
    Vec other = base.append(-2);
    Mut second = base.mutableCopy();
    second.insert(3, -3);
    std::vector<int> expected = range(10);
    ASSERT_NO_FATAL_FAILURE(expectSame(base, expected, same));
    expected.push_back(-1);
    ASSERT_NO_FATAL_FAILURE(expectSame(builder, expected, same));
    expected.back() = -2;
    ASSERT_NO_FATAL_FAILURE(expectSame(other, expected, same));
    expected = range(10);
    expected.insert(expected.begin() + 3, -3);
    ASSERT_NO_FATAL_FAILURE(expectSame(second, expected, same));
  }
}

TEST(RrbTree, ReplaceInTreeAndFocus) {
  Vec v = appended(100).insert(40, -1);  // focus in the middle
  std::vector<int> expected = range(100);
  expected.insert(expected.begin() + 40, -1);
  for (int at : {0, 39, 40, 41, 100}) {
    Vec replaced = v.replace(at, 1000 + at);
    std::vector<int> e = expected;
    e[static_cast<std::size_t>(at)] = 1000 + at;
    ASSERT_NO_FATAL_FAILURE(expectSame(replaced, e, [](int x) { return x; }));
  }
  ASSERT_NO_FATAL_FAILURE(expectSame(v, expected, [](int x) { return x; }));
}

// ---------------------------------------------------------------------------------------------
// Splitting, joining, removal

TEST(RrbTreeShapes, SplitEndsAndCuts) {
  Vec v = appended(300);
  auto [none, all] = v.split(0);
  EXPECT_EQ(none.size(), 0);
  EXPECT_TRUE(all.equals(v));
  auto [whole, empty] = v.split(300);
  EXPECT_TRUE(whole.equals(v));
  EXPECT_EQ(empty.size(), 0);

  auto [first, second] = v.split(64);  // at a leaf boundary
  EXPECT_EQ(first.focusLength(), 0);
  EXPECT_EQ(second.focusLength(), 0);
  ASSERT_NO_FATAL_FAILURE(expectSame(first, range(64), [](int x) { return x; }));
  ASSERT_NO_FATAL_FAILURE(expectSame(second, range(236, 64), [](int x) { return x; }));

  auto [left, right] = v.split(74);  // 10 elements of the third leaf stay on the left
  EXPECT_EQ(left.focusLength(), 10);
  EXPECT_EQ(left.focusStartIndex(), 64);
  EXPECT_EQ(right.focusStartIndex(), 0);
  ASSERT_NO_FATAL_FAILURE(expectSame(left, range(74), [](int x) { return x; }));
  ASSERT_NO_FATAL_FAILURE(expectSame(right, range(226, 74), [](int x) { return x; }));
}

TEST(RrbTree, SplitAndWithoutRejectBadIndexes) {
  Vec v = appended(10);
  for (int bad : {-1, 11}) {
    try {
      v.split(bad);
      FAIL() << "split(" << bad << ") must fail";
    } catch (const IndexOutOfBoundsError& e) {
      EXPECT_STREQ(e.what(), "Constraint violation failed: 1 <= splitIndex <= size");
    }
  }
  try {
    v.without(10);
    FAIL();
  } catch (const IndexOutOfBoundsError& e) {
    EXPECT_STREQ(e.what(), "Failed test: 0 <= index < size");
  }
  for (int onEmpty : {0, -1}) {  // an empty vector reports the split error
    try {
      Vec().without(onEmpty);
      FAIL();
    } catch (const IndexOutOfBoundsError& e) {
      EXPECT_STREQ(e.what(), "Constraint violation failed: 1 <= splitIndex <= size");
    }
  }
}

TEST(RrbTree, WithoutKeepsTheOthersInOrder) {
  Vec v = appended(100);
  for (int at : {0, 1, 50, 98, 99}) {
    std::vector<int> expected = range(100);
    expected.erase(expected.begin() + at);
    ASSERT_NO_FATAL_FAILURE(expectSame(v.without(at), expected, [](int x) { return x; })) << at;
  }
  EXPECT_EQ(Vec::of({5}).without(0).size(), 0);
  // A removed key's order slot: the others keep their order and a later addition lands last.
  Vec order = v.without(50).append(50);
  EXPECT_EQ(order.get(49), 49);
  EXPECT_EQ(order.get(50), 51);
  EXPECT_EQ(order.get(99), 50);
}

// A long chain of removals from the middle (a map losing keys one at a time): the tree never
// grows taller nor gains leaves, so reads and walks cost what they did before the removals.
TEST(RrbTreeShapes, RemovalsFromTheMiddleNeitherRaiseTheTreeNorAddLeaves) {
#ifdef VYL_SANITIZED
  const int n = 6000;
#else
  const int n = 20000;
#endif
  Vec v = appended(n);
  std::vector<int> oracle = range(n);
  const int height = v.rootNode()->height();
  auto leaves = [](const Vec& vector) {
    std::function<int(const Node*)> count = [&](const Node* node) {
      if (node->isLeaf()) return 1;
      int sum = 0;
      for (int i = 0; i < node->numChildren(); ++i) sum += count(node->child(i));
      return sum;
    };
    return count(vector.rootNode());
  };
  const int leavesBefore = leaves(v);
  for (int k = 0; k < n * 3 / 4; ++k) {
    const int at = 1 + static_cast<int>((static_cast<int64_t>(k) * 7919) % (v.size() - 2));
    v = v.without(at);
    oracle.erase(oracle.begin() + at);
    ASSERT_LE(v.rootNode()->height(), height) << "after " << k + 1 << " removals";
    if (k % 1000 == 0) ASSERT_NO_FATAL_FAILURE(expectSame(v, oracle, [](int x) { return x; })) << k;
  }
  EXPECT_LE(leaves(v), leavesBefore);
  ASSERT_NO_FATAL_FAILURE(expectSame(v, oracle, [](int x) { return x; }));
  ASSERT_NO_FATAL_FAILURE(expectSame(v.append(-1), [&] {
    std::vector<int> appendedOracle = oracle;
    appendedOracle.push_back(-1);
    return appendedOracle;
  }(), [](int x) { return x; }));
}

TEST(RrbTreeShapes, JoinMergesSmallSidesAndLinksLargeOnes) {
  Vec small = appended(44, 1000);
  Vec large = appended(2000);
  Vec front = small.join(large);  // 44 inserted at the front one by one
  Vec back = large.join(small);   // 44 appended
  std::vector<int> expected = range(44, 1000);
  auto l = range(2000);
  expected.insert(expected.end(), l.begin(), l.end());
  ASSERT_NO_FATAL_FAILURE(expectSame(front, expected, [](int x) { return x; }));
  expected = l;
  auto s = range(44, 1000);
  expected.insert(expected.end(), s.begin(), s.end());
  ASSERT_NO_FATAL_FAILURE(expectSame(back, expected, [](int x) { return x; }));

  Vec a = appended(100);
  Vec b = appended(100, 100);
  Vec equalHeights = a.join(b);
  EXPECT_EQ(equalHeights.rootNode()->numChildren(), 2);
  EXPECT_EQ(equalHeights.rootNode()->height(), a.pushFocus()->height() + 1);
  ASSERT_NO_FATAL_FAILURE(expectSame(equalHeights, range(200), [](int x) { return x; }));

  Vec tall = appended(5000);
  const int tallHeight = tall.pushFocus()->height();
  const int rootChildren = tall.pushFocus()->numChildren();
  Vec lowerRight = tall.join(appended(100, 5000));
  Vec lowerLeft = appended(100, -100).join(tall);
  EXPECT_EQ(lowerRight.rootNode()->height(), tallHeight);
  EXPECT_EQ(lowerLeft.rootNode()->height(), tallHeight);
  EXPECT_EQ(lowerRight.rootNode()->numChildren(), rootChildren + 1);  // attached to the root, which has room
  ASSERT_NO_FATAL_FAILURE(expectSame(lowerRight, range(5100), [](int x) { return x; }));
  ASSERT_NO_FATAL_FAILURE(expectSame(lowerLeft, range(5100, -100), [](int x) { return x; }));
}

TEST(RrbTreeShapes, JoinOntoAFullRootLeavesItWith44Children) {
  // Each join of a two-level tree onto a three-level one adds a child to the taller root; once the
  // root is full the lower tree still goes there.
  Vec tall = appended(2000);
  ASSERT_EQ(tall.pushFocus()->height(), 3);
  std::vector<int> expected = range(2000);
  int next = 2000;
  while (tall.pushFocus()->numChildren() < 43) {
    tall = tall.join(appended(100, next));
    auto added = range(100, next);
    expected.insert(expected.end(), added.begin(), added.end());
    next += 100;
  }
  Vec joined = tall.join(appended(50, next));
  EXPECT_EQ(joined.rootNode()->numChildren(), 44);
  EXPECT_EQ(joined.rootNode()->height(), 3);
  auto tail = range(50, next);
  expected.insert(expected.end(), tail.begin(), tail.end());
  ASSERT_NO_FATAL_FAILURE(expectSame(joined, expected, [](int x) { return x; }));
  Vec after = joined.append(1).append(2);  // later pushes still work
  expected.push_back(1);
  expected.push_back(2);
  ASSERT_NO_FATAL_FAILURE(expectSame(after, expected, [](int x) { return x; }));
}

// ---------------------------------------------------------------------------------------------
// Access, iteration, texts, errors

TEST(RrbTree, EmptyVector) {
  Vec empty;
  EXPECT_EQ(empty.size(), 0);
  EXPECT_EQ(empty.hashCode(), 1);
  EXPECT_EQ(empty.toString(), "ImRrbt()");
  EXPECT_EQ(Mut().toString(), "MutRrbt()");
  EXPECT_TRUE(empty.equals(appended(5).split(5).second));
  auto it = empty.iterator();
  EXPECT_FALSE(it.hasNext());
  EXPECT_THROW(it.next(), IndexOutOfBoundsError);
  EXPECT_THROW(it.remove(), UnsupportedOperationError);
}

TEST(RrbTree, GetRejectsIndexesOutsideTheVector) {
  struct Case {
    int size;
    int index;
    const char* message;
  };
  for (const Case& c : {Case{0, 0, "Index: 0 size: 0"}, Case{3, 3, "Index: 3 size: 3"}, Case{3, -1, "Index: -1 size: 3"},
                        Case{100, 100, "Index: 100 size: 100"}}) {
    Vec v = appended(c.size);
    try {
      v.get(c.index);
      FAIL() << c.message;
    } catch (const IndexOutOfBoundsError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_THROW(v.replace(c.index, 0), IndexOutOfBoundsError);
  }
  // A joined vector, once read through its table, tests its bounds on the path of its runs.
  auto [front, back] = appended(5000).split(1234);
  Vec joined = back.join(front);
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < joined.size(); ++i) ASSERT_EQ(joined.get(i), (i + 1234) % 5000);
  }
  for (int bad : {5000, -1, 5016}) {
    try {
      joined.get(bad);
      FAIL() << bad;
    } catch (const IndexOutOfBoundsError& e) {
      EXPECT_EQ(e.what(), "Index: " + std::to_string(bad) + " size: 5000");
    }
  }
}

TEST(RrbTree, IterationAcrossFocusAndLevels) {
  Vec middle = Vec::of({0, 1, 2, 3, 4, 5}).insert(3, -1);  // single leaf root with the focus in the middle
  ASSERT_NO_FATAL_FAILURE(expectSame(middle, {0, 1, 2, -1, 3, 4, 5}, [](int x) { return x; }));

  Vec threeLevels = appended(3000);
  ASSERT_GE(threeLevels.rootNode()->height(), 3);
  auto it = threeLevels.iterator();
  int expected = 0;
  while (it.hasNext()) {
    EXPECT_TRUE(it.hasNext());  // asking again skips nothing
    ASSERT_EQ(it.next(), expected++);
  }
  EXPECT_EQ(expected, 3000);
  EXPECT_FALSE(it.hasNext());

  auto bare = appended(70).iterator();  // next without hasNext walks the same sequence
  for (int i = 0; i < 70; ++i) ASSERT_EQ(bare.next(), i);
  EXPECT_THROW(bare.next(), IndexOutOfBoundsError);

  // Copied and moved iterators go on from where the original stood, also on deep trees.
  Vec deep = appended(5000);
  for (int i = 0; i < 12; ++i) deep = deep.join(deep.split(deep.size() / 2).second);
  ASSERT_GT(deep.rootNode()->height(), 11);
  std::vector<int> expectedDeep = deep.toArray();
  auto walker = deep.iterator();
  for (int i = 0; i < 1000; ++i) walker.next();
  auto copy = walker;
  auto moved = std::move(walker);
  EXPECT_FALSE(walker.hasNext());  // NOLINT(bugprone-use-after-move): a moved-from iterator is at its end
  for (auto* it : {&copy, &moved}) {
    std::size_t k = 1000;
    while (it->hasNext()) ASSERT_EQ(it->next(), expectedDeep[k++]);
    EXPECT_EQ(k, expectedDeep.size());
  }
  auto assigned = deep.iterator();
  assigned = appended(3).iterator();
  EXPECT_EQ(assigned.next(), 0);

  Mut builder;
  for (int i = 0; i < 40; ++i) builder.append(i);
  auto early = builder.iterator();
  builder.append(99).insert(0, -1);
  int seen = 0;
  while (early.hasNext()) ASSERT_EQ(early.next(), seen++);
  EXPECT_EQ(seen, 40);
}

TEST(RrbTree, ListQueriesAndCursor) {
  Vec v = Vec::of({1, 2, 1, 3});
  EXPECT_EQ(v.indexOf(1), 0);
  EXPECT_EQ(v.lastIndexOf(1), 2);
  EXPECT_EQ(v.indexOf(7), -1);
  EXPECT_EQ(v.lastIndexOf(7), -1);
  EXPECT_TRUE(v.contains(3));
  EXPECT_FALSE(v.contains(4));

  // Distinct elements are found from either end: every position of every size, across leaves
  // and past a focus, answers as the search from the front does.
  for (int n : {0, 1, 2, 3, 32, 33, 1057}) {
    Mut b;
    for (int i = 0; i < n; ++i) b.append(i * 3);
    Vec d = std::move(b).immutable();
    Vec prepended = d.insert(0, -3);
    for (int i = 0; i < n; ++i) {
      ASSERT_EQ(d.indexOfDistinct(i * 3), i) << n;
      ASSERT_EQ(prepended.indexOfDistinct(i * 3), i + 1) << n;
    }
    EXPECT_EQ(d.indexOfDistinct(1), -1);
    EXPECT_EQ(prepended.indexOfDistinct(-3), 0);
  }

  auto cursor = v.listIterator(1);
  EXPECT_EQ(cursor.nextIndex(), 1);
  EXPECT_EQ(cursor.next(), 2);
  EXPECT_EQ(cursor.previous(), 2);
  EXPECT_EQ(cursor.previous(), 1);
  EXPECT_FALSE(cursor.hasPrevious());
  EXPECT_THROW(cursor.previous(), NoSuchElementError);
  auto atEnd = v.listIterator(4);
  EXPECT_THROW(atEnd.next(), NoSuchElementError);
  EXPECT_THROW(v.listIterator(5), IndexOutOfBoundsError);

  auto sub = appended(100).subList(40, 45);
  EXPECT_EQ(sub.toArray(), range(5, 40));
  EXPECT_EQ(sub.get(4), 44);
  EXPECT_THROW(sub.get(5), IndexOutOfBoundsError);
  EXPECT_EQ(appended(100).subList(0, 100).size(), 100);
  EXPECT_THROW(v.subList(-1, 2), IndexOutOfBoundsError);
  EXPECT_THROW(v.subList(0, 5), IndexOutOfBoundsError);
  EXPECT_THROW(v.subList(3, 2), IllegalArgumentError);
  EXPECT_EQ(appended(77).toArray(), range(77));
}

TEST(RrbTree, NullPointersMatchOnlyNull) {
  int a = 1;
  int b = 1;
  using P = RrbTree<const int*>::ImRrbt;
  auto deref = [](const int* x, const int* y) { return x == y || (x != nullptr && y != nullptr && *x == *y); };
  P v = P::of({&a, nullptr});
  EXPECT_EQ(v.indexOf(nullptr, deref), 1);
  EXPECT_EQ(v.indexOf(&b, deref), 0);
  EXPECT_FALSE(P::of({nullptr}).equals(P::of({&a}), deref));
  EXPECT_TRUE(P::of({nullptr}).equals(P::of({nullptr}), deref));
  EXPECT_EQ(P::of({nullptr, &a}).toString(), "ImRrbt(null,1)");
}

TEST(RrbTree, TextForms) {
  using S = RrbTree<std::string>::ImRrbt;
  EXPECT_EQ(S::of({"a", "b"}).toString(), "ImRrbt(\"a\",\"b\")");
  EXPECT_EQ(Vec::of({1, 2, 3}).mutableCopy().toString(), "MutRrbt(1,2,3)");

  Vec twoLeaves = appended(64).append(64);
  EXPECT_EQ(twoLeaves.rootNode()->child(0)->toString().substr(0, 10), "A[0 1 2 3 ");
  std::string leaves;
  for (int i = 0; i < 32; ++i) leaves += (i ? " " : "") + std::to_string(i);
  std::string second;
  for (int i = 32; i < 64; ++i) second += (i > 32 ? " " : "") + std::to_string(i);
  EXPECT_EQ(twoLeaves.rootNode()->toString(),
            "Relaxed(cumulativeSizes=i[32 64]\n        nodes=[A[" + leaves + "] A[" + second + "]])");

  // Children that are inner nodes go on their own lines, indented under "nodes=[".
  Vec tall = appended(43 * 32 + 33);
  std::string text = tall.rootNode()->toString();
  EXPECT_EQ(text.substr(0, 30), "Relaxed(cumulativeSizes=i[672 ");
  EXPECT_NE(text.find("])\n               Relaxed(cumulativeSizes=i["), std::string::npos);

  auto split = Vec::of({1, 2, 3}).pushFocus()->splitAt(1);
  EXPECT_EQ(split.toString(),
            "SplitNode(left=A[],\n          leftFocus=A[1],\n          right=A[],\n          rightFocus=A[2 3])");
}

TEST(RrbTree, BranchOperationsOnALeafFail) {
  Vec v = Vec::of({1, 2});
  const Node* leaf = v.pushFocus().get();
  ASSERT_TRUE(leaf->isLeaf());
  for (auto call : {+[](const Node* n) { n->child(0); }, +[](const Node* n) { n->endChild(true); }}) {
    try {
      call(leaf);
      FAIL();
    } catch (const UnsupportedOperationError& e) {
      EXPECT_STREQ(e.what(), "Don't call this on a leaf");
    }
  }
}

// A builder's pushes choose each node's lookup from the children they touched. Trees filled
// evenly by appends get one element inserted at the front, in the middle or near the end (which
// makes the node holding it uneven once the next push moves it into the tree), then more
// appends; every position reads back right after each step, through the builder and through a
// snapshot.
TEST(RrbTree, LookupsStayRightAsABuilderGrowsEvenlyAndUnevenly) {
  for (int n : {43 * 32 + 33, 5000, 40000}) {
    for (int where = 0; where < 4; ++where) {
      Mut builder;
      std::vector<int> oracle;
      for (int i = 0; i < n; ++i) {
        builder.append(i);
        oracle.push_back(i);
      }
      ASSERT_NO_FATAL_FAILURE(readsTwice(builder, oracle)) << n;
      const int at = where == 0 ? 0 : (where == 1 ? 1 : (where == 2 ? n / 2 : n - 40));
      builder.insert(at, -1);
      oracle.insert(oracle.begin() + at, -1);
      for (int step = 0; step < 3; ++step) {
        for (int i = 0; i < 700; ++i) {
          builder.append(n + step * 700 + i);
          oracle.push_back(n + step * 700 + i);
        }
        // The positions after the insert first: reads descend through the nodes' own lookups
        // only until the root has a leaf table.
        for (int i = std::max(0, at - 40); i < std::min(builder.size(), at + 400); ++i) {
          ASSERT_EQ(builder.get(i), oracle[static_cast<std::size_t>(i)]) << n << " at " << at << " step " << step << ": " << i;
        }
        ASSERT_NO_FATAL_FAILURE(readsTwice(builder, oracle)) << n << " at " << at << " step " << step;
        ASSERT_NO_FATAL_FAILURE(readsTwice(builder.immutable(), oracle)) << n << " at " << at << " step " << step;
        ASSERT_EQ(checkVector(builder), "") << n << " at " << at;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Concatenation copies the source a leaf at a time

// Every pair of shapes: the receiver a builder in any state (empty, sized small, focus at the end,
// in the middle or not its own), the source a vector of any shape, another builder, the receiver
// itself, or a contiguous array; at the leaf and branch edges.
TEST(RrbTree, ConcatOfEveryShapeMatchesTheOracle) {
  using TV = RrbTree<Tracked>::ImRrbt;
  using TM = RrbTree<Tracked>::MutRrbt;
  const std::int64_t liveBefore = Tracked::live();
  {
    auto build = [](int n, int first) {
      TM b;
      for (int i = 0; i < n; ++i) b.append(Tracked(first + i));
      return std::move(b).immutable();
    };
    // Vectors of many shapes holding first, first + 1, ... in order.
    auto shapes = [&](int n, int first) {
      std::vector<TV> out{build(n, first)};
      if (n >= 2) {
        TV longer = build(n + 70, first - 35);  // cut out of the middle of a longer one
        out.push_back(longer.split(35).second.split(n).first);
        TV joined = build(n / 2, first).join(build(n - n / 2, first + n / 2));
        out.push_back(joined);
        const int at = (n - 1) / 2;  // the focus in the middle, after an insert
        TV whole = build(n, first);
        out.push_back(whole.split(at).first.join(whole.split(at + 1).second).insert(at, Tracked(first + at)));
      }
      return out;
    };
    const std::vector<int> sizes{0, 1, 31, 32, 33, 44, 45, 1023, 1024, 1025, 32768};
    for (int a : sizes) {
      for (int b : sizes) {
        if (a >= 1023 && b >= 1023 && a + b > 2100) continue;  // enough of the largest
        std::vector<int> oracle = range(a + b);
        std::vector<TM> receivers;
        for (const TV& v : shapes(a, 0)) receivers.push_back(v.mutableCopy());
        receivers.emplace_back(3);  // a first buffer sized for three
        for (int i = 0; i < a; ++i) receivers.back().append(Tracked(i));
        for (TM& receiver : receivers) {
          ASSERT_NO_FATAL_FAILURE(expectSame(receiver, range(a), valueOf)) << a;
          for (const TV& source : shapes(b, a)) {
            TM r = receiver;
            TV before = r.immutable();
            r.concat(source);
            ASSERT_NO_FATAL_FAILURE(expectSame(r, oracle, valueOf)) << a << " + " << b;
            ASSERT_NO_FATAL_FAILURE(expectSame(before, range(a), valueOf)) << a << " + " << b << ", the snapshot";
            r.append(Tracked(-1));
            ASSERT_EQ(r.get(a + b).value(), -1);
            TM fromBuilder = receiver;
            fromBuilder.concat(source.mutableCopy());
            ASSERT_NO_FATAL_FAILURE(expectSame(fromBuilder, oracle, valueOf)) << a << " + builder " << b;
          }
          std::vector<Tracked> array;
          for (int i = 0; i < b; ++i) array.emplace_back(a + i);
          TM r = receiver;
          r.concat(array);
          ASSERT_NO_FATAL_FAILURE(expectSame(r, oracle, valueOf)) << a << " + array " << b;
          ASSERT_NO_FATAL_FAILURE(expectSame(TV::fromRange(array), range(b, a), valueOf)) << "array " << b;
        }
        if (a == b) {  // the receiver itself
          TM self = build(a, 0).mutableCopy();
          self.concat(self);
          std::vector<int> twice = range(a);
          twice.insert(twice.end(), twice.begin(), twice.end());
          ASSERT_NO_FATAL_FAILURE(expectSame(self, twice, valueOf)) << a << " twice";
        }
      }
    }
  }
  EXPECT_EQ(Tracked::live(), liveBefore);
  EXPECT_EQ(Tracked::misuses(), 0);
}

// ---------------------------------------------------------------------------------------------
// The size limit: sizes never wrap

TEST(RrbTree, SizesBeyondTheInt32RangeAreAnError) {
  Vec v = appended(64);
  for (int i = 0; i < 24; ++i) v = v.join(v);  // 2^30 elements, sharing one subtree per level
  ASSERT_EQ(v.size(), 1 << 30);
  EXPECT_EQ(v.get((1 << 30) - 1), 63);
  try {
    v.join(v);
    FAIL() << "2^31 elements must be refused";
  } catch (const HelperEvaluationError& e) {
    EXPECT_STREQ(e.what(), "Collection too large: a List, Set or Map holds at most 2147483647 elements.");
  }
  Vec largest = v.join(v.split((1 << 30) - 1).first);
  ASSERT_EQ(largest.size(), 2147483647);
  EXPECT_EQ(largest.get(2147483646), 62);
  EXPECT_THROW(largest.append(1), HelperEvaluationError);
  EXPECT_THROW(largest.insert(0, 1), HelperEvaluationError);
  EXPECT_THROW(largest.concat(std::vector<int>{1}), HelperEvaluationError);
  Mut builder = largest.mutableCopy();
  EXPECT_THROW(builder.append(1), HelperEvaluationError);
  EXPECT_EQ(builder.size(), 2147483647);
  EXPECT_EQ(largest.without(0).size(), 2147483646);
}

}  // namespace
}  // namespace vyl::core::util
