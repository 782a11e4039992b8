// Evaluating expression text against a loaded module: the synthetic module text, locals in scope, errors under "repl:text".
#include <gtest/gtest.h>

#include "evaluation_fixture.h"
#include "core/ast/node_arena.h"
#include "core/runtime/module_resolver.h"
#include "core/runtime/vm_string.h"
#include "parser/parser.h"

namespace vyl::core::contexttest {
namespace {

using namespace vyl::core::runtime;

class EvaluateExpressionTest : public ::testing::Test {
 protected:
  VmTyped* module(const std::string& text, const std::string& name = "m") {
    std::string uri = "file:///test/" + name + ".vyl";
    ctx.addSource(uri, text);
    return ctx.load(uri);
  }
  std::string evaluate(VmTyped* m, std::u16string_view expression) {
    try {
      Value v = VmUtils::evaluateExpression(m, expression, *ctx.securityManager,
                                            ctx.context->getHolder().getModuleResolver());
      if (v.isInt()) return std::to_string(v.asInt());
      if (v.isString()) return v.asString()->toUtf8();
      if (v.isNull()) return "null";
      return "(other)";
    } catch (const VmException& e) {
      lastError = e;
      return "error: " + messageOf(e);
    }
  }
  // The synthetic text built for an expression input.
  std::u16string syntheticText(VmTyped* m, std::u16string_view input) {
    auto tree = parser::Parser::parseExpressionInput(input);
    return *VmUtils::buildSyntheticModuleText(tree.root(), m, input).text;
  }

