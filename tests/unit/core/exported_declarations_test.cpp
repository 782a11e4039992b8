// Classes, type aliases, types and the other value kinds as the evaluator exports them through `evaluateOutputValueAs`.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/evaluator_builder.h"
#include "core/exported_declarations.h"
#include "core/exported_values.h"
#include "core/module/module_key_factories.h"
#include "core/stack_frame_transformers.h"
#include "core/vyl_exception.h"

namespace vyl::core::test {

namespace {

// The builder starts unconfigured, so these evaluators load standard library modules but have no
// factory for files. The test that imports a file sets up its own builder for that reason.
std::unique_ptr<Evaluator> makeEvaluator() {
  auto builder = EvaluatorBuilder::unconfigured();
  builder.setSecurityManager(SecurityManagers::defaultManager())
      .setStackFrameTransformer(StackFrameTransformers::identity())
      .addModuleKeyFactory(module::ModuleKeyFactories::standardLibrary());
  return builder.build();
}

// The URI `repl:text` is where the module name `text` comes from, which the tests expect in names
// such as `text#Person`.
ModuleSource text(const std::string& source) { return ModuleSource::ofText(util::Uri::parse("repl:text"), source); }

// The properties of `output.value`, a `Dynamic` built by `members`.
ExportedValue evaluateDynamic(Evaluator& evaluator, const std::string& declarations, const std::string& members) {
  // The declarations come first, so line numbers in the exported locations count from their start.
  // The members all land on one line inside the braces, which is why callers separate them with
  // semicolons.
  return evaluator.evaluateOutputValueAs(text(declarations + "\noutput { value = new Dynamic { " + members + " } }\n"),
                                         *VClassInfo::baseClass("Dynamic"));
}

const char* const kDeclarations = R"(
/// A person.
open class Person {
  /// The name.
  name: String
  age: Int(this >= 0) = 0
  hidden nickname: String?
  function greet(other: Person, _, times: Int?): String = "hi"
}

class Employee extends Person {
  employer: Listing<String>
  name = "x"
  age: Int = 1
}

class Box {
  f: (Int) -> String
  m: Mapping<String, Int>
  self: module
  small: Int8
  color: "red" | "green"
  function fail(): nothing = throw("no")
}

@Deprecated { message = "old" }
class Old

typealias Names = Listing<String>
typealias Pairs<A> = Map<A, A>
)";

// The returned reference owns nothing, so the exported value has to outlive it. A property that is
// not a class throws with its name instead of leading to a null dereference.
const VClass& classOf(const VObject& object, const std::string& name) {
  const VClass* c = object.getProperty(name).asClass();
  if (!c) throw std::runtime_error(name + " is not a class");
  return *c;
}

std::string typeOf(const VClass& c, const std::string& property) {
  const VClass::Property* const* p = c.properties().find(property);
  return p ? (*p)->type().toString() : "<none>";
}

// The names come out in the map's own iteration order, so comparing them checks the order of the
// properties as well as their presence.
std::vector<std::string> names(const VClass::PropertyMap& properties) {
  std::vector<std::string> result;
  for (const auto& [name, p] : properties) result.push_back(name);
  return result;
}

}  // namespace

