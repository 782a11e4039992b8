// Base module handles and member names: the fixed name sets against the base module's source, the function classes.
#include <gtest/gtest.h>

#include "evaluation_fixture.h"
#include "core/runtime/base_module_members.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_string.h"
#include "core/stdlib/stdlib_sources.h"
#include "parser/parser.h"

namespace vyl::core::contexttest {
namespace {

using namespace vyl::core::runtime;

TEST(BaseModuleMembersTest, ExactNames) {
  for (const char16_t* name : {u"NaN", u"Infinity", u"ModuleOutput", u"Int", u"UInt8", u"Uri"})
    EXPECT_TRUE(BaseModuleMembers::hasProperty(name)) << utf16ToUtf8(name);
  for (const char16_t* name : {u"output", u"nan", u"int", u"TODO"})
    EXPECT_FALSE(BaseModuleMembers::hasProperty(name)) << utf16ToUtf8(name);
  for (const char16_t* name : {u"TODO", u"Undefined", u"List", u"Pair"})
    EXPECT_TRUE(BaseModuleMembers::hasMethod(name)) << utf16ToUtf8(name);
  for (const char16_t* name : {u"Listing", u"Mapping", u"todo"})
    EXPECT_FALSE(BaseModuleMembers::hasMethod(name)) << utf16ToUtf8(name);
}

// The fixed sets are the base module's own top-level declarations, no more and no less.
TEST(BaseModuleMembersTest, TheSetsAreTheBaseModulesDeclarations) {
  std::u16string source = utf8ToUtf16(*stdlib::stdlibSource("base"));
  auto tree = parser::Parser::parseModule(source);
  using parser::syntax::Identifier;
  size_t properties = 0;
  // Counts every declaration it is given and checks its name. Backquotes are stripped before the
  // lookup because the set is asked for bare names, while the failure message keeps the spelling
  // of the source.
  auto property = [&](const Identifier* id) {
    ++properties;
    EXPECT_TRUE(BaseModuleMembers::hasProperty(Identifier::removeBackticks(id->getValue())))
        << utf16ToUtf8(id->getValue());
  };
  // Classes and type aliases go through the same property check as real properties, so all three
  // kinds add to one total.
  for (auto* c : tree->getClasses()) property(c->getName());
  for (auto* t : tree->getTypeAliases()) property(t->getName());
  for (auto* p : tree->getProperties()) property(p->getName());
  // Pinned totals: adding or removing a top-level declaration in the base module fails here until
  // the number is changed too.
  EXPECT_EQ(properties, 73u);
  auto methods = tree->getMethods();
  EXPECT_EQ(methods.size(), 10u);
  for (auto* m : methods)
    EXPECT_TRUE(BaseModuleMembers::hasMethod(Identifier::removeBackticks(m->getName()->getValue())));
}

TEST(BaseModuleTest, FunctionClassesByParameterCount) {
  EvaluationContext ctx;
  ctx.load("vyl:base");
  BaseModule& base = ctx.context->baseModule();
  // Five parameters is the largest count with a class of its own; six is the first that throws
  // below.
  EXPECT_EQ(base.getFunctionNClass(5), base.getClass(BaseModule::ClassId::Function5));
  EXPECT_EQ(base.getFunctionNClass(0)->getSimpleName(), u"Function0");
  try {
    base.getFunctionNClass(6);
    // Reached only if nothing was thrown; without it a silent return would pass the test.
    FAIL();
  } catch (const VmException& e) {
    // Asking for a missing function class counts as an internal bug, and its message already holds
    // the finished name, here 6 appended to `Function`.
    EXPECT_TRUE(e.isBug());
    EXPECT_EQ(e.message(), "Class `Function6` does not exist.");
  }
  EXPECT_EQ(base.getClass(BaseModule::ClassId::Dynamic), base.getClass(BaseModule::ClassId::Dynamic));
  EXPECT_EQ(base.getClass(BaseModule::ClassId::List)->getSimpleName(), u"List");
}

}  // namespace
}  // namespace vyl::core::contexttest
