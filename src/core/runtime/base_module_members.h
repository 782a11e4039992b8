// `BaseModuleMembers`: which names the base module declares, for name resolution at build time.
#pragma once

#include <string_view>

namespace vyl::core::runtime {

// Read from the base module's own source (the embedded `vyl:base`) on first use, so the tables
// never drift from the module they describe.
class BaseModuleMembers {
 public:
  // Whether the base module declares a method of that name (`List`, `Pair`, `TODO`, ...).
  static bool hasMethod(std::u16string_view name);
  // Whether it declares a property, class or type alias of that name (`Int`, `NaN`, ...).
  static bool hasProperty(std::u16string_view name);
};

}  // namespace vyl::core::runtime
