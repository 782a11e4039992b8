// The small standard modules' members: `vyl:platform`, `vyl:release`, `vyl:test` and
// `vyl:EvaluatorSettings`.
#include <vector>

#include "core/runtime/context_services.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_list.h"
#include "core/runtime/vm_map.h"
#include "core/runtime/vm_reference.h"
#include "core/runtime/vm_set.h"
#include "core/stdlib/vm_object_factory.h"
#include "member_fixture.h"

namespace vyl::core::stdlibtest {
namespace {

using stdlib::registry::kMethod3;
using stdlib::registry::kProperty;

// Reads members of small library modules and checks their values, error texts and object identity.
// A test gets a value from call(), or its printed form from show(), then walks into nested objects
// with read() and compares strings through text() and className(). Sources that a test needs are
// registered with the loader before the value that depends on them is loaded. The import graph
// tests work on the services in force: one uses the context's own, the other puts a wrapper in
// their place that answers with a graph built by hand.
class SmallModules : public MemberTest {
 protected:
  // The key is made from an identifier, so this reaches named properties, not entries or elements.
  // The value must be an object or something object-like.
  Value read(const Value& object, const char* name) {
    return VmUtils::readMember(asObjectLike(object), MemberKey(Identifier::get(std::string_view(name))));
  }
  // The member must hold a String. Int and null members are compared through read() with asInt()
  // or isNull().
  std::string text(const Value& object, const char* name) { return read(object, name).asString()->toUtf8(); }
  // The display name carries the module, as in `vyl.semver#Version`, but a base class such as
  // `Resource` is shown bare.
  std::string className(const Value& v) { return utf16ToUtf8(VmUtils::getClass(v)->getDisplayName()); }
  // A factory's members are immortal, so a factory lives as long as the process, as the
  // library's own do: it is never destroyed.
  static stdlib::VmObjectFactory& keptFactory(stdlib::VmObjectFactory::ClassSupplier supplier) {
    // The vector is reached through a pointer, so no destructor runs for it at exit. It stores
    // pointers to the factories, so when it grows only the pointers move and references returned
    // earlier stay valid.
    static auto* kept = new std::vector<stdlib::VmObjectFactory*>();
    kept->push_back(new stdlib::VmObjectFactory(std::move(supplier)));
    return *kept->back();
  }
};

TEST_F(SmallModules, PlatformDescribesTheBuild) {
  Value platform = call("vyl.platform#current", kProperty, module("platform"));
  EXPECT_EQ(className(platform), "vyl.platform#Platform");
  Value os = read(platform, "operatingSystem");
  EXPECT_EQ(className(os), "vyl.platform#OperatingSystem");
  // The literal ties this test to a Linux host. The version differs from host to host, so it is
  // only required to be non-empty.
  EXPECT_EQ(text(os, "name"), "Linux");
  EXPECT_FALSE(text(os, "version").empty());
  EXPECT_EQ(text(read(platform, "language"), "version"), "0.32.2");
  Value runtime = read(platform, "runtime"), vm = read(platform, "virtualMachine");
  // Runtime and virtual machine are compared with each other, not with a literal, so a new name or
  // version passes as long as both report the same.
  EXPECT_EQ(text(runtime, "name"), text(vm, "name"));
  EXPECT_EQ(text(runtime, "version"), text(vm, "version"));
#if defined(__x86_64__)
  // The literal holds for x86-64 builds alone, hence the guard. On other targets the architecture
  // goes unchecked.
  EXPECT_EQ(text(read(platform, "processor"), "architecture"), "amd64");
#endif
  // heap() compares object identity. A getter that ran again could return an equal but new object,
  // which a comparison of contents would miss.
  EXPECT_EQ(read(platform, "operatingSystem").heap(), os.heap());  // cached in the object
  // Two objects share the factory's member table but not values.
  Value other = call("vyl.platform#current", kProperty, module("platform"));
  EXPECT_NE(read(other, "operatingSystem").heap(), os.heap());
}

// Objects made by one factory share its members, each keeps its own values, and a getter runs
// once per object and property.
TEST_F(SmallModules, FactoryObjectsShareMembersButNotValues) {
  // The getter returns the running count, so each value tells which run produced it: the first
  // read of `a` gives 1, the second still gives 1 from the stored value, and `b` triggers the
  // second run and gives 2.
  int calls = 0;
  stdlib::VmObjectFactory& factory =
      keptFactory([] { return stdlib::VmObjectFactory::stdlibClass("semver", "Version"); });
  factory.addIntProperty("major", [&](HeapObject*) -> int64_t { return ++calls; });
  Value a = Value::of(factory.create(nullptr));
  Value b = Value::of(factory.create(nullptr));
  EXPECT_EQ(className(a), "vyl.semver#Version");
  EXPECT_EQ(read(a, "major").asInt(), 1);
  EXPECT_EQ(read(a, "major").asInt(), 1);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(read(b, "major").asInt(), 2);
  // Members the factory does not set come from the class prototype, over the made object.
  EXPECT_TRUE(read(a, "preReleaseIdentifiers").dyn<VmList>());
}

// A property added twice is an internal error naming it and the class by its display name.
TEST_F(SmallModules, FactoryRefusesAPropertyAddedTwice) {
  // The message is written out in full for each case because the two classes print differently,
  // `Resource` without its module and `vyl.semver#Version` with it.
  struct Case {
    const char* module;
    const char* className;
    const char* property;
    const char* message;
  };
  for (const Case& c : {Case{"base", "Resource", "uri", "Duplicate definition of property `uri` for object of type `Resource`."},
                        Case{"semver", "Version", "major",
                             "Duplicate definition of property `major` for object of type `vyl.semver#Version`."}}) {
    // The supplier captures the case by value, since the kept factory outlives the loop variable
    // and the list it refers to.
    stdlib::VmObjectFactory& factory =
        keptFactory([c] { return stdlib::VmObjectFactory::stdlibClass(c.module, c.className); });
    // The first addition stands outside the try block, so an exception here fails the test and is
    // not mistaken for the expected refusal.
    factory.addProperty(c.property, [](HeapObject*) { return Value::null(); });
    try {
      factory.addProperty(c.property, [](HeapObject*) { return Value::null(); });
      // Reached only if the second addition returns. ADD_FAILURE records the failure without
      // leaving the loop, so the next case still runs.
      ADD_FAILURE() << c.property << " added twice";
    } catch (const VmException& e) {
      EXPECT_TRUE(e.isBug());
      EXPECT_EQ(e.message(), c.message);
    }
  }
}

TEST_F(SmallModules, ReleaseDescribesThisRelease) {
  // `vyl:release` names `semver.Version`, a qualified type that the builder does not resolve
  // yet: a stand-in with the same classes serves until it does.
  loader_.addSource("vyl:release",
                    "module vyl.release\nimport \"vyl:semver\"\nexternal current: Release\n"
                    "class Release { version: Any; versionInfo: String; commitId: String; sourceCode: SourceCode; "
                    "documentation: Documentation; standardLibrary: StandardLibrary }\n"
                    "class SourceCode { homepage: String }\nclass Documentation { homepage: String }\n"
                    "class StandardLibrary { modules: Any }\n");
  // The source above must be registered before this line loads `release`. It declares the classes
  // and properties that the reads below go through.
  Value release = call("vyl.release#current", kProperty, module("release"));
  EXPECT_EQ(className(release), "vyl.release#Release");
  Value version = read(release, "version");
  EXPECT_EQ(className(version), "vyl.semver#Version");
  EXPECT_EQ(read(version, "minor").asInt(), 32);
  EXPECT_TRUE(read(version, "preRelease").isNull());
  std::string info = text(release, "versionInfo");
  // Searching backwards from position 0 can match only at the start, so this is a prefix test that
  // gives 0 on success and npos otherwise.
  EXPECT_EQ(info.rfind("Vyl 0.32.2 (", 0), 0u);
  // `, native)` is nine characters long. Whatever stands between the opening parenthesis and this
  // suffix is left unchecked.
  EXPECT_EQ(info.substr(info.size() - 9), ", native)");
  std::string commit = text(release, "commitId");
  // The commit changes with the build, so only its form is fixed: seven characters, with none
  // outside the lowercase hexadecimal digits.
  EXPECT_EQ(commit.size(), 7u);
  EXPECT_EQ(commit.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(text(read(release, "sourceCode"), "homepage").back(), '/');
  std::string docs = text(read(release, "documentation"), "homepage");
  // The tail `main/0.32.2/` has twelve characters, so the version in the address has to move
  // together with the one in `versionInfo`.
  EXPECT_EQ(docs.substr(docs.size() - 12), "main/0.32.2/");
  Value modules = read(read(release, "standardLibrary"), "modules");
  auto* set = modules.dyn<VmSet>();
  // Both assertions stop the test at once: the set is dereferenced below, and a length of 23 is
  // what makes positions 0 and 22 valid.
  ASSERT_TRUE(set);
  ASSERT_EQ(set->getLength(), 23);
  // Checking the first and last elements pins the order of the set as well as its content, which
  // contains() alone would not do.
  EXPECT_EQ(set->elements().get(0).asString()->toUtf8(), "vyl:analyze");
  EXPECT_EQ(set->elements().get(22).asString()->toUtf8(), "vyl:yaml");
  EXPECT_TRUE(set->contains(str("vyl:base")));
}

TEST_F(SmallModules, ResolvePathFollowsTheChosenSystemsRules) {
  Value settings = module("platform");  // any module object; `vyl:EvaluatorSettings` does not load yet
  // show() prints a string result in quotes and an error as bare text after `error: `, so the two
  // kinds of outcome cannot be confused in the expectations below.
  auto resolve = [&](const char* base, const char* path, bool forWindows) {
    return show("vyl.EvaluatorSettings#resolvePath", kMethod3, settings,
                {str(base), str(path), Value::ofBoolean(forWindows)});
  };
  // The base names the project file, so its last segment is dropped before the path is added:
  // `/home/user/proj/VylProject` with `modules` gives `/home/user/proj/modules`.
  EXPECT_EQ(resolve("file:///home/user/proj/VylProject", "modules", false), "\"/home/user/proj/modules\"");
  // An absolute path ignores the base, and the result is normalized: the `.` segment and the
  // trailing slash both go.
  EXPECT_EQ(resolve("file:///home/user/proj/VylProject", "/opt/./cache/", false), "\"/opt/cache\"");
  // `..` is applied to the directory `/home/user/proj`, which removes `proj` and leaves
  // `/home/user/lib`.
  EXPECT_EQ(resolve("file:///home/user/proj/VylProject", "../lib", false), "\"/home/user/lib\"");
  // With the Windows flag set, the slash before the drive letter is dropped and separators become
  // backslashes, whatever system runs the test.
  EXPECT_EQ(resolve("file:///C:/Users/me/proj/VylProject", "cache", true), "\"C:\\Users\\me\\proj\\cache\"");
  // A raw space is not allowed in a URI, so the base is refused before any path is made.
  EXPECT_EQ(resolve("file:///home/u p/VylProject", "x", false), "error: URI `file:///home/u p/VylProject` has invalid syntax.");
}

}  // namespace
}  // namespace vyl::core::stdlibtest

namespace vyl::core::stdlibtest {
namespace {

// The loader's services with an import analyzer that answers a fixed graph.
class AnalyzingServices final : public ModuleLoadingServices {
 public:
  // The wrapped loader is kept by reference and must outlive this object, while the graph is taken
  // over by value.
  AnalyzingServices(ModuleLoadingServices& loader, ImportGraph graph) : loader_(loader), graph_(std::move(graph)) {}
  // Overwritten on each request, so it shows the URIs of the latest one. It is public for the test
  // to inspect.
  std::vector<util::Uri> asked;

