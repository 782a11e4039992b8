// `EvaluatorBuilder`: collects an evaluator's settings and builds it; `Closeables`.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/evaluator.h"
#include "core/logger.h"
#include "core/module/module_key.h"
#include "core/packages/declared_dependencies.h"
#include "core/resource/resource.h"
#include "core/runtime/module_loading_services.h"
#include "core/security_manager.h"
#include "core/security_managers.h"
#include "core/stack_frame_transformer.h"

namespace vyl::core::http {
class HttpClient;
}

namespace vyl::core {

// The declared dependencies of the enclosing project.
using DeclaredDependencies = packages::DeclaredDependencies;

// Mutable and reusable: every `build` copies the collections, so later changes leave built
// evaluators alone. The HTTP client and the security manager are shared by the evaluators.
class EvaluatorBuilder {
 public:
  static EvaluatorBuilder unconfigured();

  EvaluatorBuilder& setSecurityManager(std::shared_ptr<SecurityManager> manager);
  EvaluatorBuilder& setHttpClient(std::shared_ptr<http::HttpClient> client);
  EvaluatorBuilder& setLogger(std::shared_ptr<Logger> logger);
  EvaluatorBuilder& addModuleKeyFactory(std::shared_ptr<module::ModuleKeyFactory> factory);
  EvaluatorBuilder& addModuleKeyFactories(const std::vector<std::shared_ptr<module::ModuleKeyFactory>>& factories);
  EvaluatorBuilder& addResourceReader(std::shared_ptr<resource::ResourceReader> reader);
  EvaluatorBuilder& addResourceReaders(const std::vector<std::shared_ptr<resource::ResourceReader>>& readers);
  EvaluatorBuilder& setEnvironmentVariables(const std::map<std::string, std::string>& env);
  EvaluatorBuilder& addEnvironmentVariables(const std::map<std::string, std::string>& env);
  EvaluatorBuilder& setExternalProperties(const std::map<std::string, std::string>& properties);
  EvaluatorBuilder& addExternalProperties(const std::map<std::string, std::string>& properties);
  EvaluatorBuilder& addExternalProperty(const std::string& name, const std::string& value);
  EvaluatorBuilder& setTimeout(std::optional<std::chrono::nanoseconds> timeout);
  EvaluatorBuilder& setModuleCacheDir(std::optional<std::filesystem::path> dir);
  EvaluatorBuilder& setOutputFormat(std::optional<std::string> format);
  EvaluatorBuilder& setStackFrameTransformer(StackFrameTransformer transformer);
  EvaluatorBuilder& setProjectDependencies(std::optional<DeclaredDependencies> dependencies);
  EvaluatorBuilder& setTraceMode(runtime::TraceMode mode);
  EvaluatorBuilder& setColor(bool color);
  EvaluatorBuilder& setPowerAssertionsEnabled(bool enabled);

  const std::vector<std::shared_ptr<module::ModuleKeyFactory>>& getModuleKeyFactories() const {
    return moduleKeyFactories_;
  }
  const std::vector<std::shared_ptr<resource::ResourceReader>>& getResourceReaders() const { return resourceReaders_; }
  const std::map<std::string, std::string>& getEnvironmentVariables() const { return environmentVariables_; }
  const std::map<std::string, std::string>& getExternalProperties() const { return externalProperties_; }
  const std::optional<std::string>& getOutputFormat() const { return outputFormat_; }
  const std::optional<std::filesystem::path>& getModuleCacheDir() const { return moduleCacheDir_; }
  const std::optional<std::chrono::nanoseconds>& getTimeout() const { return timeout_; }
  SecurityManager* getSecurityManager() const { return securityManager_.get(); }

  // Fails (std::logic_error) with "No security manager set." or "No stack frame transformer
  // set.", in that order.
  std::unique_ptr<Evaluator> build();

 private:
  EvaluatorBuilder() = default;

  SecurityManagers::StandardBuilder securityManagerBuilder_;
  std::shared_ptr<SecurityManager> securityManager_;
  std::shared_ptr<http::HttpClient> httpClient_;
  std::shared_ptr<Logger> logger_;
  std::vector<std::shared_ptr<module::ModuleKeyFactory>> moduleKeyFactories_;
  std::vector<std::shared_ptr<resource::ResourceReader>> resourceReaders_;
  std::map<std::string, std::string> environmentVariables_;
  std::map<std::string, std::string> externalProperties_;
  std::optional<std::chrono::nanoseconds> timeout_;
  std::optional<std::filesystem::path> moduleCacheDir_;
  std::optional<std::string> outputFormat_;
  StackFrameTransformer stackFrameTransformer_;
  std::optional<DeclaredDependencies> projectDependencies_;
  runtime::TraceMode traceMode_ = runtime::TraceMode::COMPACT;
  bool color_ = false;
  bool powerAssertionsEnabled_ = false;
};

namespace Closeables {
// Closes each element in order; a failure of one is ignored and the next is still closed.
template <class T>
void closeQuietly(const std::vector<std::shared_ptr<T>>& closeables) {
  for (const auto& c : closeables) {
    try {
      if (c) c->close();
    } catch (const std::exception&) {
    }
  }
}
// The builder's module key factories, then its resource readers: what a runner closes when
// it is done with the evaluators it built.
void closeQuietly(const EvaluatorBuilder& builder);
}  // namespace Closeables

}  // namespace vyl::core
