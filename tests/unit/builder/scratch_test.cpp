/*
 * Evaluates a list of small module texts and prints each with its result, to be read by eye;
 * nothing is compared, so a changed result does not fail the test. A module `lib` is registered
 * before the loop because several cases import, amend or extend `lib.vyl`. The cases run one after
 * another through the same fixture, which also supplies the last error and its location.
 */
#include "eval_fixture.h"
namespace vyl::core::buildertest {
TEST_F(EvalTest, Scratch) {
  addModule("lib", "open module lib\nname = \"lib\"\nfunction greet(x) = \"hi \\(x)\"\nclass K { k = 1 }\n");
  const char* cases[] = {
    "x = nmae\nname = 1\n",
    "o { nmae = 1 }\nx = o.name\n",
    "function foo() = 1\nx = fooo()\n",
    "import \"lib.vyl\"\nx = lib.name\ny = lib.greet(1)\nz = lib.nmae\n",
    "import \"lib.vyl\" as l\nx = l.greett(1)\n",
    "import \"lib.vyl\"\nimport \"lib.vyl\"\n",
    "amends \"lib.vyl\"\nname = \"me\"\n",
    "extends \"lib.vyl\"\nother = name\nfunction g() = super.greet(2)\nx = g()\n",
    "x = 5.min\ny = 1.5.gb\nz = -(5.min)\n",
    "x = List(1, 2, List(3))\n",
    "x = Map(1)\n",
    "x = 9223372036854775808\n",
    "x = -9223372036854775808\ny = 0x7fffffffffffffff\n",
    "x = 1e400\n",
    "o { a = 1; a = 2 }\n",
    "o { [\"a\"] = 1; [\"a\"] = 2 }\n",
    "local x: Int\n",
    "o { local x: Int }\n",
    "o { function f() = 1 }\n",
    "class C { function f() }\n",
    "hidden class C {}\n",
    "abstract open class C {}\n",
    "o { const x = 1 }\n",
    "o { local const x = 1; y = x }\n",
    "const a = 1\nb = 2\nconst c = b\nx = c\n",
    "const a = this\n",
    "x = module.y\ny = 2\n",
    "class C { x = module }\n",
    "o { foo=1bar=2 }\n",
    "x = (a,b,c,d,e,f) -> a\n",
    "o { a = super.b }\n",
    "function f(x) = x + 1\ny = f(1)\n",
    "x = new { a = 1 }\n",
    "o { a = new { b = 2 } }\n",
    "function f() = super.g()\nx = f()\n",
    "o { function f() = 1 }\n",
    "o { local function f() = super.g() }\n",
  };
  // Since C++17 the operands of `<<` are evaluated left to right, so `lastError` is read after
  // `eval(c)` has run.
  for (const char* c : cases) std::cout << "---- " << c << eval(c) << (lastError ? " @" + locationOf(*lastError) : "") << "\n";
}
}
