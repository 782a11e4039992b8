// The referent-type computations on exported types that no module can reach: an invariant type
// argument, minimising sets with `unknown` or `Any`, the sized Int aliases among themselves and
// against classes, and unions on either side of the subtype test.
#include <gtest/gtest.h>

#include "core/exported_declarations.h"
#include "core/runtime/vm_reference_types.h"

namespace vyl::core::runtime {
namespace {

using Types = VmReferenceTypes;

// Builds a small graph of exported classes by hand: Int and Float under Number, Number and String
// under Any, and a generic Box beside them. The tests wrap these classes, aliases and literals in
// types and hand them to the static functions of VmReferenceTypes.
class ReferenceTypes : public ::testing::Test {
 protected:
  // Must stay the first member. Members are initialised in declaration order, and each reference
  // below is bound to a node that makeClass creates in this graph; superclasses likewise have to
  // come before their subclasses.
  std::shared_ptr<DeclarationGraph> graph_ = DeclarationGraph::create();
  // Has neither a superclass nor a module class of its own; the other classes pass it as theirs.
  VClass& module_ = makeClass("ModuleClass", "test", nullptr, nullptr);
  // The null superclass leaves the supertype unset, which ends the chain Int, Number, Any.
  VClass& any_ = makeBase("Any", nullptr);
  VClass& number_ = makeBase("Number", &any_);
  VClass& int_ = makeBase("Int", &number_);
  VClass& float_ = makeBase("Float", &number_);
  VClass& string_ = makeBase("String", &any_);
  // A class with one invariant and one covariant type parameter, as only the standard library
  // can declare.
  VClass& box_ = makeClass("Box", "test", &any_, &module_,
                           {std::make_shared<TypeParameter>(TypeParameter::Variance::INVARIANT, "T", 0),
                            std::make_shared<TypeParameter>(TypeParameter::Variance::COVARIANT, "U", 1)});