TEST(ExportedDeclarationsTest, ClassesWithTheirMembersAndTypes) {
  auto evaluator = makeEvaluator();
  ExportedValue value =
      evaluateDynamic(*evaluator, kDeclarations, "person = Person; employee = Employee; box = Box; old = Old; listing = Listing; any = Any");
  // `object` and every class reference taken from it below point into `value`, which therefore
  // stays in scope for the whole test.
  const VObject& object = *value.asObject();

  const VClass& person = classOf(object, "person");
  EXPECT_EQ(person.toString(), "text#Person");
  EXPECT_EQ(person.docComment().value_or(""), "A person.");
  EXPECT_EQ(person.modifiers(), std::vector<Modifier>{Modifier::OPEN});
  EXPECT_EQ(person.sourceLocation().startLine, 3);
  EXPECT_EQ(person.sourceLocation().endLine, 9);
  // A hidden property is listed like the others, with the modifier recorded on it. The method
  // `greet` is kept apart in `methods()`.
  EXPECT_EQ(names(person.properties()), (std::vector<std::string>{"name", "age", "nickname"}));
  EXPECT_EQ(typeOf(person, "name"), "String");
  EXPECT_EQ(typeOf(person, "age"), "Int(this >= 0)");
  EXPECT_EQ(typeOf(person, "nickname"), "String?");
  const VClass::Property& name = **person.properties().find("name");
  EXPECT_EQ(name.docComment().value_or(""), "The name.");
  EXPECT_EQ(&name.owner(), &person);
  EXPECT_EQ((*person.properties().find("nickname"))->modifiers(), std::vector<Modifier>{Modifier::HIDDEN});

  const VClass::Method& greet = **person.methods().find("greet");
  std::vector<std::string> parameters;
  for (const auto& [n, t] : greet.parameters()) parameters.push_back(n + ": " + t->toString());
  // The blank parameter `_` is exported under a name made from its index, here `_#1` because it is
  // the second of three. Having no type annotation, it gets the type `unknown`.
  EXPECT_EQ(parameters, (std::vector<std::string>{"other: text#Person", "_#1: unknown", "times: Int?"}));
  EXPECT_EQ(greet.returnType().toString(), "String");

  // The module's class is exported with its classes, and the same objects are reached again.
  ASSERT_TRUE(person.moduleClass());
  EXPECT_EQ(person.moduleClass()->toString(), "text");
  // The module's class has no module class of its own, so a walk upwards ends here with null.
  EXPECT_EQ(person.moduleClass()->moduleClass(), nullptr);
  const auto& otherType = static_cast<const VType::Class&>(*greet.parameters()[0].second);
  // `Person` names itself in a parameter of `greet`. Comparing addresses shows that the cycle
  // closes on the same object and not on a second copy.
  EXPECT_EQ(&otherType.vClass(), &person);

  const VClass& employee = classOf(object, "employee");
  EXPECT_EQ(employee.superclass(), &person);
  EXPECT_EQ(employee.supertype()->toString(), "text#Person");
  EXPECT_TRUE(employee.isSubclassOf(person));
  EXPECT_TRUE(employee.modifiers().empty());
  // The untyped redefinition of `name` is not a property definition of `Employee`.
  EXPECT_EQ(names(employee.properties()), (std::vector<std::string>{"employer", "age"}));
  EXPECT_EQ(typeOf(employee, "employer"), "Listing<String>");
  // A redefined property keeps the position it had in the superclass: `age` stays second although
  // `Employee` declares it again, and the new `employer` goes to the end.
  EXPECT_EQ(names(employee.getAllProperties()), (std::vector<std::string>{"name", "age", "nickname", "employer"}));
  // The position is inherited but the entry is not: the table holds the definition from
  // `Employee`, whose type is plain `Int`.
  EXPECT_EQ(&(*employee.getAllProperties().find("age"))->owner(), &employee);

  // A type parameter is owned by its class, and type variables name that same parameter.
  const VClass& listing = classOf(object, "listing");
  EXPECT_TRUE(listing.modifiers().empty());
  EXPECT_EQ(classOf(object, "any").modifiers(), (std::vector<Modifier>{Modifier::ABSTRACT, Modifier::EXTERNAL}));
  ASSERT_EQ(listing.typeParameters().size(), 1u);
  const TypeParameter& element = *listing.typeParameters()[0];
  EXPECT_EQ(element.getVariance(), TypeParameter::Variance::COVARIANT);
  EXPECT_EQ(element.getOwner(), &listing);
  EXPECT_EQ(typeOf(listing, "default"), "(Int) -> Element");
  const auto& defaultType = static_cast<const VType::Function&>((*listing.properties().find("default"))->type());
  // The kind is asserted before the cast below, because a `static_cast` to the wrong variant would
  // be undefined behaviour.
  ASSERT_EQ(defaultType.returnType().kind(), VType::Kind::TypeVariable);
  EXPECT_EQ(&static_cast<const VType::TypeVariable&>(defaultType.returnType()).typeParameter(), &element);
  EXPECT_EQ((*listing.properties().find("default"))->modifiers(), std::vector<Modifier>{Modifier::HIDDEN});

  const VClass& box = classOf(object, "box");
  EXPECT_EQ(typeOf(box, "f"), "(Int) -> String");
  EXPECT_EQ(typeOf(box, "m"), "Mapping<String, Int>");
  EXPECT_EQ(typeOf(box, "self"), "module");
  EXPECT_EQ(typeOf(box, "small"), "Int8");
  EXPECT_EQ(typeOf(box, "color"), "\"red\" | \"green\"");
  EXPECT_EQ((*box.methods().find("fail"))->returnType().toString(), "nothing");
  // `Int8` is an alias in the base module. Its type prints as the alias name without a module
  // prefix, while the constrained type behind it stays reachable through `aliasedType()`.
  const auto& small = static_cast<const VType::Alias&>((*box.properties().find("small"))->type());
  EXPECT_EQ(small.typeAlias().moduleName(), "vyl.base");
  EXPECT_EQ(small.aliasedType().kind(), VType::Kind::Constrained);

  const VClass& old = classOf(object, "old");
  ASSERT_EQ(old.annotations().size(), 1u);
  // An annotation is exported as an ordinary object, so its class and its properties are read in
  // the same way as those of any other object.
  EXPECT_EQ(old.annotations()[0]->classInfo().simpleName(), "Deprecated");
  EXPECT_EQ(*old.annotations()[0]->getProperty("message").asString(), "old");
}

