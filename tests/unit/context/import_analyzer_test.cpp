// The import graph from pre-scans: dependencies by kind, cycles, globs, and the errors of the analysis.
#include <gtest/gtest.h>
#include <pthread.h>

#include <optional>
#include <set>

#include "evaluation_fixture.h"
#include "core/runtime/vm_import_analyzer.h"
#include "../thread_with_stack.h"

namespace vyl::core::contexttest {
namespace {

using namespace vyl::core::runtime;

class ImportAnalyzerTest : public ::testing::Test {
 protected:
  // "module: import import ..." per analysed module, in URI order, with paths relative to the
  // temp directory; or "error: message @line:column".
  std::string graph(std::vector<std::string> roots) {
    std::vector<Uri> uris;
    for (const auto& root : roots) uris.push_back(dir.uri(root));
    try {
      auto result = VmImportAnalyzer::analyze(uris, *ctx.context);
      std::string out;
      for (const auto& [module, imports] : result.imports) {
        out += relative(module) + ":";
        for (const Uri& i : imports) out += " " + relative(i);
        out += "\n";
        EXPECT_EQ(result.resolvedImports.at(module), module);  // plain files resolve to themselves
      }
      EXPECT_EQ(result.resolvedImports.size(), result.imports.size());
      return out;
    } catch (const VmException& e) {
      lastError = e;
      std::string where = e.sourceSection().isAvailable() ? " @" + std::to_string(e.sourceSection().startLine()) +
                                                                ":" + std::to_string(e.sourceSection().startColumn())
                                                          : "";
      return "error: " + messageOf(e) + where;
    }
  }
  // A file URI below the temp directory as its relative path, in either spelling ("file:///x"
  // or "file:/x"); any other URI as it is.
  std::string relative(const Uri& uri) {
    std::string prefix = *dir.uri("").path();
    std::optional<std::string> path = uri.hasScheme("file") ? uri.path() : std::nullopt;
    return path && path->starts_with(prefix) ? path->substr(prefix.size()) : uri.toString();
  }

