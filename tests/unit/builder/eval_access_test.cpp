// Call sites, end to end: the inline cache of one call site across receiver classes, and the
// deprecation reports made when a call site binds a method. (Language cases: tests/lang/access.)
#include "eval_fixture.h"

#include "core/ast/expression/member/invoke_method_virtual_node.h"

namespace vyl::core::buildertest {
namespace {

TEST_F(EvalTest, VirtualCallSitesBindUpToThreeClasses) {
  std::string uri = addModule("calls", "function f(x) = x.toString()\na = f(1)\nb = f(\"s\")\nc = f(true)\nd = f(null)\n");
  VmTyped* module = loader_.load(uri);
  for (const char* name : {"a", "b", "c", "d"}) {
    try {
      VmUtils::readMember(module, MemberKey(Identifier::get(std::string_view(name))));
    } catch (const VmException&) {
      // `toString` is an external method whose body is not built yet; the call site binds anyway
    }
  }
  // Four receiver classes at one call site: the fourth makes the call generic.
  auto* f = module->getVmClass()->getDeclaredMethod(Identifier::get(std::string_view("f")));
  ASSERT_NE(f, nullptr);
  ast::expression::member::InvokeMethodVirtualNode* call = nullptr;
  std::function<void(ast::VylNode*)> find = [&](ast::VylNode* n) {
    if (auto* c = dynamic_cast<ast::expression::member::InvokeMethodVirtualNode*>(n)) call = c;
    n->forEachChild(find);
  };
  find(f->getCallTarget());
  ASSERT_NE(call, nullptr);
  EXPECT_TRUE(call->isGenericMethodCall());
}

}  // namespace
}  // namespace vyl::core::buildertest

namespace vyl::core::buildertest {
namespace {

TEST_F(EvalTest, DeprecatedMethodsAreReportedWhenACallSiteBindsThem) {
  EXPECT_EQ(eval("open class A { @Deprecated { message = \"use new\" } function old() = 1 }\n"
                 "class B extends A {}\nclass C extends A {}\nclass D extends A {}\n"
                 "local function call(x) = x.old()\n"
                 "a = List(call(new A {}), call(new A {}))\nb = call(new B {})\nc = call(new C {})\nd = call(new D {})\n"
                 "@Deprecated function gone() = 2\nl = gone()\n",
                 "dep"),
            "a = List(1, 1)\nb = 1\nc = 1\nd = 1\nl = 2\n");
  // One report per cache entry of the `x.old()` site (A, B, C; the fourth class makes the site
  // generic, which reports nothing), and one for the lexical call.
  const std::string old = "WARN: Method `dep#A.old` is deprecated: use new";
  EXPECT_EQ(log, (std::vector<std::string>{old, old, old, "WARN: Method `dep#gone` is deprecated"}));
}

}  // namespace
}  // namespace vyl::core::buildertest
