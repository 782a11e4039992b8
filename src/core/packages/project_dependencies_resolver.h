// `ProjectDependenciesResolver`: a project's declared dependencies resolved to one version per major version, for the lock file.
#pragma once

#include <ostream>
#include <string>
#include <unordered_map>
#include <unordered_set>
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
  std::unordered_map<CanonicalPackageUri, size_t, CanonicalPackageUriHash> resolvedIndex_;  // position in `resolved_`
  std::unordered_map<PackageUri, std::string, PackageUriHash> visited_;  // with the computed metadata checksum
  std::unordered_set<util::Uri, util::UriHash> walkedLocals_;  // by project file URI
};

}  // namespace vyl::core::packages
