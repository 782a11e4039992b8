// `ModuleKeyFactories`: the factories that make module keys by scheme, and the orders owners list them in.
#pragma once

#include <memory>
#include <vector>

#include "core/module/external_reader.h"
#include "core/module/module_key.h"

namespace vyl::core::module {

class ModulePathResolver;

namespace ModuleKeyFactories {

// Shared, stateless factories; closing them does nothing.
std::shared_ptr<ModuleKeyFactory> standardLibrary();  // "vyl"
std::shared_ptr<ModuleKeyFactory> file();             // "file"
std::shared_ptr<ModuleKeyFactory> http();             // "http", "https"
std::shared_ptr<ModuleKeyFactory> genericUrl();       // any hierarchical URI, any "jar" URI
std::shared_ptr<ModuleKeyFactory> pkg();              // "package"
std::shared_ptr<ModuleKeyFactory> projectPackage();   // "projectpackage"
// Extension factories registered with the program; none in this system.
std::vector<std::shared_ptr<ModuleKeyFactory>> fromServiceProviders();

// "modulepath", and `jar:` URIs of archives that the resolver has open; closing the factory
// closes the resolver.
std::shared_ptr<ModuleKeyFactory> modulePath(std::shared_ptr<ModulePathResolver> resolver);
// The scheme (compared ignoring case) served by an external reader process: the process is
// asked for its spec of the scheme on first use; its resolver, made on first use, carries
// `evaluatorId`. Closing the factory closes the process.
std::shared_ptr<ModuleKeyFactory> externalProcess(std::string scheme, std::shared_ptr<ExternalReaderProcess> process,
                                                  int64_t evaluatorId = 0);
// "modulepath" over the program's built-in resources.
std::shared_ptr<ModuleKeyFactory> classPath();

}  // namespace ModuleKeyFactories

}  // namespace vyl::core::module
