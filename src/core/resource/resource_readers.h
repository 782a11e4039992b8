// `ResourceReaders`: the built-in readers for env:, prop:, file:, http(s):, modulepath:, package: and projectpackage:.
#pragma once

#include <memory>

#include "core/module/external_reader.h"
#include "core/resource/resource.h"

namespace vyl::core::module {
class ModulePathResolver;
}

namespace vyl::core::resource::ResourceReaders {

// Shared, stateless readers; they find the evaluation's services on the calling thread.
std::shared_ptr<ResourceReader> environmentVariable();
std::shared_ptr<ResourceReader> externalProperty();
std::shared_ptr<ResourceReader> file();
std::shared_ptr<ResourceReader> http();
std::shared_ptr<ResourceReader> https();
std::shared_ptr<ResourceReader> pkg();
std::shared_ptr<ResourceReader> projectPackage();
// Over an evaluator's module path resolver (which its owner closes).
std::shared_ptr<ResourceReader> modulePath(std::shared_ptr<module::ModulePathResolver> resolver);

// The scheme served by an external reader process; the process's spec and resolver (carrying
// `evaluatorId`) are fetched on first use. Closing the reader closes the process.
std::shared_ptr<ResourceReader> externalProcess(std::string scheme, std::shared_ptr<module::ExternalReaderProcess> process,
                                                int64_t evaluatorId = 0);
// The spec's scheme served through a resolver that someone else owns (closing does nothing).
std::shared_ptr<ResourceReader> externalResolver(module::ResourceReaderSpec spec,
                                                 std::shared_ptr<module::ExternalResourceResolver> resolver);

// Whether a reader is the built-in http: or https: one, whose client checks every URI it requests.
bool isBuiltInHttpReader(const ResourceReader* reader);

}  // namespace vyl::core::resource::ResourceReaders
