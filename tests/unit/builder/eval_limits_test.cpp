// Deep input and deep recursion end in orderly errors; the `super[key]` and resource-read
// failures that must be evaluation errors.
#include "eval_fixture.h"

#include "core/ast/builder/ast_builder.h"
#include "core/ast/module_node.h"
#include "core/ast/node_arena.h"
#include "core/runtime/stack_guard.h"
#include "parser/parser.h"

namespace vyl::core::buildertest {
namespace {

std::string nested(int depth) { return "x = " + std::string(depth, '(') + "1" + std::string(depth, ')') + "\n"; }

// Evaluations run on a thread with an evaluation-sized stack; deep input is tried there.
std::string evalOnEvaluationStack(const std::string& text) {
  std::string out;
  runtime::StackGuard::runWithLargeStack([&] {
    contexttest::EvaluationContext loader;
    loader.addSource("file:///deep.vyl", text);
    try {
      VmTyped* module = loader.load("file:///deep.vyl");
      out = render(VmUtils::readMember(module, MemberKey(Identifier::get(std::string_view("x")))));
    } catch (const VmException& e) {
      out = "error: " + messageOf(e);
    }
  });
  return out;
}

TEST(EvalLimitsTest, DeepInputIsBuiltOrRefused) {
  EXPECT_EQ(evalOnEvaluationStack(nested(900)), "1");
  std::string refused = evalOnEvaluationStack(nested(100000));
  EXPECT_EQ(refused.rfind("error: ", 0), 0u) << refused;
}

TEST_F(EvalTest, DeepRecursionIsAStackOverflowError) {
  std::string out = eval("function f(n) = f(n)\nx = f(1)\n");
  ASSERT_TRUE(lastError.has_value()) << out;
  EXPECT_TRUE(lastError->isStackOverflow()) << out;
}

TEST_F(EvalTest, SuperEntryWithoutDefaultIsAnEvaluationError) {
  // A module is a typed object: no parent defines the key and it has no `default`.
  std::string out = evalAt("x = super[\"a\"]\n");
  ASSERT_TRUE(lastError.has_value());
  EXPECT_FALSE(lastError->isBug());
  EXPECT_EQ(out.rfind("error: Cannot find property `default` in module `", 0), 0u) << out;
}

TEST_F(EvalTest, ResourceReads) {
  // The context reads its own environment map (the fixture gives USER=tester), not the process's.
  setenv("VYL_BUILDER_TEST_UNSET", "from the process", 1);
  expectAll({
      {"a = read(\"env:USER\")\n", "a = \"tester\"\n"},
      {"a = read?(\"env:VYL_BUILDER_TEST_UNSET\")\n", "a = null\n"},
      {"a = read(\"env:VYL_BUILDER_TEST_UNSET\")\n", "error: Cannot find resource `env:VYL_BUILDER_TEST_UNSET`. @1:5"},
      {"a = read(1)\n", "error: Operator `read` is not defined for operand type `Int`. @1:5"},
      {"a = read?(1)\n", "error: Operator `read?` is not defined for operand type `Int`. @1:5"},
      {"a = read*(1)\n", "error: Operator `read*` is not defined for operand type `Int`. @1:5"},
      {"a = read*(\"...*.txt\")\n", "error: Cannot combine glob imports with triple-dot module URIs. @1:5"},
  });
}


// An object body whose plain members come before a `for`, `when`, spread or member predicate is
// built once: building those members a second time at each level made nested such bodies cost
// twice as much per level (30 levels of `a = ...; when (c) {}`: 2^30 builds of the innermost).
// The count of nodes that building one more level adds stays the same.
TEST_F(EvalTest, NestedGeneratorBodiesAreBuiltOncePerLevel) {
  auto nodesFor = [&](int depth) {
    std::string value = "1";
    for (int i = 0; i < depth; ++i) value = "new Dynamic { a = " + value + "; when (true) { b = 2 } }";
    size_t before = ast::NodeArena::current().nodeCount();
    loader_.load(addModule("nested" + std::to_string(depth), "x = " + value + "\n"));
    return ast::NodeArena::current().nodeCount() - before;
  };
  nodesFor(1);  // the first module also builds what every module shares
  size_t six = nodesFor(6);
  size_t seven = nodesFor(7);
  size_t eight = nodesFor(8);
  EXPECT_EQ(eight - seven, seven - six) << six << ", " << seven << ", " << eight;
  // The members before the generator keep their build-time duplicate check; after it, a
  // duplicate is the generated body's to report.
  expectAll({
      {"x = new Dynamic { a = 1; a = 2; when (true) { b = 2 } }\n", "error: Duplicate definition of member `a`. @1:26"},
      {"x = new Dynamic { local function f() = 1; local function f() = 2; ...List(1) }\n",
       "error: Duplicate definition of member `f`. @1:43"},
      {"local x = new Dynamic { a = 1; when (true) { b = 2 }; a = 2 }\ny = 1\n", "y = 1\n"},
  });
}

TEST_F(EvalTest, PackageLoadErrorsOfReadsAreEvaluationErrors) {
  struct Services final : ModuleLoadingServices {
    std::string resolveUri(const std::string&, std::u16string_view) override {
      throw UriResolutionError(UriResolutionError::Kind::PackageLoad, "Cannot load package `dep`.");
    }
    void checkModuleUri(const std::string&, const ast::VylNode*) override {}
    VmTyped* loadModule(const std::string&, const std::string&, const ast::VylNode*) override { return nullptr; }
    std::vector<std::pair<std::string, std::string>> resolveGlob(const std::string&, const std::string&,
                                                                 std::u16string_view, bool,
                                                                 const ast::VylNode*) override {
      return {};
    }
    Value readResource(const std::string&, const ast::VylNode*) override { return Value(); }
    TraceMode traceMode() const override { return TraceMode::COMPACT; }
    void trace(const std::string&, const StackFrame&) override {}
    void warn(const std::string&, const StackFrame&) override {}
  } services;
  VmTyped* module = loader_.load(addModule("reads", "a = read*(\"@dep/*.txt\")\nb = read(\"@dep/x.txt\")\n"));
  ModuleLoadingServices::Scope scope(&services);
  for (const char* name : {"a", "b"}) {
    try {
      VmUtils::readMember(module, MemberKey(Identifier::get(std::string_view(name))));
      ADD_FAILURE() << name << " was read";
    } catch (const VmException& e) {
      EXPECT_FALSE(e.isBug()) << name;
      EXPECT_EQ(messageOf(e), "Cannot load package `dep`.") << name;
    }
  }
}

}  // namespace
}  // namespace vyl::core::buildertest
