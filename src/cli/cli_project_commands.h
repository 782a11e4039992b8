// The runners of `vyl project`: the project list they share, `project resolve` and `project package`.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/commons/base_options.h"
#include "cli/commons/cli_command.h"
#include "core/packages/project.h"

namespace vyl::cli {

class CliProjectCommand : public commons::CliCommand {
 public:
  CliProjectCommand(commons::CliBaseOptions options, std::vector<std::filesystem::path> projectDirs)
      : CliCommand(std::move(options)), projectDirs_(std::move(projectDirs)) {}

  // The project files to work on: one per directory argument, or the project enclosing the
  // working directory; computed once, all before any is used.
  const std::vector<std::filesystem::path>& getNormalizedProjectFiles();

 private:
  std::vector<std::filesystem::path> projectDirs_;
  std::optional<std::vector<std::filesystem::path>> projectFiles_;
};

class CliProjectResolver final : public CliProjectCommand {
 public:
  CliProjectResolver(commons::CliBaseOptions options, std::vector<std::filesystem::path> projectDirs,
                     std::ostream& consoleWriter, std::ostream& errWriter)
      : CliProjectCommand(std::move(options), std::move(projectDirs)), console_(consoleWriter), err_(errWriter) {}
  CliProjectResolver(commons::CliBaseOptions options, std::vector<std::filesystem::path> projectDirs);

 protected:
  void doRun() override;

 private:
  std::ostream& console_;
  std::ostream& err_;
};

class CliProjectPackager final : public CliProjectCommand {
 public:
  CliProjectPackager(commons::CliBaseOptions options, std::vector<std::filesystem::path> projectDirs,
                     commons::CliTestOptions testOptions, std::string outputPath, bool skipPublishCheck,
                     std::ostream& consoleWriter, std::ostream& errWriter)
      : CliProjectCommand(std::move(options), std::move(projectDirs)),
        testOptions_(std::move(testOptions)),
        outputPath_(std::move(outputPath)),
        skipPublishCheck_(skipPublishCheck),
        console_(consoleWriter),
        err_(errWriter) {}
  CliProjectPackager(commons::CliBaseOptions options, std::vector<std::filesystem::path> projectDirs,
                     commons::CliTestOptions testOptions, std::string outputPath, bool skipPublishCheck);

  // Fails with `missingProjectInPackageCommand` for the first local project dependency, in
  // project order and then dependency order, whose directory is none of the projects' own.
  static void checkLocalDependenciesIncluded(const std::vector<std::shared_ptr<const core::packages::Project>>& projects);

 protected:
  void doRun() override;

 private:
  void runApiTests(const core::packages::Project& project);

  commons::CliTestOptions testOptions_;
  std::string outputPath_;
  bool skipPublishCheck_;
  std::ostream& console_;
  std::ostream& err_;
};

}  // namespace vyl::cli
