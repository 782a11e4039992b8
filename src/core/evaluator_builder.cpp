// The evaluator builder: settings with their defaults, and the checks of `build`.
#include "core/evaluator_builder.h"

#include <stdexcept>

#include "core/evaluator_impl.h"
#include "core/http/http_client_builder.h"
#include "core/loggers.h"
#include "core/util/io_utils.h"

namespace vyl::core {

namespace {

// Appends `items` to `list`; `items` may be `list` itself (a builder handed its own factories or
// readers), whose elements a range insert would read after the growth had moved them.
template <class T>
void appendAll(std::vector<T>& list, const std::vector<T>& items) {
  if (&list == &items) {
    // The copy holds its own elements while `list` grows, so [a, b] appended to itself gives [a,
    // b, a, b].
    std::vector<T> copy(items);
    list.insert(list.end(), copy.begin(), copy.end());
  } else {
    list.insert(list.end(), items.begin(), items.end());
  }
}

}  // namespace

// Sets the HTTP client, the logger and the module cache directory. The security manager and the
// stack frame transformer stay empty: `build` makes the first when needed, but the caller must set
// the second.
EvaluatorBuilder EvaluatorBuilder::unconfigured() {
  EvaluatorBuilder builder;
  builder.httpClient_ = http::HttpClientBuilder().buildLazily();
  builder.logger_ = Loggers::noop();
  builder.moduleCacheDir_ = util::IoUtils::getDefaultModuleCacheDir();
  return builder;
}

// Null is accepted and makes the next `build` create a manager from `securityManagerBuilder_`.
EvaluatorBuilder& EvaluatorBuilder::setSecurityManager(std::shared_ptr<SecurityManager> manager) {
  securityManager_ = std::move(manager);
  return *this;
}

EvaluatorBuilder& EvaluatorBuilder::setHttpClient(std::shared_ptr<http::HttpClient> client) {
  httpClient_ = std::move(client);
  return *this;
}

EvaluatorBuilder& EvaluatorBuilder::setLogger(std::shared_ptr<Logger> logger) {
  logger_ = std::move(logger);
  return *this;
}

// Appends at the end, so the order of the calls is the order in which the evaluator's module
// resolver receives the factories.
EvaluatorBuilder& EvaluatorBuilder::addModuleKeyFactory(std::shared_ptr<module::ModuleKeyFactory> factory) {
  moduleKeyFactories_.push_back(std::move(factory));
  return *this;
}

EvaluatorBuilder& EvaluatorBuilder::addModuleKeyFactories(
    const std::vector<std::shared_ptr<module::ModuleKeyFactory>>& factories) {
  // `getModuleKeyFactories` returns a reference to this very vector, so `factories` can be the
  // list being extended; `appendAll` handles that case.
  appendAll(moduleKeyFactories_, factories);
  return *this;
}

EvaluatorBuilder& EvaluatorBuilder::addResourceReader(std::shared_ptr<resource::ResourceReader> reader) {
  resourceReaders_.push_back(std::move(reader));
  return *this;
}

EvaluatorBuilder& EvaluatorBuilder::addResourceReaders(
    const std::vector<std::shared_ptr<resource::ResourceReader>>& readers) {
  appendAll(resourceReaders_, readers);
  return *this;
}

EvaluatorBuilder& EvaluatorBuilder::setEnvironmentVariables(const std::map<std::string, std::string>& env) {
  // The builder's own map handed back is already what it is to hold; clearing it first would empty it.
  if (&env == &environmentVariables_) return *this;
  environmentVariables_.clear();
  return addEnvironmentVariables(env);
}

// Merges by name, the new value winning: {A=1, B=2} with {B=3, C=4} added gives {A=1, B=3, C=4}.
// The builder's own map changes nothing, as its names are all present already.
EvaluatorBuilder& EvaluatorBuilder::addEnvironmentVariables(const std::map<std::string, std::string>& env) {
  for (const auto& [name, value] : env) environmentVariables_[name] = value;
  return *this;
}

EvaluatorBuilder& EvaluatorBuilder::setExternalProperties(const std::map<std::string, std::string>& properties) {
  // `getExternalProperties` hands out a reference to this map, so the argument can be the map that
  // is about to be cleared.
  if (&properties == &externalProperties_) return *this;
  externalProperties_.clear();
  return addExternalProperties(properties);
}

EvaluatorBuilder& EvaluatorBuilder::addExternalProperties(const std::map<std::string, std::string>& properties) {
  for (const auto& [name, value] : properties) externalProperties_[name] = value;
  return *this;
}

EvaluatorBuilder& EvaluatorBuilder::addExternalProperty(const std::string& name, const std::string& value) {
  externalProperties_[name] = value;
  return *this;
}

// No value means no limit: the evaluator then creates no time-out scheduler.
EvaluatorBuilder& EvaluatorBuilder::setTimeout(std::optional<std::chrono::nanoseconds> timeout) {
  timeout_ = timeout;
  return *this;
}

// No value removes the default directory that `unconfigured` put in.
EvaluatorBuilder& EvaluatorBuilder::setModuleCacheDir(std::optional<std::filesystem::path> dir) {
  moduleCacheDir_ = std::move(dir);
  return *this;
}

EvaluatorBuilder& EvaluatorBuilder::setOutputFormat(std::optional<std::string> format) {
  outputFormat_ = std::move(format);
  return *this;
}

// An empty transformer is stored without an error here; `build` is what refuses it.
EvaluatorBuilder& EvaluatorBuilder::setStackFrameTransformer(StackFrameTransformer transformer) {
  stackFrameTransformer_ = std::move(transformer);
  return *this;
}

EvaluatorBuilder& EvaluatorBuilder::setProjectDependencies(std::optional<DeclaredDependencies> dependencies) {
  projectDependencies_ = std::move(dependencies);
  return *this;
}

EvaluatorBuilder& EvaluatorBuilder::setTraceMode(runtime::TraceMode mode) {
  traceMode_ = mode;
  return *this;
}

EvaluatorBuilder& EvaluatorBuilder::setColor(bool color) {
  color_ = color;
  return *this;
}

EvaluatorBuilder& EvaluatorBuilder::setPowerAssertionsEnabled(bool enabled) {
  powerAssertionsEnabled_ = enabled;
  return *this;
}

std::unique_ptr<Evaluator> EvaluatorBuilder::build() {
  // The new manager is stored, so later builds share it and `getSecurityManager` returns it from
  // then on. Until then that getter gives null unless a manager was set.
  if (!securityManager_) securityManager_ = securityManagerBuilder_.build();
  if (!stackFrameTransformer_) throw std::logic_error("No stack frame transformer set.");
  // Each build wraps the current logger anew, together with the current transformer. Replacing
  // either in the builder affects later builds alone.
  auto logger = std::make_shared<LoggerImpl>(logger_, stackFrameTransformer_);
  // The members are passed as they are, not moved, since moving them would empty the builder for
  // its next `build`.
  return std::make_unique<EvaluatorImpl>(stackFrameTransformer_, color_, securityManager_, httpClient_,
                                         std::move(logger), moduleKeyFactories_, resourceReaders_,
                                         environmentVariables_, externalProperties_, timeout_, moduleCacheDir_,
                                         projectDependencies_, outputFormat_, traceMode_, powerAssertionsEnabled_);
}

// The factories and readers are shared with the evaluators built from this builder, so closing
// them here reaches those too. The builder's lists keep the closed objects.
void Closeables::closeQuietly(const EvaluatorBuilder& builder) {
  closeQuietly(builder.getModuleKeyFactories());
  closeQuietly(builder.getResourceReaders());
}

}  // namespace vyl::core