  // Returns a copy of the same graph whatever is asked, so the result of the member under test
  // depends on the graph alone.
  ImportGraph analyzeImports(const std::vector<util::Uri>& uris, const ast::VylNode*) override {
    asked = uris;
    return graph_;
  }
  // This and the remaining overrides pass their arguments and results through unchanged, so
  // modules and resources still load normally while the wrapper is in force.
  std::string resolveUri(const std::string& m, std::u16string_view t) override { return loader_.resolveUri(m, t); }
  void checkModuleUri(const std::string& uri, const ast::VylNode* n) override { loader_.checkModuleUri(uri, n); }
  VmTyped* loadModule(const std::string& i, const std::string& uri, const ast::VylNode* n) override {
    return loader_.loadModule(i, uri, n);
  }
  std::vector<std::pair<std::string, std::string>> resolveGlob(const std::string& m, const std::string& p,
                                                               std::u16string_view t, bool isModule,
                                                               const ast::VylNode* n) override {
    return loader_.resolveGlob(m, p, t, isModule, n);
  }
  Value readResource(const std::string& uri, const ast::VylNode* n) override { return loader_.readResource(uri, n); }
  TraceMode traceMode() const override { return loader_.traceMode(); }
  void trace(const std::string& m, const StackFrame& f) override { loader_.trace(m, f); }
  void warn(const std::string& m, const StackFrame& f) override { loader_.warn(m, f); }

