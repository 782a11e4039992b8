// Objects built natively: amending chains, lazy caching, const members, forcing, iteration,
// equality and hashing of typed and dynamic objects, and the freeing of their cycles.
#include "value_fixture.h"

#include "core/runtime/vm_function.h"
#include "core/runtime/vm_null.h"
#include "core/runtime/vm_pair.h"
#include "core/stdlib/member_walk.h"

namespace vyl::core::testing {
namespace {

using Keys = std::vector<std::string>;

// Returns the keys in the order the iteration visits them, as UTF-8 text. When `values` is given
// it is filled in step with the keys, so `values[i]` belongs to `keys[i]`, and a member not yet
// computed leaves an absent value there instead of being dropped. The callback returns true each
// time so that the walk runs to its end.
Keys iteratedKeys(VmObject* o, std::vector<Value>* values = nullptr) {
  Keys keys;
  o->iterateMemberValues([&](const MemberKey& k, ObjectMember*, const Value& v) {
    keys.push_back(utf16ToUtf8(k.toString()));
    if (values) values->push_back(v);
    return true;
  });
  return keys;
}

using ObjectTest = ValueTest;

// The walk starts at the root of the amending chain: a gives x and y, then b adds z. The x that b
// redefines is not reported a second time, so the result is x, y, z and not x, y, z, x.
TEST_F(ObjectTest, IterationReportsEachKeyOnceRootFirstWithTheReceiversValue) {
  Ref<VmDynamic> a = dynamic(nullptr, {{id("x"), constant("x", Value::ofInt(1))}, {id("y"), constant("y", Value::ofInt(2))}});
  Ref<VmDynamic> b = dynamic(a.get(), {{id("z"), constant("z", Value::ofInt(3))}, {id("x"), constant("x", Value::ofInt(10))}});
  // Reading x through b before iterating is what puts 10 into b's cache. Without this read the
  // first value below would be absent, as the one for y is.
  EXPECT_EQ(read(b.get(), "x").asInt(), 10);
  std::vector<Value> values;
  EXPECT_EQ(iteratedKeys(b.get(), &values), (Keys{"x", "y", "z"}));
  EXPECT_EQ(values[0].asInt(), 10);  // b's cached value, reported at a's position
  EXPECT_TRUE(values[1].isAbsent());  // not computed yet
  EXPECT_EQ(read(a.get(), "x").asInt(), 1);  // a's own value is cached in a only
}

// Three levels keep the roles apart: the member is defined on the grandparent, read through the
// child, and the parent in between takes no part. The value ends up in the cache of the object it
// was read through, not in that of its definer.
TEST_F(ObjectTest, AMemberBodyRunsOnceWithTheReaderAsReceiverAndTheDefinerAsOwner) {
  // `computed` stores the node it makes through this pointer, which is how a test can ask
  // afterwards how often the body ran.
  CallbackMemberNode* body = nullptr;
  Value seenReceiver, seenOwner;
  Ref<VmDynamic> grandparent = dynamic(nullptr, {{id("p"), computed("p", [&](VmFrame& f) {
                                                   seenReceiver = f.receiver();
                                                   seenOwner = f.owner();
                                                   return str("v");
                                                 }, &body)}});
  Ref<VmDynamic> parent = dynamic(grandparent.get(), {});
  Ref<VmDynamic> child = dynamic(parent.get(), {});
  Value first = read(child.get(), "p");
  Value second = read(child.get(), "p");
  EXPECT_EQ(body->calls(), 1);
  // Identity, not equality: a second run of the body would build a new string that is equal but
  // need not be the same one.
  EXPECT_TRUE(first.isIdentical(second));
  EXPECT_EQ(seenReceiver.heap(), child.get());
  EXPECT_EQ(seenOwner.heap(), grandparent.get());
  EXPECT_TRUE(child->hasCachedValue(id("p")));
  EXPECT_FALSE(parent->hasCachedValue(id("p")));
  EXPECT_FALSE(grandparent->hasCachedValue(id("p")));
}

// The body returns its own receiver, so the value read tells which object it ran on. An ordinary
// member would give child1 and child2 each their own result; a const one gives the parent to both
// after a single run.
TEST_F(ObjectTest, AConstMemberIsComputedOnceOnItsOwnerAndSharedByAmendingObjects) {
  CallbackMemberNode* body = nullptr;
  Ref<VmDynamic> parent = dynamic(nullptr, {{id("c"), computed("c", [](VmFrame& f) { return f.receiver(); }, &body,
                                                               VmModifier::CONST)}});
  Ref<VmDynamic> child1 = dynamic(parent.get(), {});
  Ref<VmDynamic> child2 = dynamic(parent.get(), {});
  EXPECT_EQ(read(child1.get(), "c").heap(), parent.get());  // the body ran with the parent as receiver
  EXPECT_EQ(read(child2.get(), "c").heap(), parent.get());
  EXPECT_EQ(body->calls(), 1);
  EXPECT_TRUE(parent->hasCachedValue(id("c")));
  // The child keeps the shared value in its own cache as well, besides the copy cached on the
  // parent.
  EXPECT_TRUE(child1->hasCachedValue(id("c")));
}

// The exception leaves the read before a value can be stored, so nothing marks the member as done
// and the second read runs the body again, which brings the count to 2.
TEST_F(ObjectTest, AFailingBodyIsNotCachedAndFailsAgain) {
  int calls = 0;
  Ref<VmDynamic> o = dynamic(nullptr, {{id("f"), computed("f", [&](VmFrame&) -> Value {
                                          ++calls;
                                          throw VmExceptionBuilder().evalError("boom").build();
                                        })}});
  EXPECT_THROW(read(o.get(), "f"), VmException);
  EXPECT_THROW(read(o.get(), "f"), VmException);
  EXPECT_EQ(calls, 2);
}

TEST_F(ObjectTest, AMissingMemberIsTheCannotFindPropertyError) {
  // The names go in as b, a so that the sorted list a, b in the error differs from insertion
  // order.
  Ref<VmDynamic> o = dynamic(nullptr, {{id("b"), constant("b", Value::ofInt(1))}, {id("a"), constant("a", Value::ofInt(2))}});
  // The `OrNull` read and `findMember` report a missing key by an absent value and a null pointer;
  // `readMember` and the fixture's `read` throw.
  EXPECT_TRUE(VmUtils::readMemberOrNull(o.get(), MemberKey(id("nope"))).isAbsent());
  EXPECT_EQ(VmUtils::findMember(o.get(), MemberKey(id("nope"))), nullptr);
  try {
    read(o.get(), "nope");
    FAIL();
  } catch (const VmException& e) {
    EXPECT_EQ(e.message(), "cannotFindPropertyInObject");
    ASSERT_EQ(e.messageArguments().size(), 3u);
    EXPECT_EQ(e.messageArguments()[2].lines(), (std::vector<std::string>{"a", "b"}));  // sorted names
  }
  // A key that is not a property name gets a different message, here for element 0 of an object
  // without elements.
  try {
    VmUtils::readMember(o.get(), MemberKey::element(0));
    FAIL();
  } catch (const VmException& e) {
    EXPECT_EQ(e.message(), "cannotFindKey");
  }
}

TEST_F(ObjectTest, StrictForceAfterTolerantForceStillChecksUndefinedMembers) {
  Ref<VmDynamic> o = dynamic(nullptr, {{id("ok"), constant("ok", Value::ofInt(1))}, {id("u"), undefinedProperty("u")}});
  o->force(true);  // tolerant: the undefined member is left out
  EXPECT_EQ(o->getForceLevel(), VmObject::ForceLevel::Tolerant);
  EXPECT_FALSE(o->hasCachedValue(id("u")));
  std::vector<Value> values;
  // The undefined member is still reported by the iteration, with an absent value, so callers must
  // not take a forced object to have a value for each key.
  EXPECT_EQ(iteratedKeys(o.get(), &values), (Keys{"ok", "u"}));
  EXPECT_TRUE(values[1].isAbsent());
  // A strict force must not be skipped because the tolerant one succeeded.
  try {
    o->force(false);
    FAIL() << "strict force skipped the undefined member";
  } catch (const VmException& e) {
    EXPECT_TRUE(e.isUndefinedValue());
  }
  EXPECT_EQ(o->getForceLevel(), VmObject::ForceLevel::Tolerant);  // the tolerant success stands
  // So equality, which forces strictly, fails too instead of comparing absent with absent.
  Ref<VmDynamic> p = dynamic(nullptr, {{id("ok"), constant("ok", Value::ofInt(1))}, {id("u"), undefinedProperty("u")}});
  // Both objects are now at the tolerant level with u absent on each side. A comparison that
  // trusted that level would find them equal; the strict force inside `equals` raises the error
  // instead.
  p->force(true);
  EXPECT_THROW(o->equals(p->self()), VmException);
}

// The member a is put before b and so is computed before b throws. The failed force keeps a's
// cached value but leaves the level at None, which is what lets the next call go through the
// members again.
TEST_F(ObjectTest, AFailedForceIsRetriedAndKeepsWhatItComputed) {
  bool fail = true;
  CallbackMemberNode* before = nullptr;
  Ref<VmDynamic> o = dynamic(nullptr, {{id("a"), computed("a", [](VmFrame&) { return Value::ofInt(1); }, &before)},
                                       {id("b"), computed("b", [&](VmFrame&) -> Value {
                                          if (fail) throw VmExceptionBuilder().evalError("boom").build();
                                          return Value::ofInt(2);
                                        })}});
  EXPECT_THROW(o->force(false), VmException);
  EXPECT_EQ(o->getForceLevel(), VmObject::ForceLevel::None);
  EXPECT_TRUE(o->hasCachedValue(id("a")));
  // The lambda of b holds `fail` by reference, so this changes what the same body does on the next
  // force.
  fail = false;
  o->force(false);
  EXPECT_EQ(o->getForceLevel(), VmObject::ForceLevel::Strict);
  EXPECT_EQ(before->calls(), 1);  // only the missing value was computed again
}

TEST_F(ObjectTest, ShallowForceComputesMembersButNotNestedValuesAndSetsNoLevel) {
  Ref<VmDynamic> inner = dynamic(nullptr, {{id("deep"), constant("deep", Value::ofInt(1))}});
  Ref<VmDynamic> outer = dynamic(nullptr, {{id("in"), constant("in", inner->self())}});
  // The second argument turns off the descent into nested values. The level has to stay None here,
  // or the full force below would be skipped and `deep` would never be computed.
  outer->force(false, false);
  EXPECT_TRUE(outer->hasCachedValue(id("in")));
  EXPECT_FALSE(inner->hasCachedValue(id("deep")));
  EXPECT_EQ(outer->getForceLevel(), VmObject::ForceLevel::None);
  outer->force(false);
  EXPECT_TRUE(inner->hasCachedValue(id("deep")));
}

// The local member is judged by its own flag and the hidden one by the class declaration, so
// redefining h without a flag does not make it show. What remains is v, which the instance does
// not set itself but gets from its class.
TEST_F(ObjectTest, LocalAndHiddenMembersAreNeitherIteratedNorForced) {
  CallbackMemberNode* local = nullptr;
  Ref<VmClass> c = makeClass("C", typedClass.get(), VmModifier::OPEN, "test");
  declare(c.get(), "h", VmModifier::HIDDEN, nullptr, Value::ofInt(1));
  declare(c.get(), "v", 0, nullptr, Value::ofInt(2));
  c->setInitialized();
  Ref<ObjectMember> l = computed("l", [](VmFrame&) { return Value::ofInt(3); }, &local, VmModifier::LOCAL);
  Ref<VmTyped> o = instance(c.get(), {{MemberKey(l->getName()), l}, {id("h"), constant("h", Value::ofInt(9))}});
  o->force(false);
  EXPECT_EQ(local->calls(), 0);
  EXPECT_FALSE(o->hasCachedValue(id("h")));  // hidden in the class, though redefined here unflagged
  EXPECT_EQ(iteratedKeys(o.get()), (Keys{"v"}));
}

// The member walk of rendering passes over a level whose members are all hidden; a member that
// shows, put into that level's map later (over the hidden one, or beside it), is walked again.
TEST_F(ObjectTest, TheMemberWalkSeesMembersPutAfterALevelShowedNothing) {
  // Lists the keys that the walk collects for an object, in walk order, so that they can be
  // compared with a plain list of names.
  auto walked = [](VmObject* o) {
    std::vector<stdlib::MemberSlot> slots;
    stdlib::collectMembers(o, slots);
    Keys keys;
    for (const stdlib::MemberSlot& slot : slots) keys.push_back(utf16ToUtf8(slot.key->toString()));
    return keys;
  };
  Ref<VmDynamic> base = dynamic(nullptr, {{id("x"), constant("x", Value::ofInt(1), VmModifier::HIDDEN)}});
  Ref<VmDynamic> child = dynamic(base.get(), {{id("y"), constant("y", Value::ofInt(2))}});
  // This first walk passes over base while its one member is hidden. It has to come before the
  // `put`, since the point is that the outcome for that level must not be kept past a change of
  // its map.
  EXPECT_EQ(walked(child.get()), (Keys{"y"}));
  // The key is already in the map, so its entry is replaced and the number of entries stays at 1.
  // A check that looked at the size alone would miss this change.
  base->memberMap()->put(id("x"), constant("x", Value::ofInt(3)));
  Ref<VmDynamic> second = dynamic(base.get(), {{id("y"), constant("y", Value::ofInt(2))}});
  EXPECT_EQ(walked(second.get()), (Keys{"x", "y"}));
  Ref<VmDynamic> other = dynamic(nullptr, {{id("h"), constant("h", Value::ofInt(1), VmModifier::HIDDEN)}});
  EXPECT_EQ(walked(dynamic(other.get(), {}).get()), (Keys{}));
  // Here the map grows from one entry to two. h stays hidden, so the next walk gives z alone.
  other->memberMap()->put(id("z"), constant("z", Value::ofInt(4)));
  EXPECT_EQ(walked(dynamic(other.get(), {}).get()), (Keys{"z"}));
}

// a and b differ in `secret`, 5 against the default 0, and are still equal with equal hashes,
// because hidden properties are left out of both. Class and value type do count: Int 1 is not
// Float 1.0.
TEST_F(ObjectTest, TypedEqualityComparesRegularPropertiesOnly) {
  Ref<VmClass> c = makeClass("Point", typedClass.get(), VmModifier::OPEN, "test");
  declare(c.get(), "x", 0, nullptr, Value::ofInt(0));
  declare(c.get(), "secret", VmModifier::HIDDEN, nullptr, Value::ofInt(0));
  c->setInitialized();
  Ref<VmClass> d = makeClass("Point2", c.get(), 0, "test");
  d->setInitialized();

  Ref<VmTyped> a = instance(c.get(), {{id("x"), constant("x", Value::ofInt(1))}, {id("secret"), constant("secret", Value::ofInt(5))}});
  Ref<VmTyped> b = instance(c.get(), {{id("x"), constant("x", Value::ofInt(1))}});
  // Its own member map is empty, so x = 1 is found through a. Equality has to look up the whole
  // chain and not compare the members set on the object itself.
  Ref<VmTyped> viaInstance = instance(c.get(), {}, a.get());  // amends an instance, not the prototype
  Ref<VmTyped> asFloat = instance(c.get(), {{id("x"), constant("x", Value::ofFloat(1.0))}});
  // The subclass adds no property and x is the same, so the class alone makes the two unequal.
  // Both directions are checked because the comparison must be symmetric.
  Ref<VmTyped> subclass = instance(d.get(), {{id("x"), constant("x", Value::ofInt(1))}});
  EXPECT_TRUE(a->equals(b->self()));
  EXPECT_EQ(a->hashCode(), b->hashCode());
  EXPECT_TRUE(a->equals(viaInstance->self()));
  EXPECT_EQ(a->hashCode(), viaInstance->hashCode());
  EXPECT_FALSE(a->equals(asFloat->self()));
  EXPECT_FALSE(a->equals(subclass->self()));
  EXPECT_FALSE(subclass->equals(a->self()));
}

// Two objects that lack the same required property are not equal: the comparison forces its
// operands strictly and throws. The failure must not raise a's force level, or a later strict
// force would be skipped.
TEST_F(ObjectTest, TypedEqualityWithAnUndefinedPropertyFailsAndLeavesTheObjectUnforced) {
  Ref<VmClass> c = makeClass("Req", typedClass.get(), 0, "test");
  declare(c.get(), "name", 0);  // no default: undefined unless set
  c->setInitialized();
  Ref<VmTyped> a = instance(c.get(), {});
  Ref<VmTyped> b = instance(c.get(), {});
  EXPECT_THROW(a->equals(b->self()), VmException);
  EXPECT_EQ(a->getForceLevel(), VmObject::ForceLevel::None);
}

TEST_F(ObjectTest, DynamicEqualityIgnoresOrderLocalsAndDefaultButComparesElementsByIndex) {
  auto x1 = constant("x", Value::ofInt(1));
  auto y2 = constant("y", Value::ofInt(2));
  // Both objects hold the same two members put in opposite orders. Their hashes must match, so the
  // hash may not depend on the order of the members.
  Ref<VmDynamic> ab = dynamic(nullptr, {{id("x"), x1}, {id("y"), y2}});
  Ref<VmDynamic> ba = dynamic(nullptr, {{id("y"), y2}, {id("x"), x1}});
  EXPECT_TRUE(ab->equals(ba->self()));
  EXPECT_EQ(ab->hashCode(), ba->hashCode());

  Ref<ObjectMember> local = computed("l", [](VmFrame&) { return Value::ofInt(7); }, nullptr, VmModifier::LOCAL);
  // The local member and `default` stay out of the comparison, so this object with four entries
  // equals one with two.
  Ref<VmDynamic> withExtras = dynamic(nullptr, {{id("x"), x1}, {id("y"), y2}, {MemberKey(local->getName()), local},
                                                {Identifier::DEFAULT, constant("default", Value::ofInt(0))}});
  EXPECT_TRUE(ab->equals(withExtras->self()));

  auto e1 = VmUtils::createSyntheticObjectElement("", Value::ofInt(1));
  auto e2 = VmUtils::createSyntheticObjectElement("", Value::ofInt(2));
  // The last argument is the number of elements, which must agree with the element keys in the
  // map. These two objects hold the same values under swapped indexes, and unlike properties,
  // elements are compared by position.
  Ref<VmDynamic> l12 = dynamic(nullptr, {{MemberKey::element(0), e1}, {MemberKey::element(1), e2}}, 2);
  Ref<VmDynamic> l21 = dynamic(nullptr, {{MemberKey::element(0), e2}, {MemberKey::element(1), e1}}, 2);
  EXPECT_FALSE(l12->equals(l21->self()));
  EXPECT_TRUE(l12->isSequence());
  EXPECT_FALSE(ab->isSequence());

  Ref<VmDynamic> mixed = dynamic(nullptr, {{MemberKey::element(0), e1}, {id("x"), constant("x", Value::ofInt(2))}}, 1);
  mixed->force(false);
  // One element and one property count together as two regular members.
  EXPECT_EQ(mixed->getRegularMemberCount(), 2);
}

TEST_F(ObjectTest, NullsAndPairs) {
  Value withDefault = VmNull::withDefault(Value::ofInt(1));
  // An absent default yields the shared null value itself and not a new null object.
  EXPECT_TRUE(VmNull::withDefault(Value()).isIdentical(Value::null()));
  // The default carried by a null has no part in equality or hashing: a null with default 1 equals
  // the plain null, and its hash is 0.
  EXPECT_TRUE(valueEquals(withDefault, Value::null()));
  EXPECT_EQ(valueHash(withDefault), 0);
  EXPECT_TRUE(VmNull::lift(withDefault).isIdentical(withDefault));
  EXPECT_TRUE(VmNull::lift(Value()).isNull());
  Value d1 = VmNull::getDefaultValue(Value::null());
  EXPECT_TRUE(d1.isKind(HeapKind::Dynamic));
  // The default of the plain null is one Dynamic object that is handed out again on each call, so
  // identity holds between the two.
  EXPECT_EQ(VmNull::getDefaultValue(Value::null()).heap(), d1.heap());
  EXPECT_EQ(VmNull::getDefaultValue(withDefault).asInt(), 1);

  Ref<VmPair> p = VmPair::create(Value::ofInt(1), str("a"));
  Ref<VmPair> q = VmPair::create(Value::ofInt(1), str("a"));
  EXPECT_TRUE(p->equals(q->self()));
  // In wrapping 32-bit arithmetic, as the hash is computed.
  uint32_t expected = 31u * static_cast<uint32_t>(valueHash(Value::ofInt(1))) + static_cast<uint32_t>(valueHash(str("a")));
  // Both sides are compared as unsigned, so a hash that wrapped to a negative number still matches
  // bit for bit.
  EXPECT_EQ(static_cast<uint32_t>(p->hashCode()), expected);
  auto it = p->iterator();
  EXPECT_EQ(it.next().asInt(), 1);
  EXPECT_TRUE(it.next().isString());
  EXPECT_FALSE(it.hasNext());
  // The iterator yields the two components in order, and a step past them throws instead of
  // returning an absent value.
  EXPECT_THROW(it.next(), std::out_of_range);

  Ref<VmDynamic> undefined = dynamic(nullptr, {{id("u"), undefinedProperty("u")}});
  Ref<VmPair> holder = VmPair::create(undefined->self(), Value::ofInt(2));
  holder->force(true);
  EXPECT_THROW(holder->force(false), VmException);  // the tolerant force does not stand in
  EXPECT_THROW(holder->force(false), VmException);  // and a failed one is retried
}

TEST_F(ObjectTest, FunctionValuesHaveNoMembersAndCompareByIdentity) {
  // The body returns argument 2, and `apply(4)` below gives 4, so the first declared parameter
  // sits at index 2, after two leading arguments.
  auto* body = ast::makeNode<CallbackRoot>([](VmFrame& f) { return f.argument(2); });
  Ref<VmFunction> f = VmFunction::create(VmFrame::createEmpty(), Value::null(), 1, body);
  Ref<VmFunction> g = VmFunction::create(VmFrame::createEmpty(), Value::null(), 1, body);
  EXPECT_TRUE(f->equals(f->self()));
  // f and g share body, receiver and parameter count, yet differ, since a function equals nothing
  // but itself.
  EXPECT_FALSE(f->equals(g->self()));
  EXPECT_EQ(f->apply(Value::ofInt(4)).asInt(), 4);
  EXPECT_EQ(f->getVmClass()->getClassInfo().simpleName(), "Function1");
  EXPECT_TRUE(VmUtils::readMemberOrNull(f.get(), MemberKey(id("x"))).isAbsent());
  // The callback would stop the iteration by returning false, so a true result shows that it was
  // never called.
  EXPECT_TRUE(f->iterateMembers([](const MemberKey&, ObjectMember*) { return false; }));
  // Writing to a function's member cache is a programming error, reported as a bug and not as an
  // evaluation error.
  try {
    f->setCachedValue(MemberKey(id("x")), Value::ofInt(1));
    FAIL();
  } catch (const VmException& e) {
    EXPECT_TRUE(e.isBug());
    EXPECT_EQ(e.message(), "Class `VmFunction` does not support method `setCachedValue()`.");
  }
  Ref<VmFunction> amended = VmFunction::create(VmFrame::createEmpty(), Value::null(), 1, body, nullptr, true, false);
  EXPECT_TRUE(amended->isParseTimeInvisibleScope());
  EXPECT_FALSE(amended->copy(1, nullptr, nullptr)->hasObjectParams());
  // A copy takes over the scope flag of the function it was made from.
  EXPECT_TRUE(amended->copy(1, nullptr, nullptr)->isParseTimeInvisibleScope());
}

// Uses its own context in place of the fixture, because the test has to close it and look at the
// registry afterwards.
TEST(ObjectContext, ClosingTheContextFreesObjectsThatReachThemselves) {
  VmContext context;
  {
    // The inner block drops the local references and leaves the context before `close` runs. From
    // then on o is held up by its own cache entry, which reference counting alone cannot free.
    VmContext::Enter enter(context);
    Ref<MemberMap> members = MemberMap::create();
    Ref<VmTyped> o = VmTyped::create(VmFrame::createEmpty(), nullptr, nullptr, members);
    o->setCachedValue(MemberKey(Identifier::get("self")), o->self());  // o -> cache -> o
    // p amends o and shares its member map, so the cycle is also reachable from a second object
    // when the context closes.
    Ref<VmTyped> p = VmTyped::create(VmFrame::createEmpty(), o, nullptr, members);
    EXPECT_GE(context.cycleRegistry().size(), 4u);
  }
  context.close();
  EXPECT_EQ(context.cycleRegistry().size(), 0u);
  // LeakSanitizer (the sanitized build) checks that nothing was left behind.
}

}  // namespace
}  // namespace vyl::core::testing