TEST(ExportedDeclarationsTest, TypeAliases) {
  auto evaluator = makeEvaluator();
  ExportedValue value = evaluateDynamic(*evaluator, kDeclarations, "names = Names; pairs = Pairs; uint = UInt8");
  const VObject& object = *value.asObject();
  // This local hides the helper function `names`, which cannot be called in the rest of this test.
  const TypeAlias& names = *object.getProperty("names").asTypeAlias();
  EXPECT_EQ(names.toString(), "text#Names");
  EXPECT_EQ(names.aliasedType().toString(), "Listing<String>");
  EXPECT_EQ(names.moduleClass()->toString(), "text");
  const TypeAlias& pairs = *object.getProperty("pairs").asTypeAlias();
  ASSERT_EQ(pairs.typeParameters().size(), 1u);
  // The alias is exported without arguments applied, so it keeps its own parameter `A`, and that
  // parameter points back to the alias as its owner.
  EXPECT_EQ(pairs.typeParameters()[0]->getOwner(), &pairs);
  EXPECT_EQ(pairs.aliasedType().toString(), "Map<A, A>");
  const TypeAlias& uint = *object.getProperty("uint").asTypeAlias();
  EXPECT_EQ(uint.toString(), "UInt8");
  EXPECT_EQ(uint.modifiers(), std::vector<Modifier>{});
}

