// Virtual call sites, end to end: the inline cache of one call site across receiver classes.
// (The language cases of member access are tests/lang/access.)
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
