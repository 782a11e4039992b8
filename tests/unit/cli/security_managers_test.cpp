// The standard security manager: allow-lists, root directory, trust levels and the builder.
#include <gtest/gtest.h>

#include "cli_process.h"
#include "core/security_managers.h"

namespace vyl::cli::test {

using core::SecurityManagerException;
using core::UriPattern;
using core::util::Uri;
namespace SM = core::SecurityManagers;

namespace {

bool refusesModule(core::SecurityManager& m, const std::string& uri) {
  try {
    m.checkResolveModule(Uri::parse(uri));
    return false;
  } catch (const SecurityManagerException&) {
    return true;
  }
}

bool refusesResource(core::SecurityManager& m, const std::string& uri) {
  try {
    m.checkReadResource(Uri::parse(uri));
    return false;
  } catch (const SecurityManagerException&) {
    return true;
  }
}

}  // namespace

TEST(SecurityManagersTest, DefaultAllowLists) {
  auto m = SM::defaultManager();
  EXPECT_TRUE(refusesModule(*m, "http://example.com/a.vyl"));
  EXPECT_FALSE(refusesModule(*m, "https://example.com/a.vyl"));
  EXPECT_TRUE(refusesModule(*m, "env:HOME"));
  EXPECT_TRUE(refusesResource(*m, "vyl:base"));
  EXPECT_TRUE(refusesResource(*m, "repl:text"));
  EXPECT_FALSE(refusesResource(*m, "env:HOME"));
  try {
    m->checkResolveModule(Uri::parse("http://x/a.vyl"));
  } catch (const SecurityManagerException& e) {
    EXPECT_STREQ(e.what(),
                 "Refusing to load module `http://x/a.vyl` because it does not match any entry in the module allowlist "
                 "(`--allowed-modules`).");
  }
}

TEST(SecurityManagersTest, PatternsMatchAtTheStart) {
  auto m = SM::standard({UriPattern::compile("file:///a/")}, {}, SM::getDefaultTrustLevel, std::nullopt);
  EXPECT_FALSE(refusesModule(*m, "file:///a/x.vyl"));
  EXPECT_TRUE(refusesModule(*m, "file:///b/file:///a/x.vyl"));
  EXPECT_TRUE(refusesResource(*m, "file:///a/x.vyl"));  // an empty list refuses everything
}

// An entry matches what its text matches as a `Regex`, also where the group's lazy or possessive
// loop may take an iteration that matches nothing (the engine's own form of such a loop never
// ends one, and these entries refused every URI).
TEST(SecurityManagersTest, PatternsWithLoopsOverGroupsThatMayMatchNothing) {
  for (const char* text : {"(a?)++file:", "(?:a??)*?file:", "(b*)+?file:///a/"}) {
    auto m = SM::standard({UriPattern::compile(text)}, {}, SM::getDefaultTrustLevel, std::nullopt);
    EXPECT_FALSE(refusesModule(*m, "file:///a/x.vyl")) << text;
    EXPECT_TRUE(refusesModule(*m, "https://a/file:///a/x.vyl")) << text;
  }
}

TEST(SecurityManagersTest, RootDirectory) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "r");
  std::filesystem::create_directories(dir.path() / "etc");
  std::filesystem::create_directory_symlink(dir.path() / "etc", dir.path() / "r" / "link");
  dir.write("etc/x.vyl", "");
  auto m = SM::standard(SM::defaultAllowedModules(), SM::defaultAllowedResources(), SM::getDefaultTrustLevel,
                        dir.path() / "r");
  std::string root = "file://" + dir.path().string();
  EXPECT_FALSE(refusesModule(*m, root + "/r/a.vyl"));
  EXPECT_TRUE(refusesModule(*m, root + "/r/../etc/x.vyl"));
  EXPECT_TRUE(refusesModule(*m, root + "/r/link/x.vyl"));
  EXPECT_TRUE(refusesModule(*m, root + "/rx/a.vyl"));  // not under /r, element by element
  EXPECT_FALSE(refusesModule(*m, "jar:" + root + "/r/lib.zip!/a.vyl"));
  EXPECT_TRUE(refusesModule(*m, "jar:" + root + "/etc/lib.zip!/a.vyl"));
  // An archive named by a relative reference locates no file: refused under a root directory,
  // left to the module key (which fails to open it) without one.
  EXPECT_TRUE(refusesModule(*m, "jar:lib.zip!/a.vyl"));
  EXPECT_TRUE(refusesResource(*m, "jar:!/a.vyl"));
  EXPECT_TRUE(refusesResource(*m, "jar:x:"));  // wraps no URI at all
  auto open = SM::standard({UriPattern::compile("jar:")}, {}, SM::getDefaultTrustLevel, std::nullopt);
  EXPECT_FALSE(refusesModule(*open, "jar:lib.zip!/a.vyl"));
  EXPECT_FALSE(refusesModule(*open, "jar:x:"));
  try {
    m->checkReadResource(Uri::parse(root + "/etc/x"));
    FAIL();
  } catch (const SecurityManagerException& e) {
    EXPECT_EQ(std::string(e.what()), "Refusing to read resource `" + root +
                                         "/etc/x` because it is not within the root directory (`--root-dir`).");
  }
  // A root directory that does not exist yet is compared in its absolute form.
  auto later = SM::standard(SM::defaultAllowedModules(), {}, SM::getDefaultTrustLevel, dir.path() / "new");
  EXPECT_FALSE(refusesModule(*later, root + "/new/a.vyl"));
  // The empty path (a create request may send one) is the current directory.
  EXPECT_EQ(SM::Standard::normalizePath(std::filesystem::path()), std::filesystem::canonical("."));
}

