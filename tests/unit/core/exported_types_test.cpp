// Exported types and declarations on their own: text forms, equality and hashes, all-properties tables, subclass tests and lifetimes.
#include <gtest/gtest.h>

#include "core/exported_declarations.h"
#include "core/exported_values.h"
#include "core/vtype.h"

namespace vyl::core::test {

namespace {

using Props = std::vector<std::pair<std::string, VTypePtr>>;

// Builds declarations by hand, with no evaluator involved. The graph owns all that `cls` and
// `alias` create, and they hand out plain references, which stay valid while something still holds
// the graph.
struct Fixture {
  std::shared_ptr<DeclarationGraph> graph = DeclarationGraph::create();

  // A second call with the same names makes a second class with equal class information. The tests
  // use this to tell identity from mere likeness.
  VClass& cls(const std::string& module, const std::string& name, const VClass* superclass = nullptr,
              std::vector<std::shared_ptr<TypeParameter>> typeParameters = {}) {
    VClass& c = graph->make<VClass>(std::nullopt, SourceLocation{1, 2}, std::vector<Modifier>{},
                                    VClassInfo::get(module, name, "file:///" + module + ".vyl"),
                                    std::move(typeParameters), nullptr);
    // Stored inside the graph, so linked without keeping the graph alive.
    if (superclass)
      c.initSupertype(std::make_shared<VType::Class>(*superclass, std::vector<VTypePtr>{}, TypeLink::InGraph), superclass);
    return c;
  }
  // A null type is allowed and reads back as `unknown`. A type passed here is stored in the graph,
  // so it has to be linked with `TypeLink::InGraph`; one from `type()` would make the graph hold
  // itself.
  void property(VClass& owner, const std::string& name, VTypePtr type = nullptr) {
    owner.addProperty(std::make_unique<VClass::Property>(owner, std::nullopt, SourceLocation{3, 3},
                                                         std::vector<Modifier>{}, name, std::move(type)));
  }
  // The aliased type is left null, which is enough for tests that need only the alias's name or
  // identity.
  TypeAlias& alias(const std::string& module, const std::string& name) {
    return graph->make<TypeAlias>(std::nullopt, SourceLocation{1, 1}, std::vector<Modifier>{}, name, module,
                                  module + "#" + name, std::vector<std::shared_ptr<TypeParameter>>{}, nullptr);
  }
  // Without a `TypeLink` argument the type keeps the graph of its class alive. That suits a type
  // held by a test, but not one stored back into the graph.
  static VTypePtr type(const VClass& c, std::vector<VTypePtr> arguments = {}) {
    return std::make_shared<VType::Class>(c, std::move(arguments));
  }
};

VTypePtr nullable(VTypePtr t) { return std::make_shared<VType::Nullable>(std::move(t)); }
VTypePtr unionOf(std::vector<VTypePtr> ts) { return std::make_shared<VType::Union>(std::move(ts)); }
VTypePtr function(std::vector<VTypePtr> ps, VTypePtr r) { return std::make_shared<VType::Function>(std::move(ps), std::move(r)); }
VTypePtr literal(std::string s) { return std::make_shared<VType::StringLiteral>(std::move(s)); }
// The constraints are plain source texts. They are printed and compared as strings and never
// evaluated here.
VTypePtr constrained(VTypePtr t, std::vector<std::string> cs) {
  return std::make_shared<VType::Constrained>(std::move(t), std::move(cs));
}

}  // namespace

TEST(ExportedTypesTest, TextForms) {
  Fixture f;
  VTypePtr intType = Fixture::type(f.cls("vyl.base", "Int"));
  VTypePtr stringType = Fixture::type(f.cls("vyl.base", "String"));
  VTypePtr a = Fixture::type(f.cls("mod", "A"));
  VTypePtr b = Fixture::type(f.cls("mod", "B"));
  auto param = std::make_shared<TypeParameter>(TypeParameter::Variance::COVARIANT, "Element", 0);
  TypeAlias& baseAlias = f.alias("vyl.base", "Int8");
  TypeAlias& userAlias = f.alias("mod", "Pairs");

  // Names from `vyl.base` lose their module prefix, and a class called `ModuleClass` prints as its
  // module alone. Parentheses settle what a suffix belongs to: in `(Int, mod#A) -> mod#B?` the
  // question mark belongs to the return type, so a nullable function must be written `((Int) ->
  // String)?`. String literals are quoted with quotes and newlines escaped. The alias case with a
  // null aliased type shows that only the alias and its arguments are printed.
  const std::vector<std::pair<VTypePtr, std::string>> cases = {
      {intType, "Int"},
      {a, "mod#A"},
      {Fixture::type(f.cls("mod", "ModuleClass")), "mod"},
      {Fixture::type(f.cls("vyl.base", "List"), {intType}), "List<Int>"},
      {Fixture::type(f.cls("vyl.base", "Map"), {stringType, intType}), "Map<String, Int>"},
      {function({intType}, stringType), "(Int) -> String"},
      {function({}, intType), "() -> Int"},
      {function({intType, a}, nullable(b)), "(Int, mod#A) -> mod#B?"},
      {nullable(function({intType}, stringType)), "((Int) -> String)?"},
      {nullable(unionOf({a, b})), "(mod#A | mod#B)?"},
      {nullable(intType), "Int?"},
      {constrained(unionOf({a, b}), {"c1", "c2"}), "(mod#A | mod#B)(c1, c2)"},
      {constrained(function({}, intType), {"f"}), "(() -> Int)(f)"},
      {constrained(intType, {"isPositive"}), "Int(isPositive)"},
      // Only the two variants are parenthesised: a constrained element stays bare in a union.
      {unionOf({constrained(intType, {"this > 0"}), nullable(stringType)}), "Int(this > 0) | String?"},
      {literal("foo"), "\"foo\""},
      {literal("say \"hi\"\n"), "\"say \\\"hi\\\"\\n\""},
      {unionOf({literal("a"), literal("b")}), "\"a\" | \"b\""},
      {std::make_shared<VType::TypeVariable>(param), "Element"},
      {std::make_shared<VType::Alias>(baseAlias, std::vector<VTypePtr>{}, intType), "Int8"},
      {std::make_shared<VType::Alias>(userAlias, std::vector<VTypePtr>{intType, a}, nullptr), "mod#Pairs<Int, mod#A>"},
      {VType::UNKNOWN(), "unknown"},
      {VType::NOTHING(), "nothing"},
      {VType::MODULE(), "module"},
  };
  for (const auto& [type, text] : cases) EXPECT_EQ(type->toString(), text);
}

TEST(ExportedTypesTest, EqualityAndHashes) {
  Fixture f;
  VClass& person = f.cls("mod", "Person");
  VClass& lookalike = f.cls("mod", "Person");  // equal class identity, separate export
  VTypePtr intType = Fixture::type(f.cls("vyl.base", "Int"));
  VClass& list = f.cls("vyl.base", "List");

  EXPECT_TRUE(Fixture::type(person)->equals(*Fixture::type(person)));
  EXPECT_EQ(Fixture::type(person)->hashCode(), Fixture::type(person)->hashCode());
  // Class types compare the exported class object itself, so two classes that print alike still
  // give unequal types.
  EXPECT_FALSE(Fixture::type(person)->equals(*Fixture::type(lookalike)));
  EXPECT_TRUE(Fixture::type(list, {intType})->equals(*Fixture::type(list, {intType})));
  EXPECT_FALSE(Fixture::type(list, {intType})->equals(*Fixture::type(list)));

  // The aliased type takes no part in an alias type's equality.
  TypeAlias& alias = f.alias("mod", "Id");
  // Every type made here shares one alias and differs only in what it stands for, which isolates
  // that field.
  auto aliasOf = [&](VTypePtr aliased) {
    return std::make_shared<VType::Alias>(alias, std::vector<VTypePtr>{}, std::move(aliased));
  };
  EXPECT_TRUE(aliasOf(intType)->equals(*aliasOf(Fixture::type(person))));
  // Since the aliased type is ignored by `equals`, the hash must ignore it too, or equal types
  // could hash apart. A null aliased type is accepted here.
  EXPECT_EQ(aliasOf(intType)->hashCode(), aliasOf(nullptr)->hashCode());
  // The second alias has the same name and module but is another object, and that alone makes the
  // types unequal.
  EXPECT_FALSE(aliasOf(intType)->equals(*std::make_shared<VType::Alias>(f.alias("mod", "Id"), std::vector<VTypePtr>{}, intType)));

  EXPECT_TRUE(unionOf({intType, Fixture::type(person)})->equals(*unionOf({intType, Fixture::type(person)})));
  // The order of a union's elements counts, even though both unions admit the same values.
  EXPECT_FALSE(unionOf({intType, Fixture::type(person)})->equals(*unionOf({Fixture::type(person), intType})));
  EXPECT_FALSE(nullable(intType)->equals(*unionOf({intType})));  // another variant
  // Making a type nullable does not change its hash. `Int?` and `Int` therefore collide in a hash
  // table, and `equals` has to separate them.
  EXPECT_EQ(nullable(intType)->hashCode(), intType->hashCode());
  EXPECT_TRUE(constrained(intType, {"a"})->equals(*constrained(intType, {"a"})));
  EXPECT_FALSE(constrained(intType, {"a"})->equals(*constrained(intType, {"b"})));
  EXPECT_TRUE(function({intType}, intType)->equals(*function({intType}, intType)));
  EXPECT_FALSE(function({intType}, intType)->equals(*function({}, intType)));
  EXPECT_TRUE(literal("x")->equals(*literal("x")));
  // The hash multiplies by 31 and adds the next char. With 97 for `a` and 98 for `b` that is 31 *
  // 97 + 98 = 3105.
  EXPECT_EQ(literal("ab")->hashCode(), 31 * 'a' + 'b');

  auto p = std::make_shared<TypeParameter>(TypeParameter::Variance::INVARIANT, "T", 0);
  // `q` matches `p` in variance, name and index, so only the identity of the parameter can make
  // the two type variables differ.
  auto q = std::make_shared<TypeParameter>(TypeParameter::Variance::INVARIANT, "T", 0);
  EXPECT_TRUE(VType::TypeVariable(p).equals(VType::TypeVariable(p)));
  EXPECT_FALSE(VType::TypeVariable(p).equals(VType::TypeVariable(q)));

  EXPECT_TRUE(VType::UNKNOWN()->equals(*VType::UNKNOWN()));
  EXPECT_FALSE(VType::UNKNOWN()->equals(*VType::NOTHING()));
  // An empty union is still a union and does not pass for `unknown`.
  EXPECT_FALSE(VType::UNKNOWN()->equals(*unionOf({})));
}

TEST(ExportedTypesTest, AllPropertiesKeepTheInheritedPosition) {
  Fixture f;
  // Stored in the graph, so linked inside it.
  VTypePtr intType = std::make_shared<VType::Class>(f.cls("vyl.base", "Int"), std::vector<VTypePtr>{}, TypeLink::InGraph);
  VClass& base = f.cls("mod", "Base");
  f.property(base, "a");
  f.property(base, "b");
  VClass& derived = f.cls("mod", "Derived", &base);
  // `c` is added before the redefinition of `a` on purpose of order: the expected a, b, c can then
  // come only from the superclass's positions, with new names placed after them.
  f.property(derived, "c");
  f.property(derived, "a", intType);

  const VClass::PropertyMap& all = derived.getAllProperties();
  std::vector<std::string> names;
  for (const auto& [name, property] : all) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(&(*all.find("a"))->owner(), &derived);
  EXPECT_EQ((*all.find("a"))->type().toString(), "Int");
  // `b` was added without a type, and a missing type reads back as `unknown`, not as null.
  EXPECT_EQ((*all.find("b"))->type().toString(), "unknown");
  // The same address on a second call shows that the table is stored in the class and not built
  // anew, so the reference `all` stays usable.
  EXPECT_EQ(&derived.getAllProperties(), &all);  // kept
  EXPECT_EQ(derived.properties().size(), 2u);    // declared ones only

  // A class counts as a subclass of itself.
  EXPECT_TRUE(derived.isSubclassOf(derived));
  EXPECT_TRUE(derived.isSubclassOf(base));
  EXPECT_FALSE(base.isSubclassOf(derived));
  EXPECT_FALSE(derived.isSubclassOf(f.cls("mod", "Base")));  // equal-looking, not the same
  EXPECT_EQ(derived.supertype()->toString(), "mod#Base");
  EXPECT_EQ(derived.superclass(), &base);
}

TEST(ExportedTypesTest, DeclarationMetadata) {
  Fixture f;
  EXPECT_EQ(SourceLocation({3, 7}).toString(), "SourceLocation[startLine=3, endLine=7]");
  // The start line is multiplied by 31 and the end line added: 31 * 3 + 7 = 100.
  EXPECT_EQ(SourceLocation({3, 7}).hashCode(), 31 * 3 + 7);
  EXPECT_STREQ(toString(Modifier::ABSTRACT), "abstract");
  EXPECT_STREQ(toString(Modifier::EXTERNAL), "external");
  VClass& c = f.graph->make<VClass>(std::string("Doc."), SourceLocation{1, 9},
                                    std::vector<Modifier>{Modifier::EXTERNAL, Modifier::OPEN},
                                    VClassInfo::get("mod", "Thing", "file:///mod.vyl"),
                                    std::vector<std::shared_ptr<TypeParameter>>{}, nullptr);
  // The modifiers were passed as external, then open. They come back sorted, so the order in which
  // a caller lists them does not matter.
  EXPECT_EQ(c.modifiers(), (std::vector<Modifier>{Modifier::OPEN, Modifier::EXTERNAL}));  // enumerator order
  EXPECT_EQ(c.simpleName(), "Thing");
  EXPECT_EQ(*c.docComment(), "Doc.");
  EXPECT_EQ(c.toString(), "mod#Thing");
  // An alias needs a non-empty name and a class needs its class information. Both are checked on
  // construction, so a declaration lacking them never comes into being.
  EXPECT_THROW(f.alias("mod", ""), std::invalid_argument);
  EXPECT_THROW(f.graph->make<VClass>(std::nullopt, SourceLocation{}, std::vector<Modifier>{}, nullptr,
                                     std::vector<std::shared_ptr<TypeParameter>>{}, nullptr),
               std::invalid_argument);
  EXPECT_EQ(f.alias("vyl.base", "UInt").getDisplayName(), "UInt");
  EXPECT_EQ(f.alias("mod", "Name").toString(), "mod#Name");
}

// A type held on its own keeps the classes it names alive; a graph whose declarations refer to
// each other is freed with its last handle (the sanitizer build reports either fault).
TEST(ExportedTypesTest, LifetimesOfTypesAndGraphs) {
  // Both handles are declared outside the block so that they outlive the fixture, whose own hold
  // on the graph ends at the closing brace.
  VTypePtr held;
  std::shared_ptr<const VClass> handle;
  {
    Fixture f;
    VClass& node = f.cls("mod", "Node");
    // A property whose type names its own class, stored inside the graph.
    node.addProperty(std::make_unique<VClass::Property>(
        node, std::nullopt, SourceLocation{}, std::vector<Modifier>{}, "next",
        std::make_shared<VType::Nullable>(std::make_shared<VType::Class>(node, std::vector<VTypePtr>{}, TypeLink::InGraph))));
    // This type has the default link and so becomes an owner of the graph, unlike the `InGraph`
    // type stored in the property above.
    held = Fixture::type(node);
    // `Other` has no link to `Node`, but both were made in the same graph.
    handle = f.cls("mod", "Other").shared();
  }
  EXPECT_EQ(held->toString(), "mod#Node");
  // The reference leads into the graph and is valid only while one of the two handles is held.
  const auto& clazz = static_cast<const VType::Class&>(*held).vClass();
  EXPECT_EQ((*clazz.properties().find("next"))->type().toString(), "mod#Node?");
  EXPECT_EQ(handle->toString(), "mod#Other");
  // With the type gone, the class handle is the last owner, and it must keep the graph alive on
  // its own for the check below.
  held.reset();
  EXPECT_EQ(handle->classInfo().simpleName(), "Other");
}

}  // namespace vyl::core::test
