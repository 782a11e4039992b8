// What module keys and resource readers need of packages and projects: asset URIs, the package resolver, project dependencies.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/module/path_element.h"
#include "core/packages/package_uri.h"
#include "core/util/uri.h"

namespace vyl::core {
class SecurityManager;
}
namespace vyl::core::http {
class HttpClient;
}

namespace vyl::core::packages {

struct DependencyMetadata;

// A failure of package or project loading; its message is a bundle text already filled in.
class PackageLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "badHttpStatusCode": a package server answered with another status than 200.
class BadHttpStatusError : public PackageLoadError {
 public:
  BadHttpStatusError(const std::string& message, int statusCode) : PackageLoadError(message), statusCode_(statusCode) {}
  int statusCode() const { return statusCode_; }

 private:
  int statusCode_;
};

// An asset inside a package: a `package:` or `projectpackage:` URI whose fragment is the path.
struct PackageAssetUri {
  util::Uri uri;                         // the whole URI
  util::Uri packageUri;                  // the URI without its fragment
  std::string assetPath;                 // the fragment, starting with "/"
  std::optional<Checksums> checksums;    // those written in the package URI
  std::string packageDisplayName;        // the package URI without its checksum part
};

// Parses an asset URI: the package URI's rules, then a fragment that must be present and
// start with "/". Failures are UriSyntaxException.
PackageAssetUri parsePackageAssetUri(const util::Uri& uri);
// The asset URI of a path inside a package.
PackageAssetUri makePackageAssetUri(const PackageUri& packageUri, const std::string& assetPath);

// A dependency as the project resolved it: local (another project on disk) or remote.
struct Dependency {
  util::Uri packageUri;
  bool isLocal = false;
  std::optional<Checksums> checksums;  // of a remote dependency
  std::string path;                    // of a local one: its directory relative to the root project's

  bool operator==(const Dependency&) const = default;
  // "LocalDependency{path=..., packageUri=...}" or "RemoteDependency{checksums=..., packageUri=...}"
  std::string toString() const;
};

// A remote dependency as a project or a package's metadata declares it.
struct RemoteDependency {
  PackageUri packageUri;
  std::optional<Checksums> checksums;
  bool operator==(const RemoteDependency&) const = default;
  Dependency toDependency() const { return Dependency{packageUri.uri(), false, checksums, {}}; }
};

// Dependency name to dependency, in the order read or declared.
using RemoteDependencies = std::vector<std::pair<std::string, RemoteDependency>>;

// Downloads, caches and verifies packages. Implemented with the package subsystem.
class PackageResolver {
 public:
  virtual ~PackageResolver() = default;
  // Parses a package asset URI; a URI without fragment, with a relative fragment or with a
  // malformed package part throws UriSyntaxException.
  virtual PackageAssetUri parseAssetUri(const util::Uri& uri) = 0;
  // The dependencies that a package's metadata declares, verified against `checksums`.
  virtual std::map<std::string, Dependency> getDependencies(const util::Uri& packageUri,
                                                            const std::optional<Checksums>& checksums) = 0;
  // The asset's bytes; a directory gives its sorted listing (one name a line) when allowed,
  // else IoError "Is a directory"; a missing asset throws FileNotFoundError.
  virtual std::vector<uint8_t> getBytes(const PackageAssetUri& asset, bool allowDirectory,
                                        const std::optional<Checksums>& checksums) = 0;
  virtual bool hasElement(const PackageAssetUri& asset, const std::optional<Checksums>& checksums) = 0;
  virtual std::vector<module::PathElement> listElements(const PackageAssetUri& asset,
                                                        const std::optional<Checksums>& checksums) = 0;

  // The package's metadata, fetched and verified against `checksums` once, then cached.
  virtual std::shared_ptr<const DependencyMetadata> getDependencyMetadata(const PackageUri& packageUri,
                                                                          const std::optional<Checksums>& checksums) = 0;
  // Puts the package (and, unless `noTransitive`, its dependencies) into the cache.
  virtual void downloadPackage(const PackageUri& packageUri, const std::optional<Checksums>& checksums,
                               bool noTransitive) = 0;
  // The metadata and the SHA-256 of its bytes; uses no cache of this resolver.
  virtual std::pair<std::shared_ptr<const DependencyMetadata>, Checksums> getDependencyMetadataAndComputeChecksum(
      const PackageUri& packageUri) = 0;
  virtual void close() = 0;

  // A disk-cached resolver when `cacheDir` is given, else one that keeps packages in memory.
  static std::shared_ptr<PackageResolver> getInstance(std::shared_ptr<SecurityManager> securityManager,
                                                      std::shared_ptr<http::HttpClient> httpClient,
                                                      const std::optional<std::filesystem::path>& cacheDir);
};

// The current project's resolved dependencies. Implemented with the project subsystem.
class ProjectDependenciesManager {
 public:
  virtual ~ProjectDependenciesManager() = default;
  virtual const util::Uri& projectFileUri() const = 0;
  virtual const util::Uri& projectBaseUri() const = 0;
  // Whether the URI has the project's scheme and authority and lies under the project directory.
  virtual bool hasUri(const util::Uri& uri) const = 0;
  // Reads the lock file once; throws PackageLoadError or IoError.
  virtual void ensureDependenciesInitialized() = 0;
  // The resolved dependency declared under `name`, if any (after initialisation).
  virtual std::optional<Dependency> getDependency(const std::string& name) = 0;
  // The lock file's dependency for a package; none throws PackageLoadError "unresolvedProjectDependency".
  virtual Dependency getResolvedDependency(const util::Uri& packageUri) = 0;
  virtual bool isLocalPackage(const util::Uri& packageUri) = 0;
  // The dependencies visible from a package of the project, by name.
  virtual std::map<std::string, Dependency> getDependenciesOfPackage(const util::Uri& packageUri) = 0;
  // For a local dependency: the URI of the asset's file inside that project's directory.
  virtual util::Uri resolveLocalAssetUri(const Dependency& dependency, const PackageAssetUri& asset) = 0;
};

}  // namespace vyl::core::packages
