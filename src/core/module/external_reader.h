// What module keys and resource readers use of external reader processes: reader specs, resolvers, the process, its error.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/module/path_element.h"
#include "core/resource/resource.h"
#include "core/security_manager.h"
#include "core/util/uri.h"

namespace vyl::core::module {

// How a process serves a module scheme.
struct ModuleReaderSpec {
  std::string scheme;
  bool hasHierarchicalUris = false;
  bool isLocal = false;
  bool isGlobbable = false;
  bool operator==(const ModuleReaderSpec&) const = default;
  // "ModuleReaderSpec[scheme=foo, hasHierarchicalUris=true, isLocal=false, isGlobbable=true]"
  std::string toString() const;
};

// How a process serves a resource scheme.
struct ResourceReaderSpec {
  std::string scheme;
  bool hasHierarchicalUris = false;
  bool isGlobbable = false;
  bool operator==(const ResourceReaderSpec&) const = default;
  // "ResourceReaderSpec[scheme=foo, hasHierarchicalUris=true, isGlobbable=false]"
  std::string toString() const;
};

// A process that cannot be started, has ended, or does not serve a scheme.
class ExternalReaderProcessException : public std::runtime_error {
 public:
  explicit ExternalReaderProcessException(const std::string& message, std::exception_ptr cause = nullptr)
      : std::runtime_error(message), cause_(std::move(cause)) {}
  std::exception_ptr cause() const { return cause_; }

 private:
  std::exception_ptr cause_;
};

// Module reads and listings of one evaluator, carried to the party that serves the scheme.
// Failures of the serving party are util::IoError; the security manager's refusals pass on.
class ExternalModuleResolver {
 public:
  virtual ~ExternalModuleResolver() = default;
  virtual std::string resolveModule(SecurityManager& securityManager, const util::Uri& uri) = 0;
  virtual std::vector<PathElement> listElements(SecurityManager& securityManager, const util::Uri& uri) = 0;
  // False when the serving party answers the read with an error.
  virtual bool hasElement(SecurityManager& securityManager, const util::Uri& uri) = 0;
};

// Resource reads and listings of one evaluator, carried to the party that serves the scheme.
class ExternalResourceResolver {
 public:
  virtual ~ExternalResourceResolver() = default;
  // Nothing when the resource does not exist. The caller has checked the URI already.
  virtual std::optional<resource::Resource> read(const util::Uri& uri) = 0;
  virtual std::vector<PathElement> listElements(SecurityManager& securityManager, const util::Uri& uri) = 0;
  virtual bool hasElement(SecurityManager& securityManager, const util::Uri& uri) = 0;
};

// One external reader program, started on first use and asked once per scheme how it serves it.
class ExternalReaderProcess {
 public:
  virtual ~ExternalReaderProcess() = default;
  // A new resolver whose requests carry `evaluatorId` (0 from the command line).
  virtual std::shared_ptr<ExternalModuleResolver> getModuleResolver(int64_t evaluatorId) = 0;
  virtual std::shared_ptr<ExternalResourceResolver> getResourceResolver(int64_t evaluatorId) = 0;
  // Nothing when the process does not serve the scheme; failures are util::IoError.
  virtual std::optional<ModuleReaderSpec> getModuleReaderSpec(const std::string& scheme) = 0;
  virtual std::optional<ResourceReaderSpec> getResourceReaderSpec(const std::string& scheme) = 0;
  // Ends the process; any number of calls.
  virtual void close() = 0;
};

}  // namespace vyl::core::module
