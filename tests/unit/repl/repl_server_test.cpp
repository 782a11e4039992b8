// The REPL server through its requests and responses: declarations accumulate, expressions answer, errors are reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../cli/cli_process.h"
#include "core/loggers.h"
#include "core/module/module_key_factories.h"
#include "core/repl/repl_server.h"
#include "core/resource/resource_readers.h"
#include "core/security_managers.h"

namespace vyl::core::repl {
namespace {

namespace fs = std::filesystem;
using cli::test::TempDir;

std::unique_ptr<ReplServer> makeServer(const fs::path& workingDir) {
  namespace F = module::ModuleKeyFactories;
  namespace R = resource::ResourceReaders;
  return std::make_unique<ReplServer>(SecurityManagers::defaultManager(), nullptr, Loggers::noop(),
                                      std::vector<std::shared_ptr<module::ModuleKeyFactory>>{F::standardLibrary(), F::file()},
                                      std::vector<std::shared_ptr<resource::ResourceReader>>{R::file()},
                                      std::map<std::string, std::string>{}, std::map<std::string, std::string>{},
                                      std::nullopt, std::nullopt, std::nullopt, workingDir, nullptr, false,
                                      runtime::TraceMode::COMPACT);
}

// Each response as "Kind(...)"; an error report is shortened to "EvalError" and kept apart.
struct Answer {
  std::vector<std::string> forms;
  std::vector<std::string> reports;
};

Answer answer(ReplServer& server, const ReplRequest& request) {
  Answer a;
  for (const auto& r : server.handleRequest(request)) {
    if (r->kind() == ReplResponse::Kind::EvalError) {
      a.forms.push_back("EvalError");
      a.reports.push_back(r->text());
    } else {
      a.forms.push_back(r->toString());
    }
  }
  return a;
}

struct Step {
  std::string input;
  std::vector<std::string> expected;  // response forms
  std::string reportPart = {};        // text every error report of the step contains
  bool evalDefinitions = false;
  bool forceResults = false;
};

struct Session {
  const char* name;
  std::vector<Step> steps;
};

class ReplSessionTest : public ::testing::TestWithParam<Session> {};

TEST_P(ReplSessionTest, AnswersEachInput) {
  TempDir dir;
  auto server = makeServer(dir.path());
  int n = 0;
  for (const Step& step : GetParam().steps) {
    ReplRequest::Eval request("vyl" + std::to_string(n++), step.input, step.evalDefinitions, step.forceResults);
    Answer a = answer(*server, request);
    EXPECT_EQ(a.forms, step.expected) << step.input;
    for (const std::string& report : a.reports) EXPECT_NE(report.find(step.reportPart), std::string::npos) << report;
  }
}

const char* kSuccess1 = "EvalSuccess(result=1)";

INSTANTIATE_TEST_SUITE_P(
    Inputs, ReplSessionTest,
    ::testing::Values(
        Session{"DeclarationThenRead", {{"x = 1", {}}, {"x", {kSuccess1}}}},
        Session{"EvalDefinitions", {{"x = 1", {kSuccess1}, "", true}}},
        // A constant answered for its definition meets the property's type, its own or the one
        // of the definition it overrides, as a read of it would.
        Session{"EvalDefinitionsCheckTheType",
                {{"bar: Int = \"s\"", {"EvalError"}, "Expected value of type `Int`, but got type `String`.", true},
                 {"x: Int(this > 0) = 1", {kSuccess1}, "", true},
                 {"x = -1", {"EvalError"}, "Type constraint `this > 0` violated.", true},
                 {"x = 5", {"EvalSuccess(result=5)"}, "", true}}},
        Session{"SeveralDeclarations", {{"a = 1; b = a + 2", {}}, {"b", {"EvalSuccess(result=3)"}}}},
        Session{"LocalSeenLater", {{"local y = 2", {}}, {"y", {"EvalSuccess(result=2)"}}}},
        Session{"RedefinitionLayers",
                {{"x = 1", {}}, {"y = x + 10", {}}, {"x = 2", {}}, {"x", {"EvalSuccess(result=2)"}},
                 {"y", {"EvalSuccess(result=12)"}}}},
        // A name of an earlier layer read in the current one keeps its value there; defining it
        // again starts a layer of its own, so neither it nor what was computed from it is stale.
        Session{"RedefinitionOfAnInheritedPropertyReadInThisLayer",
                {{"x = 1", {}}, {"o = 1", {}}, {"o = 2", {}}, {"y = x + 10", {}},
                 {"y", {"EvalSuccess(result=11)"}}, {"x = 2; x", {"EvalSuccess(result=2)"}},
                 {"y", {"EvalSuccess(result=12)"}}}},
        Session{"RedefinitionOfAnInheritedMethodUsedInThisLayer",
                {{"function f() = 1", {}}, {"o = 1", {}}, {"o = 2", {}}, {"y = f()", {}},
                 {"y", {kSuccess1}}, {"function f() = 2", {}}, {"y", {"EvalSuccess(result=2)"}}}},
        // A result goes to a terminal: the controls of a string (an escape sequence) show as
        // visible characters, the line breaks of the layout stay.
        Session{"ControlsOfAResultAreShownNotSent",
                {{"\"a\\u{1B}[2J\\u{7}\"", {"EvalSuccess(result=\"a\u241B[2J\u2407\")"}},
                 {"new Dynamic { a = \"\\u{9B}\" }", {"EvalSuccess(result=new Dynamic {\n  a = \"\uFFFD\"\n})"}, "", false, true}}},
        // A local may bear the name of the property an expression is wrapped in.
        Session{"LocalNamedAsTheExpressionProperty",
                {{"local `THE REPL TEXT EXPR` = 1; x = 2", {}}, {"x + 1", {"EvalSuccess(result=3)"}}}},
        // A local declared again replaces the one a method has read already; the method keeps
        // the definition it read, as it would across a layer, and later inputs read the new one.
        Session{"LocalDeclaredAgainAfterARead",
                {{"local l = 1; function f() = l; lam = (n) -> l + n", {}},
                 {"f() + lam.apply(0)", {"EvalSuccess(result=2)"}},
                 {"local l = 5", {}},
                 {"f() + lam.apply(0)", {"EvalSuccess(result=2)"}},
                 {"local l = 7", {}},
                 {"f()", {"EvalSuccess(result=1)"}},
                 {"l", {"EvalSuccess(result=7)"}}}},
        Session{"LocalSurvivesALayer",
                {{"local y = 2; x = 1", {}}, {"x = 3", {}}, {"y + x", {"EvalSuccess(result=5)"}}}},
        // A local method, too, stays callable from later layers: directly, from a method
        // declared after the layer, and from an object body.
        Session{"LocalMethodSurvivesALayer",
                {{"local function h(n) = n + 1; x = 1", {}},
                 {"x = 2", {}},
                 {"h(1)", {"EvalSuccess(result=2)"}},
                 {"function g() = h(10); o = 1", {}},
                 {"o = 2", {}},
                 {"g(); new Dynamic { a = h(x) }.a", {"EvalSuccess(result=11)", "EvalSuccess(result=3)"}}}},
        // Locals of layers far below are read in the latest one as its own: a local declared
        // again in a middle layer is the one read above it, a property or a method declared
        // over a local that no input of the current layer has read yet takes its name over.
        Session{"LocalsOfLayersFarBelow",
                {{"local a = 1; local b = 2; local function h(n) = n + 100; x = 1", {}},
                 {"x = 2", {}},
                 {"local a = 5; y = a", {}},
                 {"x = 3", {}},
                 {"a + h(y) + x", {"EvalSuccess(result=113)"}},
                 {"x = 4", {}},
                 {"b = 9", {}},
                 {"b + a", {"EvalSuccess(result=14)"}},
                 {"function h(n) = n", {}},
                 {"h(1) + a", {"EvalSuccess(result=6)"}}}},
        // A redefinition starts a layer after its input was resolved against the layer under
        // it: the locals and local methods it reads there are read in the new layer too, by a
        // property, a method and a property read again later.
        Session{"RedefinitionReadsALocalOfTheLayerUnderIt",
                {{"m = 1; function f() = 1; n = 1", {}},
                 {"local z = 8; local function g() = 5", {}},
                 {"m = z", {}},
                 {"m", {"EvalSuccess(result=8)"}},
                 {"function f() = z + g()", {}},
                 {"f()", {"EvalSuccess(result=13)"}},
                 {"n = g()", {}},
                 {"n + m", {"EvalSuccess(result=13)"}}}},
        // A local brought into a new layer is read there, and so is everything its own
        // definition read: the locals, local methods and imports it names, and theirs in turn.
        Session{"RedefinitionReadsALocalThatReadsOthers",
                {{"m = 1; n = 1; p = 1; q = 1", {}},
                 {"import \"vyl:math\" as mm; local b = 2; local a = b + 1", {}},
                 {"local function g(x) = x * b; local function h(x) = g(x) + a", {}},
                 {"local d = new Dynamic { v = a; w = g(3) }; local e = mm.sqrt(4)", {}},
                 {"m = a", {}},
                 {"m", {"EvalSuccess(result=3)"}},
                 {"n = h(2)", {}},
                 {"n", {"EvalSuccess(result=7)"}},
                 {"p = d.v + d.w", {}},
                 {"p", {"EvalSuccess(result=9)"}},
                 {"q = (x) -> x + a + e", {}},
                 {"q.apply(1)", {"EvalSuccess(result=6.0)"}}}},
        // A name not found is matched against the locals and local methods of the layers under
        // the current one too (an import among them), which an input can read there, in the
        // order declared.
        Session{"SuggestionsNameLocalsOfTheLayersUnder",
                {{"local mathx = 1; import \"vyl:math\"; local function gfoo(n) = n; x = 1", {}},
                 {"x = 2", {}},
                 {"maths = 3", {}},
                 {"mat", {"EvalError"}, "Did you mean any of the following?\nmath\nmathx\nmaths\n"},
                 {"gfo(1)", {"EvalError"}, "Did you mean any of the following?\ngfoo(n)\n"}}},
        // A property named like a local takes the name over for later inputs; what was built on
        // the local keeps reading it, and a local (an import among them) declared again takes
        // the name back.
        Session{"DeclarationTakesOverALocalsName",
                {{"local y = 2; z = y + 1", {}},
                 {"y = 5", {}},
                 {"y", {"EvalSuccess(result=5)"}},
                 {"z", {"EvalSuccess(result=3)"}},
                 {"local y = 7", {}},
                 {"y", {"EvalSuccess(result=7)"}},
                 {"local m = 1; m = 2; import \"vyl:math\" as m", {}},
                 {"m.pi > 3", {"EvalSuccess(result=true)"}}}},
        // A definition refused when it is resolved takes no name over: the local stays what
        // later inputs read.
        Session{"RefusedDefinitionLeavesTheLocal",
                {{"const k = 1; local k = 5", {}},
                 {"k = 2", {"EvalError"}, "Missing modifier `const`."},
                 {"k", {"EvalSuccess(result=5)"}}}},
        // The same for a method: a regular method refused when it is resolved leaves the local
        // method of its name callable, in the current layer or one under it.
        Session{"RefusedMethodLeavesTheLocalMethod",
                {{"local function f() = 2", {}},
                 {"function f(a: Nope) = 1", {"EvalError"}, "Cannot find type `Nope`."},
                 {"f(); new Dynamic { a = f() }.a", {"EvalSuccess(result=2)", "EvalSuccess(result=2)"}},
                 {"local function g() = 3; x = 1", {}},
                 {"x = 2", {}},
                 {"function g(): Nope = 1", {"EvalError"}, "Cannot find type `Nope`."},
                 {"g()", {"EvalSuccess(result=3)"}},
                 {"function g() = 4; g()", {"EvalSuccess(result=4)"}}}},
        // A class built on a local, first used after a declaration took the local's name, still
        // finds the local it was built on.
        Session{"ClassOnATakenOverLocal",
                {{"const local l = 1; local class LC { a = l }", {}},
                 {"l = 3", {}},
                 {"new LC {}.a", {"EvalSuccess(result=1)"}},
                 {"l", {"EvalSuccess(result=3)"}}}},
        // An object body, or a type constraint, reads the module's names as a module's own body
        // would, from this layer and the ones under it.
        Session{"EarlierNamesInAnObjectBody",
                {{"p = 10; o = 3; function f(n) = n + p", {}},
                 {"new Dynamic { a = f(p) }.a", {"EvalSuccess(result=20)"}},
                 {"p = 1", {}},
                 {"new Listing { p + o }[0]", {"EvalSuccess(result=4)"}},
                 {"new Dynamic { a = f(0) }.a", {kSuccess1}},
                 {"local o = 5; new Dynamic { a = o }.a", {"EvalSuccess(result=5)"}},
                 {"y: Int(this > p) = 2; y", {"EvalSuccess(result=2)"}}}},
        // A class or type alias of an earlier layer, read as a value in this one, is replaced
        // for this layer's later reads when it is declared again.
        Session{"StaticMemberOfAnEarlierLayerDeclaredAgain",
                {{"class A { v = 1 }; typealias T = Int; x = 1", {}},
                 {"x = 2", {}},
                 {"A", {"EvalSuccess(result=repl#A)"}},
                 {"class A { v = 3 }", {}},
                 {"new A {}.v", {"EvalSuccess(result=3)"}},
                 {"T", {"EvalSuccess(result=repl#T)"}},
                 {"typealias T = String", {}},
                 {"1 is T", {"EvalSuccess(result=false)"}}}},
        // The REPL module and its class have no source text; their mirrors still have a location.
        Session{"LocationOfTheReplModule",
                {{"import \"vyl:reflect\"; m = reflect.moduleOf(this)", {}},
                 {"m.location.line; m.moduleClass.location.column; m.location.displayUri",
                  {kSuccess1, kSuccess1, "EvalSuccess(result=\"\")"}}}},
        // The REPL module's class is a module's class: a reference or a mirror reaches the
        // module from it.
        Session{"ModuleOfTheReplModuleClass",
                {{"import \"vyl:ref\"; import \"vyl:reflect\"; x: Int = 1", {}},
                 {"class D extends ref.Domain { function renderReference(r: ref.Reference): String = \"\" }", {}},
                 {"ref.Reference(new D {}, this.getClass(), \"m\").x",
                  {"EvalSuccess(result=Reference(new D {}, Int, \"m\").x)"}},
                 {"reflect.Class(this.getClass()).enclosingDeclaration.uri",
                  {"EvalSuccess(result=\"repl:repl\")"}}}},
        Session{"ErrorBetweenSuccesses",
                {{"1; foo; 3", {kSuccess1, "EvalError", "EvalSuccess(result=3)"}, "Cannot find property `foo`."}}},
        Session{"SyntaxErrorInstallsNothing",
                {{"x = 1; 1 +", {"EvalError"}, "repl:vyl0"}, {"x", {"EvalError"}, "Cannot find property `x`."}}},
        Session{"ExpressionLineWithoutPrefix",
                {{"1 + foo", {"EvalError"}, "1 | 1 + foo\n        ^^^\n"}}},
        Session{"ModuleLineHasNoEffect", {{"module foo", {}}, {"amends \"vyl:base\"", {}}, {"1", {kSuccess1}}}},
        Session{"MethodsAndRedefinition",
                {{"function f(n) = n * 2", {}}, {"f(3)", {"EvalSuccess(result=6)"}},
                 {"function f(n) = n * 3", {}}, {"f(3)", {"EvalSuccess(result=9)"}}}},
        // Each call reads the module's table of methods: a method declared after a call, or
        // one redefined in a layer over it, is what the next call finds.
        Session{"MethodsDeclaredBetweenCalls",
                {{"function f() = 1", {}}, {"f()", {kSuccess1}},
                 {"function g() = f() + 1; g()", {"EvalSuccess(result=2)"}},
                 {"function f() = 5", {}}, {"g()", {"EvalSuccess(result=6)"}},
                 {"function h() = g() + f(); h()", {"EvalSuccess(result=11)"}},
                 {"function g() = 0; h()", {"EvalSuccess(result=5)"}}}},
        // A method declared again with the other locality takes the name over, as a property
        // does from a local; what was built on a local method keeps calling it.
        Session{"MethodDeclaredAgainWithTheOtherLocality",
                {{"function f() = 1", {}}, {"local function f() = 2", {}},
                 {"f(); new Dynamic { a = f() }.a", {"EvalSuccess(result=2)", "EvalSuccess(result=2)"}},
                 {"function f() = 3", {}}, {"f()", {"EvalSuccess(result=3)"}},
                 {"local function g() = 1; function h() = g(); p = g()", {}},
                 {"function g() = 5", {}}, {"g() + h() + p", {"EvalSuccess(result=7)"}},
                 {"local function g() = 7; x = 1", {}}, {"x = 2", {}},
                 {"g() + h()", {"EvalSuccess(result=8)"}},
                 {"function g() = 9", {}}, {"g() + h()", {"EvalSuccess(result=10)"}}}},
        Session{"ClassesAndTypeAliases",
                {{"class Foo { a: Int = 1 }", {}}, {"typealias Num = Int", {}},
                 {"new Foo {}.a is Num", {"EvalSuccess(result=true)"}}}},
        Session{"ForcedFailingMember",
                {{"new Dynamic { a = throw(\"boom\") }", {"EvalError"}, "boom", false, true}}},
        Session{"ForcedNestedObject",
                {{"new Dynamic { a = 1; b { c = 2 } }",
                  {"EvalSuccess(result=new Dynamic {\n  a = 1\n  b {\n    c = 2\n  }\n})"}, "", false, true}}},
        // The REPL module keeps taking declarations after a force: those are forced in turn.
        Session{"ForcedModuleForcesLaterDeclarations",
                {{"x = 1", {}},
                 {"this", {"EvalSuccess(result=new module {\n  x = 1\n})"}, "", false, true},
                 {"y = x + 1", {}},
                 {"this", {"EvalSuccess(result=new module {\n  x = 1\n  y = 2\n})"}, "", false, true},
                 {"z = throw(\"late\")", {}},
                 {"this", {"EvalError"}, "late", false, true}}},
        Session{"BackticksKept", {{"\"a`b`c\"", {"EvalSuccess(result=\"a`b`c\")"}}}},
        // A binding of the expression itself lives in the frame of the expression's root.
        Session{"LetBindingsInAnExpression",
                {{"let (a = 1) a + 1", {"EvalSuccess(result=2)"}},
                 {"x = 10", {}},
                 {"let (a = 1) let (b = 2) a + b + x; (let (c = 3) c) * 2",
                  {"EvalSuccess(result=13)", "EvalSuccess(result=6)"}}}},
        // Without a length limit, an object that contains itself would nest until memory or the
        // stack ran out; it is the stack-overflow error instead, and the session goes on.
        Session{"ObjectThatContainsItself",
                {{"new Dynamic { a = this }", {"EvalError"}, "A stack overflow occurred.", false, true},
                 {"x = new Listing { this }", {}},
                 {"x", {"EvalSuccess(result=new Listing {\n  ?\n})"}},
                 {"x", {"EvalError"}, "A stack overflow occurred.", false, true},
                 {"1", {kSuccess1}}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReplServerTest, ReimportUnderTheSameNameReplacesTheMember) {
  TempDir dir;
  dir.write("a.vyl", "v = \"a\"\n");
  dir.write("b.vyl", "v = \"b\"\n");
  auto server = makeServer(dir.path());
  std::string base = "file://" + dir.path().string() + "/";
  EXPECT_TRUE(answer(*server, ReplRequest::Eval("i", "import \"" + base + "a.vyl\" as m", false, false)).forms.empty());
  EXPECT_EQ(answer(*server, ReplRequest::Eval("i", "m.v", false, false)).forms,
            std::vector<std::string>{"EvalSuccess(result=\"a\")"});
  answer(*server, ReplRequest::Eval("i", "import \"" + base + "b.vyl\" as m", false, false));
  EXPECT_EQ(answer(*server, ReplRequest::Eval("i", "m.v", false, false)).forms,
            std::vector<std::string>{"EvalSuccess(result=\"b\")"});
}

// The name an import declares is taken from its text before the import is built; a text that
// is no URI as it stands ("a b.vyl" before it is escaped, "x:a b"), or a `jar:` URI that names
// no entry, is reported as the import's error, and the server goes on answering.
TEST(ReplServerTest, ImportTextsThatNameNoModuleAreReported) {
  TempDir dir;
  auto server = makeServer(dir.path());
  answer(*server, ReplRequest::Eval("vyl0", "x = 1", false, false));
  const std::pair<const char*, const char*> cases[] = {
      {"import \"a b.vyl\"", "cannot have a relative import URI."},
      {"import \"x:a b\"", "Module URI `x:a b` has invalid syntax."},
      {"import \"jar:file:///x.zip\"", "No module loader is registered for module `jar:file:///x.zip`."}};
  for (const auto& [text, report] : cases) {
    Answer a = answer(*server, ReplRequest::Eval("vyl1", text, false, false));
    ASSERT_EQ(a.forms, std::vector<std::string>{"EvalError"}) << text;
    EXPECT_NE(a.reports[0].find(report), std::string::npos) << a.reports[0];
  }
  EXPECT_EQ(answer(*server, ReplRequest::Eval("vyl2", "x", false, false)).forms, std::vector<std::string>{kSuccess1});
}

// A module that failed fails again on every later import, each report with its own importer.
TEST(ReplServerTest, AFailedModuleIsReportedWithTheFramesOfEachImport) {
  TempDir dir;
  dir.write("bad.vyl", "a =\n");
  auto server = makeServer(dir.path());
  std::string bad = "import(\"file://" + dir.path().string() + "/bad.vyl\")";
  answer(*server, ReplRequest::Eval("vyl0", "y = " + bad + ".a", false, false));
  Answer first = answer(*server, ReplRequest::Eval("vyl1", "y", false, false));
  ASSERT_EQ(first.forms, std::vector<std::string>{"EvalError"});
  EXPECT_NE(first.reports[0].find("(repl:vyl1)"), std::string::npos) << first.reports[0];
  answer(*server, ReplRequest::Eval("vyl2", "x = " + bad, false, false));
  Answer second = answer(*server, ReplRequest::Eval("vyl3", "x", false, false));
  ASSERT_EQ(second.forms, std::vector<std::string>{"EvalError"});
  const std::string& report = second.reports[0];
  EXPECT_NE(report.find("Unexpected end of file."), std::string::npos) << report;
  EXPECT_NE(report.find("at repl#x ("), std::string::npos) << report;
  EXPECT_NE(report.find("(repl:vyl3)"), std::string::npos) << report;
  EXPECT_EQ(report.find("repl#y"), std::string::npos) << report;
  EXPECT_EQ(report.find("(repl:vyl1)"), std::string::npos) << report;
}

TEST(ReplServerTest, ResetForgetsDeclarations) {
  TempDir dir;
  auto server = makeServer(dir.path());
  EXPECT_TRUE(server->handleRequest(ReplRequest::Reset("r")).empty());
  answer(*server, ReplRequest::Eval("e", "x = 1", false, false));
  EXPECT_TRUE(server->handleRequest(ReplRequest::Reset("r")).empty());
  Answer a = answer(*server, ReplRequest::Eval("e", "x", false, false));
  ASSERT_EQ(a.forms, std::vector<std::string>{"EvalError"});
  EXPECT_NE(a.reports[0].find("Cannot find property `x`."), std::string::npos);
}

// An object redefined in every input amends the one of the layer before, and each layer reads
// the whole chain for itself; what a layer computed is no longer read once a later one stands,
// so a session costs the latest chain, not every layer's.
TEST(ReplServerTest, RedefinitionsFreeWhatTheLayersLeftBehindComputed) {
  TempDir dir;
  auto server = makeServer(dir.path());
  std::vector<size_t> live;
  answer(*server, ReplRequest::Eval("c", "const c = 0", false, false));
  for (int i = 1; i <= 300; ++i) {
    std::string n = std::to_string(i);
    answer(*server, ReplRequest::Eval("d" + n, "x = " + n + "\nobj { a = x + c }", false, false));
    Answer a = answer(*server, ReplRequest::Eval("r" + n, "obj.a", false, false));
    ASSERT_EQ(a.forms, std::vector<std::string>{"EvalSuccess(result=" + n + ")"});
    if (i % 100 == 0) live.push_back(server->liveCycleTrackedValues());
  }
  // The same number of values a hundred inputs, at the start as at the end (when each layer
  // kept its own chain: about 30,000 more values from the 100th to the 200th input, 50,000 from
  // there).
  size_t early = live[1] - live[0], late = live[2] - live[1];
  EXPECT_LE(late, early + early / 10) << early << " then " << late;
  EXPECT_LT(late, 100u * 50u) << late;
}

// What a layer left behind still answers for later inputs is kept: a `const` member, which
// later layers read from the layer that declares it (also through a class built on a layer);
// none of it is computed (and traced) again.
TEST(ReplServerTest, RedefinitionsKeepWhatLaterLayersStillReadFromEarlierOnes) {
  struct Traces final : Logger {
    std::vector<std::string> lines;
    void trace(const std::string& message, const StackFrame&) override { lines.push_back(message); }
    void warn(const std::string&, const StackFrame&) override {}
  };
  auto traces = std::make_shared<Traces>();
  TempDir dir;
  namespace F = module::ModuleKeyFactories;
  ReplServer server(SecurityManagers::defaultManager(), nullptr, traces,
                    std::vector<std::shared_ptr<module::ModuleKeyFactory>>{F::standardLibrary()},
                    std::vector<std::shared_ptr<resource::ResourceReader>>{}, {}, {}, std::nullopt, std::nullopt,
                    std::nullopt, dir.path(), nullptr, false, runtime::TraceMode::COMPACT);
  int inputs = 0;
  auto eval = [&](const std::string& text) {
    return answer(server, ReplRequest::Eval("i" + std::to_string(inputs++), text, false, false)).forms;
  };
  using Forms = std::vector<std::string>;
  eval("const c = trace(1)\ny = trace(2)");
  EXPECT_EQ(eval("o { a = c }\no.a"), Forms{kSuccess1});
  EXPECT_EQ(eval("y = 3\no { b = c }\no.a + o.b"), Forms{"EvalSuccess(result=2)"});
  EXPECT_EQ(eval("c + y"), Forms{"EvalSuccess(result=4)"});
  EXPECT_EQ(eval("y = 4\nc + y"), Forms{"EvalSuccess(result=5)"});
  EXPECT_EQ(traces->lines, (std::vector<std::string>{"1 = 1"}));

  traces->lines.clear();
  eval("class B { w = module.k }\nconst k = trace(5)\nz = 1");
  EXPECT_EQ(eval("new B {}.w + z"), Forms{"EvalSuccess(result=6)"});
  EXPECT_EQ(eval("z = 2\nnew B {}.w + z"), Forms{"EvalSuccess(result=7)"});
  EXPECT_EQ(eval("z = 3\nnew B {}.w + k + z"), Forms{"EvalSuccess(result=13)"});
  EXPECT_EQ(traces->lines, (std::vector<std::string>{"5 = 5"}));
}

TEST(ReplServerTest, LoadResolvesAgainstTheWorkingDirectoryAndReplacesDeclarations) {
  TempDir dir;
  dir.write("sub/base.vyl", "open module base\nname = \"base\"\ngreeting = \"hello \\(name)\"\n");
  dir.write("sub/child.vyl", "amends \"base.vyl\"\nname = \"child\"\n");
  dir.write("sub/other.vyl", "z = 26\n");
  auto server = makeServer(dir.path());
  answer(*server, ReplRequest::Eval("e", "x = 1", false, false));
  EXPECT_TRUE(server->handleRequest(ReplRequest::Load("l", util::Uri::parse("sub/child.vyl"))).empty());
  // Members of the amended module are found through the REPL module's parent.
  EXPECT_EQ(answer(*server, ReplRequest::Eval("e", "greeting", false, false)).forms,
            std::vector<std::string>{"EvalSuccess(result=\"hello child\")"});
  EXPECT_EQ(answer(*server, ReplRequest::Eval("e", "x", false, false)).forms, std::vector<std::string>{"EvalError"});

  // A module that does not exist is one report; what was there stays.
  Answer missing = answer(*server, ReplRequest::Load("l", util::Uri::parse("sub/missing.vyl")));
  EXPECT_EQ(missing.forms, std::vector<std::string>{"EvalError"});
  EXPECT_EQ(answer(*server, ReplRequest::Eval("e", "name", false, false)).forms,
            std::vector<std::string>{"EvalSuccess(result=\"child\")"});

  // A second load replaces the first.
  EXPECT_TRUE(server->handleRequest(ReplRequest::Load("l", util::Uri::parse("sub/other.vyl"))).empty());
  EXPECT_EQ(answer(*server, ReplRequest::Eval("e", "z", false, false)).forms,
            std::vector<std::string>{"EvalSuccess(result=26)"});
  EXPECT_EQ(answer(*server, ReplRequest::Eval("e", "name", false, false)).forms, std::vector<std::string>{"EvalError"});
}

TEST(ReplServerTest, LoadOfAnAmendsChainKeepsTheValuesOfEveryLevel) {
  TempDir dir;
  dir.write("base.vyl", "host = \"localhost\"\nport = 80\nscheme = \"https\"\n");
  dir.write("middle.vyl", "amends \"base.vyl\"\nhost = \"example.com\"\n");
  dir.write("top.vyl", "amends \"middle.vyl\"\nport = 8443\n");
  auto server = makeServer(dir.path());
  EXPECT_TRUE(server->handleRequest(ReplRequest::Load("l", util::Uri::parse("top.vyl"))).empty());
  // The middle module's value is neither lost nor replaced by the base module's.
  EXPECT_EQ(answer(*server, ReplRequest::Eval("e", "List(host, port, scheme)", false, false)).forms,
            std::vector<std::string>{"EvalSuccess(result=List(\"example.com\", 8443, \"https\"))"});
}

// The locals of a loaded module stay readable once a redefinition has started a layer over it,
// also those that read other locals, local methods and imports of the module.
TEST(ReplServerTest, LocalsOfALoadedModuleReadEachOtherInLaterLayers) {
  TempDir dir;
  dir.write("m.vyl",
            "import \"vyl:math\"\nlocal b = 100\nlocal a = b + 1\nlocal function lf() = b + 2\n"
            "local function lg() = lf() + a\nlocal c = math.pi > 3\nlocal d = new Dynamic { v = b }\nx = 1\n");
  auto server = makeServer(dir.path());
  EXPECT_TRUE(server->handleRequest(ReplRequest::Load("l", util::Uri::parse("m.vyl"))).empty());
  answer(*server, ReplRequest::Eval("e", "x = 2", false, false));
  answer(*server, ReplRequest::Eval("e", "x = 3", false, false));
  EXPECT_EQ(answer(*server, ReplRequest::Eval("e", "a; lf(); lg(); c; d.v", false, false)).forms,
            (std::vector<std::string>{"EvalSuccess(result=101)", "EvalSuccess(result=102)", "EvalSuccess(result=203)",
                                      "EvalSuccess(result=true)", "EvalSuccess(result=100)"}));
}

TEST(ReplServerTest, DeclarationsAfterALoadDoNotReachTheLoadedModule) {
  TempDir dir;
  dir.write("m.vyl", "a = 1\n");
  auto server = makeServer(dir.path());
  server->handleRequest(ReplRequest::Load("l", util::Uri::parse("m.vyl")));
  answer(*server, ReplRequest::Eval("e", "import \"vyl:math\"", false, false));
  server->handleRequest(ReplRequest::Load("l", util::Uri::parse("m.vyl")));
  Answer a = answer(*server, ReplRequest::Eval("e", "math.e", false, false));
  EXPECT_EQ(a.forms, std::vector<std::string>{"EvalError"});
}

TEST(ReplRequestTest, TextFormsAndIdentifiers) {
  EXPECT_EQ(ReplRequest::Eval("vyl7", "1 + 2", false, false).toString(),
            "Eval(text=1 + 2,evalDefinitions=false,forceResults=false)");
  EXPECT_EQ(ReplRequest::Eval("x", "a", true, true).toString(), "Eval(text=a,evalDefinitions=true,forceResults=true)");
  EXPECT_EQ(ReplRequest::Load("x", util::Uri::parse("file:///a.vyl")).toString(), "Load(url=file:///a.vyl)");
  EXPECT_EQ(ReplRequest::Reset("x").toString(), "Reset()");
  EXPECT_EQ(ReplResponse::EvalSuccess("1").toString(), "EvalSuccess(result=1)");
  EXPECT_EQ(ReplResponse::EvalError("m").toString(), "EvalError(message=m)");
  EXPECT_EQ(ReplResponse::InvalidRequest("m").toString(), "InvalidRequest(message=m)");
  EXPECT_EQ(ReplResponse::InternalError(std::make_exception_ptr(std::logic_error("broken"))).toString(),
            "InternalError(cause=std::logic_error: broken)");
  EXPECT_THROW(ReplRequest::Eval("", "1", false, false), std::invalid_argument);
  EXPECT_THROW(ReplRequest::Load("", util::Uri::parse("a")), std::invalid_argument);
  EXPECT_THROW(ReplRequest::Reset(""), std::invalid_argument);
  EXPECT_NO_THROW(ReplRequest::Reset("r"));
}

}  // namespace
}  // namespace vyl::core::repl
