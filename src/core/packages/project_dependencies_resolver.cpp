// Resolving a project's dependencies: remote packages through their metadata, then local projects, the highest version per major version winning.
#include "core/packages/project_dependencies_resolver.h"

#include "core/http/http_client.h"
#include "core/packages/dependency_metadata.h"
#include "core/runtime/error_messages.h"
#include "core/runtime/stack_guard.h"
#include "core/security_manager.h"
#include "core/util/host_errors.h"
#include "core/util/io_errors.h"
#include "core/util/io_utils.h"
#include "core/vyl_exception.h"

namespace vyl::core::packages {

namespace fs = std::filesystem;
using runtime::ErrorMessages;

namespace {

Version versionOf(const Dependency& d) { return PackageUri(d.packageUri).version(); }

[[noreturn]] void checksumMismatch(const PackageUri& uri, const std::string& computed, const std::string& declared) {
  throw VylException(ErrorMessages::create("invalidDeclaredChecksum", {uri.getDisplayName(), computed, declared}));
}

}  // namespace

ProjectDeps ProjectDependenciesResolver::resolve() {
  // The walk nests as deep as the chain of local projects, which loading the project followed
  // on a large stack; the caller's stack would overflow for a chain of a few thousand.
  runtime::StackGuard::runWithLargeStack([&] { buildResolvedDependencies(project_.dependencies); });
  for (const auto& [name, local] : project_.dependencies.localDependencies) {
    auto found = resolvedIndex_.find(CanonicalPackageUri::fromPackageUri(*local->myPackageUri));
    if (found == resolvedIndex_.end()) continue;
    const Dependency& entry = resolved_[found->second].second;
    if (!entry.isLocal) {
      log_ << "WARN: local dependency `" << local->myPackageUri->getDisplayName()
           << "` was overridden to remote dependency `" << PackageUri(entry.packageUri).getDisplayName() << "`.\n";
    }
  }
  if (!log_) throw util::UncheckedIoError("Cannot write warnings", nullptr);
  return ProjectDeps(std::move(resolved_));
}

void ProjectDependenciesResolver::buildResolvedDependencies(const DeclaredDependencies& declared) {
  for (const auto& [name, remote] : declared.remoteDependencies) {
    resolveRemote(remote.packageUri.toProjectPackageUri(), remote.checksums);
  }
  for (const auto& [name, local] : declared.localDependencies) resolveLocal(*local);
}

void ProjectDependenciesResolver::resolveLocal(const DeclaredDependencies& local) {
  // A local project reached along several paths records the same entry and walks the same
  // dependencies each time; walking it once keeps a diamond of local projects from doubling
  // the work per level.
  if (!walkedLocals_.insert(local.projectFileUri).second) return;
  fs::path dir = Project::directoryOf(local.projectFileUri);
  fs::path base = Project::directoryOf(project_.projectFileUri);
  fs::path relative = util::IoUtils::relativize(dir, base);
  updateDependency(Dependency{local.myPackageUri->toProjectPackageUri().uri(), true, std::nullopt,
                              util::IoUtils::toNormalizedPathString(relative)});
  buildResolvedDependencies(local);
}

void ProjectDependenciesResolver::resolveRemote(const PackageUri& uri, const std::optional<Checksums>& declaredChecksums) {
  if (auto visited = visited_.find(uri); visited != visited_.end()) {
    // A second declaration of a visited package is held to the checksum computed the first
    // time, so a wrong pin anywhere in the graph is reported.
    const std::string& computed = visited->second;
    if (declaredChecksums && declaredChecksums->sha256 != computed) checksumMismatch(uri, computed, declaredChecksums->sha256);
    return;
  }
  std::pair<std::shared_ptr<const DependencyMetadata>, Checksums> found;
  try {
    found = packageResolver_.getDependencyMetadataAndComputeChecksum(uri);
  } catch (const PackageLoadError& e) {
    throw VylException(e.what(), std::current_exception());
  } catch (const util::IoError& e) {
    throw VylException(e.what(), std::current_exception());
  } catch (const SecurityManagerException& e) {
    throw VylException(e.what(), std::current_exception());
  } catch (const http::HttpClientException& e) {
    // a CA certificate file that is missing or unreadable, a redirect that cannot be followed
    throw VylException(e.what(), std::current_exception());
  } catch (const util::IllegalArgumentError& e) {
    // a package whose decoded path makes no metadata address (`%20` in it)
    throw VylException(e.message(), std::current_exception());
  }
  const auto& [metadata, computed] = found;
  if (declaredChecksums && declaredChecksums->sha256 != computed.sha256) {
    checksumMismatch(uri, computed.sha256, declaredChecksums->sha256);
  }
  updateDependency(Dependency{uri.uri(), false, computed, {}});
  visited_.emplace(uri, computed.sha256);
  for (const auto& [name, dependency] : metadata->dependencies) {
    resolveRemote(dependency.packageUri.toProjectPackageUri(), dependency.checksums);
  }
}

void ProjectDependenciesResolver::updateDependency(const Dependency& dependency) {
  CanonicalPackageUri key = CanonicalPackageUri::fromPackageUri(PackageUri(dependency.packageUri));
  auto [found, added] = resolvedIndex_.emplace(key, resolved_.size());
  if (added) {
    resolved_.emplace_back(std::move(key), dependency);
    return;
  }
  Dependency& entry = resolved_[found->second].second;
  if (versionOf(entry).compareTo(versionOf(dependency)) < 0) entry = dependency;
}

}  // namespace vyl::core::packages