// Exports of one evaluator share their classes (a module imported by two evaluated modules
// is loaded once); what the host holds outlives the evaluator.
TEST(ExportedDeclarationsTest, IdentityAcrossCallsAndLifetime) {
  // The process id in the directory name keeps test processes that run at the same time out of
  // each other's files.
  auto dir = std::filesystem::temp_directory_path() / ("vyl-exported-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the evaluator reads it.
  std::ofstream(dir / "decl.vyl") << kDeclarations;
  auto builder = EvaluatorBuilder::unconfigured();
  builder.setSecurityManager(SecurityManagers::defaultManager())
      .setStackFrameTransformer(StackFrameTransformers::identity())
      .addModuleKeyFactory(module::ModuleKeyFactories::standardLibrary())
      .addModuleKeyFactory(module::ModuleKeyFactories::file());
  auto evaluator = builder.build();
  std::string declarations = "import \"file://" + (dir / "decl.vyl").string() + "\"";
  ExportedValue first =
      evaluateDynamic(*evaluator, declarations, "person = decl.Person; types = List(decl.Person, decl.Names)");
  ExportedValue second = evaluateDynamic(*evaluator, declarations, "person = decl.Person");
  std::filesystem::remove_all(dir);
  const VClass* person = first.asObject()->getProperty("person").asClass();
  // Two separate evaluations import the same file, and the class must be one object and not merely
  // an equal one.
  EXPECT_EQ(second.asObject()->getProperty("person").asClass(), person);
  EXPECT_TRUE(first.asObject()->getProperty("person") == second.asObject()->getProperty("person"));
  EXPECT_EQ(first.asObject()->getProperty("types").toString(), "[decl#Person, decl#Names]");

  // `person` is a raw pointer into the exports, so the owning handle has to be taken before they
  // are cleared below.
  std::shared_ptr<const VClass> held = person->shared();
  first = ExportedValue();
  second = ExportedValue();
  evaluator->close();
  evaluator.reset();
  // From here the handle is all that is left. The checks go from it to a property type, to the
  // module class and to a type that names the class itself, so the whole graph must have survived,
  // not just this one class.
  EXPECT_EQ(typeOf(*held, "age"), "Int(this >= 0)");
  EXPECT_EQ(held->moduleClass()->toString(), "decl");
  EXPECT_EQ((*held->methods().find("greet"))->parameters()[0].second->toString(), "decl#Person");
}

// The annotation on `Tagged` refers back to `Tagged` in two ways, directly and through a
// reference, and also to an alias of the same module. If any of these links owned its target, the
// cycle would keep the graph alive for good.
TEST(ExportedDeclarationsTest, AnnotationsNamingDeclarationsLetTheGraphGo) {
  auto evaluator = makeEvaluator();
  ExportedValue value = evaluateDynamic(*evaluator, R"(
import "vyl:ref"
class Steps extends ref.Domain { function renderReference(r) = "steps" }
class Marker extends Annotation { target: Class; alias: TypeAlias; reference: Any }
typealias Names = Listing<String>
@Marker { target = Tagged; alias = Names; reference = ref.Reference(new Steps {}, Tagged, 1) }
class Tagged {}
)",
                                        "tagged = Tagged; names = Names");
  const VClass* tagged = value.asObject()->getProperty("tagged").asClass();
  ASSERT_TRUE(tagged);
  ASSERT_EQ(tagged->annotations().size(), 1u);
  const VObject& marker = *tagged->annotations()[0];
  EXPECT_EQ(marker.getProperty("target").asClass(), tagged);  // the annotation names its own class
  EXPECT_EQ(marker.getProperty("alias").asTypeAlias(), value.asObject()->getProperty("names").asTypeAlias());
  ASSERT_TRUE(marker.getProperty("reference").asReference());
  const VType& referent = marker.getProperty("reference").asReference()->referentType();
  ASSERT_EQ(referent.kind(), VType::Kind::Class);
  EXPECT_EQ(&static_cast<const VType::Class&>(referent).vClass(), tagged);
  // The handle from `shared()` is a temporary that ends with this statement, so the weak pointer
  // adds no owner. Once the value and the evaluator are gone, `tagged`, `marker` and `referent`
  // dangle and must not be used.
  std::weak_ptr<const VClass> graph = tagged->shared();
  value = ExportedValue();
  evaluator->close();
  evaluator.reset();
  // Nothing but the graph itself refers to the graph now: it is freed.
  EXPECT_TRUE(graph.expired());
}

