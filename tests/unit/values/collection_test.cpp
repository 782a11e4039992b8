// Lists, sets and maps through the edge cases of their operations, and the collection base.
#include "value_fixture.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <unordered_map>

#include "core/runtime/cancellation.h"
#include "core/runtime/vm_bytes.h"
#include "core/runtime/vm_int_seq.h"
#include "core/runtime/vm_list.h"
#include "core/runtime/vm_map.h"
#include "core/runtime/vm_object_builder.h"
#include "core/runtime/vm_pair.h"
#include "core/runtime/vm_set.h"

namespace vyl::core::testing {
namespace {

Value I(int64_t i) { return Value::ofInt(i); }
Value F(double d) { return Value::ofFloat(d); }

Ref<VmList> list(std::initializer_list<Value> v) { return VmList::create(std::span<const Value>(v.begin(), v.size())); }
Ref<VmSet> set(std::initializer_list<Value> v) { return VmSet::create(list(v)->elements()); }
Ref<VmMap> map(std::initializer_list<Value> kv) {
  VmMap::Builder b;
  for (auto it = kv.begin(); it != kv.end(); it += 2) b.add(*it, *(it + 1));
  return b.build();
}

std::vector<int64_t> ints(const VmCollection& c) {
  std::vector<int64_t> out;
  c.elements().forEach([&](const Value& v) { out.push_back(v.asInt()); });
  return out;
}
using Ints = std::vector<int64_t>;

// Keeps `v` among the versions a random walk takes its next steps from: up to sixteen of them,
// then in place of one chosen at random, so that older versions stay around to be checked again.
template <class Version>
void keepVersion(std::vector<Version>& pool, Version v, std::mt19937& rng) {
  if (pool.size() < 16) {
    pool.push_back(std::move(v));
  } else {
    pool[rng() % pool.size()] = std::move(v);
  }
}

std::string errorKey(const std::function<void()>& f) {
  try {
    f();
  } catch (const VmException& e) {
    return e.message();
  }
  return "(no error)";
}

using CollectionTest = ValueTest;

TEST_F(CollectionTest, ListSlicingFollowsTheOrderOfItsTests) {
  Ref<VmList> l = list({I(1), I(2), I(3)});
  EXPECT_TRUE(l->take(0)->isEmpty());
  EXPECT_EQ(l->take(5).get(), l.get());
  EXPECT_EQ(errorKey([&] { l->take(-1); }), "expectedPositiveNumber");
  EXPECT_EQ(errorKey([&] { VmList::empty()->take(-1); }), "expectedPositiveNumber");
  EXPECT_TRUE(VmList::empty()->take(3)->isEmpty());
  EXPECT_EQ(l->drop(0).get(), l.get());
  EXPECT_TRUE(l->drop(3)->isEmpty());
  EXPECT_TRUE(l->drop(7)->isEmpty());
  EXPECT_EQ(ints(*l->dropLast(1)), (Ints{1, 2}));
  EXPECT_EQ(ints(*l->takeLast(2)), (Ints{2, 3}));
  EXPECT_EQ(ints(*list({I(1), I(2)})->repeat(3)), (Ints{1, 2, 1, 2, 1, 2}));
  EXPECT_TRUE(l->repeat(0)->isEmpty());
  EXPECT_EQ(errorKey([&] { l->repeat(-2); }), "expectedPositiveNumber");
  EXPECT_TRUE(VmList::empty()->repeat(5)->isEmpty());
  EXPECT_TRUE(l->getOrNull(-1).isNull());
  EXPECT_TRUE(l->getOrNull(3).isNull());
  EXPECT_TRUE(l->subListOrNull(2, 1).isNull());
  Value emptySub = l->subListOrNull(1, 1);
  EXPECT_TRUE(emptySub.dyn<VmList>()->isEmpty());
  Value split = l->splitOrNull(3);
  VmPair* whole = split.dyn<VmPair>();
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(ints(*whole->getFirst().dyn<VmList>()), (Ints{1, 2, 3}));
  EXPECT_TRUE(whole->getSecond().dyn<VmList>()->isEmpty());
  EXPECT_TRUE(l->splitOrNull(4).isNull());
  EXPECT_EQ(ints(*l->reverse()), (Ints{3, 2, 1}));
}

// A long slice shares the source's storage rather than copying it, so that a loop taking
// `rest` or `drop(1)` at each step does not copy the whole list each time.
TEST_F(CollectionTest, LongListSlicesShareTheSourcesElements) {
  VmList::Builder b;
  for (int64_t i = 0; i < 10000; ++i) b.add(I(i));
  Ref<VmList> l = b.buildList();
  const Value* middle = &l->elements().get(5001);
  struct Case {
    const char* name;
    Ref<VmList> slice;
    int64_t first, length, middleAt;
  };
  const Case cases[] = {
      {"rest", l->getRest(), 1, 9999, 5000},
      {"drop", l->drop(3), 3, 9997, 4998},
      {"dropLast", l->dropLast(3), 0, 9997, 5001},
      {"take", l->take(9000), 0, 9000, 5001},
      {"takeLast", l->takeLast(9000), 1000, 9000, 4001},
      {"subList", l->subList(7, 9990), 7, 9983, 4994},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.slice->getLength(), c.length);
    Ints expected(c.length);
    for (int64_t i = 0; i < c.length; ++i) expected[i] = c.first + i;
    EXPECT_EQ(ints(*c.slice), expected);
    EXPECT_EQ(&c.slice->elements().get(c.middleAt), middle);
  }
  // A short slice is copied, with the same elements.
  EXPECT_EQ(ints(*l->subList(4990, 5010)), [] { Ints v; for (int64_t i = 4990; i < 5010; ++i) v.push_back(i); return v; }());
}

// A long result of replaceRange that keeps the receiver's shape (elements replaced one for one,
// or a range cut off at the end) shares the receiver's storage away from the change, so that a
// loop of small replacements does not copy the whole list at each step.
TEST_F(CollectionTest, LongRangeReplacementsShareTheReceiversElements) {
  VmList::Builder b;
  for (int64_t i = 0; i < 10000; ++i) b.add(I(i));
  Ref<VmList> l = b.buildList();
  const Value* early = &l->elements().get(1000);
  struct Case {
    const char* name;
    Ref<VmList> result;
    Ints changed;  // the result's elements from 5000 on, up to 5003
    int64_t length;
  };
  const Case cases[] = {
      {"one for one", l->replaceRange(5000, 5001, *list({I(-1)})), {-1, 5001, 5002}, 10000},
      {"eight for eight", l->replaceRange(5000, 5008, *list({I(-1), I(-2), I(-3), I(-4), I(-5), I(-6), I(-7), I(-8)})), {-1, -2, -3}, 10000},
      {"end replaced", l->replaceRange(5000, 10000, *set({I(-1), I(-2)})), {-1, -2}, 5002},
      {"appended", l->replaceRange(10000, 10000, *list({I(-1)})), {5000, 5001, 5002}, 10001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.result->getLength(), c.length);
    for (size_t i = 0; i < c.changed.size(); ++i) EXPECT_EQ(c.result->get(5000 + i).asInt(), c.changed[i]);
    EXPECT_EQ(c.result->get(4999).asInt(), 4999);
    EXPECT_EQ(&c.result->elements().get(1000), early);
  }
  EXPECT_EQ(l->get(5000).asInt(), 5000);  // the receiver is unchanged
}

// Taking a few elements out of a long set cuts them out of its vector and hash set, sharing the
// rest, so that a loop removing one element per step does not rebuild the whole set each time.
TEST_F(CollectionTest, DifferenceOfAFewElementsSharesTheReceiversElements) {
  VmSet::Builder b;
  for (int64_t i = 0; i < 10000; ++i) b.add(I(i));
  Ref<VmSet> s = b.buildSet();
  const Value* early = &s->elements().get(1000);
  Ref<VmSet> d = s->difference(*set({I(7000), I(5000), I(-1)}));
  ASSERT_EQ(d->getLength(), 9998);
  EXPECT_EQ(&d->elements().get(1000), early);
  EXPECT_EQ(d->elements().get(4999).asInt(), 4999);
  EXPECT_EQ(d->elements().get(5000).asInt(), 5001);
  EXPECT_EQ(d->elements().get(6998).asInt(), 6999);
  EXPECT_EQ(d->elements().get(6999).asInt(), 7001);
  EXPECT_FALSE(d->contains(I(5000)));
  EXPECT_FALSE(d->contains(I(7000)));
  EXPECT_TRUE(d->contains(I(7001)));
  EXPECT_EQ(s->getLength(), 10000);  // the receiver is unchanged
}

// A short set or map put in front of a long one that holds none of its elements shares the long
// one's storage, so that a loop prepending one element per step does not copy it each time.
TEST_F(CollectionTest, AShortOperandInFrontOfALongOneSharesTheLongOnesElements) {
  VmSet::Builder sb;
  VmMap::Builder mb;
  for (int64_t i = 0; i < 10000; ++i) {
    sb.add(I(i));
    mb.add(I(i), I(-i));
  }
  Ref<VmSet> s = sb.buildSet();
  Ref<VmMap> m = mb.build();

  Ref<VmCollection> joined = set({I(-1), I(-2)})->concatenate(*s);
  ASSERT_EQ(joined->getLength(), 10002);
  EXPECT_EQ(joined->elements().get(0).asInt(), -1);
  EXPECT_EQ(joined->elements().get(2).asInt(), 0);
  EXPECT_EQ(&joined->elements().get(5002), &s->elements().get(5000));
  EXPECT_TRUE(static_cast<VmSet&>(*joined).contains(I(-2)));
  EXPECT_TRUE(static_cast<VmSet&>(*joined).contains(I(9999)));

  Ref<VmMap> merged = map({I(-1), I(1)})->concatenate(*m);
  ASSERT_EQ(merged->getLength(), 10001);
  EXPECT_EQ(merged->getKeyOrder().get(0).asInt(), -1);
  EXPECT_EQ(&merged->getKeyOrder().get(5001), &m->getKeyOrder().get(5000));
  EXPECT_EQ(merged->getOrNull(I(-1)).asInt(), 1);
  EXPECT_EQ(merged->getOrNull(I(9999)).asInt(), -9999);

  // A left operand sharing an element with the right one keeps its place: copied as before.
  Ref<VmCollection> overlapping = set({I(-1), I(5000)})->concatenate(*s);
  EXPECT_EQ(overlapping->getLength(), 10001);
  EXPECT_EQ(overlapping->elements().get(1).asInt(), 5000);
  EXPECT_EQ(overlapping->elements().get(5001).asInt(), 4999);
  EXPECT_EQ(overlapping->elements().get(5002).asInt(), 5001);
}

TEST_F(CollectionTest, AListLongerThanAnIntCountIsAnEvaluationError) {
  Ref<VmList> two = list({I(1), I(2)});
  try {
    two->repeat(1500000000);  // 3,000,000,000 elements
    FAIL() << "an oversized list was built";
  } catch (const VmException& e) {
    EXPECT_FALSE(e.isBug());
  }
  EXPECT_EQ(errorKey([&] { two->repeat(INT64_MAX); }), errorKey([&] { two->repeat(1500000000); }));
}

TEST_F(CollectionTest, ListAccessorsAndEquality) {
  EXPECT_EQ(list({I(5)})->getSingle().asInt(), 5);
  EXPECT_TRUE(list({I(5), I(6)})->getSingleOrNull().isNull());
  EXPECT_EQ(errorKey([&] { VmList::empty()->getFirst(); }), "expectedNonEmptyCollection");
  EXPECT_EQ(errorKey([&] { list({I(1), I(2)})->getSingle(); }), "expectedSingleElementCollection");
  EXPECT_TRUE(list({I(7)})->getRest()->isEmpty());
  Ref<VmList> l = list({I(1), I(2), I(1)});
  EXPECT_EQ(l->indexOf(I(1)), 0);
  EXPECT_EQ(l->lastIndexOf(I(1)), 2);
  EXPECT_EQ(l->indexOf(I(3)), -1);
  EXPECT_TRUE(l->lastIndexOfOrNull(I(3)).isNull());

  struct Case {
    Ref<VmList> a, b;
    bool equal;
  } cases[] = {
      {list({I(1)}), list({F(1.0)}), false},
      {list({F(NAN)}), list({F(NAN)}), true},
      {list({F(0.0)}), list({F(-0.0)}), false},
      {list({I(1), I(2)}), list({I(2), I(1)}), false},
      {list({I(1), str("a")}), list({I(1), str("a")}), true},
  };
  for (auto& c : cases) {
    EXPECT_EQ(c.a->equals(c.b->self()), c.equal);
    if (c.equal) {
      EXPECT_EQ(c.a->hashCode(), c.b->hashCode());
    }
  }
  EXPECT_FALSE(list({I(1), I(2)})->equals(set({I(1), I(2)})->self()));  // a set is not a list
}

TEST_F(CollectionTest, ConcatenationReturnsTheReceiverForAnEmptyOperand) {
  Ref<VmList> l = list({I(1), I(2)});
  EXPECT_EQ(ints(*l->concatenate(*set({I(2), I(3)}))), (Ints{1, 2, 2, 3}));
  EXPECT_EQ(l->concatenate(*VmList::empty()).get(), l.get());
  EXPECT_EQ(l->concatenate(*VmSet::empty()).get(), l.get());
  Ref<VmSet> s = set({I(1), I(2)});
  EXPECT_EQ(ints(*s->concatenate(*list({I(2), I(3), I(3)}))), (Ints{1, 2, 3}));
  EXPECT_EQ(s->concatenate(*VmList::empty()).get(), s.get());
  EXPECT_EQ(ints(*VmSet::empty()->concatenate(*list({I(1), I(1)}))), (Ints{1}));
  EXPECT_EQ(ints(*VmList::createFromBytes(std::vector<uint8_t>{0x00, 0x7F, 0x80, 0xFF})), (Ints{0, 127, 128, 255}));
}

TEST_F(CollectionTest, SetsKeepFirstOccurrencesAndCompareWithoutOrder) {
  Ref<VmSet> s = set({I(1), I(2), I(1), I(3)});
  EXPECT_EQ(ints(*s), (Ints{1, 2, 3}));
  EXPECT_TRUE(set({I(1), I(2)})->equals(set({I(2), I(1)})->self()));
  EXPECT_EQ(set({I(1), I(2)})->hashCode(), set({I(2), I(1)})->hashCode());
  EXPECT_EQ(set({I(1), F(1.0)})->getLength(), 2);
  EXPECT_EQ(set({F(NAN), F(std::nan("2")), F(-NAN)})->getLength(), 1);
  EXPECT_EQ(set({F(0.0), F(-0.0)})->getLength(), 2);
  Ref<VmSet> two = set({I(1), I(2)});
  EXPECT_EQ(two->add(I(1)).get(), two.get());
  EXPECT_EQ(ints(*two->add(I(3))), (Ints{1, 2, 3}));
  Ref<VmSet> three = set({I(1), I(2), I(3)});
  EXPECT_EQ(three->take(0).get(), VmSet::empty());
  EXPECT_EQ(three->take(5).get(), three.get());
  EXPECT_EQ(errorKey([&] { three->take(-1); }), "expectedPositiveNumber");
  EXPECT_EQ(ints(*three->takeLast(2)), (Ints{2, 3}));
  EXPECT_EQ(ints(*three->dropLast(2)), (Ints{1}));
  EXPECT_EQ(ints(*three->getRest()), (Ints{2, 3}));
  EXPECT_TRUE(three->getRest()->contains(I(3)));
  EXPECT_FALSE(three->getRest()->contains(I(1)));
  Ref<VmList> asList = three->toList();  // the set's order itself, not a copy
  EXPECT_EQ(asList->elements().rootNode(), three->elements().rootNode());
  EXPECT_EQ(asList->elements().focusItems(), three->elements().focusItems());
  EXPECT_TRUE(three->splitOrNull(4).isNull());
  EXPECT_EQ(ints(*three->reverse()), (Ints{3, 2, 1}));
}

TEST_F(CollectionTest, MapsKeepFirstInsertionOrder) {
  auto keys = [](const VmMap& m) {
    std::vector<std::string> out;
    m.forEach([&](const Value& k, const Value&) { out.push_back(k.asString()->toUtf8()); });
    return out;
  };
  using Keys = std::vector<std::string>;
  Ref<VmMap> ab = map({str("a"), I(1), str("b"), I(2)});
  Ref<VmMap> replaced = ab->put(str("a"), I(3));
  EXPECT_EQ(keys(*replaced), (Keys{"a", "b"}));
  EXPECT_EQ(replaced->getOrNull(str("a")).asInt(), 3);
  Ref<VmMap> moved = ab->remove(str("a"))->put(str("a"), I(1));
  EXPECT_EQ(keys(*moved), (Keys{"b", "a"}));
  EXPECT_TRUE(moved->equals(ab->self()));
  EXPECT_EQ(moved->hashCode(), ab->hashCode());
  Ref<VmMap> plus = ab->concatenate(*map({str("b"), I(3), str("c"), I(4)}));
  EXPECT_EQ(keys(*plus), (Keys{"a", "b", "c"}));
  EXPECT_EQ(plus->getOrNull(str("b")).asInt(), 3);
  EXPECT_EQ(ab->concatenate(*VmMap::empty()).get(), ab.get());
  EXPECT_EQ(keys(*VmMap::empty()->concatenate(*ab)), (Keys{"a", "b"}));
  Ref<VmMap> repeated = map({str("a"), I(1), str("b"), I(2), str("a"), I(3)});
  EXPECT_EQ(repeated->getLength(), 2);
  EXPECT_EQ(keys(*repeated), (Keys{"a", "b"}));
  EXPECT_EQ(repeated->getOrNull(str("a")).asInt(), 3);
  Ref<VmMap> intKey = map({I(1), str("x")});
  EXPECT_FALSE(intKey->containsKey(F(1.0)));
  EXPECT_TRUE(intKey->getOrVmNull(F(1.0)).isNull());
  EXPECT_EQ(ab->remove(str("zz")).get(), ab.get());
  EXPECT_TRUE(map({str("a"), I(1)})->remove(str("a"))->isEmpty());
  Ref<VmMap> ba = map({str("b"), I(1), str("a"), I(2)});
  EXPECT_EQ(ints(*ba->values()), (Ints{1, 2}));
  EXPECT_EQ(ba->keys()->elements().get(0).asString()->toUtf8(), "b");
  EXPECT_EQ(ba->entries()->get(0).dyn<VmPair>()->getSecond().asInt(), 1);
  EXPECT_TRUE(VmMap::empty()->values()->isEmpty());
}

// Random puts, removals and concatenations against a plain ordered dictionary (a vector of keys
// and a hash map), each step taken from some earlier version so that persistence is checked too.
TEST_F(CollectionTest, MapsFollowAnOrderedDictionaryThroughRandomPutsAndRemovals) {
  struct Model {
    std::vector<int64_t> order;
    std::unordered_map<int64_t, int64_t> values;
    void put(int64_t k, int64_t v) {
      if (!values.contains(k)) order.push_back(k);
      values[k] = v;
    }
    void remove(int64_t k) {
      if (values.erase(k) != 0) order.erase(std::find(order.begin(), order.end(), k));
    }
  };
  struct Version {
    Ref<VmMap> map;
    Model model;
  };
  auto check = [](const Version& v) {
    ASSERT_EQ(v.map->getLength(), static_cast<int32_t>(v.model.order.size()));
    std::vector<int64_t> keys;
    v.map->forEach([&](const Value& k, const Value& value) {
      keys.push_back(k.asInt());
      ASSERT_EQ(value.asInt(), v.model.values.at(k.asInt()));
    });
    ASSERT_EQ(keys, v.model.order);
    ASSERT_EQ(ints(*v.map->keys()), v.model.order);
  };
  std::mt19937 rng(7);
  for (int keyRange : {40, 400, 3000}) {
    std::vector<Version> pool{{Ref<VmMap>(VmMap::empty()), Model{}}};
    for (int step = 0; step < 4000; ++step) {
      Version v = pool[rng() % pool.size()];
      const int64_t k = static_cast<int64_t>(rng() % static_cast<unsigned>(keyRange));
      const unsigned op = rng() % 10;
      if (op < 5) {
        v.map = v.map->put(I(k), I(step));
        v.model.put(k, step);
      } else if (op < 9) {
        // Mostly present keys, taken from anywhere in the order.
        const int64_t present = v.model.order.empty() ? k : v.model.order[rng() % v.model.order.size()];
        const int64_t key = op == 8 ? k : present;
        v.map = v.map->remove(I(key));
        v.model.remove(key);
      } else {
        const Version other = pool[rng() % pool.size()];
        const bool inFront = rng() % 2 == 0;
        const Version& left = inFront ? other : v;
        const Version& right = inFront ? v : other;
        // The receiver's keys in their places, taking the operand's values, then its new keys.
        Model joined = left.model;
        for (int64_t key : right.model.order) joined.put(key, right.model.values.at(key));
        Ref<VmMap> sum = left.map->concatenate(*right.map);
        v.map = std::move(sum);
        v.model = std::move(joined);
      }
      ASSERT_NO_FATAL_FAILURE(check(v)) << keyRange << " step " << step;
      keepVersion(pool, std::move(v), rng);
    }
    for (const Version& v : pool) {
      ASSERT_NO_FATAL_FAILURE(check(v)) << "an older version changed";
      // The same entries put in another order: equal, with the same hash.
      std::vector<int64_t> shuffled = v.model.order;
      std::shuffle(shuffled.begin(), shuffled.end(), rng);
      VmMap::Builder b;
      for (int64_t key : shuffled) b.add(I(key), I(v.model.values.at(key)));
      Ref<VmMap> other = b.build();
      EXPECT_TRUE(other->equals(v.map->self()));
      EXPECT_TRUE(v.map->equals(other->self()));
      EXPECT_EQ(other->hashCode(), v.map->hashCode());
    }
  }
}

// Sets through random adds, differences, intersections, unions, slices and a map's key set, each
// step on some earlier version, against a model of an ordered list of distinct elements: every
// version keeps its elements, their order, membership, equality and hash.
TEST_F(CollectionTest, SetsFollowAnOrderedModelThroughRandomRemovalsAndUnions) {
  using Model = std::vector<int64_t>;
  struct Version {
    Ref<VmSet> set;
    Model model;
  };
  auto has = [](const Model& m, int64_t e) { return std::find(m.begin(), m.end(), e) != m.end(); };
  auto fromModel = [](const Model& m) {
    VmSet::Builder b;
    for (int64_t e : m) b.add(I(e));
    return b.buildSet();
  };
  std::mt19937 rng(11);
  auto check = [&](const Version& v) {
    ASSERT_EQ(ints(*v.set), v.model);
    for (int probe = 0; probe < 8; ++probe) {
      const int64_t e = v.model.empty() || probe % 2 == 0 ? static_cast<int64_t>(rng() % 4000) - 200
                                                          : v.model[rng() % v.model.size()];
      ASSERT_EQ(v.set->contains(I(e)), has(v.model, e)) << e;
    }
  };
  for (int range : {60, 600, 3000}) {
    std::vector<Version> pool{{Ref<VmSet>(VmSet::empty()), Model{}}};
    int64_t fresh = -1;  // below the range: elements no version holds yet
    for (int step = 0; step < 3000; ++step) {
      Version v = pool[rng() % pool.size()];
      const Version& other = pool[rng() % pool.size()];
      const unsigned op = rng() % 12;
      // A few elements: mostly present ones, from anywhere in the order, and some absent.
      Model few;
      for (unsigned i = 0, n = 1 + rng() % 3; i < n; ++i) {
        few.push_back(v.model.empty() || rng() % 4 == 0 ? static_cast<int64_t>(rng() % range)
                                                        : v.model[rng() % v.model.size()]);
      }
      if (op < 3) {  // add one element or a run of them
        for (unsigned i = 0, n = op == 0 ? 40 : 1; i < n; ++i) {
          const int64_t e = static_cast<int64_t>(rng() % range);
          v.set = v.set->add(I(e));
          if (!has(v.model, e)) v.model.push_back(e);
        }
      } else if (op < 6) {  // difference with a few elements or with another version
        const Model& cut = op < 5 ? few : other.model;
        v.set = v.set->difference(*fromModel(cut));
        std::erase_if(v.model, [&](int64_t e) { return has(cut, e); });
      } else if (op < 8) {  // intersect with another version, or with this one less a few
        Version lessFew{v.set->difference(*fromModel(few)), v.model};
        std::erase_if(lessFew.model, [&](int64_t e) { return has(few, e); });
        const Version& with = op == 6 ? other : lessFew;
        const bool receiverFirst = rng() % 2 == 0;
        const Version& a = receiverFirst ? v : with;
        const Version& b = receiverFirst ? with : v;
        // The shorter set's order, the receiver's on equal lengths.
        const Model& walked = a.model.size() <= b.model.size() ? a.model : b.model;
        const Model& probed = &walked == &a.model ? b.model : a.model;
        Model common;
        for (int64_t e : walked) {
          if (has(probed, e)) common.push_back(e);
        }
        v.set = a.set->intersect(*b.set);
        v.model = std::move(common);
      } else if (op < 10) {  // union with another version, or fresh elements in front
        Version front{Ref<VmSet>(VmSet::empty()), Model{}};
        if (op == 9) {
          front.model = {fresh--};
          if (rng() % 2 == 0) front.model.push_back(fresh--);
          front.set = fromModel(front.model);
        }
        const Version& left = op == 8 ? v : front;
        const Version& right = op == 8 ? other : v;
        Model joined = left.model;
        for (int64_t e : right.model) {
          if (!has(joined, e)) joined.push_back(e);
        }
        Ref<VmCollection> sum = left.set->concatenate(*right.set);
        v.set = Ref<VmSet>(static_cast<VmSet*>(sum.get()));
        v.model = std::move(joined);
      } else if (op == 10 && !v.model.empty()) {  // a slice or the rest
        const auto n = static_cast<int64_t>(rng() % (v.model.size() + 1));
        switch (rng() % 3) {
          case 0:
            v.set = v.set->drop(n);
            v.model.erase(v.model.begin(), v.model.begin() + n);
            break;
          case 1:
            v.set = v.set->takeLast(n);
            v.model.erase(v.model.begin(), v.model.end() - n);
            break;
          default:
            v.set = v.set->getRest();
            v.model.erase(v.model.begin());
        }
      } else {  // the key set of a map of these elements, with one key removed first
        VmMap::Builder b;
        for (int64_t e : v.model) b.add(I(e), I(0));
        b.add(I(fresh), I(0));
        v.set = b.build()->remove(I(fresh--))->keys();
      }
      ASSERT_NO_FATAL_FAILURE(check(v)) << range << " step " << step << " op " << op;
      keepVersion(pool, std::move(v), rng);
    }
    for (const Version& v : pool) {
      ASSERT_NO_FATAL_FAILURE(check(v)) << "an older version changed";
      // The same elements added in another order: equal, with the same hash.
      Model shuffled = v.model;
      std::shuffle(shuffled.begin(), shuffled.end(), rng);
      Ref<VmSet> same = fromModel(shuffled);
      EXPECT_TRUE(same->equals(v.set->self()));
      EXPECT_TRUE(v.set->equals(same->self()));
      EXPECT_EQ(same->hashCode(), v.set->hashCode());
    }
  }
}

TEST_F(CollectionTest, MapToDynamicMakesPropertiesOfStringKeys) {
  Ref<VmDynamic> d = map({str("name"), I(1), I(2), str("two")})->toDynamic();
  EXPECT_EQ(read(d.get(), "name").asInt(), 1);
  EXPECT_EQ(VmUtils::readMember(d.get(), MemberKey::entry(I(2))).asString()->toUtf8(), "two");
}

TEST_F(CollectionTest, CollectionBaseOperations) {
  EXPECT_TRUE(list({I(1), I(2), I(3)})->startsWith(*list({I(1), I(2)})));
  EXPECT_TRUE(list({I(1), I(2), I(3)})->startsWith(*VmList::empty()));
  EXPECT_FALSE(list({I(1)})->startsWith(*list({I(1), I(2)})));
  EXPECT_FALSE(list({I(1)})->startsWith(*list({F(1.0)})));
  EXPECT_TRUE(list({I(1), I(2), I(3)})->endsWith(*list({I(2), I(3)})));
  EXPECT_TRUE(set({I(3), I(1), I(2)})->endsWith(*list({I(1), I(2)})));

  VmObjectBuilder lb;
  lb.addElement(I(4)).addElement(I(5));
  Ref<VmListing> listing = lb.toListing();
  Ref<VmList> nested = list({list({I(1), I(2)})->self(), set({I(3)})->self(), listing->self()});
  EXPECT_EQ(ints(*nested->flatten()), (Ints{1, 2, 3, 4, 5}));
  EXPECT_EQ(ints(*set({list({I(1), I(1)})->self(), list({I(1)})->self()})->flatten()), (Ints{1}));
  EXPECT_EQ(ints(*list({VmIntSeq::create(1, 3, 1)->self()})->flatten()), (Ints{1, 2, 3}));
  EXPECT_EQ(ints(*list({VmPair::create(I(1), I(2))->self()})->flatten()), (Ints{1, 2}));
  EXPECT_EQ(ints(*list({VmBytes::create({1, 255})->self()})->flatten()), (Ints{1, 255}));
  for (Value bad : {I(2), Value::null(), map({I(1), I(2)})->self()}) {
    EXPECT_EQ(errorKey([&] { list({list({I(1)})->self(), bad})->flatten(); }),
              "cannotFlattenCollectionWithNonCollectionElement");
  }
  EXPECT_EQ(VmList::empty()->join(u"-"), u"");
  EXPECT_EQ(list({I(1), str("a"), F(2.5), Value::ofBoolean(true)})->join(u"-"), u"1-a-2.5-true");
  Ref<VmCollection> zipped = list({I(1), I(2), I(3)})->zip(*list({str("a"), str("b")}));
  EXPECT_EQ(zipped->getLength(), 2);
  EXPECT_TRUE(zipped->elements().get(1).dyn<VmPair>()->getSecond().isString());
  EXPECT_EQ(set({I(1)})->zip(*list({I(2)}))->heapKind(), HeapKind::Set);
  Ref<VmList> l = list({I(1), I(2), I(3)});
  EXPECT_EQ(ints(*l->replaceRange(1, 2, *list({I(9), I(9)}))), (Ints{1, 9, 9, 3}));
  EXPECT_EQ(ints(*l->replaceRange(3, 3, *list({I(4)}))), (Ints{1, 2, 3, 4}));
  for (auto [s, e] : {std::pair{-1, 1}, {2, 1}, {0, 4}, {4, 4}})
    EXPECT_TRUE(l->replaceRangeOrNull(s, e, *list({I(0)})).isNull());
}

TEST_F(CollectionTest, IteratorsWalkBothWaysAndTheEmptyOneIsShared) {
  Ref<VmList> one = list({I(7)});
  IteratorRef back = one->reverseIterator();
  ASSERT_TRUE(back->hasNext());
  EXPECT_EQ(back->next().asInt(), 7);
  EXPECT_FALSE(back->hasNext());
  EXPECT_TRUE(VmList::empty()->iterator().isSharedEmpty());
  EXPECT_FALSE(VmList::empty()->iterator()->hasNext());
  EXPECT_THROW(one->iterator()->remove(), util::UnsupportedOperationError);
  EXPECT_THROW(one->iterator()->forEachRemaining(), util::UnsupportedOperationError);
  EXPECT_THROW(Iterators::emptyIterator().remove(), util::IllegalStateError);
  EXPECT_THROW(Iterators::emptyIterator().next(), util::NoSuchElementError);
}

// Building a collection of many elements in native code (`toSet`, `toMap`, `repeat`,
// `IntSeq.toList`) calls no function, so the builders themselves notice a cancelled evaluation
// (its time-out, a closed evaluator) instead of running to their end.
TEST_F(CollectionTest, BuildersStopWhenTheEvaluationIsCancelled) {
  std::atomic<bool> cancelled{false};
  Cancellation::Scope scope(&cancelled);
  VmList::Builder elements;
  for (int64_t i = 0; i < 10000; ++i) elements.add(I(i));
  Ref<VmList> source = elements.buildList();
  const std::vector<std::pair<const char*, std::function<void()>>> builds = {
      {"list", [] { VmList::Builder b; for (int64_t i = 0; i < 10000; ++i) b.add(I(i)); }},
      {"set", [&] { VmSet::create(source->elements()); }},
      {"map", [] { VmMap::Builder b; for (int64_t i = 0; i < 10000; ++i) b.add(I(i), I(i)); }},
      {"repeat", [&] { list({I(1)})->repeat(10000); }},
  };
  for (const auto& [name, build] : builds) EXPECT_NO_THROW(build()) << name;
  cancelled = true;
  for (const auto& [name, build] : builds) EXPECT_THROW(build(), VmCancelledException) << name;
}

TEST_F(CollectionTest, AFailedForceOfAListIsRetried) {
  bool fail = true;
  Ref<VmDynamic> o = dynamic(nullptr, {{id("f"), computed("f", [&](VmFrame&) -> Value {
                                          if (fail) throw VmExceptionBuilder().evalError("boom").build();
                                          return I(1);
                                        })}});
  Ref<VmList> l = list({o->self()});
  EXPECT_THROW(l->force(false), VmException);
  EXPECT_THROW(l->force(false), VmException);
  fail = false;
  l->force(false);
  EXPECT_TRUE(o->hasCachedValue(id("f")));
}

}  // namespace
}  // namespace vyl::core::testing
