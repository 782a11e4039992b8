// `DeclaredDependencies`: the dependencies one project file declares, with those of its local projects.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/packages/package_services.h"
#include "core/packages/package_uri.h"
#include "core/util/uri.h"

namespace vyl::core::packages {

struct DeclaredDependencies {
  RemoteDependencies remoteDependencies;
  std::vector<std::pair<std::string, std::shared_ptr<const DeclaredDependencies>>> localDependencies;
  util::Uri projectFileUri;
  std::optional<PackageUri> myPackageUri;  // absent for the root project

  bool operator==(const DeclaredDependencies& o) const;
  std::string toString() const;
};

}  // namespace vyl::core::packages
