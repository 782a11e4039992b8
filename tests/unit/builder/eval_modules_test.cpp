// Modules, end to end: module names, failed loads, schemes without a loader and the pre-scan.
// (Imports, `amends`, `extends` and the module-header errors are tests/lang/modules.)
#include "eval_fixture.h"

#include "core/ast/builder/imports_and_reads_parser.h"
#include "core/runtime/module_info.h"

namespace vyl::core::buildertest {
namespace {

// The trailing `@-` is what `locationOf` gives for an error without a source section, so the
// unknown scheme is reported without a position, while the `external` member is reported at its
// own start, 1:1.
TEST_F(EvalTest, ModuleSchemesWithoutALoader) {
  expectAll({
      {"import \"unknown:x\"\n", "error: No module loader is registered for module `unknown:x`. @-"},
      {"external x: Int\n", "error: External members can only be defined by standard library modules. @1:1"},
  });
}

// The names given to `eval` fix the URIs, so the same module can be loaded again by URI to inspect
// its `ModuleInfo`.
TEST_F(EvalTest, ModuleNames) {
  EXPECT_EQ(eval("/// one\n/// two\n/// three\nmodule a.b.c\nx = 1\n", "named"), "x = 1\n");
  VmTyped* named = loader_.load("file:///test/named.vyl");
  EXPECT_EQ(named->getModuleInfo()->getModuleName(), "a.b.c");
  // The doc comment holds one entry per `///` line, hence 3.
  EXPECT_EQ(named->getModuleInfo()->getDocComment().size(), 3u);
  EXPECT_EQ(eval("x = 1\n", "inferred"), "x = 1\n");
  VmTyped* inferred = loader_.load("file:///test/inferred.vyl");
  EXPECT_EQ(inferred->getModuleInfo()->getModuleName(), "inferred");
  EXPECT_FALSE(inferred->getModuleInfo()->isAmend());
}

// Both importers get generated names of their own but resolve `broken.vyl` to the same module, so
// the second import meets a load that has already failed.
TEST_F(EvalTest, AFailedLoadFailsAlikeOnEveryImport) {
  addModule("broken", "x = \n");
  std::string first = eval("import \"broken.vyl\"\ny = broken.x\n");
  std::string second = eval("import \"broken.vyl\"\nz = broken.x\n");
  // Without this check, two equal successful results would also pass the comparison below.
  EXPECT_EQ(first.substr(0, 6), "error:");
  EXPECT_EQ(first, second);
}

// Eight of the ten URIs are listed: the interpolated string and the variable have no constant
// value and are left out, while the empty string is constant and stays.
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
  // Offsets count from the start of the text and lengths include the quotes. `amends ` takes 7
  // characters, so `"base.vyl"` starts at 7 with length 10; the line feed at 17 and `import ` put
  // `"a.vyl"` at 25. `read?` has no flag of its own and looks like `read`.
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

// An empty list means a well-formed module without imports or reads; a syntax error has to throw
// so that the two stay distinguishable.
TEST(ImportsAndReadsParserTest, ASyntaxErrorGivesNoList) {
  EXPECT_THROW(ast::builder::ImportsAndReadsParser::parse("file:///m.vyl", "m", "x = = 1\n"), VmException);
  EXPECT_TRUE(ast::builder::ImportsAndReadsParser::parse("file:///m.vyl", "m", "x = 1\n").empty());
}

}  // namespace
}  // namespace vyl::core::buildertest
