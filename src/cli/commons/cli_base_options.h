// `CliBaseOptions`: the common evaluation options of one command invocation, normalised against the working directory.
#pragma once

#include <tsl/ordered_map.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/evaluatorSettings/color.h"
#include "core/evaluatorSettings/external_reader.h"
#include "core/runtime/module_loading_services.h"
#include "core/security_managers.h"
#include "core/util/uri.h"

namespace vyl::cli::commons {

// A hash map that iterates in insertion order. External readers given on the command line are
// therefore registered, and maps are printed, in the order they were entered, not sorted by key.
template <class K, class V>
using OrderedMap = tsl::ordered_map<K, V>;

using HttpHeaders = OrderedMap<std::string, OrderedMap<std::string, std::vector<std::string>>>;
using ExternalReaders = OrderedMap<std::string, core::evaluatorSettings::ExternalReader>;

// Fields as parsed; consumers read `sourceModules`, `modulePath`, `workingDir`, `rootDir`,
// `settings`, `moduleCacheDir` and `caCertificates` only in their normalised forms.
class CliBaseOptions {
 public:
  // The raw values, open to change until they are handed to a `CliBaseOptions`. An empty optional
  // means "not given" and lets `CliCommand` fall back to the project or a default; a present value
  // wins, even when it is an empty list or map.
  struct Fields {
    std::vector<core::util::Uri> sourceModules;
    std::optional<std::vector<core::UriPattern>> allowedModules;
    std::optional<std::vector<core::UriPattern>> allowedResources;
    std::optional<OrderedMap<std::string, std::string>> environmentVariables;
    std::optional<OrderedMap<std::string, std::string>> externalProperties;
    std::optional<std::vector<std::filesystem::path>> modulePath;
    // Evaluated anew for each `Fields` that does not set it, and may throw a CliException when the
    // current directory cannot be determined.
    std::filesystem::path workingDir = currentDir();
    std::optional<std::filesystem::path> rootDir;
    std::optional<core::util::Uri> settings;
    // When set, the project file is taken from here and no upward search takes place, so
    // `workingDir` and `rootDir` have no part in finding it.
    std::optional<std::filesystem::path> projectDir;
    std::optional<std::chrono::seconds> timeout;
    std::optional<std::filesystem::path> moduleCacheDir;
    std::optional<core::evaluatorSettings::Color> color;
    // Stronger than `moduleCacheDir`: `CliCommand::getModuleCacheDir` tests this flag first.
    bool noCache = false;
    // Drops only the evaluator settings of the project; the project is still loaded and its
    // dependencies still apply. `noProject` below keeps it from being loaded at all.
    bool omitProjectSettings = false;
    bool noProject = false;
    bool testMode = false;
    int testPort = -1;
    // One entry is enough to replace the certificates of the home directory and the built-in ones;
    // with none, `CliCommand::getHttpClient` falls back to those.
    std::vector<std::filesystem::path> caCertificates;
    std::optional<core::util::Uri> httpProxy;
    std::optional<std::vector<std::string>> httpNoProxy;
    std::optional<std::vector<std::pair<core::util::Uri, core::util::Uri>>> httpRewrites;  // first key order
    std::optional<HttpHeaders> httpHeaders;
    std::optional<ExternalReaders> externalModuleReaders;
    std::optional<ExternalReaders> externalResourceReaders;
    std::optional<core::runtime::TraceMode> traceMode;
    bool powerAssertionsEnabled = false;

    // Compares the raw values, so the paths "a" and "./a" differ though they lead to the same
    // place. A newly added field is taken into account without further work.
    bool operator==(const Fields&) const = default;
  };

  CliBaseOptions() : CliBaseOptions(Fields{}) {}
  explicit CliBaseOptions(Fields fields);
  // Goes through the fields because a `once_flag` cannot be copied; the copy normalises again and
  // does its own project-file search. As this declaration suppresses the implicit move
  // constructor, moving a `CliBaseOptions` copies it too.
  CliBaseOptions(const CliBaseOptions& other) : CliBaseOptions(other.fields_) {}
  CliBaseOptions& operator=(const CliBaseOptions& other);

  const Fields& fields() const { return fields_; }
  // A record equal to this one but for the fields `change` sets.
  template <class F>
  CliBaseOptions copy(F change) const {
    // `change` receives this copy by reference and may set any field. The new object is then built
    // by the constructor, so its derived values match the changed fields.
    Fields f = fields_;
    change(f);
    return CliBaseOptions(std::move(f));
  }

  // Joined with the current directory, but "." and ".." are still in it; `getProjectFile` folds
  // them for itself.
  const std::filesystem::path& normalizedWorkingDir() const { return normalizedWorkingDir_; }
  // The working directory's file URI, with a final slash whether or not the directory exists,
  // so that relative references resolve inside it.
  const core::util::Uri& workingDirUri() const { return workingDirUri_; }
  const std::optional<std::filesystem::path>& normalizedRootDir() const { return normalizedRootDir_; }
  // Sorted by URI, so an index here need not match the same index in `fields().sourceModules`.
  const std::vector<core::util::Uri>& normalizedSourceModules() const { return normalizedSourceModules_; }
  const std::optional<core::util::Uri>& normalizedSettingsModule() const { return normalizedSettingsModule_; }
  const std::optional<std::vector<std::filesystem::path>>& normalizedModulePath() const { return normalizedModulePath_; }
  const std::optional<std::filesystem::path>& normalizedModuleCacheDir() const { return normalizedModuleCacheDir_; }
  const std::vector<std::filesystem::path>& normalizedCaCertificates() const { return normalizedCaCertificates_; }

  // The project file: `projectDir`/VylProject, else the nearest one upward from the working
  // directory (not above `rootDir`); computed once.
  std::optional<std::filesystem::path> getNormalizedProjectFile() const;
  static std::optional<std::filesystem::path> getProjectFile(const std::filesystem::path& dir,
                                                             const std::optional<std::filesystem::path>& rootDir);

  bool operator==(const CliBaseOptions& other) const { return fields_ == other.fields_; }
  std::string toString() const;

  static std::filesystem::path currentDir();

 private:
  // Must run after every change of `fields_`, since the getters above return stored results and do
  // not look at the fields again.
  void normalize();

  Fields fields_;
  std::filesystem::path normalizedWorkingDir_;
  core::util::Uri workingDirUri_;
  std::optional<std::filesystem::path> normalizedRootDir_;
  std::vector<core::util::Uri> normalizedSourceModules_;
  std::optional<core::util::Uri> normalizedSettingsModule_;
  std::optional<std::vector<std::filesystem::path>> normalizedModulePath_;
  std::optional<std::filesystem::path> normalizedModuleCacheDir_;
  std::vector<std::filesystem::path> normalizedCaCertificates_;

  // Mutable, as the search is started by a const getter. `projectFile_` may be read only after
  // `call_once` on this flag has returned.
  mutable std::once_flag projectFileOnce_;
  mutable std::optional<std::filesystem::path> projectFile_;
};

}  // namespace vyl::cli::commons
