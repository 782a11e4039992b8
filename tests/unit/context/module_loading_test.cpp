// Loading modules end to end in a real context: imports, kept failures, syntax errors under the version check, bad URIs at the import, resources.
#include <gtest/gtest.h>

#include "evaluation_fixture.h"
#include "core/runtime/identifier.h"
#include "core/runtime/member_key.h"
#include "core/runtime/module_info.h"
#include "core/runtime/vm_bytes.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_string.h"
#include "core/version.h"

namespace vyl::core::contexttest {
namespace {

using namespace vyl::core::runtime;

// Loads small modules end to end in a real evaluation context and checks the values, error
// messages and source positions that come out. A test registers texts with add, which makes them
// importable from one another, and then evaluates a property with read. That method turns an
// evaluation error into text and keeps the exception, from which where takes the position. So a
// call of where has to follow the failing read it is about.
class ModuleLoadingTest : public ::testing::Test {
 protected:
  std::string add(const std::string& name, const std::string& text) {
    std::string uri = "file:///test/" + name + ".vyl";
    ctx.addSource(uri, text);
    return uri;
  }
  // An evaluation error raised by the property escapes from here. Only read catches it, so a test
  // that calls this directly expects the property to succeed.
  Value property(VmTyped* module, const char* name) {
    return VmUtils::readMember(module, MemberKey(Identifier::get(std::string_view(name))));
  }
  // The text of property `name` of module `uri` (a String or an Int), or "error: " and the message.
  std::string read(const std::string& uri, const char* name = "x") {
    // Loading and reading share one try, so a module that cannot be built and a property that
    // fails both end as "error: " text.
    try {
      Value v = property(ctx.load(uri), name);
      if (v.isInt()) return std::to_string(v.asInt());
      if (v.isString()) return v.asString()->toUtf8();
      return "(other)";
    } catch (const VmException& e) {
      // The copy outlives the handler. A later read that succeeds does not reset it, so it stays
      // the last failure, not the outcome of the last read.
      lastError = e;
      return "error: " + messageOf(e);
    }
  }
  // "line:column" of the last error in its source, or "-".
  std::string where() const {
    const SourceSection& s = lastError->sourceSection();
    if (!s.isAvailable()) return "-";
    return s.source()->uri() + ":" + std::to_string(s.startLine()) + ":" + std::to_string(s.startColumn());
  }

