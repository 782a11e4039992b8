// Nullable, string-literal and union types, and the texts of type-mismatch errors: messages,
// value lines, union hints, version conflicts and the error that a mismatch becomes.
#include "core/ast/type/listing_type_nodes.h"
#include "core/ast/type/union_type_nodes.h"
#include "core/runtime/vm_local_context.h"
#include "type_fixture.h"

namespace vyl::core::typetest {
namespace {

// The tests build type nodes by hand, execute them against values and check either the value
// returned or the mismatch raised. Each node carries a source section, and the expected messages
// and hints quote the text at that section, so a test must cut its sections to match the type it
// means. longerString() supplies a member that can fail below its top level, unionOf() joins
// members in the order they are tried, and listing() makes values whose elements can be checked
// late. The tests also cover defaults, equivalence, the type-test flag kept in VmLocalContext and
// the turning of a mismatch into an evaluation error.
class UnionTypeTest : public TypeTest {
 protected:
  // `String(length > n)` at `section`, whose constraint stands at `constraint`.
  TypeNode* longerString(SourceSection section, SourceSection base, SourceSection constraint, size_t n) {
    // The constraint reads the value under test from auxiliary slot 0 of the frame. It takes that
    // value for a String, so the base type must have turned other kinds away first. The comparison
    // is strict: with n = 3, "abc" fails and "abcd" passes.
    auto* body = makeNode<LambdaNode>([n](VmFrame& f) {
      return Value::ofBoolean(f.auxiliarySlot(0).asString()->view().size() > n);
    });
    return makeNode<ConstrainedTypeNode>(section, makeNode<StringTypeNode>(base),
                                         std::vector{makeNode<TypeConstraintNode>(constraint, body)});
  }
  // The default index counts members from 0; -1 stands for a union without a default.
  UnionTypeNode* unionOf(SourceSection section, std::vector<TypeNode*> members, int32_t defaultIndex = -1) {
    return makeNode<UnionTypeNode>(section, defaultIndex, std::move(members));
  }
  Ref<VmListing> listing(std::vector<Value> elements) {
    Ref<MemberMap> members = MemberMap::create();
    // Elements are keyed by their position from 0, and the length passed to create() below has to
    // agree with the number of members put here.
    for (size_t i = 0; i < elements.size(); ++i) {
      Ref<ObjectMember> m = ObjectMember::create(SourceSection(), SourceSection(), VmModifier::ELEMENT, nullptr, "e");
      m->initConstantValue(elements[i]);
      members->put(MemberKey::element(static_cast<int64_t>(i)), m);
    }
    return VmListing::create(VmFrame::createEmpty(), Ref<VmObject>(listingClass->prototype()), members,
                             static_cast<int32_t>(elements.size()));
  }
};

TEST_F(UnionTypeTest, TheFirstAcceptingMemberWinsAndAllFailuresAreKept) {
  Ref<VmFrame> f = frame();
  UnionTypeNode* u = unionOf(at("Int|String"), {makeNode<IntTypeNode>(at("Int")), makeNode<StringTypeNode>(at("String"))});
  EXPECT_EQ(u->execute(*f, Value::ofInt(1)).asInt(), 1);
  EXPECT_EQ(u->execute(*f, str("s")).asString()->view(), u"s");
  // 1.5 is neither an Int nor a String, so both members fail and the union's mismatch holds one
  // child for each.
  auto mismatch = mismatchOf([&] { u->execute(*f, Value::ofFloat(1.5)); });
  auto* unionMismatch = dynamic_cast<const VmTypeMismatchException::Union*>(mismatch.get());
  ASSERT_NE(unionMismatch, nullptr);
  ASSERT_EQ(unionMismatch->children().size(), 2u);
  // Both children failed at the top level of their member, which the union's own message already
  // tells, so there is nothing left for a hint.
  EXPECT_TRUE(unionMismatch->findNonTrivialMismatches().empty());
  EXPECT_FALSE(mismatch->hasHint());
  EXPECT_EQ(messageOf(*mismatch), "Expected value of type `Int|String`, but got type `Float`.\nValue: 1.5");
  // A union reports null with the value line all the same.
  EXPECT_EQ(messageOf(*mismatchOf([&] { u->execute(*f, Value::null()); })),
            "Expected value of type `Int|String`, but got `null`.\nValue: null");
}

TEST_F(UnionTypeTest, AFailureBelowAMembersTopLevelIsExplainedInTheHint) {
  Ref<VmFrame> f = frame();
  SourceSection whole = at("Int|String(length > 3)");
  TypeNode* constrained = longerString(at("String(length > 3)"), at("String", 3), at("length > 3"), 3);
  UnionTypeNode* u = unionOf(whole, {makeNode<IntTypeNode>(at("Int", 3)), constrained});
  // "ab" passes the String base and then fails the constraint. That failure lies inside the
  // member, so the message alone can't explain it and the hint quotes the constraint. The Int
  // member's plain failure adds no entry.
  auto tooShort = mismatchOf([&] { u->execute(*f, str("ab")); });
  EXPECT_EQ(messageOf(*tooShort),
            "Expected value of type `Int|String(length > 3)`, but got a different `String`.\nValue: \"ab\"");
  EXPECT_EQ(hintOf(*tooShort),
            "* Value is not of type `String(length > 3)` because:\n"
            "  Type constraint `length > 3` violated.\n"
            "  Value: \"ab\"");
  // The base type rejects a Boolean at its own section, which is not the member's.
  UnionTypeNode* v = unionOf(at("Int|Boolean"), {makeNode<BooleanTypeNode>(at("Boolean")), constrained});
  auto wrongKind = mismatchOf([&] { v->execute(*f, Value::ofInt(5)); });
  EXPECT_EQ(messageOf(*wrongKind), "Expected value of type `Int|Boolean`, but got a different `Int`.\nValue: 5");
  // Only the constrained member gets an entry. Its failure came from the base type's section,
  // whereas the Boolean member failed at its own.
  EXPECT_EQ(hintOf(*wrongKind),
            "* Value is not of type `String(length > 3)` because:\n"
            "  Expected value of type `String`, but got type `Int`.\n"
            "  Value: 5");
}

TEST_F(UnionTypeTest, NestedUnionsIndentTheirHintsAndSeparateEntries) {
  // This test has a source of its own, so occurrences are counted in this text alone: the first
  // `String` belongs to the shorter constraint and the second to the longer one.
  Ref<Source> src = makeRef<Source>("n.vyl", "file:///n.vyl", u"Int|(String(length > 3)|String(length > 5))|Boolean");
  auto sec = [&](const char* what, int n = 1) { return sectionIn(src, what, n); };
  TypeNode* three = longerString(sec("String(length > 3)"), sec("String"), sec("length > 3"), 3);
  TypeNode* five = longerString(sec("String(length > 5)"), sec("String", 2), sec("length > 5"), 5);
  // The section leaves out the surrounding parentheses, so the hint quotes the inner union without
  // them.
  UnionTypeNode* inner = unionOf(sec("String(length > 3)|String(length > 5)"), {three, five});
  UnionTypeNode* outer = unionOf(sec("Int|(String(length > 3)|String(length > 5))|Boolean"),
                                 {makeNode<IntTypeNode>(sec("Int")), inner, makeNode<BooleanTypeNode>(sec("Boolean"))});
  Ref<VmFrame> f = frame();
  auto mismatch = mismatchOf([&] { outer->execute(*f, str("ab")); });
  // The inner union is first reported as a failed member of the outer one, then its own members
  // follow two columns deeper, with a blank line before each. The Int and Boolean members failed
  // at their top level and are not listed.
  EXPECT_EQ(hintOf(*mismatch),
            "* Value is not of type `String(length > 3)|String(length > 5)` because:\n"
            "  Expected value of type `String(length > 3)|String(length > 5)`, but got a different `String`.\n"
            "  Value: \"ab\"\n"
            "\n"
            "  * Value is not of type `String(length > 3)` because:\n"
            "    Type constraint `length > 3` violated.\n"
            "    Value: \"ab\"\n"
            "\n"
            "  * Value is not of type `String(length > 5)` because:\n"
            "    Type constraint `length > 5` violated.\n"
            "    Value: \"ab\"");
}

TEST_F(UnionTypeTest, TheValueLineIsCutToEightyColumnsWithTheIndent) {
  Ref<VmFrame> f = frame();
  auto* integer = makeNode<IntTypeNode>(at("Int"));
  // The length counts the two quotes of the rendered string, so it has to be at least 2; below
  // that the subtraction would wrap around.
  auto lineOf = [&](size_t length) {
    std::string text(length - 2, 'x');  // the quotes make up the rest
    std::string message = messageOf(*mismatchOf([&] { integer->execute(*f, str(text.c_str())); }));
    // The 7 is the length of "Value: ", so what remains is the rendered value with any cut
    // applied.
    return message.substr(message.find("Value: ") + 7);
  };
  // At 79 columns the value stands whole, closing quote included.
  EXPECT_EQ(lineOf(79), "\"" + std::string(77, 'x') + "\"");
  // A value of exactly 80 columns is already cut: one quote, 76 letters and three dots make 80
  // again.
  EXPECT_EQ(lineOf(80), "\"" + std::string(76, 'x') + "...");
  // Two spaces of indent leave 78 columns.
  UnionTypeNode* u = unionOf(at("Int|String(length > 3)"),
                             {makeNode<IntTypeNode>(at("Int", 3)),
                              longerString(at("String(length > 3)"), at("String", 3), at("length > 3"), 100)});
  // The constraint asks for more than 100 characters, so 78 letters still fail it and reach the
  // hint. With quotes they take 80 columns, and the cut leaves one quote, 74 letters and three
  // dots, which is 78.
  std::string hint = hintOf(*mismatchOf([&] { u->execute(*f, str(std::string(78, 'y').c_str())); }));
  EXPECT_NE(hint.find("  Value: \"" + std::string(74, 'y') + "..."), std::string::npos) << hint;
}

TEST_F(UnionTypeTest, StringLiteralTypesAndTheirMessages) {
  Ref<VmFrame> f = frame();
  auto* a = makeNode<StringLiteralTypeNode>(at("\"a\""), u"a");
  EXPECT_EQ(a->execute(*f, str("a")).asString()->view(), u"a");
  // A wrong string is reported by its type, and the text itself appears only on the value line.
  EXPECT_EQ(messageOf(*mismatchOf([&] { a->execute(*f, str("b")); })),
            "Expected value of type `\"a\"`, but got type `String`.\nValue: \"b\"");
  // For null the message says it all and no value line follows, unlike the null reported by a
  // general union above.
  EXPECT_EQ(messageOf(*mismatchOf([&] { a->execute(*f, Value::null()); })),
            "Expected value of type `\"a\"`, but got `null`.");
  auto* ab = makeNode<UnionOfStringLiteralsTypeNode>(at("\"a\"|\"b\""), -1, std::vector<std::u16string>{u"a", u"b"});
  EXPECT_TRUE(ab->contains(str("b")));
  EXPECT_FALSE(ab->contains(Value::ofInt(1)));
  // A union of literals puts the rejected string into the message itself and drops the value line.
  // A value of another type is reported by type, with the value line kept.
  EXPECT_EQ(messageOf(*mismatchOf([&] { ab->execute(*f, str("c")); })),
            "Expected value of type `\"a\"|\"b\"`, but got `\"c\"`.");
  EXPECT_EQ(messageOf(*mismatchOf([&] { ab->execute(*f, Value::ofInt(5)); })),
            "Expected value of type `\"a\"|\"b\"`, but got type `Int`.\nValue: 5");
}

TEST_F(UnionTypeTest, DefaultsOfNullableAndUnionTypes) {
  Ref<VmFrame> f = frame();
  // Builds the node and asks for its default at once. The index refers to the literals in the
  // order passed in.
  auto literals = [&](std::vector<std::u16string> written, int32_t defaultIndex) {
    return makeNode<UnionOfStringLiteralsTypeNode>(at("\"a\"|\"b\""), defaultIndex, written)
        ->createDefaultValue(*f, SourceSection(), "x");
  };
  EXPECT_EQ(literals({u"a", u"b"}, 1).asString()->view(), u"b");
  EXPECT_TRUE(literals({u"a", u"b"}, -1).isAbsent());
  // Index 2 is `b` only while both `a`s are counted; in a list without repeats it would lie past
  // the end.
  EXPECT_EQ(literals({u"a", u"a", u"b"}, 2).asString()->view(), u"b");  // a repeat counts as written
  auto* x = makeNode<StringLiteralTypeNode>(SourceSection(), u"x");
  // The union takes the default of the member its index names. Member 1 is a literal type, whose
  // default is its own text.
  EXPECT_EQ(unionOf(at("Int|String"), {makeNode<IntTypeNode>(), x}, 1)->createDefaultValue(*f, SourceSection(), "x")
                .asString()
                ->view(),
            u"x");
  // Without an index the result is absent, even though the literal member could supply a default
  // by itself.
  EXPECT_TRUE(unionOf(at("Int|String"), {makeNode<IntTypeNode>(), x})->createDefaultValue(*f, SourceSection(), "x")
                  .isAbsent());
  // `Foo?` of a class with a prototype: null that carries the prototype; `Int?` the plain null.
  Ref<VmClass> foo = makeClass("Foo", typedClass.get(), 0, userModule.get());
  Value fooDefault = makeNode<NullableTypeNode>(SourceSection(), makeNode<FinalClassTypeNode>(SourceSection(), foo))
                         ->createDefaultValue(*f, SourceSection(), "x");
  EXPECT_TRUE(fooDefault.isNull());
  // isNull() holds for both kinds of null, so the prototype has to be looked for in the value that
  // the null carries.
  EXPECT_EQ(VmNull::getDefaultValue(fooDefault).heap(), foo->prototype());
  Value intDefault =
      makeNode<NullableTypeNode>(SourceSection(), makeNode<IntTypeNode>())->createDefaultValue(*f, SourceSection(), "x");
  EXPECT_TRUE(intDefault.isNull() && !intDefault.heap());
}

TEST_F(UnionTypeTest, Equivalence) {
  auto literals = [&](std::vector<std::u16string> l) {
    return makeNode<UnionOfStringLiteralsTypeNode>(SourceSection(), -1, l);
  };
  // The order of literals doesn't count, as a set of accepted strings is the same either way.
  EXPECT_TRUE(literals({u"a", u"b"})->isEquivalentTo(literals({u"b", u"a"})));
  EXPECT_FALSE(literals({u"a", u"b"})->isEquivalentTo(literals({u"a", u"c"})));
  EXPECT_TRUE(literals({u"a", u"b", u"a"})->isEquivalentTo(literals({u"b", u"a"})));  // a repeat is one literal
  EXPECT_FALSE(literals({u"a", u"b"})->isEquivalentTo(literals({u"a"})));
  // Long ones (looked up by hash) likewise, in either order.
  std::vector<std::u16string> many, reversed, changed;
  // Forty distinct strings, "s0" to "s39".
  for (int i = 0; i < 40; ++i) many.push_back(u"s" + runtime::utf8ToUtf16(std::to_string(i)));
  reversed.assign(many.rbegin(), many.rend());
  changed = many;
  // Only one entry differs and the size stays at 40, so comparing sizes can't settle it. Both
  // directions are checked because each side holds a literal the other lacks.
  changed[20] = u"other";
  EXPECT_TRUE(literals(many)->isEquivalentTo(literals(reversed)));
  EXPECT_TRUE(literals(reversed)->isEquivalentTo(literals(many)));
  EXPECT_FALSE(literals(many)->isEquivalentTo(literals(changed)));
  EXPECT_FALSE(literals(changed)->isEquivalentTo(literals(many)));
  // Here the shorter list is wholly contained in the longer one, so containment in one direction
  // must not pass for equivalence.
  EXPECT_FALSE(literals(many)->isEquivalentTo(literals(std::vector<std::u16string>(many.begin(), many.end() - 1))));
  // A copy (each use of an alias checks with one) is equivalent to its original both ways.
  auto* original = literals(many);
  TypeNode* copy = original->deepCopy();
  EXPECT_TRUE(copy->isEquivalentTo(original));
  EXPECT_TRUE(original->isEquivalentTo(copy));
  EXPECT_FALSE(copy->isEquivalentTo(literals(changed)));
  // The copy keeps the literals in written order, which a default index depends on.
  EXPECT_EQ(static_cast<UnionOfStringLiteralsTypeNode*>(copy)->stringLiterals(), many);
  auto intString = unionOf(SourceSection(), {makeNode<IntTypeNode>(), makeNode<StringTypeNode>()});
  // The two unions differ in their default index, -1 against 1, and are still equivalent.
  EXPECT_TRUE(intString->isEquivalentTo(unionOf(SourceSection(), {makeNode<IntTypeNode>(), makeNode<StringTypeNode>()}, 1)));
  // In a general union the order of members counts, unlike the order of literals.
  EXPECT_FALSE(intString->isEquivalentTo(unionOf(SourceSection(), {makeNode<StringTypeNode>(), makeNode<IntTypeNode>()})));
  EXPECT_TRUE(makeNode<NullableTypeNode>(SourceSection(), makeNode<IntTypeNode>())
                  ->isEquivalentTo(makeNode<NullableTypeNode>(SourceSection(), makeNode<IntTypeNode>())));
  // A union whose members accept every value has nothing to check, whereas `Int|String` still has
  // to.
  EXPECT_TRUE(unionOf(SourceSection(), {makeNode<AnyTypeNode>(), makeNode<UnknownTypeNode>()})->isNoopTypeCheck());
  EXPECT_FALSE(intString->isNoopTypeCheck());
}

TEST_F(UnionTypeTest, TheTypeTestFlagIsRestoredOnEveryExit) {
  Ref<VmFrame> f = frame();
  bool seenInside = false;
  // A member type that notes whether the flag is set while it is being checked, then either
  // accepts the value or raises an error that is no mismatch.
  struct Probe final : TypeNode {
    bool* seen;
    bool fail;
    Probe(bool* s, bool f) : seen(s), fail(f) {}
    Value executeLazily(VmFrame&, const Value& v) override {
      *seen = VmLocalContext::current().isInTypeTest();
      if (fail) throw VmExceptionBuilder().evalError("cyclicTypeAlias").build();
      return v;
    }
  };
  auto& local = VmLocalContext::current();
  // Starting from both values tells restoring apart from clearing: a union that simply reset the
  // flag to false would fail the second round.
  for (bool before : {false, true}) {
    local.setInTypeTest(before);
    // "s" fails the Int member first, so the union has to go on to the probe, which accepts it.
    UnionTypeNode* passing = unionOf(at("Int|String"), {makeNode<IntTypeNode>(), makeNode<Probe>(&seenInside, false)});
    passing->execute(*f, str("s"));
    EXPECT_TRUE(seenInside);
    EXPECT_EQ(local.isInTypeTest(), before);
    // The Int member would accept 1 but comes second, so an error is expected only if the union
    // doesn't treat the probe's error as a mere mismatch.
    UnionTypeNode* erring = unionOf(at("Int|String"), {makeNode<Probe>(&seenInside, true), makeNode<IntTypeNode>()});
    EXPECT_THROW(erring->execute(*f, Value::ofInt(1)), VmException);  // another error ends the union at once
    EXPECT_EQ(local.isInTypeTest(), before);
    // The third way out: every member has refused the value and the union raises its own mismatch.
    EXPECT_THROW(unionOf(at("Int|String"), {makeNode<IntTypeNode>()})->execute(*f, str("s")),
                 VmTypeMismatchException);
    EXPECT_EQ(local.isInTypeTest(), before);
  }
  // The flag lives in the local context and not in this fixture, so the last round's true has to
  // be taken back here.
  local.setInTypeTest(false);
}

TEST_F(UnionTypeTest, LazyUnionsOfListingsCheckEagerlyOnlyWhenTheyCannotTellMembersApart) {
  Ref<VmFrame> f = frame();
  Ref<VmListing> strings = listing({str("a")});
  // `Listing<Int>|String`: the listing member accepts any listing now and checks elements later.
  UnionTypeNode* shallow = unionOf(at("Listing<Int>|String"), {makeNode<ListingTypeNode>(at("Listing<Int>"), makeNode<IntTypeNode>()),
                                                               makeNode<StringTypeNode>()});
  // A String can't be mistaken for a listing, so the members are told apart without looking at
  // elements.
  EXPECT_FALSE(shallow->shouldEagerCheck());
  Value view = shallow->execute(*f, Value::ofHeap(strings.get()));
  // The accepted value is another object than the listing passed in, because the element check is
  // still to come.
  EXPECT_NE(view.heap(), strings.get());
  // Reading element 0 runs the postponed check, and "a" is no Int.
  EXPECT_THROW(VmUtils::readMember(view.as<VmListing>(), MemberKey::element(0)), VmException);
  // `Listing<Int>|Listing<String>`: both members run their complete check.
  UnionTypeNode* both = unionOf(at("Listing<Int>|Listing<String>"),
                                {makeNode<ListingTypeNode>(SourceSection(), makeNode<IntTypeNode>()),
                                 makeNode<ListingTypeNode>(SourceSection(), makeNode<StringTypeNode>())});
  // Any listing would pass the first member if its elements were left for later, so
  // `Listing<String>` would never get its turn. Checking at once lets "a" rule out the first
  // member and the second one accept.
  EXPECT_TRUE(both->shouldEagerCheck());
  Value accepted = both->execute(*f, Value::ofHeap(strings.get()));
  EXPECT_EQ(accepted.heap(), strings.get());  // an eager check returns the value itself
}

TEST_F(UnionTypeTest, ATypedObjectOfAnotherModulesSameClassIsAVersionConflict) {
  // The two modules share a name and differ in URI. Without the URIs, the message would set
  // `lib#Point` against `lib#Point` and explain nothing.
  Ref<VmTyped> v1 = makeModule("lib", "file:///v1/lib.vyl");
  Ref<VmTyped> v2 = makeModule("lib", "file:///v2/lib.vyl");
  Ref<VmClass> expected = makeClass("Point", typedClass.get(), 0, v1.get());
  Ref<VmClass> actual = makeClass("Point", typedClass.get(), 0, v2.get());
  Ref<VmFrame> f = frame();
  // The section is not quoted this time: the conflict message names the expected class and its
  // module instead of the text `Foo`.
  auto* check = makeNode<FinalClassTypeNode>(at("Foo"), expected);
  EXPECT_EQ(messageOf(*mismatchOf([&] { check->execute(*f, instance(actual.get())); })),
            "Module version conflict: Expected value of type `lib#Point` defined in module `file:///v1/lib.vyl`, "
            "but got type `lib#Point` defined in module `file:///v2/lib.vyl`.\n");
  // For module objects the module itself is the type, so the text says "defined by" and shows
  // `lib` with no class name.
  auto* moduleCheck = makeNode<FinalModuleTypeNode>(at("Foo"), Ref<VmClass>(v1->getVmClass()));
  EXPECT_EQ(messageOf(*mismatchOf([&] { moduleCheck->execute(*f, Value::ofHeap(v2.get())); })),
            "Module version conflict: Expected value of type `lib` defined by module `file:///v1/lib.vyl`, "
            "but got type `lib` defined by module `file:///v2/lib.vyl`.\n");
}

TEST_F(UnionTypeTest, AMismatchBecomesAnErrorAtItsSectionWithItsTextsAndFrames) {
  Ref<VmFrame> f = frame();
  SourceSection whole = at("Int|String(length > 3)");
  UnionTypeNode* u = unionOf(whole, {makeNode<IntTypeNode>(at("Int", 3)),
                                     longerString(at("String(length > 3)"), at("String", 3), at("length > 3"), 3)});
  try {
    u->execute(*f, str("ab"));
    // Reached only when no mismatch is raised; FAIL() leaves the test at once.
    FAIL();
  } catch (VmTypeMismatchException& mismatch) {
    // The root node serves as the key under which the inserted frame is found again at the end.
    auto* root = makeNode<ast::SimpleRootNode>(SourceSection(), "r", nullptr);
    // The frame is put in before the conversion, so that the error made from the mismatch carries
    // it.
    mismatch.putInsertedStackFrame(root, VmUtils::createStackFrame(at("Foo"), "foo"));
    VmException e = mismatch.toVmException();
    EXPECT_EQ(e.kind(), VmException::Kind::EVAL_ERROR);
    // The error stands at the whole union and not at the constraint that failed; that detail is
    // left to the hint.
    EXPECT_EQ(e.sourceSection(), whole);
    EXPECT_EQ(messageOf(e),
              "Expected value of type `Int|String(length > 3)`, but got a different `String`.\nValue: \"ab\"");
    // Checked with ASSERT because the builder is called right after, and calling an empty function
    // would throw.
    ASSERT_TRUE(e.hintBuilder());
    util::AnsiStringBuilder hint(false);
    e.hintBuilder()(hint, false);
    EXPECT_EQ(hint.toString().substr(0, 45), "* Value is not of type `String(length > 3)` b");
    ASSERT_EQ(e.insertedStackFrames().count(root), 1u);
  }
}

}  // namespace
}  // namespace vyl::core::typetest
