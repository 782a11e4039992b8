// Module resolution and the module cache: both URI maps, failures kept, the built-in standard library, cycles, errors.
#include <gtest/gtest.h>

#include <map>

#include "context_fixture.h"
#include "core/module/module_key_factories.h"
#include "core/module/module_keys.h"
#include "core/module/module_path_resolver.h"
#include "core/runtime/module_cache.h"
#include "core/runtime/module_resolver.h"
#include "core/runtime/vm_context.h"
#include "core/runtime/vm_string.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"
#include "core/stdlib/benchmark/benchmark_nodes.h"

namespace vyl::core::contexttest {
namespace {

using namespace vyl::core::runtime;

// A factory that counts the URIs it is asked about and claims none.
class CountingFactory : public module::ModuleKeyFactory {
 public:
  int calls = 0;
  std::optional<std::shared_ptr<module::ModuleKey>> create(const Uri&) override {
    ++calls;
    return std::nullopt;
  }
};

// Stands in for the language: a text "fail" fails, "import URI" loads URI while initialising.
class FakeInitializer : public ModuleCache::ModuleInitializer {
 public:
  ModuleCache* cache = nullptr;
  SecurityManager* securityManager = nullptr;
  std::vector<std::string> initialized;  // the key URI of every initialisation
  std::map<std::string, VmTyped*> imported;
  Ref<VmTyped> load(ModuleResolver& resolver, const std::shared_ptr<module::ModuleKey>& key) {
    return cache->getOrLoad(key, *securityManager, resolver, [] { return VmUtils::createEmptyModule(); }, *this,
                            nullptr);
  }
  void initialize(const std::shared_ptr<module::ModuleKey>& key, const std::shared_ptr<module::ResolvedModuleKey>&,
                  ModuleResolver& resolver, const Ref<Source>& source, VmTyped*, const ast::VylNode*) override {
    initialized.push_back(key->getUri().toString());
    std::string text = utf16ToUtf8(source->text());
    if (text.starts_with("fail")) throw VmExceptionBuilder().adhocEvalError("boom").build();
    if (text.starts_with("import ")) {
      std::string target = text.substr(7);
      imported[key->getUri().toString()] = load(resolver, resolver.resolve(Uri::parse(target))).get();
    }
  }
};

class ModuleCacheTest : public ::testing::Test {
 protected:
  ModuleCacheTest()
      : counting(std::make_shared<CountingFactory>()),
        resolver({counting, module::ModuleKeyFactories::standardLibrary(), module::ModuleKeyFactories::file(),
                  module::ModuleKeyFactories::modulePath(
                      std::make_shared<module::ModulePathResolver>(std::vector<fs::path>{tmp.root / "mp"}))}),
        enter(context) {
    init.cache = &cache;
    init.securityManager = &sm;
  }

  Ref<VmTyped> load(const std::string& uri) { return init.load(resolver, resolver.resolve(Uri::parse(uri))); }
  Ref<VmTyped> load(const Uri& uri) { return init.load(resolver, resolver.resolve(uri)); }
  // The message of the evaluation error that loading `uri` raises.
  std::string failure(const std::string& uri) {
    try {
      load(uri);
    } catch (const VmException& e) {
      lastHint = hintOf(e);
      return messageOf(e);
    }
    return "(no failure)";
  }