 private:
  ModuleLoadingServices& loader_;
  ImportGraph graph_;
};

// `importGraph` takes a set, so the C strings are turned into Vyl strings and collected in one.
Value uriSet(std::vector<const char*> uris) {
  VmSet::Builder b;
  for (const char* u : uris) b.add(Value::ofString(VmString::fromUtf8(u)));
  return Value::of(b.buildSet());
}

TEST_F(SmallModules, ImportGraphChecksItsUris) {
  Value analyze = module("analyze");
  // `foo.vyl` parses but has no scheme, so it is refused as relative. The next case has a scheme
  // and fails on the space instead, with a different message.
  EXPECT_EQ(show("vyl.analyze#importGraph", stdlib::registry::kMethod1, analyze, {uriSet({"foo.vyl"})}),
            "error: Cannot analyze relative module URI `foo.vyl`.");
  EXPECT_EQ(show("vyl.analyze#importGraph", stdlib::registry::kMethod1, analyze, {uriSet({"file:///a b.vyl"})}),
            "error: Module URI `file:///a b.vyl` has invalid syntax.");
  // lastError belongs to the latest show(), so this check has to follow directly. The cast asks
  // whether a hint builder is set and does not run it.
  EXPECT_TRUE(static_cast<bool>(lastError->hintBuilder()));  // the URI parser's reason
  // The context's analyzer answers for URIs that pass the checks.
  std::string uri = addModule("analyzed", "import \"other.vyl\"\n");
  addModule("other", "x = 1\n");
  Value graph = call("vyl.analyze#importGraph", stdlib::registry::kMethod1, analyze, {uriSet({uri.c_str()})});
  // One URI was asked for, yet the map has two keys, because the imported module gets its own
  // entry.
  EXPECT_EQ(read(graph, "imports").dyn<VmMap>()->getLength(), 2);
}

TEST_F(SmallModules, ImportGraphWrapsTheAnalyzersGraph) {
  Value analyze = module("analyze");
  using util::Uri;
  ModuleLoadingServices::ImportGraph graph;
  Uri a = Uri::parse("file:///a.vyl"), b = Uri::parse("file:///b.vyl");
  // A module without imports still needs an entry. The graph says that `a` imports `b` and `b`
  // imports nothing.
  graph.imports[b] = {};
  graph.imports[a] = {b};
  graph.resolvedImports[a] = a;
  graph.resolvedImports[b] = b;
  // The current services are fetched before the scope replaces them, so the wrapper forwards to
  // the real loader and not to itself.
  AnalyzingServices services(loader_.context->getServices(), graph);
  // Declared after `services`, so it is destroyed first and the wrapper is still alive when the
  // scope ends.
  ModuleLoadingServices::Scope scope(&services);
  Value result = call("vyl.analyze#importGraph", stdlib::registry::kMethod1, analyze, {uriSet({"file:///a.vyl"})});
  // Stops the test before element 0 is read from an empty vector.
  ASSERT_EQ(services.asked.size(), 1u);
  EXPECT_EQ(services.asked[0].toString(), "file:///a.vyl");
  Value imports = read(result, "imports");
  EXPECT_EQ(imports.heap(), read(result, "imports").heap());  // built once per object
  auto* map = imports.dyn<VmMap>();
  ASSERT_TRUE(map);
  ASSERT_EQ(map->getLength(), 2);
  Value ofA = map->getOrNull(str("file:///a.vyl"));
  auto* setOfA = ofA.dyn<VmSet>();
  ASSERT_EQ(setOfA->getLength(), 1);
  // Imports are wrapped in `Import` objects that carry a `uri`, while the keys of the map are
  // plain strings.
  EXPECT_EQ(className(setOfA->elements().get(0)), "vyl.analyze#Import");
  EXPECT_EQ(text(setOfA->elements().get(0), "uri"), "file:///b.vyl");
  // No imports gives an empty set under the key, not a missing entry.
  EXPECT_EQ(map->getOrNull(str("file:///b.vyl")).dyn<VmSet>()->getLength(), 0);
  EXPECT_EQ(read(result, "resolvedImports").dyn<VmMap>()->getLength(), 2);
}

}  // namespace
}  // namespace vyl::core::stdlibtest

namespace vyl::core::stdlibtest {
namespace {

TEST_F(SmallModules, ReferencesKeepDomainDataAndPath) {
  Value refModule = module("ref");
  std::string uri = addModule("birds", "class Bird { name: String }\n");
  VmTyped* birds = loader_.load(uri);
  Value bird = VmUtils::readMember(birds, MemberKey(Identifier::get(std::string_view("Bird"))));
  // The loaded module object itself serves as the domain, so getDomain can be checked by identity
  // below.
  Value domain = Value::ofHeap(birds);
  Value reference = call("vyl.ref#Reference", stdlib::registry::kMethod3, refModule, {domain, bird, Value::ofInt(42)});
  auto* r = reference.dyn<VmReference>();
  ASSERT_TRUE(r);
  EXPECT_EQ(call("vyl.ref#Reference.getDomain", stdlib::registry::kMethod0, reference).heap(), birds);
  EXPECT_EQ(call("vyl.ref#Reference.getData", stdlib::registry::kMethod0, reference).asInt(), 42);
  EXPECT_EQ(call("vyl.ref#Reference.getPath", stdlib::registry::kMethod0, reference).dyn<VmList>()->getLength(), 0);
  EXPECT_EQ(className(reference), "vyl.ref#Reference");
  // Null is valid data and must come back as null.
  Value nullData = call("vyl.ref#Reference", stdlib::registry::kMethod3, refModule, {domain, bird, Value::null()});
  EXPECT_TRUE(call("vyl.ref#Reference.getData", stdlib::registry::kMethod0, nullData).isNull());
  // An access makes a new reference one step longer and leaves the old one alone.
  Ref<VmReference> longer = r->withPropertyAccess(Identifier::get(std::string_view("name")));
  // The path has length 0 on the old reference and 1 on the new one, so the step was not appended
  // in place.
  EXPECT_EQ(r->getPath().size(), 0);
  EXPECT_EQ(call("vyl.ref#Reference.getPath", stdlib::registry::kMethod0, Value::of(longer)).dyn<VmList>()->getLength(), 1);
  Value same = call("vyl.ref#Reference", stdlib::registry::kMethod3, refModule, {domain, bird, Value::ofInt(42)});
  // `same` comes from a separate call with equal arguments, so this tests equality by value. Equal
  // references must also hash alike, or lookups in sets and maps would miss them.
  EXPECT_TRUE(r->equals(same));
  EXPECT_EQ(r->hashCode(), same.dyn<VmReference>()->hashCode());
  // Only the data differs here, 42 against null, which shows that equality takes it into account.
  EXPECT_FALSE(r->equals(nullData));
  // A force that fails is repeated in full next time, not skipped as done.
  Value failing = call("vyl.ref#Reference", stdlib::registry::kMethod3, refModule,
                       {domain, bird, valueOf("new Dynamic { x = throw(\"no data\") }")});
  EXPECT_THROW(failing.dyn<VmReference>()->force(false), VmException);
  // The same call again: had the first attempt marked the reference as forced, this one would
  // return quietly.
  EXPECT_THROW(failing.dyn<VmReference>()->force(false), VmException);
  r->force(false);
  // An Int is no valid domain. The error lists the types of all three arguments in call order.
  EXPECT_EQ(show("vyl.ref#Reference", stdlib::registry::kMethod3, refModule, {Value::ofInt(1), bird, Value::null()}),
            "error: Method `vyl.ref#Reference` is not defined for argument types `Int`, `Class`, and `Null`.");
}

TEST_F(SmallModules, CatchAnswersTheOneLineMessage) {
  Value test = module("test");
  // The failing expression sits in a function body, so it is evaluated when the member calls it
  // and not while the test builds its arguments.
  Value failing = valueOf("() -> List().first");
  Value returning = valueOf("() -> 1");
  EXPECT_EQ(show("vyl.test#catch", stdlib::registry::kMethod1, test, {failing}),
            "\"Expected a non-empty collection. Collection: List()\"");
  EXPECT_EQ(show("vyl.test#catchOrNull", stdlib::registry::kMethod1, test, {failing}),
            "\"Expected a non-empty collection. Collection: List()\"");
  // With a function that returns, the two members part: `catch` raises an error of its own, while
  // `catchOrNull` answers null.
  EXPECT_EQ(show("vyl.test#catch", stdlib::registry::kMethod1, test, {returning}),
            "error: Expected an exception, but none was thrown.");
  EXPECT_EQ(show("vyl.test#catchOrNull", stdlib::registry::kMethod1, test, {returning}), "null");
}

TEST_F(SmallModules, RendererAndParserMembersReachTheirEntryPoints) {
  // The outermost quotes come from show(), and what is inside them is the renderer's text, with
  // its line breaks and two-space indent.
  EXPECT_EQ(show("vyl.base#JsonRenderer.renderValue", stdlib::registry::kMethod1, valueOf("new JsonRenderer {}"),
                 {valueOf("List(1, \"a\")")}),
            "\"[\n  1,\n  \"a\"\n]\"");
  // The parser is created inside a module, which can import `vyl:json`, and is then read back as
  // the property `p`.
  std::string uri = addModule("parse", "import \"vyl:json\"\np = new json.Parser {}\n");
  Value parser = VmUtils::readMember(loader_.load(uri), MemberKey(Identifier::get(std::string_view("p"))));
  EXPECT_EQ(show("vyl.json#Parser.parse", stdlib::registry::kMethod1, parser, {str("[1, 2]")}), "{ 1; 2 }");
}

}  // namespace
}  // namespace vyl::core::stdlibtest
