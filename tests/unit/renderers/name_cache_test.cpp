// The renderers' cache of written property names: every name gets its own text back, however
// many names share its slots.
#include "core/stdlib/name_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vyl::core::stdlib {
namespace {

TEST(NameCache, EveryNameGetsItsOwnTextAcrossEvictions) {
  std::vector<const runtime::Identifier*> names;
  for (int i = 0; i < 1000; ++i) names.push_back(runtime::Identifier::get("cached_name_" + std::to_string(i)));
  NameCache cache;
  int made = 0;
  auto textOf = [&](const runtime::Identifier* name) {
    return cache.get(name, [&](std::string& text) {
      ++made;
      text = "<" + name->toString() + ">";
    });
  };
  // The few names of one object are made once and then always found.
  for (int pass = 0; pass < 3; ++pass)
    for (int i = 0; i < 8; ++i) EXPECT_EQ(textOf(names[i]), "<cached_name_" + std::to_string(i) + ">");
  EXPECT_EQ(made, 8);
  // Far more names than slots: texts stay right when names take each other's slots.
  for (int pass = 0; pass < 2; ++pass)
    for (size_t i = 0; i < names.size(); ++i) ASSERT_EQ(textOf(names[i]), "<" + names[i]->toString() + ">") << i;
}

}  // namespace
}  // namespace vyl::core::stdlib
