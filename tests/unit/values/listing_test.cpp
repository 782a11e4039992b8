// Listings and mappings: cast layers that check member values when read, lengths, equality.
#include "value_fixture.h"

#include "core/runtime/vm_object_builder.h"

namespace vyl::core::testing {
namespace {

class ListingTest : public ValueTest {
 protected:
  // A cast that accepts Ints and doubles them, so a checked value is told from the original.
  CallbackRoot* doublingCast() {
    return ast::makeNode<CallbackRoot>([](VmFrame& f) -> Value {
      if (!f.argument(2).isInt()) throw VmExceptionBuilder().evalError("typeMismatch").build();
      return Value::ofInt(f.argument(2).asInt() * 2);
    });
  }
  Ref<VmListing> layer(VmListing* parent, CallbackRoot* cast) {
    return VmListing::createCastLayer(Ref<VmFrame>(parent->getEnclosingFrame()), Ref<VmObject>(parent),
                                      Ref<MemberMap>(MemberMap::empty()), parent->getLength(), cast, Value::null(),
                                      nullptr);
  }
  Value element(VmObjectLike* o, int64_t i) { return VmUtils::readMember(o, MemberKey::element(i)); }
};

TEST_F(ListingTest, ACastLayerChecksAndCachesWhatIsReadThroughIt) {
  VmObjectBuilder b;
  b.addElement(Value::ofInt(1)).addElement(Value::ofInt(2)).addProperty(Identifier::DEFAULT, str("d"));
  Ref<VmListing> listing = b.toListing();
  EXPECT_EQ(listing->getLength(), 2);
  CallbackRoot* cast = doublingCast();
  Ref<VmListing> checked = layer(listing.get(), cast);

  EXPECT_EQ(element(checked.get(), 0).asInt(), 2);
  EXPECT_EQ(element(checked.get(), 0).asInt(), 2);
  EXPECT_EQ(cast->calls, 1);  // cached in the layer
  EXPECT_EQ(element(listing.get(), 0).asInt(), 1);  // the object behind keeps the unchecked value
  EXPECT_TRUE(VmUtils::readMember(checked.get(), MemberKey(Identifier::DEFAULT)).isString());  // not cast

  // A parent that cached the value already: the layer casts the cached value with its own cast.
  EXPECT_EQ(element(listing.get(), 1).asInt(), 2);
  EXPECT_EQ(element(checked.get(), 1).asInt(), 4);
}

TEST_F(ListingTest, AFailedCastCachesNothing) {
  VmObjectBuilder b;
  b.addElement(str("x"));
  Ref<VmListing> listing = b.toListing();
  CallbackRoot* cast = doublingCast();
  Ref<VmListing> checked = layer(listing.get(), cast);
  EXPECT_THROW(element(checked.get(), 0), VmException);
  EXPECT_THROW(element(checked.get(), 0), VmException);
  EXPECT_EQ(cast->calls, 2);
  EXPECT_FALSE(checked->hasCachedValue(MemberKey::element(0)));
}

TEST_F(ListingTest, TypeCastsRunFromTheOwnerDownAndSkipARepeatedCast) {
  CallbackRoot* cast = doublingCast();
  VmObjectBuilder b;
  b.addElement(Value::ofInt(5));
  Ref<VmListing> listing = b.toListing();
  Ref<VmListing> once = layer(listing.get(), cast);
  Ref<VmListing> twice = layer(once.get(), cast);  // the same cast node on consecutive levels
  Value v = twice->executeTypeCasts(Value::ofInt(5), listing.get(), nullptr, nullptr, nullptr);
  EXPECT_EQ(v.asInt(), 10);
  EXPECT_EQ(cast->calls, 1);
  // Reading a constant element through the outer layer casts it in `doReadMember`.
  EXPECT_EQ(element(twice.get(), 0).asInt(), 10);
}

TEST_F(ListingTest, EqualityHashingAndLengths) {
  auto listingOf = [](std::initializer_list<Value> values) {
    VmObjectBuilder b;
    for (const Value& v : values) b.addElement(v);
    return b.toListing();
  };
  Ref<VmListing> a = listingOf({Value::ofInt(1), Value::ofInt(2)});
  Ref<VmListing> b = listingOf({Value::ofInt(1), Value::ofInt(2)});
  Ref<VmListing> c = listingOf({Value::ofInt(2), Value::ofInt(1)});
  Ref<VmListing> shorter = listingOf({Value::ofInt(1)});
  EXPECT_TRUE(a->equals(b->self()));
  EXPECT_EQ(a->hashCode(), b->hashCode());
  EXPECT_FALSE(a->equals(c->self()));
  EXPECT_FALSE(a->equals(shorter->self()));
  EXPECT_FALSE(shorter->hasCachedValue(MemberKey::element(0)));  // lengths differ: nothing evaluated

  VmObjectBuilder m1;
  m1.addEntry(str("a"), Value::ofInt(1)).addEntry(str("b"), Value::ofInt(2));
  VmObjectBuilder m2;
  m2.addEntry(str("b"), Value::ofInt(2)).addEntry(str("a"), Value::ofInt(1));
  Ref<VmMapping> x = m1.toMapping();
  Ref<VmMapping> y = m2.toMapping();
  EXPECT_TRUE(x->equals(y->self()));
  EXPECT_EQ(x->hashCode(), y->hashCode());
  EXPECT_FALSE(x->equals(a->self()));
  EXPECT_EQ(x->getLength(), 2);

  // An amending mapping that redefines a key counts it once.
  Ref<MemberMap> more = MemberMap::create();
  more->put(MemberKey::entry(str("a")), VmUtils::createSyntheticObjectEntry("", Value::ofInt(9)));
  more->put(MemberKey::entry(str("c")), VmUtils::createSyntheticObjectEntry("", Value::ofInt(3)));
  Ref<VmMapping> amended = VmMapping::create(VmFrame::createEmpty(), x, more);
  EXPECT_EQ(amended->getLength(), 3);
  EXPECT_EQ(VmUtils::readMember(amended.get(), MemberKey::entry(str("a"))).asInt(), 9);
}

}  // namespace
}  // namespace vyl::core::testing
