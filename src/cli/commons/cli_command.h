// `CliCommand`: the base of every command runner: evaluator configuration from options, project and settings, and the error mapping of `run`.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli/commons/cli_base_options.h"
#include "core/module/external_reader.h"
#include "core/evaluator_builder.h"
#include "core/packages/project.h"
#include "core/settings/vyl_settings.h"

namespace vyl::core::module {
class ModulePathResolver;
}

namespace vyl::cli::commons {

class CliCommand {
 public:
  explicit CliCommand(CliBaseOptions cliOptions);
  virtual ~CliCommand();

  // Runs the command; every failure leaves as a `CliException` (or a usage error of the
  // parser that an evaluation carried).
  void run();

  // A new builder configured from the options, the project's evaluator settings and the
  // defaults; each call makes new module-path factories.
  core::EvaluatorBuilder evaluatorBuilder();
  std::vector<std::shared_ptr<core::module::ModuleKeyFactory>> moduleKeyFactories(
      const std::shared_ptr<core::module::ModulePathResolver>& modulePathResolver);
  std::vector<std::shared_ptr<core::resource::ResourceReader>> resourceReaders(
      const std::shared_ptr<core::module::ModulePathResolver>& modulePathResolver);

  const CliBaseOptions& cliOptions() const { return cliOptions_; }
  const core::settings::VylSettings& getSettings();
  const std::vector<core::UriPattern>& getAllowedModules();
  const std::vector<core::UriPattern>& getAllowedResources();
  const std::optional<std::filesystem::path>& getRootDir();
  const std::map<std::string, std::string>& getEnvironmentVariables();
  const std::map<std::string, std::string>& getExternalProperties();
  const std::optional<std::filesystem::path>& getModuleCacheDir();
  const std::vector<std::filesystem::path>& getModulePath();
  const core::StackFrameTransformer& getStackFrameTransformer();
  const std::shared_ptr<core::SecurityManager>& getSecurityManager();
  bool getUseColor();
  core::runtime::TraceMode getTraceMode();
  const std::optional<core::util::Uri>& getProxyAddress();
  const std::optional<std::vector<std::string>>& getNoProxy();
  const std::optional<std::vector<std::pair<core::util::Uri, core::util::Uri>>>& getHttpRewrites();
  const std::optional<HttpHeaders>& getHttpHeaders();
  const ExternalReaders& getExternalModuleReaders();
  const ExternalReaders& getExternalResourceReaders();
  // One process (not started yet) per distinct reader setting, module readers first.
  const std::vector<std::pair<core::evaluatorSettings::ExternalReader, std::shared_ptr<core::module::ExternalReaderProcess>>>&
  getExternalProcesses();
  const std::shared_ptr<core::http::HttpClient>& getHttpClient();
  // Whether a project file is in effect (found, and not switched off).
  bool hasProject();
  // The project of the project file in effect, loaded once; null when there is none.
  const std::shared_ptr<const core::packages::Project>& getProject();
  // The project's evaluator settings, unless switched off; null without a project. Their paths
  // are resolved against the project file, so they mean the same from any working directory.
  const core::evaluatorSettings::VylEvaluatorSettings* getEvaluatorSettings();
  // Loads a project file under the command line's own allow-lists, root directory and
  // environment (never the project's, which cannot relax the rules it is read under).
  core::packages::Project loadProject(const std::filesystem::path& projectFile);

 protected:
  virtual void doRun() = 0;
  // Whether the command evaluates modules or makes HTTP requests itself: only then does `run`
  // read the proxy address, which loads the project file and the user settings. `format` and
  // `server` do neither, so a project file above the working directory is not evaluated for
  // them.
  virtual bool usesEvaluator() const { return true; }

 private:
  CliBaseOptions cliOptions_;
  std::recursive_mutex lock_;  // guards the lazily computed values below

  std::optional<core::settings::VylSettings> settings_;
  std::optional<std::shared_ptr<const core::packages::Project>> project_;
  std::optional<std::vector<core::UriPattern>> allowedModules_;
  std::optional<std::vector<core::UriPattern>> allowedResources_;
  std::optional<std::optional<std::filesystem::path>> rootDir_;
  std::optional<std::map<std::string, std::string>> environmentVariables_;
  std::optional<std::map<std::string, std::string>> externalProperties_;
  std::optional<std::optional<std::filesystem::path>> moduleCacheDir_;
  std::optional<std::vector<std::filesystem::path>> modulePath_;
  std::optional<core::StackFrameTransformer> stackFrameTransformer_;
  std::shared_ptr<core::SecurityManager> securityManager_;
  std::optional<std::optional<core::util::Uri>> proxyAddress_;
  std::optional<std::optional<std::vector<std::string>>> noProxy_;
  std::optional<std::optional<std::vector<std::pair<core::util::Uri, core::util::Uri>>>> httpRewrites_;
  std::optional<std::optional<HttpHeaders>> httpHeaders_;
  std::shared_ptr<core::http::HttpClient> httpClient_;
  std::optional<ExternalReaders> externalModuleReaders_;
  std::optional<ExternalReaders> externalResourceReaders_;

  const ExternalReaders& externalReaders(
      std::optional<ExternalReaders>& cache, const std::optional<ExternalReaders>& given,
      std::optional<std::map<std::string, core::evaluatorSettings::ExternalReader>>
          core::evaluatorSettings::VylEvaluatorSettings::*fromProject);
  // One HTTP value from the project's settings, else from the user settings: each value on
  // its own, so a project that sets only some of them leaves the others to the user settings,
  // which are evaluated only when the project leaves the value unset.
  template <class Pick>
  auto fromHttpSettings(Pick pick) -> decltype(pick(std::declval<const core::evaluatorSettings::Http&>())) {
    const auto* project = getEvaluatorSettings();
    if (project && project->http) {
      if (auto value = pick(*project->http)) return value;
    }
    const auto& user = getSettings().http;
    if (user) return pick(*user);
    return std::nullopt;
  }
  std::optional<std::vector<
      std::pair<core::evaluatorSettings::ExternalReader, std::shared_ptr<core::module::ExternalReaderProcess>>>>
      externalProcesses_;
  // The place in `externalProcesses_` of each setting, so that neither making the list nor
  // finding a scheme's process searches it.
  std::map<core::evaluatorSettings::ExternalReader, size_t> externalProcessIndex_;
  // The process `getExternalProcesses` made for `reader`.
  std::shared_ptr<core::module::ExternalReaderProcess> externalProcessFor(
      const core::evaluatorSettings::ExternalReader& reader);
};

}  // namespace vyl::cli::commons