TEST(ExportedDeclarationsTest, OtherValueKinds) {
  auto evaluator = makeEvaluator();
  // The two adjacent raw strings form one member list, which is why the first of them ends in a
  // semicolon.
  ExportedValue value = evaluateDynamic(
      *evaluator, "", R"(regex = Regex("a+"); pair = Pair(1, null); none = null; listing = new Listing { default = (_) -> 0; 1; 2 }; )"
      R"(mapping = new Mapping { default = (_) -> 0; ["a"] = 1 })");
  const VObject& object = *value.asObject();
  EXPECT_EQ(object.getProperty("regex").toString(), "a+");
  EXPECT_EQ(object.getProperty("pair").toString(), "Pair(1, null)");
  EXPECT_EQ(object.getProperty("pair").asPair()->at(1).toString(), "null");
  // A pair has the indexes 0 and 1 only, and `at` throws for anything beyond them.
  EXPECT_THROW(object.getProperty("pair").asPair()->at(2), std::out_of_range);
  EXPECT_TRUE(object.getProperty("none").isNull());
  // A listing's or mapping's `default` function is no element or entry.
  EXPECT_EQ(object.getProperty("listing").toString(), "[1, 2]");
  EXPECT_EQ(object.getProperty("mapping").toString(), "{a=1}");

  // One value that cannot be exported makes the whole call throw; the member is not dropped
  // silently. The message names the type, and for a function the type carries its parameter count.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"f = (x) -> x", "A value of type `Function1` cannot be exported."},
      {"seq = IntSeq(1, 3)", "A value of type `IntSeq` cannot be exported."},
  };
  for (const auto& [members, message] : refused) {
    try {
      evaluateDynamic(*evaluator, "", members);
      // `ADD_FAILURE` records the failure and lets the loop go on to the next case, where `FAIL`
      // would leave the test.
      ADD_FAILURE() << members;
    } catch (const VylException& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
  }
}

// A reference exports its domain, its data, the `Access` objects of its path and its referent type.
TEST(ExportedDeclarationsTest, References) {
  auto evaluator = makeEvaluator();
  // `web` is declared local, so it serves as the starting point for both members without being a
  // member itself.
  ExportedValue value = evaluateDynamic(
      *evaluator,
      "import \"vyl:ref\"\nclass Steps extends ref.Domain { function renderReference(r) = \"steps\" }\n"
      "class Server { host: String?; tags: Listing<String> }\nlocal web = ref.Reference(new Steps {}, Server, 7)",
      "host = web.host; tag = web.tags[1]");
  const Reference* host = value.asObject()->getProperty("host").asReference();
  ASSERT_TRUE(host);
  EXPECT_EQ(host->domain().classInfo().simpleName(), "Steps");
  EXPECT_EQ(host->data(), ExportedValue(int64_t{7}));
  // The type `String?` of the property is reported as a union with `Null`, with `Null` first.
  EXPECT_EQ(host->referentType().toString(), "Null | String");
  ASSERT_EQ(host->path().size(), 1u);
  EXPECT_EQ(host->path()[0]->classInfo().qualifiedName(), "vyl.ref#Access");
  // A path step holds either a property name or a key, and the other one is null. `web.host` is
  // one property step; `web.tags[1]` is a property step followed by a step with the key 1.
  EXPECT_EQ(*host->path()[0]->getProperty("property").asString(), "host");
  EXPECT_TRUE(host->path()[0]->getProperty("key").isNull());
  const Reference* tag = value.asObject()->getProperty("tag").asReference();
  ASSERT_TRUE(tag);
  ASSERT_EQ(tag->path().size(), 2u);
  EXPECT_TRUE(tag->path()[1]->getProperty("property").isNull());
  EXPECT_EQ(tag->path()[1]->getProperty("key"), ExportedValue(int64_t{1}));
  // The subscript moves the type from `Listing<String>` to its element type.
  EXPECT_EQ(tag->referentType().toString(), "String");
}

}  // namespace vyl::core::test
