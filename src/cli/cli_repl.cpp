// The `repl` command: the REPL's own module key factories and resource readers, its server, and the terminal loop.
#include "cli/cli_repl.h"

#include "cli/repl/repl.h"
#include "core/loggers.h"
#include "core/module/module_key_factories.h"
#include "core/module/module_path_resolver.h"
#include "core/resource/resource_readers.h"
#include "core/repl/repl_server.h"

namespace vyl::cli {

namespace {

// The REPL evaluates with no time-out and no external readers, whatever the options say.
std::vector<std::shared_ptr<core::module::ModuleKeyFactory>> replModuleKeyFactories(
    const std::shared_ptr<core::module::ModulePathResolver>& resolver) {
  namespace F = core::module::ModuleKeyFactories;
  return {F::standardLibrary(), F::modulePath(resolver), F::file(), F::http(), F::pkg(), F::projectPackage(),
          F::genericUrl()};
}

std::vector<std::shared_ptr<core::resource::ResourceReader>> replResourceReaders(
    const std::shared_ptr<core::module::ModulePathResolver>& resolver) {
  namespace R = core::resource::ResourceReaders;
  return {R::environmentVariable(), R::externalProperty(), R::modulePath(resolver), R::file(),
          R::http(),                R::https(),            R::pkg(),                R::projectPackage()};
}

}  // namespace

void CliRepl::doRun() {
  const std::vector<std::filesystem::path>& modulePath = getModulePath();
  const std::shared_ptr<core::SecurityManager>& securityManager = getSecurityManager();
  const std::shared_ptr<core::http::HttpClient>& httpClient = getHttpClient();
  auto resolver = std::make_shared<core::module::ModulePathResolver>(modulePath);
  std::exception_ptr failure;
  try {
    std::optional<core::packages::DeclaredDependencies> dependencies;
    if (const auto& project = getProject()) dependencies = project->dependencies;
    const auto& color = options_.base.fields().color;
    bool useColor = color && core::evaluatorSettings::hasColor(*color);
    // The project's trace mode is not consulted: only the option changes it.
    core::runtime::TraceMode traceMode = options_.base.fields().traceMode.value_or(core::runtime::TraceMode::COMPACT);
    const std::filesystem::path& workingDir = options_.base.normalizedWorkingDir();
    core::repl::ReplServer server(securityManager, httpClient, core::Loggers::stream(stderr),
                                  replModuleKeyFactories(resolver), replResourceReaders(resolver),
                                  getEnvironmentVariables(), getExternalProperties(), getModuleCacheDir(),
                                  std::move(dependencies), std::nullopt, workingDir, getStackFrameTransformer(),
                                  useColor, traceMode);
    repl::Repl(workingDir, server, useColor).run();
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    resolver->close();
  } catch (...) {
    if (!failure) throw;  // the first failure is the one reported
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace vyl::cli
