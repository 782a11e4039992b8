// `BaseModuleMembers`: which names the base module declares, for name resolution at build time.
#pragma once

#include <string_view>

namespace vyl::core::runtime {

// Exact, case-sensitive membership in two fixed name sets, without looking at the base module
// object or evaluating anything (a test keeps them in step with the base module's source).
class BaseModuleMembers {
 public:
  // Whether the base module declares a method of that name (`List`, `Pair`, `TODO`, ...).
  static bool hasMethod(std::u16string_view name);
  // Whether it declares a property, class or type alias of that name (`Int`, `NaN`, ...).
  static bool hasProperty(std::u16string_view name);
};

}  // namespace vyl::core::runtime
