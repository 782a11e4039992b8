// What module keys and resource readers need of packages and projects: asset URIs, the package resolver, project dependencies.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/module/path_element.h"
#include "core/util/uri.h"

namespace vyl::core::packages {

// A failure of package or project loading; its message is a bundle text already filled in.
class PackageLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The SHA-256 checksum pinned for a package (after "::" in its URI, or in the lock file).
struct Checksums {
  std::string sha256;
  bool operator==(const Checksums&) const = default;
};

// An asset inside a package: a `package:` or `projectpackage:` URI whose fragment is the path.
struct PackageAssetUri {
  util::Uri uri;                         // the whole URI
  util::Uri packageUri;                  // the URI without its fragment
  std::string assetPath;                 // the fragment, starting with "/"
  std::optional<Checksums> checksums;    // those written in the package URI
  std::string packageDisplayName;        // the package URI without its checksum part
};

// A dependency as the project resolved it: local (another project on disk) or remote.
struct Dependency {
  util::Uri packageUri;
  bool isLocal = false;
  std::optional<Checksums> checksums;  // of a remote dependency
};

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
