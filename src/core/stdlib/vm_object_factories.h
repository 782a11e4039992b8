// `VmObjectFactories`: the shared factories of objects that several modules make, such as the
// `vyl.semver#Version` objects of a version record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/stdlib/vm_object_factory.h"

namespace vyl::core::stdlib {

// A semantic version: three numbers, and the pre-release and build parts when present.
struct SemanticVersion {
  int32_t major = 0;
  int32_t minor = 0;
  int32_t patch = 0;
  std::optional<std::string> preRelease;
  std::optional<std::string> build;
};

class VmObjectFactories {
 public:
  VmObjectFactories() = delete;
  // `major`, `minor` and `patch` (Ints), `preRelease` and `build` (strings or null).
  static const VmObjectFactory& versionFactory();
  static Ref<runtime::VmTyped> createVersion(const SemanticVersion& version);
};

}  // namespace vyl::core::stdlib
