// `Project` and `Package`: a loaded project file `VylProject`, its package section, and the loader that evaluates it.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/evaluatorSettings/vyl_evaluator_settings.h"
#include "core/exported_values.h"
#include "core/module_source.h"
#include "core/packages/declared_dependencies.h"
#include "core/packages/package_uri.h"
#include "core/security_manager.h"
#include "core/stack_frame_transformer.h"
#include "core/util/uri.h"
#include "core/version.h"

namespace vyl::core {
class Evaluator;
}

namespace vyl::core::packages {

struct Package {
  std::string name;
  PackageUri uri;
  Version version;
  util::Uri packageZipUrl;
  std::optional<std::string> description;
  std::vector<std::string> authors;
  std::optional<util::Uri> website;
  std::optional<util::Uri> documentation;
  std::optional<util::Uri> sourceCode;
  std::optional<std::string> sourceCodeUrlScheme;
  std::optional<std::string> license;
  std::optional<std::string> licenseText;
  std::optional<util::Uri> issueTracker;
  std::vector<std::filesystem::path> apiTests;
  std::vector<std::string> exclude;

  // "Package[name=..., uri=..., ...]": every field by name, "null" when absent.
  std::string toString() const;
  // Equal when all fifteen fields are; the hash combines all fifteen.
  bool operator==(const Package& other) const = default;
  size_t hash() const;
};

struct PackageHash {
  size_t operator()(const Package& p) const { return p.hash(); }
};

class Project {
 public:
  std::optional<Package> package;
  DeclaredDependencies dependencies;
  evaluatorSettings::VylEvaluatorSettings evaluatorSettings;
  evaluatorSettings::VylEvaluatorSettings resolvedEvaluatorSettings;
  util::Uri projectFileUri;
  util::Uri projectBaseUri;
  std::vector<util::Uri> tests;
  std::vector<std::pair<std::string, std::shared_ptr<const Project>>> localProjectDependencies;
  std::vector<ExportedValue> annotations;

  // Evaluates the project file with an evaluator of its own (modules from `vyl:`, files and
  // packages; resources from `env:`, files and packages) and closes it. Failures are
  // VylException with the rendered report.
  static Project loadFromPath(const std::filesystem::path& path, std::shared_ptr<SecurityManager> securityManager,
                              std::optional<std::chrono::nanoseconds> timeout, StackFrameTransformer transformer,
                              const std::map<std::string, std::string>& environmentVariables, bool powerAssertions);
  static Project load(Evaluator& evaluator, const ModuleSource& source);
  static Project parseProject(const VObject& object);
  static Package parsePackage(const VObject& object);
  static DeclaredDependencies parseDependencies(const VObject& object, const util::Uri& projectFileUri,
                                                const std::optional<PackageUri>& myPackageUri);

  // The test modules as paths; a project not loaded from `file:` fails with PackageLoadError
  // "invalidUsageOfProjectFromNonFileUri".
  std::vector<std::filesystem::path> getTests() const;
  // The directory of a project file that resolving and packaging work in; a project file URI
  // that names no file here (`file://host/VylProject`, set as the project's `projectFileUri`)
  // fails with VylException.
  static std::filesystem::path directoryOf(const util::Uri& projectFileUri);

  // The import cycles of a project file that involve its own URI scheme.
  static std::vector<std::vector<util::Uri>> findImportCycle(const ModuleSource& source);
  static std::string renderCycle(const std::vector<util::Uri>& cycle);
  static std::string renderMultipleCycles(const std::vector<std::vector<util::Uri>>& cycles);
};

}  // namespace vyl::core::packages
