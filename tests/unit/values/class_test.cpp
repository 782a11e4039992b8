// Class values: member tables in inheritance order, hidden and regular names, shared tables,
// subclass tests, and the type check of constant-valued properties.
#include "value_fixture.h"

namespace vyl::core::testing {
namespace {

using Names = std::vector<std::string>;

template <class Table>
Names names(const Table& t) {
  Names n;
  for (const auto& e : t) n.push_back(e.key.identifier()->toString());
  return n;
}

using ClassTest = ValueTest;

TEST_F(ClassTest, TablesListInheritedMembersFirstAndKeepRedeclarationsInPlace) {
  auto* check = ast::makeNode<CallbackRoot>([](VmFrame& f) { return f.argument(2); });
  Ref<VmClass> base = makeClass("Base", typedClass.get(), VmModifier::OPEN, "test");
  Ref<ClassProperty> a = declare(base.get(), "a", 0, check);
  Ref<ClassProperty> b = declare(base.get(), "b", 0, check);
  base->setInitialized();
  Ref<VmClass> sub = makeClass("Sub", base.get(), VmModifier::OPEN, "test");
  Ref<ClassProperty> c = declare(sub.get(), "c", 0);
  Ref<ClassProperty> bTyped = declare(sub.get(), "b", 0, check);       // typed: replaces in place
  Ref<ClassProperty> aUntyped = declare(sub.get(), "a", 0);            // untyped: only a new default
  Ref<ClassProperty> l = declare(sub.get(), "l", VmModifier::LOCAL);  // never in the tables
  sub->setInitialized();

  EXPECT_EQ(names(sub->getAllProperties()), (Names{"a", "b", "c"}));
  EXPECT_EQ(sub->getProperty(id("b")), bTyped.get());
  EXPECT_EQ(sub->getProperty(id("a")), a.get());
  EXPECT_EQ(sub->getProperty(l->getName()), nullptr);
  EXPECT_EQ(sub->getDeclaredProperty(l->getName()), l.get());
  EXPECT_TRUE(sub->prototype()->hasMember(MemberKey(l->getName())));  // but in the prototype
  EXPECT_EQ(names(sub->getAllRegularPropertyNames()), (Names{"c", "b", "a"}));  // own first

  // A class that declares nothing shares its superclass's table object.
  Ref<VmClass> empty = makeClass("Empty", sub.get(), 0, "test");
  empty->setInitialized();
  EXPECT_EQ(&empty->getAllProperties(), &sub->getAllProperties());
  EXPECT_EQ(&empty->getAllRegularPropertyNames(), &sub->getAllRegularPropertyNames());

  // Adding a property later is seen by the next lookup.
  Ref<ClassProperty> late = declare(sub.get(), "late", 0);
  EXPECT_EQ(sub->getProperty(id("late")), late.get());
  EXPECT_EQ(names(sub->getAllRegularPropertyNames()), (Names{"c", "b", "a", "late"}));
}

// A table is made from the nearest table above it and the declarations in between, and kept
// only in the class it was asked of (a table in every class of a long chain took the square of
// its length): asked first at the bottom, in the middle, then below a class without one, each
// follows the same rules as one made from its superclass's table.
TEST_F(ClassTest, TablesAskedAnywhereInAChainFollowTheSameRules) {
  auto* check = ast::makeNode<CallbackRoot>([](VmFrame& f) { return f.argument(2); });
  Ref<VmClass> top = makeClass("Top", typedClass.get(), VmModifier::OPEN, "test");
  Ref<ClassProperty> a = declare(top.get(), "a", 0, check);
  Ref<ClassProperty> b = declare(top.get(), "b", 0);
  top->setInitialized();
  Ref<VmClass> upper = makeClass("Upper", top.get(), VmModifier::OPEN, "test");
  declare(upper.get(), "c", 0);
  Ref<ClassProperty> bTyped = declare(upper.get(), "b", 0, check);
  upper->setInitialized();
  Ref<VmClass> lower = makeClass("Lower", upper.get(), VmModifier::OPEN, "test");
  declare(lower.get(), "a", 0);  // untyped: the table keeps Top's
  Ref<ClassProperty> d = declare(lower.get(), "d", 0);
  lower->setInitialized();
  Ref<VmClass> bottom = makeClass("Bottom", lower.get(), 0, "test");
  Ref<ClassProperty> e = declare(bottom.get(), "e", 0);
  bottom->setInitialized();

  EXPECT_EQ(names(bottom->getAllProperties()), (Names{"a", "b", "c", "d", "e"}));
  EXPECT_EQ(bottom->getProperty(id("a")), a.get());
  EXPECT_EQ(bottom->getProperty(id("b")), bTyped.get());
  EXPECT_EQ(names(upper->getAllProperties()), (Names{"a", "b", "c"}));
  EXPECT_EQ(upper->getProperty(id("b")), bTyped.get());
  EXPECT_EQ(top->getProperty(id("b")), b.get());
  // From Upper's table and Lower's declarations.
  Ref<VmClass> beside = makeClass("Beside", lower.get(), 0, "test");
  Ref<ClassProperty> cTyped = declare(beside.get(), "c", 0, check);
  beside->setInitialized();
  EXPECT_EQ(names(beside->getAllProperties()), (Names{"a", "b", "c", "d"}));
  EXPECT_EQ(beside->getProperty(id("c")), cTyped.get());
  EXPECT_EQ(beside->getProperty(id("d")), d.get());
  EXPECT_EQ(beside->getProperty(id("e")), nullptr);
  EXPECT_EQ(names(lower->getAllProperties()), (Names{"a", "b", "c", "d"}));
  EXPECT_EQ(lower->getProperty(id("a")), a.get());
  EXPECT_EQ(bottom->getProperty(id("e")), e.get());
}

TEST_F(ClassTest, HiddenStaysHiddenAndExternalIsNotRegular) {
  Ref<VmClass> base = makeClass("Base", typedClass.get(), VmModifier::OPEN, "test");
  declare(base.get(), "h", VmModifier::HIDDEN);
  declare(base.get(), "e", VmModifier::EXTERNAL);
  base->setInitialized();
  Ref<VmClass> sub = makeClass("Sub", base.get(), 0, "test");
  Ref<ClassProperty> h = declare(sub.get(), "h", 0);  // redeclared without `hidden`
  sub->setInitialized();
  EXPECT_TRUE(sub->isHiddenProperty(id("h")));
  EXPECT_TRUE(sub->getProperty(id("e")) != nullptr);
  EXPECT_TRUE(sub->getAllRegularPropertyNames().empty());
  EXPECT_NE(h->getAllModifiers() & VmModifier::HIDDEN, 0);
}

// Each class of a chain answers lookups from its superclass's, sharing what it does not declare:
// asked at the bottom first, then above, and again after members are added (as the REPL adds
// them to its newest class), the answers are those the class's tables give.
TEST_F(ClassTest, LookupsAlongAChainFollowTheTablesAfterLaterAdditions) {
  auto* check = ast::makeNode<CallbackRoot>([](VmFrame& f) { return f.argument(2); });
  Ref<VmClass> top = makeClass("Top", typedClass.get(), VmModifier::OPEN, "test");
  Ref<ClassProperty> a = declare(top.get(), "a", 0);
  declare(top.get(), "h", VmModifier::HIDDEN);
  top->setInitialized();
  Ref<VmClass> middle = makeClass("Middle", top.get(), VmModifier::OPEN, "test");
  Ref<ClassProperty> aTyped = declare(middle.get(), "a", 0, check);
  Ref<ClassProperty> g = declare(middle.get(), "g", VmModifier::HIDDEN);
  middle->setInitialized();
  Ref<VmClass> bottom = makeClass("Bottom", middle.get(), VmModifier::OPEN, "test");
  Ref<ClassProperty> b = declare(bottom.get(), "b", 0);
  declare(bottom.get(), "h", 0);  // redeclared without `hidden`: still hidden
  bottom->setInitialized();

  EXPECT_EQ(bottom->getProperty(id("a")), aTyped.get());
  EXPECT_TRUE(bottom->isHiddenProperty(id("h")));
  EXPECT_TRUE(bottom->isHiddenProperty(id("g")));
  EXPECT_FALSE(bottom->isHiddenProperty(id("b")));
  EXPECT_EQ(bottom->getProperty(id("b")), b.get());
  EXPECT_EQ(top->getProperty(id("a")), a.get());
  EXPECT_FALSE(top->isHiddenProperty(id("g")));
  EXPECT_EQ(middle->getProperty(id("b")), nullptr);
  EXPECT_EQ(names(bottom->getAllRegularPropertyNames()), (Names{"b", "a"}));
  EXPECT_EQ(names(middle->getAllRegularPropertyNames()), (Names{"a"}));
  for (VmClass* c : {top.get(), middle.get(), bottom.get()}) {
    for (const auto& e : c->getAllProperties()) EXPECT_EQ(c->getProperty(e.key.identifier()), e.value.get());
  }

  // Added after the lookups were asked: a new name, an untyped default of an inherited one (the
  // inherited property stays), a typed override, a hidden one; then a redeclaration in place.
  Ref<ClassProperty> late = declare(bottom.get(), "late", 0);
  declare(bottom.get(), "g", 0);
  Ref<ClassProperty> aTypedBelow = declare(bottom.get(), "a", 0, check);
  declare(bottom.get(), "secret", VmModifier::HIDDEN);
  EXPECT_EQ(bottom->getProperty(id("late")), late.get());
  EXPECT_EQ(bottom->getProperty(id("g")), g.get());
  EXPECT_EQ(bottom->getProperty(id("a")), aTypedBelow.get());
  EXPECT_TRUE(bottom->isHiddenProperty(id("secret")));
  EXPECT_EQ(names(bottom->getAllRegularPropertyNames()), (Names{"b", "late", "a"}));
  Ref<ClassProperty> lateTyped = declare(bottom.get(), "late", 0, check);
  EXPECT_EQ(bottom->getProperty(id("late")), lateTyped.get());
  Ref<ClassProperty> bHidden = declare(bottom.get(), "b", VmModifier::HIDDEN);
  EXPECT_TRUE(bottom->isHiddenProperty(id("b")));
  EXPECT_EQ(names(bottom->getAllRegularPropertyNames()), (Names{"late", "a"}));
  EXPECT_EQ(bottom->getProperty(id("b")), bHidden.get());  // untyped, in place of its own earlier declaration
  for (const auto& e : bottom->getAllProperties()) EXPECT_EQ(bottom->getProperty(e.key.identifier()), e.value.get());

  // A class below that declares nothing regular shares the nearest set above, as do the classes
  // it passes on the way.
  Ref<VmClass> quiet = makeClass("Quiet", bottom.get(), VmModifier::OPEN, "test");
  declare(quiet.get(), "q", VmModifier::HIDDEN);
  quiet->setInitialized();
  Ref<VmClass> quieter = makeClass("Quieter", quiet.get(), 0, "test");
  quieter->setInitialized();
  EXPECT_EQ(&quieter->getAllRegularPropertyNames(), &bottom->getAllRegularPropertyNames());
  EXPECT_EQ(&quiet->getAllRegularPropertyNames(), &bottom->getAllRegularPropertyNames());
  EXPECT_TRUE(quieter->isHiddenProperty(id("q")));
  EXPECT_FALSE(bottom->isHiddenProperty(id("q")));
}

TEST_F(ClassTest, MethodsAndSubclassTests) {
  Ref<VmClass> open = makeClass("Open", typedClass.get(), VmModifier::OPEN, "test");
  open->setInitialized();
  Ref<VmClass> closed = makeClass("Closed", open.get(), 0, "test");
  closed->setInitialized();
  Ref<VmClass> below = makeClass("Below", closed.get(), 0, "test");  // the tree builder forbids this
  below->setInitialized();
  EXPECT_TRUE(open->isSuperclassOf(closed.get()));
  EXPECT_TRUE(closed->isSubclassOf(open.get()));
  EXPECT_TRUE(closed->isSuperclassOf(closed.get()));
  EXPECT_FALSE(closed->isSuperclassOf(below.get()));  // a closed class answers only for itself
  EXPECT_FALSE(open->isSuperclassOf(nullptr));

  Ref<VmClass> building = makeClass("Building", typedClass.get(), 0, "test");
  EXPECT_TRUE(building->hasProperty(id("anything")));  // not initialized yet
  building->setInitialized();
  EXPECT_FALSE(building->hasProperty(id("anything")));

  auto method = [&](VmClass* c, const char* name, int32_t modifiers) {
    auto m = ast::member::ClassMethod::create(SourceSection(), SourceSection(), modifiers, id(name), name, {}, {},
                                              Ref<VmTyped>(c->prototype()), {}, std::nullopt);
    c->addMethod(m);
    return m;
  };
  method(open.get(), "f", 0);
  method(open.get(), "g", 0);
  auto gSub = method(closed.get(), "g", 0);
  method(closed.get(), "hidden", VmModifier::LOCAL);
  EXPECT_EQ(names(closed->getAllMethods()), (Names{"f", "g"}));
  EXPECT_EQ(closed->getMethod(id("g")), gSub.get());
  EXPECT_EQ(gSub->deprecationMessage(), "Method `g` is deprecated");
}

TEST_F(ClassTest, ADeferredBuildRunsAtFirstUseOnceAndAgainAfterAFailure) {
  Ref<VmClass> parent = makeClass("Parent", nullptr, VmModifier::OPEN, "test");
  int parentBuilds = 0;
  parent->deferBuild([&] {
    ++parentBuilds;
    parent->initSupertype(nullptr, typedClass);
    declare(parent.get(), "p", 0);
    parent->setInitialized();
  });
  Ref<VmClass> child = makeClass("Child", nullptr, 0, "test");
  int childTries = 0;
  child->deferBuild([&] {
    if (++childTries == 1) throw std::runtime_error("out of stack");
    child->initSupertype(nullptr, parent);  // reads the parent's prototype: builds the parent
    declare(child.get(), "c", 0);
    child->setInitialized();
  });
  EXPECT_EQ(child->getDisplayName(), u"test#Child");  // naming a class builds nothing
  EXPECT_TRUE(child->isSubclassOf(child.get()));
  EXPECT_EQ(childTries, 0);

  EXPECT_THROW(child->getAllProperties(), std::runtime_error);
  EXPECT_EQ(childTries, 1);
  EXPECT_EQ(parentBuilds, 0);
  // The failed build runs again at the next use, and the superclass chain is built on the way.
  EXPECT_TRUE(typedClass->isSuperclassOf(child.get()));
  EXPECT_EQ(childTries, 2);
  EXPECT_EQ(parentBuilds, 1);
  EXPECT_EQ(names(child->getAllProperties()), (Names{"p", "c"}));
  EXPECT_EQ(child->prototype()->getParent(), parent->prototype());
  EXPECT_EQ(childTries, 2);
  EXPECT_EQ(parentBuilds, 1);
}

// A subclass test on a built chain climbs by the jumps each class keeps; where a class of the
// chain is still being built it walks up. Both answer as the walk does, for every pair of a
// tree of long spines and branches, asked in an order that indexes classes from the middle.
TEST_F(ClassTest, SubclassTestsAgreeWithAWalkUpTheChain) {
  constexpr int kCount = 160;
  std::vector<Ref<VmClass>> classes{anyClass, typedClass};
  uint32_t seed = 12345;
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  for (int i = 0; i < kCount; ++i) {
    size_t last = classes.size() - 1;
    VmClass* parent = classes[next() % 4 == 0 ? 1 + next() % last : last].get();
    std::string name = "K" + std::to_string(i);
    classes.push_back(makeClass(name.c_str(), parent, i % 10 == 9 ? 0 : VmModifier::OPEN, "test"));
    if (i != 100) classes.back()->setInitialized();  // one class stays in its build
  }
  auto walk = [](const VmClass* above, const VmClass* c) {
    if (above->isClosed()) return c == above;
    for (; c; c = c->knownSuperclass())
      if (c == above) return true;
    return false;
  };
  size_t n = classes.size();
  auto disagreements = [&] {
    std::string wrong;
    for (size_t k = 0; k < n * n; ++k) {
      VmClass* above = classes[(k / n * 37 + n / 2) % n].get();
      VmClass* below = classes[(k % n * 53 + n / 3) % n].get();
      if (above->isSuperclassOf(below) != walk(above, below))
        wrong += above->getClassInfo().simpleName() + " / " + below->getClassInfo().simpleName() + "\n";
    }
    return wrong;
  };
  EXPECT_EQ(disagreements(), "");  // the top classes are not finished: every test walks
  anyClass->setInitialized();
  typedClass->setInitialized();
  EXPECT_EQ(disagreements(), "");  // all but the chains through K100 are indexed
  classes[102]->setInitialized();  // K100
  EXPECT_EQ(disagreements(), "");
  EXPECT_FALSE(classes[5]->isSuperclassOf(nullptr));
}

TEST_F(ClassTest, ClassNamesAndIdentity) {
  Ref<VmClass> c = makeClass("Person", typedClass.get(), 0, "app.people");
  EXPECT_EQ(c->toString(), u"app.people#Person");
  EXPECT_EQ(typedClass->toString(), u"Typed");  // base-module classes show their simple name
  EXPECT_TRUE(c->equals(c->self()));
  EXPECT_EQ(c->hashCode(), c->getClassInfo().hashCode());
  EXPECT_EQ(c->prototype()->getVmClass(), c.get());
  EXPECT_TRUE(c->prototype()->isPrototype());
  EXPECT_EQ(c->prototype()->getParent(), typedClass->prototype());
}

TEST_F(ClassTest, AConstantValuedPropertyIsCheckedAgainstItsDeclaredTypeOnRead) {
  std::vector<uint32_t> argCounts;
  Value seenOwner;
  auto* check = ast::makeNode<CallbackRoot>([&](VmFrame& f) -> Value {
    argCounts.push_back(f.argumentCount());
    seenOwner = f.owner();
    if (!f.argument(2).isInt()) throw VmExceptionBuilder().evalError("typeMismatch").build();
    return f.argument(2);
  });
  Ref<VmClass> c = makeClass("Checked", typedClass.get(), 0, "test");
  declare(c.get(), "n", 0, check, Value::ofInt(0));
  c->setInitialized();
  Ref<VmTyped> good = instance(c.get(), {{id("n"), constant("n", Value::ofInt(3))}});
  Ref<VmTyped> bad = instance(c.get(), {{id("n"), constant("n", str("three"))}});
  EXPECT_EQ(read(good.get(), "n").asInt(), 3);
  EXPECT_EQ(seenOwner.heap(), c->prototype());  // the class property's owner
  EXPECT_THROW(read(bad.get(), "n"), VmException);
  EXPECT_FALSE(bad->hasCachedValue(id("n")));
  EXPECT_EQ(VmUtils::readMemberOrNull(good.get(), MemberKey(id("n")), false).asInt(), 3);  // cached already
  Ref<VmTyped> unchecked = instance(c.get(), {{id("n"), constant("n", Value::ofInt(4))}});
  EXPECT_EQ(VmUtils::readMemberOrNull(unchecked.get(), MemberKey(id("n")), false).asInt(), 4);
  EXPECT_EQ(argCounts, (std::vector<uint32_t>{3, 3, 4}));  // the marker asks the check to skip
}

}  // namespace
}  // namespace vyl::core::testing