  // The module name also selects the URI: "vyl.base" gets the base module's, and other names share
  // one file URI. A null superclass skips initSupertype altogether.
  VClass& makeClass(const std::string& name, const std::string& moduleName, const VClass* superclass,
                    const VClass* moduleClass, std::vector<std::shared_ptr<TypeParameter>> parameters = {}) {
    auto info = VClassInfo::get(moduleName, name, moduleName == "vyl.base" ? "vyl:base" : "file:///test.vyl");
    VClass& c = graph_->make<VClass>(std::nullopt, SourceLocation{}, std::vector<Modifier>{}, info,
                                     std::move(parameters), moduleClass);
    // Kept inside the graph, so it must not hold the graph.
    if (superclass)
      c.initSupertype(std::make_shared<VType::Class>(*superclass, std::vector<VTypePtr>{}, TypeLink::InGraph), superclass);
    return c;
  }
  VClass& makeBase(const std::string& name, const VClass* superclass) {
    return makeClass(name, "vyl.base", superclass, &module_);
  }
  // Aliases Int whatever the name, so two aliases made here differ in their name and not in the
  // type behind them. Each call makes a new TypeAlias node, even for a name used before.
  VTypePtr alias(const std::string& name) {
    TypeAlias& a = graph_->make<TypeAlias>(std::nullopt, SourceLocation{}, std::vector<Modifier>{}, name, "vyl.base",
                                           "vyl.base#" + name, std::vector<std::shared_ptr<TypeParameter>>{}, &module_);
    return std::make_shared<VType::Alias>(a, std::vector<VTypePtr>{}, Types::classType(int_));
  }
  static VTypePtr literal(const char* text) { return std::make_shared<VType::StringLiteral>(text); }
  static VTypePtr unionOf(std::vector<VTypePtr> elements) { return std::make_shared<VType::Union>(std::move(elements)); }
  // The arguments go in parameter order: `t` fills the invariant T and `u` the covariant U.
  VTypePtr box(VTypePtr t, VTypePtr u) {
    return std::make_shared<VType::Class>(box_, std::vector<VTypePtr>{std::move(t), std::move(u)});
  }
  // Passes no type arguments, so for box_ it gives the raw type that the normalising test starts
  // from.
  VTypePtr type(const VClass& c) { return Types::classType(c); }
};

TEST_F(ReferenceTypes, MinimisingSortsUnionsByTextAndLetsUnknownAndAnyAbsorbTheRest) {
  // Given out of order on purpose. In the expected text the literals come first because a quote
  // character sorts before letters, and the literals stay listed although String is in the set
  // too.
  Types::TypeSet set{type(string_), literal("b"), type(int_), literal("a")};
  EXPECT_EQ(Types::minimizeTypes(set)->toString(), "\"a\" | \"b\" | Int | String");
  EXPECT_EQ(Types::minimizeTypes({type(string_)})->toString(), "String");
  // Any is in the set as well, so this shows that unknown wins over it. The pointers are compared
  // because the result has to be the shared UNKNOWN instance.
  EXPECT_EQ(Types::minimizeTypes({type(string_), VType::UNKNOWN(), type(any_)}).get(), VType::UNKNOWN().get());
  EXPECT_EQ(Types::minimizeTypes({type(string_), type(any_)})->toString(), "Any");
}

TEST_F(ReferenceTypes, NormalisingFillsMissingTypeArgumentsAndFlattensUnions) {
  VTypePtr rawBox = type(box_);
  EXPECT_EQ(Types::normalizeTypes(rawBox, module_)->toString(), "test#Box<unknown, unknown>");
  // String occurs at both levels but must appear once in the flattened result, which is sorted as
  // well: Int comes before String.
  VTypePtr nested = unionOf({type(string_), unionOf({type(int_), type(string_)})});
  EXPECT_EQ(Types::normalizeTypes(nested, module_)->toString(), "Int | String");
  // The module type stands for whichever module class is passed as the second argument, here
  // module_, and so prints as that module's name.
  EXPECT_EQ(Types::normalizeTypes(VType::MODULE(), module_)->toString(), "test");
  // A sized Int alias is kept; constraints are dropped.
  VTypePtr constrained = std::make_shared<VType::Constrained>(alias("UInt8"), std::vector<std::string>{"isEven"});
  EXPECT_EQ(Types::normalizeTypes(constrained, module_)->toString(), "UInt8");
}

TEST_F(ReferenceTypes, TypeArgumentsFollowTheVarianceOfTheTargetClass) {
  VTypePtr target = box(type(string_), type(number_));
  EXPECT_TRUE(Types::isSubtype(box(type(string_), type(int_)), target));  // invariant equal, covariant narrower
  // The first argument equals the target's, so the second decides alone: Any is wider than Number,
  // and a covariant parameter accepts only the same or a narrower type.
  EXPECT_FALSE(Types::isSubtype(box(type(string_), type(any_)), target));
  EXPECT_FALSE(Types::isSubtype(box(literal("s"), type(int_)), target));  // invariant needs the equal type
  // Unknown gets no special treatment as an invariant argument, unlike at the top level of
  // referentTypeIsSubtypeOf, where it is accepted on either side.
  EXPECT_FALSE(Types::isSubtype(box(VType::UNKNOWN(), type(int_)), target));
}

TEST_F(ReferenceTypes, SizedIntAliasesWidenByTheirTableAndFitIntAndItsSuperclassesOnly) {
  VTypePtr int8 = alias("Int8"), int16 = alias("Int16"), int32 = alias("Int32"), uint8 = alias("UInt8");
  EXPECT_TRUE(Types::isSubtype(int8, int16));
  EXPECT_TRUE(Types::isSubtype(int8, int32));
  EXPECT_TRUE(Types::isSubtype(int8, alias("Int8")));  // the same alias, written twice
  // Widening goes one way: Int8 fits Int16, but not the reverse.
  EXPECT_FALSE(Types::isSubtype(int16, int8));
  EXPECT_FALSE(Types::isSubtype(int8, uint8));
  EXPECT_TRUE(Types::isSubtype(uint8, alias("UInt")));
  EXPECT_TRUE(Types::isSubtype(int8, type(int_)));
  EXPECT_TRUE(Types::isSubtype(int8, type(number_)));
  EXPECT_TRUE(Types::isSubtype(int8, type(any_)));
  // Float is a sibling of Int under Number, so sharing a superclass is not enough.
  EXPECT_FALSE(Types::isSubtype(int8, type(float_)));
  EXPECT_FALSE(Types::isSubtype(int8, type(string_)));
}

TEST_F(ReferenceTypes, UnionsOnEitherSideAreTestedMemberByMember) {
  VTypePtr literals = unionOf({literal("a"), literal("b")});
  EXPECT_TRUE(Types::isSubtype(literal("a"), literals));
  EXPECT_FALSE(Types::isSubtype(literal("c"), literals));
  EXPECT_TRUE(Types::isSubtype(literals, type(string_)));
  // Each member on the left has to fit: "a" is a String but Int is not, so the whole union fails.
  EXPECT_FALSE(Types::isSubtype(unionOf({literal("a"), type(int_)}), type(string_)));
  // On the right one fitting member is enough: Int32 takes Int16, and String plays no part.
  EXPECT_TRUE(Types::isSubtype(alias("Int16"), unionOf({alias("Int32"), type(string_)})));
  // Different members may fit different alternatives: Int goes to Number and "x" to String, though
  // neither alternative takes both.
  EXPECT_TRUE(Types::isSubtype(unionOf({type(int_), literal("x")}), unionOf({type(number_), type(string_)})));
}

TEST_F(ReferenceTypes, ReferentTestAcceptsUnknownAndAnyAndRefusesNothing) {
  EXPECT_TRUE(Types::referentTypeIsSubtypeOf(VType::UNKNOWN(), type(string_), module_));
  EXPECT_TRUE(Types::referentTypeIsSubtypeOf(type(string_), VType::UNKNOWN(), module_));
  EXPECT_TRUE(Types::referentTypeIsSubtypeOf(type(string_), type(any_), module_));
  EXPECT_FALSE(Types::referentTypeIsSubtypeOf(type(string_), VType::NOTHING(), module_));
  // Holds only if the module type is resolved against the third argument, which makes both sides
  // the same class.
  EXPECT_TRUE(Types::referentTypeIsSubtypeOf(type(module_), VType::MODULE(), module_));
  EXPECT_FALSE(Types::referentTypeIsSubtypeOf(type(string_), type(int_), module_));
}

}  // namespace
}  // namespace vyl::core::runtime
