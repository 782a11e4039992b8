// `ProjectDependenciesResolver`: a project's declared dependencies resolved to one version per major version, for the lock file.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "core/packages/package_services.h"
#include "core/packages/project.h"
#include "core/packages/project_deps.h"

namespace vyl::core::packages {

// Used once per project: `resolve` walks every remote package (through its metadata) and every
// local project, keeping the highest version of each major version.
class ProjectDependenciesResolver {
 public:
  ProjectDependenciesResolver(const Project& project, PackageResolver& packageResolver, std::ostream& logWriter)
      : project_(project), packageResolver_(packageResolver), log_(logWriter) {}

  // Failures of the package resolver, and a declared checksum that differs from the computed
  // one, are VylException.
  ProjectDeps resolve();

 private:
  void buildResolvedDependencies(const DeclaredDependencies& declared);
  void resolveLocal(const DeclaredDependencies& local);
  void resolveRemote(const PackageUri& uri, const std::optional<Checksums>& declaredChecksums);
  void updateDependency(const Dependency& dependency);

  const Project& project_;
  PackageResolver& packageResolver_;
  std::ostream& log_;
  ProjectDeps::Entries resolved_;
  std::vector<std::pair<PackageUri, std::string>> visited_;  // with the computed metadata checksum
};

}  // namespace vyl::core::packages