TEST(SecurityManagersTest, ArchivesAreJudgedByTheirOwnLocation) {
  // The reader opens the archive named before the first "!/", following links: a link under
  // the root directory to an archive elsewhere leads outside, whatever entry is asked for.
  TempDir dir;
  dir.write("etc/lib.zip", "");
  dir.write("r/real zip.zip", "");
  std::filesystem::create_symlink(dir.path() / "etc" / "lib.zip", dir.path() / "r" / "lib.zip");
  std::filesystem::create_directories(dir.path() / "r" / "a!");
  std::filesystem::create_symlink(dir.path() / "etc" / "lib.zip", dir.path() / "r" / "a!" / "b.zip");
  auto m = SM::standard(SM::defaultAllowedModules(), SM::defaultAllowedResources(), SM::getDefaultTrustLevel,
                        dir.path() / "r");
  std::string r = "jar:file://" + dir.path().string() + "/r/";
  EXPECT_TRUE(refusesModule(*m, r + "lib.zip!/a.vyl"));
  EXPECT_TRUE(refusesResource(*m, r + "lib.zip!/d/b.txt"));
  // "%21" is no separator for the reader, which opens the archive "a!/b.zip".
  EXPECT_TRUE(refusesModule(*m, r + "a%21/b.zip!/a.vyl"));
  EXPECT_FALSE(refusesModule(*m, r + "real%20zip.zip!/a.vyl"));
  EXPECT_FALSE(refusesModule(*m, r + "real%20zip.zip!/sub/lib.zip!/a.vyl"));
}

TEST(SecurityManagersTest, RootDirectoryInAnyCaseOfTheScheme) {
  // The readers take "FILE:" and "JAR:" as "file:" and "jar:"; an allow-list that lets them
  // through (".*") must still meet the root directory.
  TempDir dir;
  dir.write("etc/lib.zip", "");
  dir.write("etc/x.vyl", "");
  std::filesystem::create_directories(dir.path() / "r");
  auto m = SM::standard({UriPattern::compile(".*")}, {UriPattern::compile(".*")}, SM::getDefaultTrustLevel,
                        dir.path() / "r");
  std::string d = dir.path().string();
  for (const char* scheme : {"jar:FILE://", "JAR:file://", "Jar:File://"}) {
    EXPECT_TRUE(refusesModule(*m, scheme + d + "/etc/lib.zip!/a.vyl")) << scheme;
    EXPECT_TRUE(refusesResource(*m, scheme + d + "/etc/lib.zip!/a.txt")) << scheme;
    EXPECT_FALSE(refusesModule(*m, scheme + d + "/r/lib.zip!/a.vyl")) << scheme;
  }
  EXPECT_TRUE(refusesModule(*m, "FILE://" + d + "/etc/x.vyl"));
  EXPECT_TRUE(refusesResource(*m, "File://" + d + "/etc/x.vyl"));
  EXPECT_THROW(m->resolveSecurePath(Uri::parse("FILE://" + d + "/etc/x.vyl"), false), SecurityManagerException);
}

