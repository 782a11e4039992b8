// `BaseOptions` and `ProjectOptions`: the option groups of the common evaluation options and of the project.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/commons/cli_base_options.h"
#include "cli/commons/command_line.h"

namespace vyl::cli::commons {

class ProjectOptions {
 public:
  // Declares `--project-dir`, `--omit-project-settings` and `--no-project` on `command`.
  void declare(Command& command);
  void finalize();

  std::optional<std::filesystem::path> projectDir;
  bool omitProjectSettings = false;
  bool noProject = false;

 private:
  Option* projectDirOption_ = nullptr;
  Option* omitProjectSettingsOption_ = nullptr;
  Option* noProjectOption_ = nullptr;
};

enum class TestReporter { SPEC, MINIMAL };

struct CliTestOptions {
  std::optional<std::filesystem::path> junitDir;
  bool overwrite = false;
  bool junitAggregateReports = false;
  std::string junitAggregateSuiteName = "vyl-tests";
  TestReporter reporter = TestReporter::SPEC;
  bool operator==(const CliTestOptions&) const = default;
};

class TestOptions {
 public:
  // Declares the JUnit, overwrite and reporter options on `command`.
  void declare(Command& command);
  void finalize();
  const CliTestOptions& cliTestOptions() const { return options_; }

 private:
  CliTestOptions options_;
  Option* junitReportDir_ = nullptr;
  Option* junitAggregateReports_ = nullptr;
  Option* junitAggregateSuiteName_ = nullptr;
  Option* overwrite_ = nullptr;
  Option* reporter_ = nullptr;
};

class BaseOptions {
 public:
  static const std::vector<std::string>& formats();

  // Declares every common option on `command`, in help order.
  void declare(Command& command);
  // Converts and checks the parsed values; throws UsageError.
  void finalize();

  CliBaseOptions baseOptions(std::vector<core::util::Uri> modules, const ProjectOptions* projectOptions = nullptr,
                             bool testMode = false, bool powerAssertionsEnabled = false) const;

  // "-" is "repl:text"; a URI-like text is parsed (a syntax error is a CliException with exit
  // code 1); "C:..." is a file URI; anything else a relative URI of the path.
  static core::util::Uri parseModuleName(const std::string& text);

  // The output format of `-f`/`--format`, not validated here.
  std::optional<std::string> format;

 private:
  CliBaseOptions::Fields values_;  // everything but the modules and the project options
  struct Options {
    Option* allowedModules;
    Option* allowedResources;
    Option* rootDir;
    Option* cacheDir;
    Option* workingDir;
    Option* properties;
    Option* color;
    Option* noCache;
    Option* format;
    Option* envVars;
    Option* modulePath;
    Option* settings;
    Option* timeout;
    Option* caCertificates;
    Option* proxy;
    Option* noProxy;
    Option* httpRewrites;
    Option* httpHeaders;
    Option* externalModuleReaders;
    Option* externalResourceReaders;
    Option* traceMode;
    Option* testPort;
  } options_{};
};

}  // namespace vyl::cli::commons
