// Modules, end to end: imports, `amends` and `extends`, the module's name and the errors of
// module building.
#include "eval_fixture.h"

#include "core/ast/builder/imports_and_reads_parser.h"
#include "core/runtime/module_info.h"

namespace vyl::core::buildertest {
namespace {

TEST_F(EvalTest, ImportsAmendsAndExtends) {
  addModule("lib", "open module lib\nname = \"lib\"\nfunction greet(x) = \"hi \\(x)\"\n");
  addModule("closed", "module closed\nname = \"closed\"\n");
  expectAll({
      {"import \"lib.vyl\"\nx = lib.name\n", "x = \"lib\"\n"},
      {"import \"lib.vyl\" as other\nx = other.name\n", "x = \"lib\"\n"},
      {"import \"./lib.vyl\" as a\nimport \"../test/lib.vyl\" as b\nx = a.name\ny = b.name\n",
       "x = \"lib\"\ny = \"lib\"\n"},
      {"x = import(\"lib.vyl\").name\n", "x = \"lib\"\n"},
      {"amends \"lib.vyl\"\nname = \"me\"\n", "name = \"me\"\n"},
      {"extends \"lib.vyl\"\nother = name\n", "name = \"lib\"\nother = \"lib\"\n"},
      {"extends \"closed.vyl\"\n",
       "error: Cannot extend non-open module `closed`.\n\nBy default, modules are closed for extension.\nTo make a "
       "module extensible, add an `open` modifier: `open module my_module; ...` @1:1"},
      {"import \"nowhere.vyl\"\nx = nowhere.y\n", "error: Cannot find module `file:///test/nowhere.vyl`. @1:1"},
      {"import \"unknown:x\"\n", "error: No module loader is registered for module `unknown:x`. @-"},
  });
}

TEST_F(EvalTest, ImportErrorsAtBuildTime) {
  addModule("a/b", "x = 1\n");
  addModule("c/b", "x = 2\n");
  expectAll({
      // Both infer the name `b`.
      {"import \"a/b.vyl\"\nimport \"c/b.vyl\"\n", "error: Duplicate definition of member `b`. @2:1"},
      {"import \"a/b.vyl\"\nimport \"c/b.vyl\" as b2\nx = b.x\ny = b2.x\n", "x = 1\ny = 2\n"},
      {"import \"a/b.vyl\"\nb = 1\n", "error: Duplicate definition of member `b`. @2:1"},
      {"import \"a/b.vyl\"\nlocal b = 1\n", "error: Duplicate definition of member `b`. @2:1"},
      {"import* \"...*.vyl\"\n", "error: Cannot combine glob imports with triple-dot module URIs. @1:1"},
  });
}

TEST_F(EvalTest, ModuleHeadersAndAmendingModules) {
  addModule("parent", "open module parent\nx = 1\n");
  expectAll({
      {"local module m\n", "error: Modifier `local` is not applicable to modules. @1:1"},
      {"abstract open module m\n", "error: Modifier `open` is redundant here; just use `abstract`. @1:10"},
      {"open module m\namends \"parent.vyl\"\n",
       "error: Modifier `open` is not applicable to modules that amend another module. @1:1"},
      {"amends \"parent.vyl\"\nclass C {}\n",
       "error: Class needs a `local` modifier.\n\nTo define a non-local class, extend rather than amend the parent "
       "module (which must be `open` for extension). @2:1"},
      {"amends \"parent.vyl\"\ntypealias T = Int\n",
       "error: Type alias needs a `local` modifier.\n\nTo define a non-local type alias, extend rather than amend "
       "the parent module (which must be `open` for extension). @2:1"},
      {"amends \"parent.vyl\"\nx: Int = 1\n", "error: A non-local object property cannot have a type annotation. @2:4"},
      {"amends \"parent.vyl\"\nfunction f() = 1\n",
       "error: Method needs a `local` modifier.\n\nTo define a non-local method, extend rather than amend the parent "
       "module (which must be `open` for extension). @2:1"},
      {"amends \"parent.vyl\"\nlocal function f() = 1\nlocal function f() = 2\nx = f()\n", "x = 2\n"},
      {"amends \"parent.vyl\"\nlocal l = 5\nx = l\n", "x = 5\n"},
      {"external x: Int\n", "error: External members can only be defined by standard library modules. @1:1"},
  });
}

TEST_F(EvalTest, ModuleNames) {
  EXPECT_EQ(eval("/// one\n/// two\n/// three\nmodule a.b.c\nx = 1\n", "named"), "x = 1\n");
  VmTyped* named = loader_.load("file:///test/named.vyl");
  EXPECT_EQ(named->getModuleInfo()->getModuleName(), "a.b.c");
  EXPECT_EQ(named->getModuleInfo()->getDocComment().size(), 3u);
  EXPECT_EQ(eval("x = 1\n", "inferred"), "x = 1\n");
  VmTyped* inferred = loader_.load("file:///test/inferred.vyl");
  EXPECT_EQ(inferred->getModuleInfo()->getModuleName(), "inferred");
  EXPECT_FALSE(inferred->getModuleInfo()->isAmend());
}

TEST_F(EvalTest, AFailedLoadFailsAlikeOnEveryImport) {
  addModule("broken", "x = \n");
  std::string first = eval("import \"broken.vyl\"\ny = broken.x\n");
  std::string second = eval("import \"broken.vyl\"\nz = broken.x\n");
  EXPECT_EQ(first.substr(0, 6), "error:");
  EXPECT_EQ(first, second);
}

TEST(ImportsAndReadsParserTest, ListsConstantUrisInSourceOrder) {
  std::string text =
      "amends \"base.vyl\"\n"
      "import \"a.vyl\"\n"
      "import* \"*.vyl\" as all\n"
      "x = import(\"b.vyl\")\n"
      "y = read(\"file.txt\")\n"
      "z = read*(\"*.txt\")\n"
      "w = read?(\"\")\n"
      "v = read(\"\\(x)\")\n"
      "u = read(someVariable)\n"
      "class C { p = new { q = import(\"deep.vyl\") } }\n";
  auto entries = ast::builder::ImportsAndReadsParser::parse("file:///m.vyl", "m", text);
  std::vector<std::string> got;
  for (const auto& e : entries) got.push_back(e.toString());
  std::vector<std::string> expected = {
      "Entry[isModule=true, isGlob=false, isExtends=false, isAmends=true, stringValue=base.vyl, "
      "sourceSection=SourceSection[file:///m.vyl, charIndex=7, length=10]]",
      "Entry[isModule=true, isGlob=false, isExtends=false, isAmends=false, stringValue=a.vyl, "
      "sourceSection=SourceSection[file:///m.vyl, charIndex=25, length=7]]",
      "Entry[isModule=true, isGlob=true, isExtends=false, isAmends=false, stringValue=*.vyl, "
      "sourceSection=SourceSection[file:///m.vyl, charIndex=41, length=7]]",
      "Entry[isModule=true, isGlob=false, isExtends=false, isAmends=false, stringValue=b.vyl, "
      "sourceSection=SourceSection[file:///m.vyl, charIndex=67, length=7]]",
      "Entry[isModule=false, isGlob=false, isExtends=false, isAmends=false, stringValue=file.txt, "
      "sourceSection=SourceSection[file:///m.vyl, charIndex=85, length=10]]",
      "Entry[isModule=false, isGlob=true, isExtends=false, isAmends=false, stringValue=*.txt, "
      "sourceSection=SourceSection[file:///m.vyl, charIndex=107, length=7]]",
      "Entry[isModule=false, isGlob=false, isExtends=false, isAmends=false, stringValue=, "
      "sourceSection=SourceSection[file:///m.vyl, charIndex=126, length=2]]",
      "Entry[isModule=true, isGlob=false, isExtends=false, isAmends=false, stringValue=deep.vyl, "
      "sourceSection=SourceSection[file:///m.vyl, charIndex=201, length=10]]",
  };
  EXPECT_EQ(got, expected);
}

TEST(ImportsAndReadsParserTest, ASyntaxErrorGivesNoList) {
  EXPECT_THROW(ast::builder::ImportsAndReadsParser::parse("file:///m.vyl", "m", "x = = 1\n"), VmException);
  EXPECT_TRUE(ast::builder::ImportsAndReadsParser::parse("file:///m.vyl", "m", "x = 1\n").empty());
}

}  // namespace
}  // namespace vyl::core::buildertest
