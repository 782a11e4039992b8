// `ProjectDependencies`: the run-time map from a project's declared dependency names to the entries of its lock file.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/packages/declared_dependencies.h"
#include "core/packages/package_services.h"
#include "core/packages/project_deps.h"
#include "core/security_manager.h"

namespace vyl::core::module {
class ModuleKeyLookup;
}

namespace vyl::core::packages {

// One per evaluation context with a project. Reads the lock file on first use, through the
// context's module keys, and checks it against the declarations.
class ProjectDependencies final : public ProjectDependenciesManager {
 public:
  // `packageResolver` may be null when no package of the project is ever read.
  ProjectDependencies(DeclaredDependencies declared, module::ModuleKeyLookup* moduleResolver,
                      SecurityManager* securityManager, PackageResolver* packageResolver);

  const util::Uri& projectFileUri() const override { return declared_.projectFileUri; }
  const util::Uri& projectBaseUri() const override { return projectBaseUri_; }
  bool hasUri(const util::Uri& uri) const override;
  void ensureDependenciesInitialized() override;
  std::optional<Dependency> getDependency(const std::string& name) override;
  Dependency getResolvedDependency(const util::Uri& packageUri) override;
  bool isLocalPackage(const util::Uri& packageUri) override;
  std::map<std::string, Dependency> getDependenciesOfPackage(const util::Uri& packageUri) override;
  util::Uri resolveLocalAssetUri(const Dependency& dependency, const PackageAssetUri& asset) override;

  // The parsed lock file, read on the first call; a failure stores nothing.
  const ProjectDeps& getProjectDeps();
  // A package's own dependencies (from its metadata) mapped to lock-file entries, checked once.
  std::map<std::string, Dependency> getResolvedDependenciesForPackage(const PackageUri& packageUri,
                                                                      const RemoteDependencies& declared);

 private:
  using NameMap = std::map<std::string, Dependency>;
  using NameMaps = std::unordered_map<PackageUri, NameMap, PackageUriHash>;
  NameMap buildForProject(const DeclaredDependencies& declared, const ProjectDeps& deps);
  void initializeLocal(const DeclaredDependencies& local, const ProjectDeps& deps, NameMaps& into);
  const NameMap* findLocal(const util::Uri& packageUri);

  DeclaredDependencies declared_;
  util::Uri projectBaseUri_;
  module::ModuleKeyLookup* moduleResolver_;
  SecurityManager* securityManager_;
  PackageResolver* packageResolver_;

  std::recursive_mutex lock_;
  std::optional<ProjectDeps> projectDeps_;
  std::optional<NameMap> myDependencies_;
  NameMaps localPackageDependencies_;
  NameMaps packageDependencies_;
};

}  // namespace vyl::core::packages
