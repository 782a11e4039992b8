// `SecurityManager`: the checks every module import and resource read passes, and its refusal.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/util/uri.h"

namespace vyl::core {

// The refusal of a security check; its message is the text shown to the user.
class SecurityManagerException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The evaluator's security manager, handed to every module key, resource reader and glob
// expansion. The allow-lists, trust levels and root directory behind it belong to the embedding
// API, which implements this interface.
class SecurityManager {
 public:
  virtual ~SecurityManager() = default;

  // Returns when the module URI matches an allowed-module pattern and, with a root directory
  // set, a `file:` URI (also inside a `jar:` URI) names a path under it; otherwise throws
  // SecurityManagerException with the text of "moduleNotInAllowList" or "modulePastRootDir".
  virtual void checkResolveModule(const util::Uri& uri) = 0;
  // The same for resource URIs ("resourceNotInAllowList", "resourcePastRootDir").
  virtual void checkReadResource(const util::Uri& uri) = 0;
  // Before a resource is resolved (globbed, listed): the same check as reading it.
  virtual void checkResolveResource(const util::Uri& uri) { checkReadResource(uri); }
  // Whether the module `importing` may import `imported`; a manager without trust levels
  // (test doubles) allows every import. Refusals: "insufficientModuleTrustLevel".
  virtual void checkImportModule(const util::Uri& importing, const util::Uri& imported) {}
  // With a root directory set and a `file:` URI without authority: the file's real path, after
  // refusing one outside the root directory (a missing file throws NoSuchFileError). In every
  // other case: nothing.
  virtual std::optional<std::filesystem::path> resolveSecurePath(const util::Uri& uri, bool isResource) = 0;
};

}  // namespace vyl::core
