// The release description and the embedded standard library.
#include <gtest/gtest.h>

#include "core/release.h"
#include "core/stdlib/stdlib_sources.h"

using namespace vyl::core;

TEST(Release, VersionInfoIsBannerOfVersionOsAndFlavor) {
  const Release& r = Release::current();
  EXPECT_EQ(r.version, "0.32.2");
  EXPECT_EQ(r.flavor, "native");
  EXPECT_EQ(r.versionInfo, "Vyl " + r.version + " (" + r.os + ", " + r.flavor + ")");
  EXPECT_EQ(r.commitId.size(), 7u);
}

TEST(StdlibSources, BaseModuleIsEmbedded) {
  auto base = stdlib::stdlibSource("base");
  ASSERT_TRUE(base.has_value());
  EXPECT_NE(base->find("module vyl.base"), std::string_view::npos);
  EXPECT_FALSE(stdlib::stdlibSource("nosuchmodule").has_value());
}