  TempDir dir;
  EvaluationContext ctx;
  std::optional<VmException> lastError;
};

TEST_F(ImportAnalyzerTest, DependenciesOfEveryKind) {
  dir.write("main.vyl",
            "amends \"base.vyl\"\n"
            "import \"lib.vyl\"\n"
            "import \"dir/shared.vyl\"\n"
            "x = import(\"lib.vyl\")\n"  // a second mention of one module collapses
            "y = read(\"data.txt\")\n");   // reads are not dependencies
  dir.write("base.vyl", "extends \"dir/shared.vyl\"\n");
  dir.write("lib.vyl", "import \"lib.vyl\"\n");  // imports itself
  dir.write("dir/shared.vyl", "import \"../lonely.vyl\"\n");
  dir.write("lonely.vyl", "z = 1\n");
  dir.write("data.txt", "not a module {");
  EXPECT_EQ(graph({"main.vyl"}),
            "base.vyl: dir/shared.vyl\n"
            "dir/shared.vyl: lonely.vyl\n"
            "lib.vyl: lib.vyl\n"
            "lonely.vyl:\n"
            "main.vyl: base.vyl dir/shared.vyl lib.vyl\n");
  // No roots, no graph; the same module twice is analysed once.
  EXPECT_EQ(graph({}), "");
  EXPECT_EQ(graph({"lonely.vyl", "lonely.vyl"}), "lonely.vyl:\n");
}

TEST_F(ImportAnalyzerTest, CyclesEnd) {
  dir.write("a.vyl", "import \"b.vyl\"\n");
  dir.write("b.vyl", "import \"a.vyl\"\n");
  EXPECT_EQ(graph({"a.vyl"}), "a.vyl: b.vyl\nb.vyl: a.vyl\n");
}

TEST_F(ImportAnalyzerTest, EveryListedImportIsAnAnalysedModule) {
  // An absolute import that spells its module's URI in a roundabout way (a `..` segment, a
  // doubled slash) is listed under the module's own URI, and analysed under that URI too.
  std::string base = dir.uri("").toString();
  dir.write("a.vyl", "import \"" + base + "sub/../b.vyl\"\nimport \"" + base + "/c.vyl\"\n");
  dir.write("b.vyl", "import \"a.vyl\"\n");
  dir.write("c.vyl", "x = 1\n");
  auto result = VmImportAnalyzer::analyze({dir.uri("a.vyl")}, *ctx.context);
  for (const auto& [module, imports] : result.imports) {
    for (const Uri& imported : imports) {
      EXPECT_TRUE(result.imports.count(imported)) << module.toString() << " lists " << imported.toString();
    }
  }
  EXPECT_EQ(graph({"a.vyl"}), "a.vyl: b.vyl c.vyl\nb.vyl: a.vyl\nc.vyl:\n");
}

TEST_F(ImportAnalyzerTest, ALongImportChainNeedsNoDeepStack) {
  // Each module of the chain imports the next. The walk must not take native stack per module:
  // on a thread of a few MiB the chain is far longer than such a walk could go.
#ifdef VYL_SANITIZED
  constexpr int kModules = 10000;
  constexpr size_t kStack = 8u << 20;
#else
  constexpr int kModules = 20000;
  constexpr size_t kStack = 1u << 20;
#endif
  auto name = [](int i) { return "file:///chain/m" + std::to_string(i) + ".vyl"; };
  for (int i = 0; i < kModules; ++i) {
    ctx.addSource(name(i), i + 1 < kModules ? "import \"m" + std::to_string(i + 1) + ".vyl\"\n" : "x = 1\n");
  }
  std::optional<VmImportAnalyzer::ImportGraph> graph;
  std::string error;
  vyl::test::runOnThreadWithStack(kStack, [&] {
    VmContext::Enter enter(*ctx.context);
    try {
      graph = VmImportAnalyzer::analyze({Uri::parse(name(0))}, *ctx.context);
    } catch (const VmException& e) {
      error = messageOf(e);
    }
  });
  ASSERT_TRUE(graph) << error;
  ASSERT_EQ(graph->imports.size(), static_cast<size_t>(kModules));
  EXPECT_EQ(graph->resolvedImports.size(), static_cast<size_t>(kModules));
  for (int i : {0, 1, kModules / 2, kModules - 2}) {
    EXPECT_EQ(graph->imports.at(Uri::parse(name(i))), std::set<Uri>{Uri::parse(name(i + 1))}) << i;
  }
  EXPECT_TRUE(graph->imports.at(Uri::parse(name(kModules - 1))).empty());
}

TEST_F(ImportAnalyzerTest, GlobImportsAddEachMatch) {
  // The same pattern used again, as a property value, adds nothing new.
  dir.write("main.vyl", "import* \"birds/*.vyl\"\nimport* \"fish/*.vyl\"\nx = import*(\"birds/*.vyl\")\n");
  for (const char* bird : {"birds/owl.vyl", "birds/swan.vyl", "birds/crow.vyl"}) dir.write(bird, "x = 1\n");
  dir.write("birds/notes.txt", "");
  EXPECT_EQ(graph({"main.vyl"}),
            "birds/crow.vyl:\nbirds/owl.vyl:\nbirds/swan.vyl:\n"
            "main.vyl: birds/crow.vyl birds/owl.vyl birds/swan.vyl\n");
}

TEST_F(ImportAnalyzerTest, ErrorsOfTheAnalysis) {
  struct Case {
    const char* main;
    const char* expected;
  };
  dir.write("broken.vyl", "x = = 1\n");
  dir.write("ok.vyl", "x = 1\n");
  for (const Case& c : std::initializer_list<Case>{
           // The import's text as written, at the import.
           {"import \"ok.vyl\"\nimport \"../nowhere/missing.vyl\"\n", "error: Cannot find module `../nowhere/missing.vyl`. @2:8"},
           {"import* \"{a,{b}}.vyl\"\n", "error: Invalid glob pattern `{a,{b}}.vyl`. @1:9"},
           // As the evaluation says of the same import, a glob cannot search upward.
           {"import* \".../ok.vyl\"\n", "error: Cannot combine glob imports with triple-dot module URIs. @1:9"},
           {"import* \"...x/*.vyl\"\n", "error: Cannot combine glob imports with triple-dot module URIs. @1:9"},
           // A scheme that cannot list its elements cannot expand a pattern.
           {"import \"ok.vyl\"\nimport* \"vyl:*\"\n",
            "error: Cannot expand glob pattern `vyl:*` because scheme `vyl` is not globbable. @2:9"},
           {"import \"file:///a b.vyl\"\n", "error: Module URI `file:///a b.vyl` has invalid syntax. @1:8"},
           // A plain import whose text equals an expanded pattern is still a plain import.
           {"import* \"o*.vyl\"\nimport \"o*.vyl\"\nx = import*(\"o*.vyl\")\n",
            "error: Cannot find module `o*.vyl`. @2:8"},
           // A dependency that does not parse fails the whole analysis, naming the dependency.
           {"import \"broken.vyl\"\n", "error: Found a syntax error when parsing module `BROKEN`."},
       }) {
    dir.write("main.vyl", c.main);
    std::string expected = c.expected;
    std::string broken = dir.uri("broken.vyl").toString();
    if (auto at = expected.find("BROKEN"); at != std::string::npos) expected.replace(at, 6, broken);
    EXPECT_EQ(graph({"main.vyl"}), expected) << c.main;
  }
  ASSERT_TRUE(lastError->isWrapped());  // the syntax error travels with it
  EXPECT_EQ(lastError->wrappedException()->sourceSection().startLine(), 1);

  // A refusal of a dependency is the refusal, at the import.
  dir.write("main.vyl", "import \"secret/x.vyl\"\n");
  dir.write("secret/x.vyl", "x = 1\n");
  ctx.securityManager->refusedModulePrefix = dir.uri("secret").toString();
  EXPECT_EQ(graph({"main.vyl"}), "error: Refusing to load module `" + dir.uri("secret/x.vyl").toString() +
                                     "` because it does not match any entry in the module allowlist "
                                     "(`--allowed-modules`). @1:8");
}

TEST(ImportEntryTest, EqualityHashAndText) {
  EvaluationContext ctx;
  auto key = ctx.context->getHolder().getModuleResolver().resolve(Uri::parse("vyl:base"));
  auto resolved = key->resolve(*ctx.securityManager);
  VmImportAnalyzer::ImportEntry a{Uri::parse("vyl:base"), resolved};
  VmImportAnalyzer::ImportEntry b{Uri::parse("vyl:base"), key->resolve(*ctx.securityManager)};
  VmImportAnalyzer::ImportEntry c{Uri::parse("vyl:other"), resolved};
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hash(), b.hash());
  EXPECT_FALSE(a == c);
  EXPECT_EQ(a.toString(), "ImportEntry[moduleUri=vyl:base, resolvedModuleKey=vyl:base]");
  EXPECT_EQ(a.toImport().toString(), "vyl:base");
}

}  // namespace
}  // namespace vyl::core::contexttest
