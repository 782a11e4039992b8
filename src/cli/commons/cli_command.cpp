// The command base: each evaluator setting from the command line, else the project, else the default; the error mapping of `run`.
#include "cli/commons/cli_command.h"

#include <unistd.h>

#include <system_error>

#include "cli/commons/cli_exception.h"
#include "cli/commons/command_line.h"
#include "core/util/safe_files.h"
#include "core/http/http_client.h"
#include "core/http/http_client_builder.h"
#include "core/http/platform_http_client.h"
#include "core/loggers.h"
#include "core/process_environment.h"
#include "core/module/module_key_factories.h"
#include "core/module/module_path_resolver.h"
#include "core/resource/resource_readers.h"
#include "core/stack_frame_transformers.h"
#include "core/security_managers.h"
#include "core/util/io_utils.h"
#include "core/vyl_exception.h"
#include "server/external_reader_process_impl.h"

namespace vyl::cli::commons {

namespace fs = std::filesystem;
using core::UriPattern;
using core::util::IoUtils;


namespace {

// The default allow-list followed by one literal pattern per external reader scheme.
std::vector<UriPattern> withReaderPatterns(const std::vector<UriPattern>& defaults, const ExternalReaders& readers) {
  // The defaults are copied, as they are shared and must not grow with the readers of one command.
  std::vector<UriPattern> result = defaults;
  // Quoting matters because a scheme may contain '+' or '.', which have a meaning in regular
  // expressions. The colon keeps the scheme "foo" from also admitting URIs of "foobar:".
  for (const auto& [scheme, reader] : readers) result.push_back(UriPattern::compile(UriPattern::quote(scheme + ":")));
  return result;
}

// Turns the insertion-ordered map of the options into the sorted map that the getters return, so
// that command-line values and project values have the same type.
template <class M>
std::map<std::string, std::string> toMap(const M& ordered) {
  return std::map<std::string, std::string>(ordered.begin(), ordered.end());
}

}  // namespace

// Does no work beyond storing the options: settings, project, security manager and HTTP client are
// created when their getter is first called, so errors in them arise inside `run`.
CliCommand::CliCommand(CliBaseOptions cliOptions) : cliOptions_(std::move(cliOptions)) {}

CliCommand::~CliCommand() = default;

void CliCommand::run() {
  // Has to come before anything that may load the project: `loadProject` asks
  // `IoUtils::isTestMode()` when it chooses the stack frame transformer, and finding the proxy
  // address just below can already trigger that load.
  if (cliOptions_.fields().testMode) IoUtils::setTestMode();
  try {
    // Inside the `try`, because looking up the proxy may read the project and the user settings,
    // whose failures need the same mapping as those of `doRun`. Commands that do not use the
    // evaluator skip this reading altogether.
    if (usesEvaluator()) {
      if (const auto& proxy = getProxyAddress()) IoUtils::setSystemProxy(*proxy);
    }
    doRun();
  } catch (const core::VylException& e) {
    if (e.cause()) {
      // Rethrowing is the way to learn the type of the stored cause. A usage error or a message to
      // print leaves `run` as itself, without the VylException around it. Any other cause is
      // swallowed by the last handler, and control goes on to the throw below, which reports the
      // outer message.
      try {
        std::rethrow_exception(e.cause());
      } catch (const UsageError&) {
        throw;
      } catch (const PrintMessage&) {  // help and usage errors of a command module's own command line
        throw;
      } catch (...) {
      }
    }
    throw CliException(e.message(), 1);
  } catch (const CliException&) {
    // Already carries its message and exit code, for instance from `getSettings` or
    // `getHttpClient`, so it passes through unchanged.
    throw;
  } catch (const std::system_error& e) {
    // A file or directory that cannot be made, written or walked, or an output stream that
    // cannot take the output (a full disk, a closed pipe): the user's environment is at fault,
    // not the program, so the system's reason is reported without the request for a bug report.
    const std::error_category& category = e.code().category();
    // Only the generic and system categories hold errors reported by the operating system. An
    // error code of any other category is treated like an unexpected exception.
    if (category != std::generic_category() && category != std::system_category()) {
      throw CliBugException(std::current_exception());
    }
    throw CliException(core::util::SafeFiles::describe(e), 1);
  } catch (const std::exception&) {
    // Whatever arrives here was not foreseen, so the original exception is kept inside the new
    // one.
    throw CliBugException(std::current_exception());
  }
}

// Loads the user settings on the first call, from the settings module given in the options or else
// from the home directory, and keeps them. A failed load leaves `settings_` empty, so the next
// call tries again.
const core::settings::VylSettings& CliCommand::getSettings() {
  std::lock_guard lock(lock_);
  if (!settings_) {
    try {
      if (const auto& uri = cliOptions_.normalizedSettingsModule()) {
        settings_ = core::settings::VylSettings::load(core::ModuleSource::ofUri(*uri));
      } else {
        settings_ = core::settings::VylSettings::loadFromVylHomeDir();
      }
    } catch (const core::VylBugException& e) {
      // Turned into a CliException here so that the message names the exception class. If it went
      // on to `run` as it is, only the bare message would be reported.
      throw CliException(std::string("org.vyl.core.VylBugException: ") + e.message(), 1);
    } catch (const core::VylException& e) {
      throw CliException(std::string("org.vyl.core.VylException: ") + e.message(), 1);
    }
  }
  return *settings_;
}

bool CliCommand::hasProject() { return getProject() != nullptr; }

// `project_` is an optional around a pointer: an empty optional means "not looked yet", a null
// pointer inside means "looked, and there is none". Without that difference a command without a
// project would repeat the search on each call.
const std::shared_ptr<const core::packages::Project>& CliCommand::getProject() {
  // The getters call one another while they hold this lock, as when `getAllowedModules` reaches
  // this method through `getEvaluatorSettings`. `lock_` must therefore be a mutex that the same
  // thread can take again.
  std::lock_guard lock(lock_);
  if (!project_) {
    std::shared_ptr<const core::packages::Project> project;
    if (!cliOptions_.fields().noProject) {
      if (std::optional<fs::path> file = cliOptions_.getNormalizedProjectFile()) {
        project = std::make_shared<const core::packages::Project>(loadProject(*file));
      }
    }
    // Set only after loading has succeeded; if `loadProject` throws, the next call starts over.
    project_ = std::move(project);
  }
  return *project_;
}

// The middle step in the order used by most getters here: command line, then this, then a default.
// Null means that the project has no say, either because its settings are omitted or because there
// is none. The pointer leads into the cached project, so the caller does not own it.
const core::evaluatorSettings::VylEvaluatorSettings* CliCommand::getEvaluatorSettings() {
  // Tested before `getProject`, so that asking for settings does not load a project whose settings
  // are not wanted.
  if (cliOptions_.fields().omitProjectSettings) return nullptr;
  const auto& project = getProject();
  return project ? &project->resolvedEvaluatorSettings : nullptr;
}

// Uses the options and fixed defaults only. It must not call `getSecurityManager`,
// `getAllowedModules`, `getEnvironmentVariables` or the like: those ask for the project's
// settings, and as `project_` is not set until this method returns, they would call it again
// without end.
core::packages::Project CliCommand::loadProject(const fs::path& projectFile) {
  const auto& f = cliOptions_.fields();
  // For the same reason the default lists are used without the patterns of external readers, which
  // may themselves be defined in the project being loaded.
  auto securityManager = core::SecurityManagers::standard(
      f.allowedModules ? *f.allowedModules : core::SecurityManagers::defaultAllowedModules(),
      f.allowedResources ? *f.allowedResources : core::SecurityManagers::defaultAllowedResources(),
      core::SecurityManagers::getDefaultTrustLevel, cliOptions_.normalizedRootDir());
  std::map<std::string, std::string> environment =
      f.environmentVariables ? toMap(*f.environmentVariables) : core::processEnvironment();
  // Only the standard transformer is used here, not the one of `getStackFrameTransformer`, so
  // loading a project does not need the user settings.
  core::StackFrameTransformer transformer =
      IoUtils::isTestMode() ? core::StackFrameTransformers::identity() : core::StackFrameTransformers::defaults();
  std::optional<std::chrono::nanoseconds> timeout;
  // Widens seconds to nanoseconds; no value given stays empty.
  if (f.timeout) timeout = *f.timeout;
  return core::packages::Project::loadFromPath(projectFile, securityManager, timeout, transformer, environment,
                                               f.powerAssertionsEnabled);
}

// Picks one list as a whole and never merges them. A list from the command line or the project is
// used exactly as written, so it must itself admit the schemes of external readers; only the
// default list is extended with them.
const std::vector<UriPattern>& CliCommand::getAllowedModules() {
  std::lock_guard lock(lock_);
  if (!allowedModules_) {
    const auto* project = getEvaluatorSettings();
    if (cliOptions_.fields().allowedModules) {
      allowedModules_ = *cliOptions_.fields().allowedModules;
    } else if (project && project->allowedModules) {
      allowedModules_ = *project->allowedModules;
    } else {
      allowedModules_ = withReaderPatterns(core::SecurityManagers::defaultAllowedModules(), getExternalModuleReaders());
    }
  }
  return *allowedModules_;
}

// Chosen in the same way as the allowed modules, but the default is extended with the schemes of
// the resource readers, not of the module readers.
const std::vector<UriPattern>& CliCommand::getAllowedResources() {
  std::lock_guard lock(lock_);
  if (!allowedResources_) {
    const auto* project = getEvaluatorSettings();
    if (cliOptions_.fields().allowedResources) {
      allowedResources_ = *cliOptions_.fields().allowedResources;
    } else if (project && project->allowedResources) {
      allowedResources_ = *project->allowedResources;
    } else {
      allowedResources_ =
          withReaderPatterns(core::SecurityManagers::defaultAllowedResources(), getExternalResourceReaders());
    }
  }
  return *allowedResources_;
}

// `rootDir_` holds an optional inside an optional: the outer one tells whether the answer is
// known, the inner one whether there is a root directory at all.
const std::optional<fs::path>& CliCommand::getRootDir() {
  std::lock_guard lock(lock_);
  if (!rootDir_) {
    const auto* project = getEvaluatorSettings();
    rootDir_ = cliOptions_.normalizedRootDir();
    // `*rootDir_` looks at the inner value. The project's directory counts only if the command
    // line gave none, and an empty result is cached as well.
    if (!*rootDir_ && project && project->rootDir) rootDir_ = project->rootDir;
  }
  return *rootDir_;
}

// The three sources are not merged: a single variable given on the command line hides the
// variables of both the project and the process.
const std::map<std::string, std::string>& CliCommand::getEnvironmentVariables() {
  std::lock_guard lock(lock_);
  if (!environmentVariables_) {
    const auto* project = getEvaluatorSettings();
    const auto& given = cliOptions_.fields().environmentVariables;
    if (given) environmentVariables_ = toMap(*given);
    else if (project && project->env) environmentVariables_ = *project->env;
    else environmentVariables_ = core::processEnvironment();
  }
  return *environmentVariables_;
}

// Chosen like the environment variables, except that the last resort is an empty map.
const std::map<std::string, std::string>& CliCommand::getExternalProperties() {
  std::lock_guard lock(lock_);
  if (!externalProperties_) {
    const auto* project = getEvaluatorSettings();
    const auto& given = cliOptions_.fields().externalProperties;
    if (given) externalProperties_ = toMap(*given);
    else if (project && project->externalProperties) externalProperties_ = *project->externalProperties;
    else externalProperties_ = std::map<std::string, std::string>{};
  }
  return *externalProperties_;
}

// The first match decides: no-cache on the command line, a directory on the command line, no-cache
// in the project, a directory in the project, the default directory. A directory given on the
// command line therefore turns the cache back on for a project that disables it. An empty result
// means that no cache directory is used.
const std::optional<fs::path>& CliCommand::getModuleCacheDir() {
  std::lock_guard lock(lock_);
  if (!moduleCacheDir_) {
    const auto* project = getEvaluatorSettings();
    if (cliOptions_.fields().noCache) {
      // `emplace` puts an empty inner optional into a filled outer one, which means "decided: no
      // cache". Assigning `std::nullopt` would clear the outer one, and the dereference at the end
      // would have nothing to read.
      moduleCacheDir_.emplace(std::nullopt);
    } else if (cliOptions_.normalizedModuleCacheDir()) {
      moduleCacheDir_ = cliOptions_.normalizedModuleCacheDir();
    } else if (project && project->noCache.value_or(false)) {
      moduleCacheDir_.emplace(std::nullopt);
    } else if (project && project->moduleCacheDir) {
      moduleCacheDir_.emplace(project->moduleCacheDir);
    } else {
      moduleCacheDir_.emplace(IoUtils::getDefaultModuleCacheDir());
    }
  }
  return *moduleCacheDir_;
}

const std::vector<fs::path>& CliCommand::getModulePath() {
  std::lock_guard lock(lock_);
  if (!modulePath_) {
    const auto* project = getEvaluatorSettings();
    // Tests whether a module path was given, not whether it has entries, so an empty one on the
    // command line still hides the project's.
    if (cliOptions_.normalizedModulePath()) modulePath_ = *cliOptions_.normalizedModulePath();
    else if (project && project->modulePath) modulePath_ = *project->modulePath;
    else modulePath_ = std::vector<fs::path>{};
  }
  return *modulePath_;
}

// A colour option on the command line settles the matter even when it switches colour off. With
// neither an option nor a project setting the answer is false.
bool CliCommand::getUseColor() {
  const auto* project = getEvaluatorSettings();
  const auto& color = cliOptions_.fields().color;
  if (color) return core::evaluatorSettings::hasColor(*color);
  return project && project->color && core::evaluatorSettings::hasColor(*project->color);
}

// Not cached, as it only picks between stored values; the project itself is loaded once by
// `getProject`.
core::runtime::TraceMode CliCommand::getTraceMode() {
  const auto* project = getEvaluatorSettings();
  if (cliOptions_.fields().traceMode) return *cliOptions_.fields().traceMode;
  if (project && project->traceMode) return *project->traceMode;
  return core::runtime::TraceMode::COMPACT;
}

// In test mode the frames stay unchanged and the user settings are not read. Otherwise the default
// transformation runs first, and its result has file paths turned into links with the editor's URL
// scheme from the settings, so the first call may fail with the errors of `getSettings`.
const core::StackFrameTransformer& CliCommand::getStackFrameTransformer() {
  std::lock_guard lock(lock_);
  if (!stackFrameTransformer_) {
    if (cliOptions_.fields().testMode) {
      stackFrameTransformer_ = core::StackFrameTransformers::identity();
    } else {
      stackFrameTransformer_ =
          core::StackFrameTransformers::andThen(core::StackFrameTransformers::defaults(),
                                                core::StackFrameTransformers::convertFilePathToUriScheme(
                                                    getSettings().editor.urlScheme));
    }
  }
  return *stackFrameTransformer_;
}

// Brings together three getters that each may load the project. They lock again on the same thread
// while this method holds the lock. The result is shared by all evaluators built from this
// command.
const std::shared_ptr<core::SecurityManager>& CliCommand::getSecurityManager() {
  std::lock_guard lock(lock_);
  if (!securityManager_) {
    securityManager_ = core::SecurityManagers::standard(getAllowedModules(), getAllowedResources(),
                                                        core::SecurityManagers::getDefaultTrustLevel, getRootDir());
  }
  return securityManager_;
}

// The outer optional marks the answer as known, the inner one holds the address if there is one.
// The option comes first; `fromHttpSettings` is asked only when it is absent. `run` and
// `getHttpClient` both use this method, so they work with the same address.
const std::optional<core::util::Uri>& CliCommand::getProxyAddress() {
  std::lock_guard lock(lock_);
  if (!proxyAddress_) {
    proxyAddress_ = cliOptions_.fields().httpProxy;
    if (!proxyAddress_->has_value()) {
      proxyAddress_ = fromHttpSettings([](const core::evaluatorSettings::Http& http) {
        // A proxy section may be missing as a whole, so it is tested before its address is read.
        return http.proxy ? http.proxy->address : std::nullopt;
      });
    }
  }
  return *proxyAddress_;
}

// Looked up apart from the address, so the two may come from different places: an address from the
// command line can be combined with the no-proxy rules of the settings.
const std::optional<std::vector<std::string>>& CliCommand::getNoProxy() {
  std::lock_guard lock(lock_);
  if (!noProxy_) {
    noProxy_ = cliOptions_.fields().httpNoProxy;
    if (!noProxy_->has_value()) {
      noProxy_ = fromHttpSettings([](const core::evaluatorSettings::Http& http) {
        return http.proxy ? http.proxy->noProxy : std::nullopt;
      });
    }
  }
  return *noProxy_;
}

// Rewrites from the command line replace those of the settings as a whole; the two are not
// combined.
const std::optional<std::vector<std::pair<core::util::Uri, core::util::Uri>>>& CliCommand::getHttpRewrites() {
  std::lock_guard lock(lock_);
  if (!httpRewrites_) {
    httpRewrites_ = cliOptions_.fields().httpRewrites;
    if (!httpRewrites_->has_value()) {
      auto rewrites = fromHttpSettings([](const core::evaluatorSettings::Http& http) { return http.rewrites; });
      if (rewrites) {
        // The settings hold the rewrites in another container, so they are copied into the list of
        // pairs that the option uses. Without any, the inner optional stays empty and
        // `getHttpClient` sets none.
        httpRewrites_ = std::vector<std::pair<core::util::Uri, core::util::Uri>>(rewrites->begin(), rewrites->end());
      }
    }
  }
  return *httpRewrites_;
}

// Works like the rewrites: headers from the command line hide those of the settings, even for URL
// patterns that only the settings mention.
const std::optional<HttpHeaders>& CliCommand::getHttpHeaders() {
  std::lock_guard lock(lock_);
  if (!httpHeaders_) {
    httpHeaders_ = cliOptions_.fields().httpHeaders;
    if (!httpHeaders_->has_value()) {
      auto given = fromHttpSettings([](const core::evaluatorSettings::Http& http) { return http.headers; });
      if (given) {
        // Rebuilt entry by entry, because the nested maps of the settings are of another type at
        // both levels. `headers[pattern]` creates the inner map when a pattern first comes up; a
        // pattern without any names is therefore left out.
        HttpHeaders headers;
        for (const auto& [pattern, names] : *given)
          for (const auto& [name, values] : names) headers[pattern][name] = values;
        httpHeaders_ = std::move(headers);
      }
    }
  }
  return *httpHeaders_;
}

// The readers given on the command line, else those of the project settings, else none.
const ExternalReaders& CliCommand::externalReaders(
    std::optional<ExternalReaders>& cache, const std::optional<ExternalReaders>& given,
    std::optional<std::map<std::string, core::evaluatorSettings::ExternalReader>> core::evaluatorSettings::VylEvaluatorSettings::*fromProject) {
  std::lock_guard lock(lock_);
  if (!cache) {
    const auto* project = getEvaluatorSettings();
    // `fromProject` is a pointer to a member, which lets one body serve both the module and the
    // resource readers. Readers from the command line keep the order in which they were given;
    // those of the project come from a sorted map and are ordered by scheme.
    if (given) cache = *given;
    else if (project && (project->*fromProject)) cache = ExternalReaders((project->*fromProject)->begin(), (project->*fromProject)->end());
    else cache = ExternalReaders{};
  }
  return *cache;
}

// Called by `getAllowedModules` for its default list too, so it must not depend on that list or on
// the security manager.
const ExternalReaders& CliCommand::getExternalModuleReaders() {
  return externalReaders(externalModuleReaders_, cliOptions_.fields().externalModuleReaders,
                         &core::evaluatorSettings::VylEvaluatorSettings::externalModuleReaders);
}

const ExternalReaders& CliCommand::getExternalResourceReaders() {
  return externalReaders(externalResourceReaders_, cliOptions_.fields().externalResourceReaders,
                         &core::evaluatorSettings::VylEvaluatorSettings::externalResourceReaders);
}

// Makes one process object for each distinct reader, not for each scheme. If module schemes "a"
// and "b" both name reader X and resource scheme "c" names Y, the list is X, Y: X gets index 0,
// its second insertion fails and adds nothing, and Y gets index 1.
const std::vector<std::pair<core::evaluatorSettings::ExternalReader, std::shared_ptr<core::module::ExternalReaderProcess>>>&
CliCommand::getExternalProcesses() {
  std::lock_guard lock(lock_);
  if (!externalProcesses_) {
    externalProcesses_.emplace();
    for (const ExternalReaders* readers : {&getExternalModuleReaders(), &getExternalResourceReaders()}) {
      for (const auto& [scheme, reader] : *readers) {
        // `size()` is read before the new element is appended, so it is exactly the index that
        // element will get. The index and the list must grow together, or `externalProcessFor`
        // would return the process of another reader.
        if (externalProcessIndex_.try_emplace(reader, externalProcesses_->size()).second) {
          externalProcesses_->emplace_back(reader, std::make_shared<server::ExternalReaderProcessImpl>(reader));
        }
      }
    }
  }
  return *externalProcesses_;
}

std::shared_ptr<core::module::ExternalReaderProcess> CliCommand::externalProcessFor(
    const core::evaluatorSettings::ExternalReader& reader) {
  // This call comes first because it fills the index that is searched below. The reference stays
  // valid after the lock is released, since the list is not changed once it has been built.
  const auto& processes = getExternalProcesses();
  std::lock_guard lock(lock_);
  auto found = externalProcessIndex_.find(reader);
  // Happens only for a reader that is in neither of the two reader maps, which is a mistake of the
  // calling code. Within `run` it ends as a CliBugException, not as a user error.
  if (found == externalProcessIndex_.end()) throw std::logic_error("No process for " + reader.toString());
  return processes[found->second].second;
}

// Collects certificates, proxy, rewrites and headers once; later calls return the same client.
// `httpClient_` is set in the last step, so a wrong proxy option leaves it empty.
const std::shared_ptr<core::http::HttpClient>& CliCommand::getHttpClient() {
  std::lock_guard lock(lock_);
  if (!httpClient_) {
    core::http::HttpClientBuilder builder;
    builder.setTestPort(cliOptions_.fields().testPort);
    // Certificates come from one source only: the files of the options, else the regular files in
    // "cacerts" of the home directory, else the built-in ones. A single regular file in that
    // directory is enough to leave the built-in ones out.
    if (cliOptions_.normalizedCaCertificates().empty()) {
      bool added = false;
      fs::path dir = IoUtils::getVylHomeDir() / "cacerts";
      std::error_code ec;
      // The error code overloads make a missing or unreadable directory look like one without
      // files, which leads to the built-in certificates.
      if (fs::is_directory(dir, ec)) {
        for (const auto& entry : fs::directory_iterator(dir, ec)) {
          if (fs::is_regular_file(entry.path(), ec)) {
            builder.addCertificates(entry.path());
            added = true;
          }
        }
      }
      if (!added) builder.addBuiltInCertificates();
    } else {
      for (const fs::path& file : cliOptions_.normalizedCaCertificates()) builder.addCertificates(file);
    }
    const auto& proxy = getProxyAddress();
    const auto& noProxy = getNoProxy();
    // Either one is reason enough: no-proxy rules are passed on, and so checked, even when no
    // address is set. Missing rules become an empty list.
    if (proxy || noProxy) {
      try {
        builder.setProxy(proxy, noProxy.value_or(std::vector<std::string>{}));
      } catch (const std::runtime_error& e) {
        // A no-proxy rule that fits no form (the empty one, say) is a mistake in the user's
        // options or project, not a fault of the program.
        throw CliException(e.what(), 1);
      } catch (const std::invalid_argument& e) {
        // So is a proxy address of the project or the user settings that is no plain
        // `http://host[:port]` (the option itself is checked while it is parsed).
        throw CliException(e.what(), 1);
      }
    }
    if (const auto& rewrites = getHttpRewrites()) {
      // The builder takes a map, so the order of the pairs is lost here and each source URI keeps
      // one target.
      builder.setRewrites(std::map<core::util::Uri, core::util::Uri>(rewrites->begin(), rewrites->end()));
    }
    if (const auto& headers = getHttpHeaders()) {
      // The builder wants nested lists of pairs. Copying from the ordered maps keeps the patterns,
      // and the names within each pattern, in their order.
      std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::vector<std::string>>>>> list;
      for (const auto& [pattern, names] : *headers) {
        list.emplace_back(pattern, std::vector<std::pair<std::string, std::vector<std::string>>>(names.begin(),
                                                                                                  names.end()));
      }
      builder.setHeaders(list);
    }
    httpClient_ = builder.buildLazily();
  }
  return httpClient_;
}

std::vector<std::shared_ptr<core::module::ModuleKeyFactory>> CliCommand::moduleKeyFactories(
    const std::shared_ptr<core::module::ModulePathResolver>& modulePathResolver) {
  namespace F = core::module::ModuleKeyFactories;
  std::vector<std::shared_ptr<core::module::ModuleKeyFactory>> factories;
  // External readers come first, so they may serve any scheme, a built-in one included.
  for (const auto& [scheme, reader] : getExternalModuleReaders()) {
    // Two schemes with the same reader get a factory each, but both factories share one process.
    factories.push_back(F::externalProcess(scheme, externalProcessFor(reader)));
  }
  // The resolver passed in serves the module path here and in `resourceReaders`, so modules and
  // resources are looked up along the same path.
  for (auto& f : {F::standardLibrary(), F::modulePath(modulePathResolver), F::pkg(), F::projectPackage(), F::file(),
                  F::http(), F::genericUrl()}) {
    factories.push_back(f);
  }
  return factories;
}

std::vector<std::shared_ptr<core::resource::ResourceReader>> CliCommand::resourceReaders(
    const std::shared_ptr<core::module::ModulePathResolver>& modulePathResolver) {
  namespace R = core::resource::ResourceReaders;
  std::vector<std::shared_ptr<core::resource::ResourceReader>> readers = {
      R::environmentVariable(), R::externalProperty(), R::modulePath(modulePathResolver), R::pkg(),
      R::projectPackage(),      R::file(),             R::http(),
      R::https()};
  // After the built-in readers: a later reader for a scheme replaces an earlier one.
  for (const auto& [scheme, reader] : getExternalResourceReaders()) {
    // Schemes served by the same reader share its process, also with the module side, because
    // `externalProcessFor` searches one common index.
    readers.push_back(R::externalProcess(scheme, externalProcessFor(reader)));
  }
  return readers;
}

// Gathers the results of the getters into one builder. The getters cache, so further builders from
// the same command share the security manager, the HTTP client and the external processes, while
// the module path resolver is made anew each time. Errors in options, settings or project may
// surface in any of these calls.
core::EvaluatorBuilder CliCommand::evaluatorBuilder() {
  core::EvaluatorBuilder builder = core::EvaluatorBuilder::unconfigured();
  builder.setStackFrameTransformer(getStackFrameTransformer());
  // Taken from the project itself and not through `getEvaluatorSettings`, so the dependencies
  // remain in force when the project's settings are omitted. Only without a project are they left
  // unset.
  if (const auto& project = getProject()) builder.setProjectDependencies(project->dependencies);
  builder.setSecurityManager(getSecurityManager());
  builder.setHttpClient(getHttpClient());
  builder.setExternalProperties(getExternalProperties());
  builder.setEnvironmentVariables(getEnvironmentVariables());
  // One resolver is handed to both the module factories and the resource readers below.
  auto resolver = std::make_shared<core::module::ModulePathResolver>(getModulePath());
  builder.addModuleKeyFactories(moduleKeyFactories(resolver));
  builder.addResourceReaders(resourceReaders(resolver));
  builder.setColor(getUseColor());
  // Log output goes to the error stream and so stays apart from results written to standard
  // output.
  builder.setLogger(core::Loggers::stream(stderr));
  // Read directly from the options, as are the power assertions below; no project value is
  // consulted for either.
  builder.setTimeout(cliOptions_.fields().timeout);
  builder.setModuleCacheDir(getModuleCacheDir());
  builder.setTraceMode(getTraceMode());
  builder.setPowerAssertionsEnabled(cliOptions_.fields().powerAssertionsEnabled);
  return builder;
}

}  // namespace vyl::cli::commons