TEST(SecurityManagersTest, TrustLevels) {
  EXPECT_EQ(SM::getDefaultTrustLevel(Uri::parse("repl:text")), 40);
  EXPECT_EQ(SM::getDefaultTrustLevel(Uri::parse("file:///a.vyl")), 30);
  EXPECT_EQ(SM::getDefaultTrustLevel(Uri::parse("file://host/a.vyl")), 10);
  EXPECT_EQ(SM::getDefaultTrustLevel(Uri::parse("jar:nested:/a.jar!/b")), 20);
  EXPECT_EQ(SM::getDefaultTrustLevel(Uri::parse("jar:file:///a.zip!/b.vyl")), 30);
  EXPECT_EQ(SM::getDefaultTrustLevel(Uri::parse("modulepath:/a.vyl")), 20);
  EXPECT_EQ(SM::getDefaultTrustLevel(Uri::parse("vyl:base")), 0);
  EXPECT_EQ(SM::getDefaultTrustLevel(Uri::parse("https://x/a.vyl")), 10);
  auto m = SM::defaultManager();
  EXPECT_NO_THROW(m->checkImportModule(Uri::parse("file:///a.vyl"), Uri::parse("https://x/b.vyl")));
  try {
    m->checkImportModule(Uri::parse("https://x/b.vyl"), Uri::parse("file:///a.vyl"));
    FAIL();
  } catch (const SecurityManagerException& e) {
    EXPECT_STREQ(e.what(),
                 "Refusing to import module `file:///a.vyl` because importing module `https://x/b.vyl` has an "
                 "insufficient trust level.");
  }
}

TEST(SecurityManagersTest, TrustLevelsInAnyCaseOfTheScheme) {
  // The module keys open "FILE:" and "JAR:file:" as local files; ranked as unknown remote
  // schemes, they would let an https module import them.
  for (auto [uri, level] : {std::pair{"FILE:///a.vyl", 30}, {"File://host/a.vyl", 10}, {"JAR:file:///a.zip!/b.vyl", 30},
                            {"jar:FILE:///a.zip!/b.vyl", 30}, {"jar:NESTED:/a.jar!/b", 20}, {"ModulePath:/a.vyl", 20},
                            {"REPL:text", 40}, {"VYL:base", 0}}) {
    EXPECT_EQ(SM::getDefaultTrustLevel(Uri::parse(uri)), level) << uri;
  }
  auto m = SM::defaultManager();
  for (const char* local : {"FILE:///a.vyl", "JAR:file:///a.zip!/b.vyl", "jar:File:///a.zip!/b.vyl", "Modulepath:/a.vyl"}) {
    EXPECT_THROW(m->checkImportModule(Uri::parse("https://x/b.vyl"), Uri::parse(local)), SecurityManagerException)
        << local;
  }
}

TEST(SecurityManagersTest, TrustLevelsOfNestedJarUris) {
  // Each "jar:" is ranked by what it wraps, however deep: the innermost scheme decides, a
  // "nested:" at any depth counts 20, and a level whose text is no URI counts 10.
  std::string deep;
  for (int i = 0; i < 10000; ++i) deep += i % 3 == 0 ? "JaR:" : "jar:";
  for (auto [uri, level] : {std::pair{deep + "file:///a.zip!/b.vyl", 30},
                            {deep + "FILE:///a.zip!/b.vyl#f", 30},
                            {deep + "file://host/a.zip!/b.vyl", 10},
                            {deep + "nested:/a.jar!/b", 20},
                            {deep + "NeStEd:x", 20},
                            {deep + "modulepath:/a.vyl", 20},
                            {deep + "repl:text", 40},
                            {deep + "vyl:base", 0},
                            {deep + "https://x/a.vyl", 10},
                            {deep + "x_y:file:///a", 10},   // not a scheme
                            {deep + "jar:/file:///a", 10},  // wraps a relative reference
                            {deep + "jar:#file", 10},       // wraps nothing
                            {deep + "file:#frag", 10},
                            {std::string("jar:jar:repl:x#frag"), 40}}) {
    EXPECT_EQ(SM::getDefaultTrustLevel(Uri::parse(uri)), level) << uri.substr(uri.size() > 40 ? uri.size() - 40 : 0);
  }
  // A URI built from its parts is ranked by its text as well.
  EXPECT_EQ(SM::getDefaultTrustLevel(Uri::fromParts(std::string("jar"), "jar:file:///a b", std::nullopt)), 30);
}

TEST(SecurityManagersTest, Builder) {
  try {
    SM::StandardBuilder().build();
    FAIL();
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "No security manager set.");
  }
  auto m = SM::StandardBuilder().setAllowedModules({UriPattern::compile("vyl:")}).build();
  EXPECT_FALSE(refusesModule(*m, "vyl:base"));
  EXPECT_TRUE(refusesResource(*m, "env:X"));
  EXPECT_EQ(UriPattern::quote("foo:"), "\\Qfoo:\\E");
  EXPECT_TRUE(UriPattern::compile(UriPattern::quote("a.b:")).matchesPrefix("a.b:x"));
  EXPECT_FALSE(UriPattern::compile(UriPattern::quote("a.b:")).matchesPrefix("axb:x"));
}

}  // namespace vyl::cli::test
