// The release description and the embedded standard library.
#include <gtest/gtest.h>

#include "core/release.h"
#include "core/stdlib/stdlib_sources.h"

using namespace vyl::core;

// Pins the release description carried by the build against literal values, then checks text
// forms, equality and hashes on hand-built values, and last looks up embedded module sources by
// name. The first test also ties fields to each other, for example the info text to the operating
// system, so those checks hold on different machines. The version literal recurs in several
// expectations, which have to change together when the version does.
TEST(Release, CurrentValuesOfThisBuild) {
  const Release& r = Release::current();
  EXPECT_EQ(r.version.toString(), "0.32.2");
  EXPECT_EQ(r.flavor, "native");
  EXPECT_EQ(r.versionInfo, "Vyl 0.32.2 (" + r.os + ", native)");
  EXPECT_EQ(r.os, Platform::current().operatingSystem.name + " " + Platform::current().operatingSystem.version);
  EXPECT_EQ(r.commitId.size(), 7u);
  EXPECT_EQ(r.sourceCode.version, "0.32.2");
  // The page address is the homepage, then "blob/", the version and a slash, then the given path;
  // the "#L12" fragment passes through as it is.
  EXPECT_EQ(r.sourceCode.getFilePage("stdlib/base.vyl#L12"), r.sourceCode.homepage + "blob/0.32.2/stdlib/base.vyl#L12");
  EXPECT_TRUE(r.documentation.homepage.ends_with("/0.32.2/"));
  ASSERT_EQ(r.standardLibrary.modules.size(), 23u);
  EXPECT_EQ(r.standardLibrary.modules.front(), "vyl:analyze");
  EXPECT_EQ(r.standardLibrary.modules[10], "vyl:vylbinary");
  EXPECT_EQ(r.standardLibrary.modules.back(), "vyl:yaml");
  // The addresses are compared, not the values: the current version must be the very object inside
  // the current release rather than an equal copy.
  EXPECT_EQ(&Version::current(), &r.version);
  EXPECT_EQ(Platform::current().language.version, "0.32.2");
}

TEST(Release, TextFormsEqualityAndHashes) {
  Platform p{{"0.32.2"}, {"GNU", "12"}, {"GNU", "12"}, {"Linux", "6.1"}, {"amd64"}};
  EXPECT_EQ(p.language.toString(), "Language[version=0.32.2]");
  EXPECT_EQ(p.toString(),
            "Platform[language=Language[version=0.32.2], runtime=Runtime[name=GNU, version=12], "
            "virtualMachine=VirtualMachine[name=GNU, version=12], operatingSystem=OperatingSystem[name=Linux, "
            "version=6.1], processor=Processor[architecture=amd64]]");
  // h = 31 * h + field hash, from 0; a text's hash is the UTF-16 polynomial hash.
  auto text = [](std::u16string_view s) {
    // Unsigned arithmetic wraps on overflow, which signed arithmetic may not do; the cast to
    // int32_t comes last. For "ab" the loop gives 31 * 97 + 98 = 3105.
    uint32_t h = 0;
    for (char16_t c : s) h = 31 * h + c;
    return h;
  };
  EXPECT_EQ(p.processor.hashCode(), static_cast<int32_t>(text(u"amd64")));
  // With two fields the formula unrolls to 31 * (31 * 0 + name) + version, so the order of the
  // fields matters.
  EXPECT_EQ(p.runtime.hashCode(), static_cast<int32_t>(31 * text(u"GNU") + text(u"12")));
  Platform q = p;
  EXPECT_EQ(p, q);
  EXPECT_EQ(p.hashCode(), q.hashCode());
  q.operatingSystem.version = "6.2";
  EXPECT_NE(p, q);
  // Unequal values may in general share a hash. By the formula above these cannot: "6.1" and "6.2"
  // hash one apart, and the processor hashed afterwards turns that into a difference of 31.
  EXPECT_NE(p.hashCode(), q.hashCode());

  Release r{Version::parse("1.2.3-rc.1+b5"), "Linux 6.1", "native", "Vyl 1.2.3-rc.1+b5 (Linux 6.1, native)", "abcdef0",
            {"https://example.com/src/", "1.2.3"}, {"https://example.com/docs/1.2.3/"}, {{"vyl:a", "vyl:b"}}};
  EXPECT_EQ(r.toString(),
            "Release[version=1.2.3-rc.1+b5, os=Linux 6.1, flavor=native, versionInfo=Vyl 1.2.3-rc.1+b5 (Linux 6.1, "
            "native), commitId=abcdef0, sourceCode=SourceCode[homepage=https://example.com/src/, version=1.2.3], "
            "documentation=Documentation[homepage=https://example.com/docs/1.2.3/], "
            "standardLibrary=StandardLibrary[modules=[vyl:a, vyl:b]]]");
  // The module set compares and hashes as a set; the version by its own equality (no build part).
  Release s = r;
  s.standardLibrary.modules = {"vyl:b", "vyl:a"};
  // Only the parsed version changes here. `versionInfo` is still the text copied from `r`, so it
  // doesn't make the two releases differ.
  s.version = Version::parse("1.2.3-rc.1+other");
  EXPECT_EQ(r, s);
  EXPECT_EQ(r.hashCode(), s.hashCode());
  // The module hashes are added without the factor 31, which is what makes the result independent
  // of their order.
  EXPECT_EQ(r.standardLibrary.hashCode(), static_cast<int32_t>(text(u"vyl:a") + text(u"vyl:b")));
  s.standardLibrary.modules = {"vyl:a", "vyl:c"};
  EXPECT_NE(r, s);
  // Copying `r` again undoes the module change, so the commit id is the only difference left.
  s = r;
  s.commitId = "abcdef1";
  EXPECT_NE(r, s);
  EXPECT_NE(r.hashCode(), s.hashCode());
}

TEST(StdlibSources, BaseModuleIsEmbedded) {
  auto base = stdlib::stdlibSource("base");
  // The next check looks inside the optional, so the test must stop here when the lookup finds
  // nothing.
  ASSERT_TRUE(base.has_value());
  EXPECT_NE(base->find("module vyl.base"), std::string_view::npos);
  EXPECT_FALSE(stdlib::stdlibSource("nosuchmodule").has_value());
}
