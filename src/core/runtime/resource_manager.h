// `ResourceManager`: the one way an evaluation reads resources: reader by scheme, security check, cache, language value.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/module/evaluation_services.h"
#include "core/resource/resource.h"
#include "core/runtime/heap_object.h"
#include "core/runtime/value.h"
#include "core/util/uri.h"

namespace vyl::core {
class SecurityManager;
}
namespace vyl::core::ast {
class VylNode;
}

namespace vyl::core::runtime {

class VmTyped;

// One per evaluation context. Every answer (a missing resource included) is kept by normalised
// URI for the life of the context, so a resource reads the same however often it is read; a
// failed read keeps nothing. The readers belong to the owner, who closes them.
class ResourceManager final : public module::ResourceReaderLookup {
 public:
  // Readers are entered by scheme in order; a later reader of a scheme replaces an earlier one.
  ResourceManager(std::shared_ptr<SecurityManager> securityManager,
                  std::vector<std::shared_ptr<resource::ResourceReader>> readers);
  ~ResourceManager() override;
  ResourceManager(const ResourceManager&) = delete;
  ResourceManager& operator=(const ResourceManager&) = delete;

  // Absent when the resource does not exist; else a String (what `env:` and `prop:` give) or
  // an object of the base module's class `Resource`. Errors are evaluation errors located at
  // `readNode`: the security refusal's own message, "noResourceReaderRegistered", the reader's
  // mapped failures and "unsupportedResourceType".
  Value read(const util::Uri& uri, const ast::VylNode* readNode);
  // The reader of the URI's scheme (exact case), or "noResourceReaderRegistered".
  resource::ResourceReader& getReader(const util::Uri& uri, const ast::VylNode* readNode);
  resource::ResourceReader* getResourceReader(const util::Uri& uri) override;
  // The reader's raw answer, its failures mapped: I/O errors "ioErrorReadingResource", URI
  // syntax "invalidResourceUri", security, package, HTTP and external-reader failures their
  // own message; evaluation errors pass unchanged.
  static std::optional<resource::ReadResult> doRead(resource::ResourceReader& reader, const util::Uri& uri,
                                                    const ast::VylNode* readNode);

  // Drops the cached answers (at context close).
  void clearCache();

 private:
  Value toValue(resource::ReadResult&& result);
  Ref<VmTyped> createResourceObject(resource::Resource resource);

  std::shared_ptr<SecurityManager> securityManager_;
  std::map<std::string, std::shared_ptr<resource::ResourceReader>> resourceReaders_;
  std::unordered_map<util::Uri, Value, util::UriHash> resourceCache_;
};

}  // namespace vyl::core::runtime
