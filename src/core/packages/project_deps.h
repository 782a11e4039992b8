// `ProjectDeps`: the lock file `VylProject.deps.json`, a project's resolved dependencies by canonical package URI.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/packages/package_services.h"
#include "core/packages/package_uri.h"

namespace vyl::core::packages {

class ProjectDeps {
 public:
  using Entries = std::vector<std::pair<CanonicalPackageUri, Dependency>>;  // insertion order, keys distinct

  ProjectDeps() = default;
  explicit ProjectDeps(Entries entries);

  // Fails with the Json::JsonParseException family, or PackageLoadError
  // "unsupportedProjectDepsVersion" for a schema version other than 1 (tested first).
  static ProjectDeps parse(std::string_view utf8Text);
  // The whole file, ending in a line feed.
  std::string write() const;

  const Dependency* get(const CanonicalPackageUri& uri) const;
  const Entries& entries() const { return entries_; }
  // Same entries, in any order.
  bool operator==(const ProjectDeps& o) const;
  std::string toString() const;

 private:
  Entries entries_;
  // Position of each key in `entries_`: lookups at run time are by key, one per import.
  std::unordered_map<CanonicalPackageUri, size_t, CanonicalPackageUriHash> index_;
};

}  // namespace vyl::core::packages
