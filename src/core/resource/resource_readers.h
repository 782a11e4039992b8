// `ResourceReaders`: the built-in readers for env:, prop:, file:, http(s):, modulepath:, package: and projectpackage:.
#pragma once

#include <memory>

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

// Whether a reader is the built-in http: or https: one, whose client checks every URI it requests.
bool isBuiltInHttpReader(const ResourceReader* reader);

}  // namespace vyl::core::resource::ResourceReaders
