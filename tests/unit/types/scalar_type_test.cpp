// Boolean, number, string, sized-integer, `Any`, `unknown`, `nothing`, `NonNull` and
// type-variable checks: what they accept, what they report, and how they fill frame slots.
#include "type_fixture.h"

namespace vyl::core::typetest {
namespace {

using Id = BaseModule::ClassId;

// Fixture for table tests of scalar types. A test lists a type, a value and the expected outcome
// as text, `sized` supplies the nodes of the built-in integer aliases, and `check` turns a pass or
// a mismatch into a string that can be compared with the table.
class ScalarTypeTest : public TypeTest {
 protected:
  // The three signed names have node classes of their own and ignore the mask. Any other name gets
  // the unsigned node, where the mask selects the width, so a call for `UInt8` has to pass the
  // matching mask too.
  TypeNode* sized(const char* alias, int64_t mask = 0) {
    Ref<VmTypeAlias> a(baseAlias(alias));
    std::string name = alias;
    if (name == "Int8") return makeNode<Int8TypeAliasTypeNode>(a);
    if (name == "Int16") return makeNode<Int16TypeAliasTypeNode>(a);
    if (name == "Int32") return makeNode<Int32TypeAliasTypeNode>(a);
    return makeNode<UIntTypeAliasTypeNode>(a, mask);
  }
  // The message of the mismatch that checking `value` raises, or "passes".
  std::string check(TypeNode* type, const Value& value) {
    Ref<VmFrame> f = frame();
    try {
      Value result = type->execute(*f, value);
      // A failed expectation here is recorded without leaving the method, so the table comparison
      // still gets its "passes". Exceptions other than a type mismatch are not caught and fail the
      // test.
      EXPECT_TRUE(result.isIdentical(value)) << "a scalar check returns the value itself";
      return "passes";
    } catch (const VmTypeMismatchException& e) {
      // Scalar checks need no user code to decide, so whatever `execute` rejects must also be a
      // definite failure for the quick check. An open answer would be wrong here, unlike for types
      // with written constraints.
      EXPECT_EQ(type->quickCheck(value), TypeNode::QuickAnswer::Fail);
      return messageOf(e);
    }
  }
};

TEST_F(ScalarTypeTest, ClassChecksAcceptTheirRepresentationOnly) {
  struct Case {
    TypeNode* type;
    Value value;
    const char* expected;
  };
  // Several nodes share the section of the text `Int`, yet the expected messages name `Boolean`,
  // `Float` and `Number`. The type name in a message thus comes from the class of the node and not
  // from its source text.
  auto* boolean = makeNode<BooleanTypeNode>(at("Int"));
  auto* integer = makeNode<IntTypeNode>(at("Int"));
  auto* floating = makeNode<FloatTypeNode>(at("Int"));
  auto* number = makeNode<NumberTypeNode>(at("Int"));
  auto* string = makeNode<StringTypeNode>(at("String"));
  // No number is converted to fit: 1 is not a `Float` and 1.0 is not an `Int`, while `Number`
  // takes both.
  const Case cases[] = {
      {boolean, Value::ofBoolean(false), "passes"},
      {boolean, Value::ofInt(1), "Expected value of type `Boolean`, but got type `Int`.\nValue: 1"},
      {integer, Value::ofInt(-5), "passes"},
      {integer, str("abc"), "Expected value of type `Int`, but got type `String`.\nValue: \"abc\""},
      {integer, Value::ofFloat(1.0), "Expected value of type `Int`, but got type `Float`.\nValue: 1.0"},
      {floating, Value::ofFloat(1.0), "passes"},
      {floating, Value::ofInt(1), "Expected value of type `Float`, but got type `Int`.\nValue: 1"},
      {number, Value::ofInt(1), "passes"},
      {number, Value::ofFloat(2.5), "passes"},
      {number, str("1"), "Expected value of type `Number`, but got type `String`.\nValue: \"1\""},
      {string, str(""), "passes"},
      // A null has no value line: the value is in the message.
      {string, Value::null(), "Expected value of type `String`, but got `null`."},
      {string, VmNull::withDefault(Value::ofInt(1)), "Expected value of type `String`, but got `null`."},
  };
  // `check` returns a string object, so the expected text is compared by content. The last row
  // shows that a null carrying a default of 1 is reported like a plain null, without mention of
  // the default.
  for (const Case& c : cases) EXPECT_EQ(check(c.type, c.value), c.expected);
}

TEST_F(ScalarTypeTest, SizedIntegersTestTheirRangeAndReportTheAliasConstraint) {
  struct Case {
    const char* alias;
    int64_t mask;
    Value value;
    const char* expected;
  };
  using U = UIntTypeAliasTypeNode;
  // The rows sit on the limits and just beyond them: 127 passes `Int8` and 128 does not. -1 has to
  // fail `UInt32` even though its low 32 bits equal the permitted 4294967295. `UInt` has no upper
  // limit below that of `Int`, so INT64_MAX passes, and 0 counts as positive.
  const Case cases[] = {
      {"Int8", 0, Value::ofInt(-128), "passes"},
      {"Int8", 0, Value::ofInt(127), "passes"},
      {"Int8", 0, Value::ofInt(128), "Type constraint `isBetween(-128, 127)` violated.\nValue: 128"},
      {"Int8", 0, Value::ofInt(-129), "Type constraint `isBetween(-128, 127)` violated.\nValue: -129"},
      {"Int8", 0, str("1"), "Expected value of type `Int`, but got type `String`.\nValue: \"1\""},
      {"Int16", 0, Value::ofInt(-32768), "passes"},
      {"Int16", 0, Value::ofInt(32768), "Type constraint `isBetween(-32768, 32767)` violated.\nValue: 32768"},
      {"Int32", 0, Value::ofInt(2147483647), "passes"},
      {"Int32", 0, Value::ofInt(2147483648),
       "Type constraint `isBetween(-2147483648, 2147483647)` violated.\nValue: 2147483648"},
      {"UInt8", U::kUInt8Mask, Value::ofInt(255), "passes"},
      {"UInt8", U::kUInt8Mask, Value::ofInt(256), "Type constraint `isBetween(0, 255)` violated.\nValue: 256"},
      {"UInt16", U::kUInt16Mask, Value::ofInt(70000),
       "Type constraint `isBetween(0, 65535)` violated.\nValue: 70000"},
      {"UInt32", U::kUInt32Mask, Value::ofInt(4294967295), "passes"},
      {"UInt32", U::kUInt32Mask, Value::ofInt(4294967296),
       "Type constraint `isBetween(0, 4294967295)` violated.\nValue: 4294967296"},
      {"UInt32", U::kUInt32Mask, Value::ofInt(-1), "Type constraint `isBetween(0, 4294967295)` violated.\nValue: -1"},
      {"UInt", U::kUIntMask, Value::ofInt(INT64_MAX), "passes"},
      {"UInt", U::kUIntMask, Value::ofInt(0), "passes"},
      {"UInt", U::kUIntMask, Value::ofInt(-1), "Type constraint `isPositive` violated.\nValue: -1"},
  };
  // The alias name is added to a failure, since the loop would otherwise not tell which row it
  // came from.
  for (const Case& c : cases) EXPECT_EQ(check(sized(c.alias, c.mask), c.value), c.expected) << c.alias;
}

TEST_F(ScalarTypeTest, ASizedIntegerErrorPointsIntoTheAliasDeclaration) {
  TypeNode* int8 = sized("Int8");
  Ref<VmFrame> f = frame();
  // A value can fail in two ways, each with its own location. A String fails at the base type
  // inside the alias body, while 200 is an Int and fails at the range constraint. Both point to
  // the declaration and not to the use.
  auto notInt = mismatchOf([&] { int8->execute(*f, str("1")); });
  EXPECT_EQ(notInt->getSourceSection(), inBase("Int", 2));  // the `Int` of `Int8`'s declaration
  auto outOfRange = mismatchOf([&] { int8->execute(*f, Value::ofInt(200)); });
  auto* constraint = dynamic_cast<const VmTypeMismatchException::Constraint*>(outOfRange.get());
  ASSERT_NE(constraint, nullptr);
  EXPECT_EQ(constraint->getSourceSection(), inBase("isBetween(-128, 127)"));
  // The diagram shows the whole constraint as false, without evaluating it.
  ASSERT_NE(constraint->trackedValues(), nullptr);
  // One entry with one value is all there is: the constraint as a whole with the result false.
  // Parts such as the arguments of `isBetween` have no values, because they were not evaluated.
  ASSERT_EQ(constraint->trackedValues()->entries().size(), 1u);
  // These names refer into the values held by the exception, so `outOfRange` has to stay alive
  // while they are used.
  const auto& [node, values] = constraint->trackedValues()->entries().front();
  EXPECT_EQ(node->getSourceSection(), inBase("isBetween(-128, 127)"));
  ASSERT_EQ(values.size(), 1u);
  EXPECT_TRUE(values[0].isBoolean() && !values[0].asBoolean());
}

TEST_F(ScalarTypeTest, TheDiagramOfABuiltInConstraintShowsItWholeAsFalse) {
  auto* uint8 = UIntTypeAliasTypeNode::createUInt8();
  Ref<VmFrame> f = frame();
  auto mismatch = mismatchOf([&] { uint8->execute(*f, Value::ofInt(256)); });
  // The flag asks for the diagram. One bar stands under the start of the constraint because the
  // one recorded value belongs to the whole expression.
  EXPECT_EQ(messageOf(*mismatch, true),
            "Type constraint `isBetween(0, 255)` violated.\nValue: 256\n\n"
            "    isBetween(0, 255)\n"
            "    \u2502\n"
            "    false");
  // The same mismatch gives the short message too, so the diagram is added when the message is
  // made and is not part of a stored text.
  EXPECT_EQ(messageOf(*mismatch, false), "Type constraint `isBetween(0, 255)` violated.\nValue: 256");
}

TEST_F(ScalarTypeTest, EquivalenceOfScalarAndSizedTypes) {
  using U = UIntTypeAliasTypeNode;
  // The nodes compared below are built separately, so a positive answer cannot come from comparing
  // addresses.
  TypeNode* uint8 = sized("UInt8", U::kUInt8Mask);
  EXPECT_TRUE(uint8->isEquivalentTo(sized("UInt8", U::kUInt8Mask)));
  EXPECT_TRUE(sized("UInt16", U::kUInt16Mask)->isEquivalentTo(sized("UInt16", U::kUInt16Mask)));
  // Both are nodes of the same C++ class, so the mask has to take part in the comparison.
  EXPECT_FALSE(uint8->isEquivalentTo(sized("UInt16", U::kUInt16Mask)));
  // `Int8` values are Ints and use the same kind of slot, but its range makes it a narrower type
  // than `Int`.
  EXPECT_FALSE(makeNode<IntTypeNode>()->isEquivalentTo(sized("Int8")));
  EXPECT_TRUE(sized("Int8")->isEquivalentTo(sized("Int8")));
  EXPECT_FALSE(sized("Int8")->isEquivalentTo(sized("Int16")));
  EXPECT_TRUE(makeNode<StringTypeNode>()->isEquivalentTo(makeNode<StringTypeNode>()));
  EXPECT_EQ(sized("Int16")->getVmTypeAlias(), baseAlias("Int16"));
  // A sized integer has two identities: the alias is `Int16`, but the class of its values is
  // `Int`.
  EXPECT_EQ(sized("Int16")->getVmClass(), baseClass(Id::Int));
}

TEST_F(ScalarTypeTest, SlotKindsAndWrites) {
  // There is one slot for each of the four types written below, so the writes cannot disturb each
  // other.
  Ref<VmFrame> f = frame(nullptr, 4);
  auto* boolean = makeNode<BooleanTypeNode>();
  auto* number = makeNode<NumberTypeNode>();
  auto* uint8 = UIntTypeAliasTypeNode::createUInt8();
  auto* any = makeNode<AnyTypeNode>();
  EXPECT_EQ(boolean->getFrameSlotKind(), ast::FrameSlotKind::Boolean);
  EXPECT_EQ(makeNode<FloatTypeNode>()->getFrameSlotKind(), ast::FrameSlotKind::Double);
  // A `Number` may be an Int or a Float, so no single primitive kind fits its slot. `Any` has the
  // same answer for the same reason, whereas `UInt8` can promise an integer slot.
  EXPECT_EQ(number->getFrameSlotKind(), ast::FrameSlotKind::Illegal);
  EXPECT_EQ(uint8->getFrameSlotKind(), ast::FrameSlotKind::Long);
  EXPECT_EQ(makeNode<StringTypeNode>()->getFrameSlotKind(), ast::FrameSlotKind::Object);
  EXPECT_EQ(any->getFrameSlotKind(), ast::FrameSlotKind::Illegal);
  // Each node is bound to its slot index first, because `executeAndSet` takes just the frame and
  // the value.
  boolean->initWriteSlotNode(0);
  number->initWriteSlotNode(1);
  uint8->initWriteSlotNode(2);
  any->initWriteSlotNode(3);
  boolean->executeAndSet(*f, Value::ofBoolean(true));
  uint8->executeAndSet(*f, Value::ofInt(7));
  any->executeAndSet(*f, Value::null());
  EXPECT_TRUE(f->slot(0).asBoolean());
  EXPECT_EQ(f->slot(2).asInt(), 7);
  EXPECT_TRUE(f->slot(3).isNull());
  // A Number slot takes an Int and then a Float.
  number->executeAndSet(*f, Value::ofInt(1));
  EXPECT_EQ(f->slot(1).asInt(), 1);
  // The slot already holds an Int, so the write has to follow the kind of the new value and not
  // the kind stored before.
  number->executeAndSet(*f, Value::ofFloat(2.5));
  EXPECT_EQ(f->slot(1).asFloat(), 2.5);
  // A failed check writes nothing.
  EXPECT_THROW(uint8->executeAndSet(*f, Value::ofInt(300)), VmTypeMismatchException);
  // The 7 written earlier is still there: the check of 300 comes before the write, so a caller
  // that catches the mismatch finds the old value.
  EXPECT_EQ(f->slot(2).asInt(), 7);
}

TEST_F(ScalarTypeTest, TopBottomNonNullAndTypeVariables) {
  Ref<VmFrame> f = frame();
  auto param = std::make_shared<TypeParameter>(TypeParameter::Variance::INVARIANT, "T", 0);
  auto other = std::make_shared<TypeParameter>(TypeParameter::Variance::INVARIANT, "U", 0);
  TypeNode* passAll[] = {makeNode<AnyTypeNode>(), makeNode<UnknownTypeNode>(),
                         makeNode<TypeVariableNode>(SourceSection(), param)};
  for (TypeNode* t : passAll) {
    // These types accept every value, null included, and return it as it is, so reporting a no-op
    // lets a caller leave the check out without changing a result.
    EXPECT_TRUE(t->isNoopTypeCheck());
    for (const Value& v : {Value::null(), Value::ofInt(1), str("s")}) EXPECT_TRUE(t->execute(*f, v).isIdentical(v));
  }
  // The variables belong to different parameters, `T` and `U`, and are still equivalent, so the
  // comparison ignores which parameter is meant.
  EXPECT_TRUE(makeNode<TypeVariableNode>(SourceSection(), param)
                  ->isEquivalentTo(makeNode<TypeVariableNode>(SourceSection(), other)));

  auto* nonNull = makeNode<NonNullTypeAliasTypeNode>(Ref<VmTypeAlias>(baseAlias("NonNull")));
  // One value, null, is refused, so this check must not be left out.
  EXPECT_FALSE(nonNull->isNoopTypeCheck());
  // Zero and the empty string are ordinary values and must not be taken for null.
  EXPECT_EQ(nonNull->execute(*f, Value::ofInt(0)).asInt(), 0);
  EXPECT_EQ(nonNull->execute(*f, str("")).asString()->view(), u"");
  auto nullMismatch = mismatchOf([&] { nonNull->execute(*f, Value::null()); });
  // As this is a constraint violation, null gets a value line, unlike the null in the `String`
  // mismatch above.
  EXPECT_EQ(messageOf(*nullMismatch), "Type constraint `!(this is Null)` violated.\nValue: null");

  auto* nothing = makeNode<NothingTypeNode>(at("Foo"));
  nothing->initWriteSlotNode(0);  // binds nothing: no value is ever written
  // Null is the weakest value to offer, and even that is refused, so the check ends with the
  // mismatch before it gets to a write.
  auto mismatch = mismatchOf([&] { nothing->executeAndSet(*f, Value::null()); });
  EXPECT_EQ(messageOf(*mismatch),
            "Expected `nothing`, but got type `Null`.\n\n"
            "`nothing` is typically used as the return type of functions that throw errors.\nValue: null");
  EXPECT_EQ(mismatch->getSourceSection(), at("Foo"));
}

TEST_F(ScalarTypeTest, ClassDefaults) {
  using Default = std::function<bool(const Value&)>;
  VmClass* abstractUser = makeClass("Shape", anyClass.get(), VmModifier::ABSTRACT, userModule.get()).get();
  VmClass* openUser = makeClass("Base", anyClass.get(), VmModifier::OPEN, userModule.get()).get();
  // Each class is paired with a test for its default. Collection types share one empty object, so
  // identity is compared, and `Collection` uses the empty `List`. For `Null` the missing heap
  // pointer means a plain null without a default of its own. The abstract class has no default,
  // while the open one uses its prototype.
  const std::pair<VmClass*, Default> cases[] = {
      {baseClass(Id::List), [](const Value& v) { return v.heap() == VmList::empty(); }},
      {baseClass(Id::Collection), [](const Value& v) { return v.heap() == VmList::empty(); }},
      {baseClass(Id::Set), [](const Value& v) { return v.heap() == VmSet::empty(); }},
      {baseClass(Id::Map), [](const Value& v) { return v.heap() == VmMap::empty(); }},
      {baseClass(Id::Null), [](const Value& v) { return v.isNull() && !v.heap(); }},
      {baseClass(Id::Listing), [](const Value& v) { return v.heap() == static_cast<HeapObject*>(BaseModule::current()->getEmptyListing()); }},
      {baseClass(Id::Mapping), [](const Value& v) { return v.heap() == static_cast<HeapObject*>(BaseModule::current()->getEmptyMapping()); }},
      {baseClass(Id::Int), [](const Value& v) { return v.isAbsent(); }},
      {baseClass(Id::Duration), [](const Value& v) { return v.isAbsent(); }},
      {baseClass(Id::Pair), [](const Value& v) { return v.isAbsent(); }},
      {abstractUser, [](const Value& v) { return v.isAbsent(); }},
      {openUser, [openUser](const Value& v) { return v.heap() == openUser->prototype(); }},
  };
  for (const auto& [clazz, isDefault] : cases) {
    // An absent result is the answer for a class without a default and not an error, so the
    // predicates test for it like for any other outcome. The class name is converted because the
    // failure output takes UTF-8.
    EXPECT_TRUE(isDefault(TypeNode::createDefaultValue(clazz))) << utf16ToUtf8(clazz->getDisplayName());
  }
}

}  // namespace
}  // namespace vyl::core::typetest