  EvaluationContext ctx;
  std::optional<VmException> lastError;
};

TEST_F(EvaluateExpressionTest, ExpressionsSeeTheModulesLocals) {
  VmTyped* m = module("local secret = 42\nlocal `my-name` = \"quoted\"\nx = 1\n");
  EXPECT_EQ(evaluate(m, u"7"), "7");
  EXPECT_EQ(evaluate(m, u"  7  "), "7");
  EXPECT_EQ(evaluate(m, u"secret"), "42");
  EXPECT_EQ(evaluate(m, u"`my-name`"), "quoted");  // a name that needs backquotes
  EXPECT_EQ(evaluate(m, u"x"), "1");
  EXPECT_EQ(evaluate(m, u"null"), "null");
}

// Inside an object body of the expression, `this` is that object: the module's properties and
// methods are still found by name, as they are in an object body of the module itself, and a
// member of the object itself still comes first.
TEST_F(EvaluateExpressionTest, ObjectBodiesSeeTheModulesMembers) {
  VmTyped* m = module("p = 10\nfunction f(x) = x + 1\nlocal function g() = 7\nlocal l = 5\n");
  EXPECT_EQ(evaluate(m, u"new Dynamic { a = p }.a"), "10");
  EXPECT_EQ(evaluate(m, u"new Dynamic { a = f(1) + g() }.a"), "9");
  EXPECT_EQ(evaluate(m, u"new Dynamic { a = l }.a"), "5");
  EXPECT_EQ(evaluate(m, u"new Dynamic { p = 3; a = p }.a"), "3");
  EXPECT_EQ(evaluate(m, u"new Dynamic { a = nope }.a"), "error: Cannot find property `nope`.");
}

// A local that bears the synthetic property's own name is not declared a second time; the
// module's other names stay usable.
TEST_F(EvaluateExpressionTest, ALocalNamedAsTheSyntheticProperty) {
  VmTyped* m = module("local `THE REPL TEXT EXPR` = 5\nlocal other = 6\nx = 1\n");
  EXPECT_EQ(evaluate(m, u"x + other"), "7");
  EXPECT_EQ(evaluate(m, u"module.x"), "1");
}

TEST_F(EvaluateExpressionTest, AnImportWithAQuotedNameIsInScope) {
  ctx.addSource("file:///test/my-lib.vyl", "y = \"from the library\"\n");
  VmTyped* m = module("import \"my-lib.vyl\"\nx = 1\n");
  EXPECT_EQ(evaluate(m, u"`my-lib`.y"), "from the library");
}

TEST_F(EvaluateExpressionTest, SyntheticTextPlaceholdersInDefinitionOrder) {
  VmTyped* m = module("local a = 1\nb = 2\nlocal `c-d` = 3\n");
  EXPECT_EQ(syntheticText(m, u"a"),
            u"`THE REPL TEXT EXPR` = a\nlocal a = Undefined()\n\nlocal `c-d` = Undefined()\n\n");
  EXPECT_EQ(syntheticText(m, u"   a  "), syntheticText(m, u"a"));  // only the expression's span is copied
  std::u16string header = u"module m\n";
  auto tree = parser::Parser::parseModule(header);
  const auto* decl = tree->getDecl();
  auto passed = VmUtils::buildSyntheticModuleText(*decl, m, header);
  EXPECT_EQ(*passed.text, header);
  EXPECT_EQ(passed.node, decl);
  std::u16string property = u"  y = 5  ";
  auto input = parser::Parser::parseModule(property);
  auto declaration = VmUtils::buildSyntheticModuleText(*input->getProperties().front(), m, property);
  EXPECT_EQ(*declaration.text, u"y = 5\nlocal a = Undefined()\n\nlocal `c-d` = Undefined()\n\n");
  EXPECT_TRUE(declaration.node->is<parser::syntax::ClassProperty>());
}

TEST_F(EvaluateExpressionTest, ErrorsAreReportedUnderTheSyntheticUri) {
  VmTyped* m = module("x = 1\n");
  EXPECT_TRUE(evaluate(m, u"1 +").starts_with("error: ")) << evaluate(m, u"1 +");
  ASSERT_TRUE(lastError);
  EXPECT_EQ(lastError->sourceSection().source()->uri(), "repl:text");
  EXPECT_EQ(lastError->sourceSection().source()->text(), u"1 +");  // the caret goes into the expression

  EXPECT_TRUE(evaluate(m, u"throw(\"boom\")").starts_with("error: "));
  ASSERT_TRUE(lastError->sourceSection().isAvailable());
  EXPECT_EQ(lastError->sourceSection().source()->uri(), "repl:text");
  EXPECT_EQ(lastError->sourceSection().startLine(), 1);
  EXPECT_GE(lastError->sourceSection().startColumn(), 24);  // after "`THE REPL TEXT EXPR` = "

  ctx.securityManager->refusedModulePrefix = "repl:";
  EXPECT_EQ(evaluate(m, u"1"), "error: Refusing to load module `repl:text` because it does not match any entry in "
                               "the module allowlist (`--allowed-modules`).");
  EXPECT_FALSE(lastError->sourceSection().isAvailable());
  EXPECT_EQ(evaluate(m, u"1 +").find("Refusing"), std::string::npos);  // a syntax error is still reported first
  EXPECT_EQ(lastError->sourceSection().source()->uri(), "repl:text");
}

// Given an arena, the expression's own nodes are made there, so that a caller can free them when
// the evaluation ends; what they make of themselves while they run, and what the expression makes
// for the whole context (a module it imports, standard-library classes it is the first to use),
// still goes to the context. Freeing them changes no later result or report.
TEST_F(EvaluateExpressionTest, AnExpressionsOwnNodesGoToTheArenaItIsGiven) {
  ctx.addSource("file:///test/lib.vyl", "y = 5\nfunction fail() = throw(\"lib failed\")\n");
  VmTyped* m = module("local base = 40\np { a = 1 }\nfunction f(x) = x + base\n");
  auto inOwnArena = [&](std::u16string_view expression, size_t& ownNodes) {
    ast::NodeArena nodes;
    std::string result;
    try {
      Value v = VmUtils::evaluateExpression(m, expression, *ctx.securityManager,
                                            ctx.context->getHolder().getModuleResolver(), &nodes);
      result = v.isInt() ? std::to_string(v.asInt()) : v.isString() ? v.asString()->toUtf8() : "(other)";
    } catch (const VmException& e) {
      result = "error: " + messageOf(e);
    }
    ownNodes = nodes.nodeCount();
    return result;
  };
  const std::u16string_view expressions[] = {
      u"f(2) + p.a", u"new Dynamic { a = base }.a", u"List(1, 2).map((x) -> x + base).last",
      u"import(\"file:///test/lib.vyl\").y + IntSeq(1, 3).toList().length", u"\"ab\".toUpperCase()",
      u"import(\"file:///test/lib.vyl\").fail()", u"p.nope",
  };
  for (int round = 0; round < 2; ++round) {
    for (std::u16string_view expression : expressions) {
      size_t contextBefore = ctx.context->nodeArena().nodeCount();
      size_t ownNodes = 0;
      std::string result = inOwnArena(expression, ownNodes);
      size_t contextMade = ctx.context->nodeArena().nodeCount() - contextBefore;
      // The same expression built into the context's arena, as a caller without an arena does.
      EXPECT_EQ(result, evaluate(m, expression)) << round;
      EXPECT_GE(ownNodes, 3u);
      if (round == 1) EXPECT_LT(contextMade, ownNodes) << "round " << round << ": " << result;
    }
  }
  EXPECT_EQ(evaluate(m, u"f(2) + p.a"), "43");
  EXPECT_EQ(evaluate(m, u"import(\"file:///test/lib.vyl\").fail()"), "error: lib failed");
}

}  // namespace
}  // namespace vyl::core::contexttest