  TempDir tmp;
  PrefixSecurityManager sm;
  std::shared_ptr<CountingFactory> counting;
  ModuleResolver resolver;
  VmContext context;
  VmContext::Enter enter;
  ModuleCache cache;
  FakeInitializer init;
  std::optional<std::string> lastHint;
};

TEST_F(ModuleCacheTest, OneModulePerLocationThroughEitherUri) {
  tmp.write("mp/lib/m.vyl", "x = 1");
  tmp.write("other.vyl", "x = 2");
  fs::create_symlink(tmp.root / "mp/lib/m.vyl", tmp.root / "link.vyl");
  Ref<VmTyped> viaFile = load(tmp.uri("mp/lib/m.vyl"));
  Ref<VmTyped> again = load(tmp.uri("mp/lib/./m.vyl"));  // normalised: the same requested URI
  Ref<VmTyped> viaLink = load(tmp.uri("link.vyl"));      // another URI, the same real path
  EXPECT_EQ(viaFile.get(), again.get());
  EXPECT_EQ(viaFile.get(), viaLink.get());
  EXPECT_EQ(init.initialized.size(), 1u);
  // The hit on the resolved URI does not enter the second requested URI.
  EXPECT_EQ(cache.originalUriCount(), 1u);
  EXPECT_EQ(cache.resolvedUriCount(), 1u);
  EXPECT_NE(load(tmp.uri("other.vyl")).get(), viaFile.get());
}

TEST_F(ModuleCacheTest, FailedLoadFailsAgainWithTheSameErrorWithoutReloading) {
  tmp.write("bad.vyl", "fail");
  const VmException* first = nullptr;
  for (int i = 0; i < 2; ++i) {
    try {
      load(tmp.uri("bad.vyl"));
      FAIL();
    } catch (const VmException& e) {
      EXPECT_EQ(e.message(), "boom");
      if (!first) first = &e;
      EXPECT_EQ(&e, first);  // the very same error object
    }
  }
  EXPECT_EQ(init.initialized.size(), 1u);
}

TEST_F(ModuleCacheTest, ImportCycleSeesThePartlyBuiltModule) {
  tmp.write("a.vyl", "import " + tmp.uri("b.vyl").toString());
  tmp.write("b.vyl", "import " + tmp.uri("a.vyl").toString());
  Ref<VmTyped> a = load(tmp.uri("a.vyl"));
  EXPECT_EQ(init.imported[tmp.uri("b.vyl").toString()], a.get());
  EXPECT_EQ(init.initialized.size(), 2u);
}

TEST_F(ModuleCacheTest, StandardLibraryModulesByName) {
  Ref<VmTyped> base = load("vyl:base");
  EXPECT_EQ(load("vyl:base").get(), base.get());
  EXPECT_EQ(load("VYL:base").get(), base.get());
  EXPECT_EQ(cache.originalUriCount(), 0u);  // built-in modules stay out of the URI maps
  // `vyl:project` is the built-in module of the `Project` source; `vyl:Project` is loaded
  // from the same source like any other module, as another module.
  Ref<VmTyped> builtInProject = load("vyl:project");
  Ref<VmTyped> project = load("vyl:Project");
  EXPECT_NE(builtInProject.get(), project.get());
  EXPECT_EQ(load("vyl:json").get(), load("vyl:json").get());
  EXPECT_EQ(cache.originalUriCount(), 2u);
  EXPECT_EQ(init.initialized, (std::vector<std::string>{"vyl:base", "vyl:Project", "vyl:Project", "vyl:json"}));

  std::string list = "vyl:analyze\nvyl:base\nvyl:Benchmark\nvyl:Command\nvyl:DocPackageInfo\nvyl:DocsiteInfo\n"
                     "vyl:EvaluatorSettings\nvyl:json\nvyl:jsonnet\nvyl:math\nvyl:vylbinary\nvyl:platform\n"
                     "vyl:Project\nvyl:protobuf\nvyl:ref\nvyl:reflect\nvyl:release\nvyl:semver\nvyl:settings\n"
                     "vyl:shell\nvyl:test\nvyl:xml\nvyl:yaml";
  EXPECT_EQ(failure("vyl:Base"), "Cannot find standard library module `vyl:Base`.\n\nAvailable standard library modules:\n" + list);
  EXPECT_EQ(failure("vyl:nosuch"), "Cannot find standard library module `vyl:nosuch`.\n\nAvailable standard library modules:\n" + list);
  // A fragment or an escape makes a URI that is not the library's, though its decoded name is.
  for (auto [uri, name] : {std::pair{"vyl:json#x", "json"}, {"vyl:j%73on", "json"}, {"vyl:Project#p", "Project"}}) {
    EXPECT_EQ(failure(uri), "Cannot find standard library module `vyl:" + std::string(name) +
                                "`.\n\nAvailable standard library modules:\n" + list)
        << uri;
  }
  EXPECT_EQ(cache.originalUriCount(), 2u);
}

TEST_F(ModuleCacheTest, EachCacheLoadsTheStandardLibraryItself) {
  Ref<VmTyped> base = load("vyl:base");
  ModuleCache other;
  init.cache = &other;
  EXPECT_NE(load("vyl:base").get(), base.get());
  EXPECT_EQ(init.initialized.size(), 2u);
}

TEST_F(ModuleCacheTest, SourcesWithTextAndSyntheticKeys) {
  int before = counting->calls;
  auto synthetic = resolver.resolve(ModuleSource::ofText(Uri::parse("repl:text"), "x = 1"));
  EXPECT_EQ(counting->calls, before);  // no factory is asked
  EXPECT_FALSE(synthetic->isCached());
  init.load(resolver, synthetic);
  init.load(resolver, synthetic);
  EXPECT_EQ(init.initialized.size(), 2u);  // loaded again on every request
  EXPECT_EQ(cache.originalUriCount(), 1u);  // and entered each time, though never looked up

  // A file that does not exist: its text is the given one.
  auto withText = resolver.resolve(ModuleSource::ofText(tmp.uri("none.vyl"), "import vyl:base"));
  init.load(resolver, withText);
  EXPECT_EQ(init.imported.count(tmp.uri("none.vyl").toString()), 1u);

  try {
    resolver.resolve(ModuleSource::ofUri(Uri::parse("relative/m.vyl")));
    FAIL();
  } catch (const VmException& e) {
    EXPECT_EQ(messageOf(e), "Cannot evaluate relative module URI `relative/m.vyl`.");
  }
  try {
    resolver.resolve(Uri::parse("relative/m.vyl"));
    FAIL();
  } catch (const VmException& e) {
    EXPECT_TRUE(e.isBug());
    EXPECT_EQ(e.message(), "Cannot resolve relative URI `relative/m.vyl`.");
  }
}

TEST_F(ModuleCacheTest, UncachedKeyReloadsAndReplacesTheEntriesOfItsUris) {
  tmp.write("m.vyl", "x = 1");
  Ref<VmTyped> cached = load(tmp.uri("m.vyl"));
  auto uncached = std::make_shared<stdlib::benchmark::UncachedModuleKey>(resolver.resolve(tmp.uri("m.vyl")));
  Ref<VmTyped> first = init.load(resolver, uncached);
  Ref<VmTyped> second = init.load(resolver, uncached);
  EXPECT_NE(first.get(), cached.get());
  EXPECT_NE(second.get(), first.get());
  EXPECT_EQ(init.initialized.size(), 3u);
  // A cached request now finds the latest reload, under either URI, without loading.
  EXPECT_EQ(load(tmp.uri("m.vyl")).get(), second.get());
  EXPECT_EQ(init.initialized.size(), 3u);
  EXPECT_EQ(cache.originalUriCount(), 1u);
  EXPECT_EQ(cache.resolvedUriCount(), 1u);
  // The module that cached requests were given stays held by the cache, not only by this test.
  EXPECT_GT(cached->refCount(), 1u);

  // A reload that fails replaces the module by its failure.
  auto failing = std::make_shared<module::ModuleKeys::Synthetic>(tmp.uri("m.vyl"), "fail", false);
  EXPECT_THROW(init.load(resolver, failing), VmException);
  EXPECT_EQ(failure(tmp.uri("m.vyl").toString()), "boom");
}

TEST_F(ModuleCacheTest, ResolutionErrors) {
  EXPECT_EQ(failure("foo:bar/../baz"), "No module loader is registered for module `foo:bar/../baz`.");
  // A key that refuses its URI is the user's error, reported as an invalid module URI.
  EXPECT_EQ(failure("modulepath:foo"), "Module URI `modulepath:foo` has invalid syntax.");
  EXPECT_EQ(lastHint, "Module URI `modulepath:foo` is missing a `/` after `modulepath:`.");
  EXPECT_EQ(failure("file:relative.vyl"), "Module URI `file:relative.vyl` has invalid syntax.");
  ASSERT_TRUE(lastHint);
  EXPECT_TRUE(lastHint->starts_with("File URIs must have a path that starts with"));

  std::string missing = tmp.uri("none.vyl").toString();
  EXPECT_EQ(failure(missing), "Cannot find module `" + missing + "`.");
  EXPECT_FALSE(lastHint);
  std::string backslash = tmp.uri("a").toString() + "%5Cb.vyl";
  EXPECT_EQ(failure(backslash), "Cannot find module `" + backslash + "`.");
  EXPECT_EQ(lastHint, "To resolve modules in nested directories, use `/` as the directory separator.");
  EXPECT_EQ(failure("modulepath:/none.vyl"), "Cannot find module `modulepath:/none.vyl`.");
  EXPECT_EQ(cache.originalUriCount(), 0u);  // failures of resolution are not kept

  tmp.write("m.vyl", "x = 1");
  sm.refusedModulePrefix = "file:";
  std::string uri = tmp.uri("m.vyl").toString();
  EXPECT_EQ(failure(uri), "Refusing to load module `" + uri +
                              "` because it does not match any entry in the module allowlist (`--allowed-modules`).");
  sm.refusedModulePrefix = "\x01";
  EXPECT_NO_THROW(load(uri));
}

}  // namespace
}  // namespace vyl::core::contexttest
