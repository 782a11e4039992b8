// The minimum-version check on the header of a module that failed to parse.
#include <gtest/gtest.h>

#include "context_fixture.h"
#include "core/runtime/min_vyl_version_checker.h"
#include "core/runtime/vm_string.h"
#include "core/version.h"
#include "parser/parser.h"

namespace vyl::core::contexttest {
namespace {

using runtime::MinVylVersionChecker;
using runtime::VmException;

// "ok", the version error's message, or the parser's own success (no syntax error to check).
std::string checkHeader(const std::string& module) {
  std::u16string text = runtime::utf8ToUtf16(module);
  try {
    // The check runs only from the handler below, on the partial tree that the parser error
    // carries. A module that parses gives "parsed", so a case expecting "ok" cannot pass by
    // accident.
    parser::Parser::parseModule(text);
    return "parsed";
  } catch (const parser::ParserError& e) {
    try {
      // Returning normally means that the header gives no reason to replace the syntax error; a
      // version that is too new arrives as a VmException.
      MinVylVersionChecker::check("m", e.partialModule(), nullptr, text);
      return "ok";
    } catch (const VmException& v) {
      return messageOf(v);
    }
  }
}

std::string running() { return Version::current().toString(); }

// Raises one component by one and keeps the other two, as each comparison adds 1 or 0. From 1.2.3,
// part 0 gives 2.2.3, part 1 gives 1.3.3 and part 2 gives 1.2.4.
std::string next(int part) {
  const Version& v = Version::current();
  Version n(v.major() + (part == 0), v.minor() + (part == 1), v.patch() + (part == 2), std::nullopt, std::nullopt);
  return n.toString();
}

TEST(MinVylVersionCheckerTest, HeaderVersionReplacesTheSyntaxErrorOnlyWhenNewer) {
  // The doubled `=` makes the body fail after a complete header; without it no check would take
  // place.
  const std::string broken = "\nx = = 1\n";
  for (int part = 0; part < 3; ++part) {
    EXPECT_EQ(checkHeader("@ModuleInfo { minVylVersion = \"" + next(part) + "\" }\nmodule m\n" + broken),
              "Module `m` requires Vyl version " + next(part) + " or higher, but your Vyl version is " + running() + ".");
  }
  // The running version itself is the boundary: a requirement equal to it is met.
  EXPECT_EQ(checkHeader("@ModuleInfo { minVylVersion = \"" + running() + "\" }\nmodule m\n" + broken), "ok");
  // The annotation counts just the same when it stands before an `amends` clause instead of a
  // `module` clause.
  EXPECT_EQ(checkHeader("@ModuleInfo { minVylVersion = \"99.0.0\" }\namends \"base.vyl\"\n" + broken),
            "Module `m` requires Vyl version 99.0.0 or higher, but your Vyl version is " + running() + ".");
}

// The requirement is found under a backquoted property name, a qualified annotation name, after
// another property in the body, and on an annotation that is not the first.
TEST(MinVylVersionCheckerTest, HeaderFormsThatCount) {
  const std::string tail = "\nmodule m\nx = = 1\n";
  const std::string refused = "Module `m` requires Vyl version 99.0.0 or higher, but your Vyl version is " + running() + ".";
  EXPECT_EQ(checkHeader("@ModuleInfo { `minVylVersion` = \"99.0.0\" }" + tail), refused);
  EXPECT_EQ(checkHeader("@vyl.base.ModuleInfo { minVylVersion = \"99.0.0\" }" + tail), refused);
  EXPECT_EQ(checkHeader("@ModuleInfo { other = 1; minVylVersion = \"99.0.0\" }" + tail), refused);
  EXPECT_EQ(checkHeader("@Deprecated @ModuleInfo { minVylVersion = \"99.0.0\" }" + tail), refused);
}

// In each of these headers the check must return quietly, even where the value is malformed, so
// that the user sees the syntax error and not a second complaint about the header.
TEST(MinVylVersionCheckerTest, HeadersWithoutAPlainVersionLeaveTheSyntaxError) {
  const std::string tail = "\nmodule m\nx = = 1\n";
  EXPECT_EQ(checkHeader("x = = 1\n"), "ok");  // no header at all
  EXPECT_EQ(checkHeader("@Deprecated { message = \"99.0.0\" }" + tail), "ok");
  // Annotation names are matched with their case, so this one is not recognised.
  EXPECT_EQ(checkHeader("@moduleinfo { minVylVersion = \"99.0.0\" }" + tail), "ok");
  EXPECT_EQ(checkHeader("@ModuleInfo" + tail), "ok");
  EXPECT_EQ(checkHeader("@ModuleInfo { minVylVersion }" + tail), "ok");
  // Not plain version texts: a custom delimiter, an interpolation, a text that is no version.
  EXPECT_EQ(checkHeader("@ModuleInfo { minVylVersion = #\"99.0.0\"# }" + tail), "ok");
  // After C++ unescaping the module text holds `\(v)`, an interpolation whose value is not known
  // without evaluation.
  EXPECT_EQ(checkHeader("@ModuleInfo { minVylVersion = \"\\(v).0.0\" }" + tail), "ok");
  EXPECT_EQ(checkHeader("@ModuleInfo { minVylVersion = \"latest\" }" + tail), "ok");
  EXPECT_EQ(checkHeader("@ModuleInfo { minVylVersion = 9 }" + tail), "ok");
}

TEST(MinVylVersionCheckerTest, LastIdentifierOfTheAnnotationType) {
  // The body is broken on purpose, because the test takes its annotation from the partial module
  // of the parser error.
  std::u16string text = u"@a.`B` { }\nmodule m\nx = = 1";
  try {
    parser::Parser::parseModule(text);
    FAIL();
  } catch (const parser::ParserError& e) {
    auto annotations = e.partialModule()->getDecl()->getAnnotations();
    // Fatal on purpose: the next line indexes the first element.
    ASSERT_EQ(annotations.size(), 1u);
    // Of the qualified name only the part after the last dot is returned, without its backquotes.
    EXPECT_EQ(MinVylVersionChecker::getLastIdText(annotations[0]->getType()), u"B");
  }
}

}  // namespace
}  // namespace vyl::core::contexttest
