// Member access, end to end: property reads and method calls of every form, their not-found
// errors with suggestions, null handling and `super`.
#include "eval_fixture.h"

#include "core/ast/expression/member/invoke_method_virtual_node.h"

namespace vyl::core::buildertest {
namespace {

TEST_F(EvalTest, PropertyReadsAndTheirErrors) {
  expectAll({
      {"o { a = 1 }\nx = o.a\n", "o = { a = 1 }\nx = 1\n"},
      // Inherited from the amended object, and computed for the amending one.
      {"o { a = 1; b = a }\np = (o) { a = 2 }\nx = p.b\n", "o = { a = 1; b = 1 }\np = { a = 2; b = 2 }\nx = 2\n"},
      {"o { a = 1 }\nx = o.b\n",
       "error: Cannot find property `b` in object of type `Dynamic`.\n\nAvailable properties:\na\ndefault @2:5"},
      {"o { nmae = 1 }\nx = o.name\n",
       "error: Cannot find property `name` in object of type `Dynamic`.\n\nDid you mean any of the "
       "following?\nnmae @2:5"},
      {"x = nmae\nname = 1\n", "error: Cannot find property `nmae`.\n\nDid you mean any of the following?\nname @1:5"},
      {"x = y\n", "error: Cannot find property `y`. @1:5"},
      {"x = null.foo\n", "error: Cannot find property `foo` in object of type `Null`.\n\nAvailable properties:\n(none) @1:5"},
  });
}

TEST_F(EvalTest, ExplicitReadOfAModuleNamesTheModule) {
  EXPECT_EQ(eval("x = this.y\n", "self"),
            "error: Cannot find property `y` in module `self`.\n\nAvailable properties in module `self`:\noutput\nx");
}

TEST_F(EvalTest, MethodCallsAndTheirErrors) {
  expectAll({
      {"function foo() = 1\nx = fooo()\n", "error: Cannot find method `fooo`.\n\nDid you mean any of the following?\nfoo() @2:5"},
      {"function f() = 1\nx = g()\n", "error: Cannot find method `g`. @2:5"},
      {"o { local function f(a) = a }\nx = o.f(1)\n",
       "error: Cannot find method `f` in class `Dynamic`.\n\nAvailable methods in class `Dynamic`:\ngetClass\ngetProperty\n"
       "getPropertyOrNull\nhasProperty\nifNonNull\nlength\ntoList\ntoMap\ntoString\ntoTyped @2:5"},
      // The method is settled before any argument runs: the failing argument is never evaluated.
      {"o {}\nx = o.missing(throw(\"not reached\"))\n",
       "error: Cannot find method `missing` in class `Dynamic`.\n\nAvailable methods in class `Dynamic`:\ngetClass\n"
       "getProperty\ngetPropertyOrNull\nhasProperty\nifNonNull\nlength\ntoList\ntoMap\ntoString\ntoTyped @2:5"},
      {"f = (a) -> a\nx = f.apply()\n",
       "error: Expected 1 function arguments but got 0. @1:5"},
  });
}

TEST_F(EvalTest, ModuleMembersThroughAnImport) {
  addModule("lib", "open module lib\nname = \"lib\"\nfunction greet(x) = \"hi \\(x)\"\n");
  expectAll({
      {"import \"lib.vyl\"\nx = lib.name\ny = lib.greet(1)\n", "x = \"lib\"\ny = \"hi 1\"\n"},
      {"import \"lib.vyl\"\nz = lib.nmae\n",
       "error: Cannot find property `nmae` in module `lib`.\n\nDid you mean any of the following?\nname @2:5"},
      {"import \"lib.vyl\" as l\nx = l.greett(1)\n",
       "error: Cannot find method `greett` in module `lib`.\n\nDid you mean any of the following?\ngreet(x) @2:5"},
      {"import \"lib.vyl\" as l\nx = l.other()\n",
       "error: Cannot find method `other` in module `lib`.\n\nAvailable methods in module `lib`:\ngetClass\ngetProperty\n"
       "getPropertyOrNull\ngreet\nhasProperty\nifNonNull\nrelativePathTo\ntoDynamic\ntoMap\ntoString @2:5"},
  });
}

TEST_F(EvalTest, NullHandling) {
  expectAll({
      {"x = null!!\n", "error: Expected a non-null value, but got `null`. @1:5"},
      {"x = 1!!\n", "x = 1\n"},
      {"x = null?.foo\ny = null?.bar(throw(\"not reached\"))\n", "x = null\ny = null\n"},
      {"o { a = null }\nx = o.a?.b?.c\n", "o = { a = null }\nx = null\n"},
      // Only the null-safe step is wrapped: `.c` then reads a property of null.
      {"x = null?.b.c\n", "error: Cannot find property `c` in object of type `Null`.\n\nAvailable properties:\n(none) @1:5"},
      {"o { a = 1 }\nx = o?.b\n",
       "error: Cannot find property `b` in object of type `Dynamic`.\n\nAvailable properties:\na\ndefault @2:5"},
  });
}

TEST_F(EvalTest, SuperReadsAndCalls) {
  addModule("base", "open module base\nfunction f() = \"base f\"\nfunction g() = f()\n");
  expectAll({
      {"o { a = 1 }\np = (o) { a = super.a }\n", "o = { a = 1 }\np = { a = 1 }\n"},
      // A name the parents lack gives the empty Dynamic.
      {"o { a = super.b }\n", "o = { a = {} }\n"},
      {"extends \"base.vyl\"\nfunction h() = super.f()\nx = h()\n", "x = \"base f\"\n"},
      {"extends \"base.vyl\"\nfunction h() = super.nope()\nx = h()\n",
       "error: Cannot find method `nope` in module `base`.\n\nAvailable methods in module `base`:\nf\ng\ngetClass\n"
       "getProperty\ngetPropertyOrNull\nhasProperty\nifNonNull\nrelativePathTo\ntoDynamic\ntoMap\ntoString @2:16"},
      {"o { local function f() = super.g() }\n", "error: Cannot invoke a supermethod from here. @1:26"},
  });
}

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