  EvaluationContext ctx;
  std::optional<VmException> lastError;
};

TEST_F(ModuleLoadingTest, ImportsLoadEachModuleOncePerContext) {
  add("lib", "y = 41\n");
  std::string a = add("a", "import \"lib.vyl\"\nx = lib.y\n");
  // b reaches lib by two routes, its own import and the one inside a. The value travels from lib.y
  // through a.x to b.x, hence 41.
  std::string b = add("b", "import \"lib.vyl\"\nimport \"a.vyl\"\nx = a.x\n");
  EXPECT_EQ(read(b), "41");
  VmTyped* lib = ctx.load("file:///test/lib.vyl");
  MemberKey importMember(Identifier::property(u"lib", true));  // imports are local members
  // Compares object addresses, not contents: both importers and the direct request must hold the
  // same module object, which an equal second copy would not satisfy.
  EXPECT_EQ(VmUtils::readMember(ctx.load(a), importMember).heap(), lib);
  EXPECT_EQ(VmUtils::readMember(ctx.load(b), importMember).heap(), lib);
  ModuleInfo* info = lib->getModuleInfo();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->getModuleName(), "lib");
  EXPECT_EQ(info->getModuleKey()->getUri().toString(), "file:///test/lib.vyl");
  EXPECT_FALSE(info->isAmend());
}

TEST_F(ModuleLoadingTest, TheBaseModuleBelongsToItsContext) {
  VmTyped* base = ctx.load("vyl:base");
  EXPECT_EQ(ctx.load("vyl:base"), base);
  EXPECT_EQ(baseClass(BaseModule::ClassId::Any)->getModule(), base);
  std::string m = add("m", "x = 1\n");
  VmTyped* first = ctx.load(m);
  {
    EvaluationContext other;
    // The URI and the text are the same as in the outer context, so a different object can only
    // mean that the two contexts keep their modules apart.
    other.addSource(m, "x = 1\n");
    EXPECT_NE(other.load("vyl:base"), base);  // nested: the inner context is current
    EXPECT_NE(other.load(m), first);
  }
  // baseClass takes no context argument and follows the current one, so once the inner context is
  // gone it has to find the outer base module again.
  EXPECT_EQ(baseClass(BaseModule::ClassId::Any)->getModule(), base);
}

TEST_F(ModuleLoadingTest, AFailedModuleFailsTheSameWayForEveryImporter) {
  add("broken", "y = throw(\"no\")\nz = 1 +\n");
  std::string a = add("a", "import \"broken.vyl\"\nx = broken.z\n");
  std::string b = add("b", "import \"broken.vyl\"\nx = broken.z\n");
  std::string first = read(a);
  // Without this check, two importers that both succeeded with the same value would also pass the
  // comparison below.
  EXPECT_TRUE(first.starts_with("error: ")) << first;
  EXPECT_EQ(read(b), first);
}

TEST_F(ModuleLoadingTest, SyntaxErrorsAreReportedUnlessTheHeaderNeedsANewerVersion) {
  std::string plain = add("plain", "x = = 1\n");
  EXPECT_TRUE(read(plain).starts_with("error: ")) << read(plain);
  // In "x = = 1" the second equals sign, the first token that cannot stand there, is at column 5.
  EXPECT_EQ(where(), plain + ":1:5");
  // The text has no module clause, so the name comes from the last part of the URI.
  EXPECT_EQ(lastError->memberName(), "plain");

  std::string newer = add("newer", "@ModuleInfo { minVylVersion = \"99.0.0\" }\nmodule newer\nx = = 1\n");
  EXPECT_EQ(read(newer), "error: Module `newer` requires Vyl version 99.0.0 or higher, but your Vyl version is " +
                             Version::current().toString() + ".");
  EXPECT_EQ(where(), "-");  // asked for directly, not imported

  // The required version equals the running one. That satisfies the requirement, so the syntax
  // error must show through instead of the version message.
  std::string current = add("current", "@ModuleInfo { minVylVersion = \"" + Version::current().toString() +
                                           "\" }\nmodule current\nx = = 1\n");
  EXPECT_EQ(where(), "-");
  EXPECT_NE(read(current).find("error: "), std::string::npos);
  EXPECT_EQ(read(current).find("requires Vyl version"), std::string::npos);
  // A version text that is no plain version does not hide the syntax error.
  std::string custom = add("custom", "@ModuleInfo { minVylVersion = #\"99.0.0\"# }\nmodule custom\nx = = 1\n");
  EXPECT_EQ(read(custom).find("requires Vyl version"), std::string::npos);
  EXPECT_EQ(where(), custom + ":3:5");

  // This module is reached only through an import, so the same kind of version error now has a
  // place to point at: the import clause in the importer, not the header that states the
  // requirement.
  add("newerLib", "@ModuleInfo { minVylVersion = \"99.1.0\" }\nmodule newerLib\nx = = 1\n");
  std::string importer = add("importer", "import \"newerLib.vyl\"\nx = newerLib.x\n");
  EXPECT_EQ(read(importer), "error: Module `newerLib` requires Vyl version 99.1.0 or higher, but your Vyl version is " +
                                Version::current().toString() + ".");
  EXPECT_EQ(where(), importer + ":1:1");  // located at the import
}

TEST_F(ModuleLoadingTest, AKeptFailureOfTheImportStandsAtEachLaterRequest) {
  // The version error stands at the import that loads the module; the kept failure stands at
  // whichever import meets it later, and at no place when the module is asked for directly.
  std::string newer = add("tooNew", "@ModuleInfo { minVylVersion = \"99.0.0\" }\nmodule tooNew\nx = 1\n");
  std::string first = add("firstImporter", "import \"tooNew.vyl\"\nx = tooNew.x\n");
  std::string second = add("secondImporter", "// second\nimport \"tooNew.vyl\"\nx = tooNew.x\n");
  std::string message = read(first);
  EXPECT_TRUE(message.find("requires Vyl version 99.0.0") != std::string::npos) << message;
  EXPECT_EQ(where(), first + ":1:1");
  EXPECT_EQ(read(second), message);
  EXPECT_EQ(where(), second + ":2:1");
  EXPECT_EQ(read(newer), message);
  EXPECT_EQ(where(), "-");
  // Asked again after a request that had no position, the first importer still gets its own: the
  // place shown to one requester must not stick to the kept failure.
  EXPECT_EQ(read(first), message);
  EXPECT_EQ(where(), first + ":1:1");
}

TEST_F(ModuleLoadingTest, BadImportUrisAreEvaluationErrorsAtTheImport) {
  // x does not use the import, yet reading it fails, because the bad URI already stops the module
  // from being built.
  std::string modulePath = add("mp", "import \"modulepath:foo\"\nx = 1\n");
  // Checked while the module is built, so the error is not located.
  EXPECT_EQ(read(modulePath), "error: Module URI `modulepath:foo` has invalid syntax.");
  ASSERT_TRUE(lastError);
  EXPECT_FALSE(lastError->isBug());
  EXPECT_EQ(hintOf(*lastError), "Module URI `modulepath:foo` is missing a `/` after `modulepath:`.");
  // An import expression resolves when it runs, at the import.
  std::string expression = add("expr", "x = import(\"modulepath:foo\")\n");
  EXPECT_EQ(read(expression), "error: Module URI `modulepath:foo` has invalid syntax.");
  // The import expression starts at column 5, after "x = ".
  EXPECT_EQ(where(), expression + ":1:5");

  std::string missing = add("missing", "import \"nope.vyl\"\nx = nope.y\n");
  EXPECT_EQ(read(missing), "error: Cannot find module `file:///test/nope.vyl`.");
  EXPECT_EQ(where(), missing + ":1:1");

  std::string stdlib = add("stdlib", "import \"vyl:nosuch\"\nx = nosuch.y\n");
  EXPECT_TRUE(read(stdlib).starts_with("error: Cannot find standard library module `vyl:nosuch`."));
  EXPECT_EQ(where(), stdlib + ":1:1");

  std::string scheme = add("scheme", "import \"foo:bar\"\nx = 1\n");
  EXPECT_EQ(read(scheme), "error: No module loader is registered for module `foo:bar`.");
}

TEST_F(ModuleLoadingTest, ResourcesAreTextsOrResourceObjects) {
  TempDir tmp;
  // FF is not valid UTF-8, while C3 A9 encodes one character. The text view below therefore shows
  // a replacement character for FF, and the bytes keep it unchanged.
  tmp.write("data.txt", "h\xC3\xA9llo \xFF!");
  std::string m = add("res", "x = read(\"env:USER\")\ny = read?(\"env:NOPE\")\nf = read(\"" +
                                  tmp.uri("./data.txt").toString() + "\")\n");
  // Loaded directly instead of through read, which would give "(other)" for the null and for the
  // resource object.
  VmTyped* module = ctx.load(m);
  EXPECT_EQ(property(module, "x").asString()->toUtf8(), "tester");
  EXPECT_TRUE(property(module, "y").isNull());
  Value f = property(module, "f");
  auto* resource = f.dyn<VmTyped>();
  ASSERT_NE(resource, nullptr);
  EXPECT_EQ(resource->getVmClass(), baseClass(BaseModule::ClassId::Resource));
  util::Uri normalized = tmp.uri("./data.txt").normalize();
  EXPECT_EQ(property(resource, "uri").asString()->toUtf8(), normalized.toString());
  EXPECT_EQ(property(resource, "text").asString()->view(), u"h\u00e9llo \uFFFD!");
  auto* bytes = property(resource, "bytes").dyn<VmBytes>();
  ASSERT_NE(bytes, nullptr);
  // One byte for h, two for C3 A9, three for llo, then the space, FF and the exclamation mark:
  // nine, though the text has only eight characters.
  EXPECT_EQ(bytes->getLength(), 9);
  // The same resource object for the same normalised URI.
  Value again = ctx.context->getHolder().getResourceManager().read(normalized, nullptr);
  EXPECT_EQ(again.heap(), f.heap());
}

}  // namespace
}  // namespace vyl::core::contexttest
