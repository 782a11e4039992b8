// `vyl project resolve` and `vyl project package`: finding the projects, writing lock files whole, packaging after the API tests.
#include "cli/cli_project_commands.h"

#include <cerrno>
#include <iostream>
#include <set>
#include <system_error>

#include "cli/cli_test_runner.h"
#include "cli/commons/cli_exception.h"
#include "core/util/safe_files.h"
#include "core/file_uris.h"
#include "core/packages/package_resolvers.h"
#include "core/packages/project_dependencies_resolver.h"
#include "core/packages/project_packager.h"
#include "core/runtime/error_messages.h"
#include "core/security_managers.h"
#include "core/util/io_errors.h"
#include "core/util/io_utils.h"
#include "core/vyl_exception.h"

namespace vyl::cli {

namespace fs = std::filesystem;
using core::runtime::ErrorMessages;

const std::vector<fs::path>& CliProjectCommand::getNormalizedProjectFiles() {
  if (projectFiles_) return *projectFiles_;
  const auto& options = cliOptions();
  std::vector<fs::path> files;
  if (projectDirs_.empty()) {
    auto found = commons::CliBaseOptions::getProjectFile(options.normalizedWorkingDir(), options.normalizedRootDir());
    if (!found) {
      throw commons::CliException(
          "No project visible to the working directory. Ensure there is a VylProject file in the workspace, or "
          "provide an explicit project directory as an argument.",
          1);
    }
    files.push_back(found->lexically_normal());
  } else {
    std::vector<fs::path> dirs;
    for (const fs::path& dir : projectDirs_) dirs.push_back(options.normalizedWorkingDir() / dir);
    for (const fs::path& dir : dirs) {
      fs::path file = dir / "VylProject";
      std::error_code ec;
      if (!fs::exists(file, ec)) {
        throw commons::CliException("Directory " + dir.string() + " does not contain a VylProject file.", 1);
      }
      files.push_back(file.lexically_normal());
    }
  }
  projectFiles_ = std::move(files);
  return *projectFiles_;
}

// ---- resolve

CliProjectResolver::CliProjectResolver(commons::CliBaseOptions options, std::vector<fs::path> projectDirs)
    : CliProjectResolver(std::move(options), std::move(projectDirs), std::cout, std::cerr) {}

void CliProjectResolver::doRun() {
  for (const fs::path& projectFile : getNormalizedProjectFiles()) {
    core::packages::Project project = loadProject(projectFile);
    auto securityManager = core::SecurityManagers::standard(getAllowedModules(), getAllowedResources(),
                                                            core::SecurityManagers::getDefaultTrustLevel, getRootDir());
    auto resolver = core::packages::PackageResolver::getInstance(securityManager, getHttpClient(), getModuleCacheDir());
    core::packages::ProjectDeps deps = core::packages::ProjectDependenciesResolver(project, *resolver, err_).resolve();
    resolver->close();
    fs::path lockFile = projectFile.parent_path() / "VylProject.deps.json";
    try {
      // Whole or not at all, and as any file written for the user is: through a link to its
      // target, with the permissions that the umask gives a new file or that the old one had.
      core::util::SafeFiles::write(lockFile, deps.write());
      errno = 0;
      console_ << lockFile.string() << '\n';
      console_.flush();
      if (!console_) {
        int error = errno ? errno : EIO;  // the reason the stream met (a full disk, a closed pipe)
        console_.clear();
        throw std::system_error(error, std::generic_category());
      }
    } catch (const std::system_error& e) {
      throw core::VylException("Failed to write to " + lockFile.string() + ": " + e.code().message(),
                               std::current_exception());
    }
  }
}

// ---- package

CliProjectPackager::CliProjectPackager(commons::CliBaseOptions options, std::vector<fs::path> projectDirs,
                                       commons::CliTestOptions testOptions, std::string outputPath,
                                       bool skipPublishCheck)
    : CliProjectPackager(std::move(options), std::move(projectDirs), std::move(testOptions), std::move(outputPath),
                         skipPublishCheck, std::cout, std::cerr) {}

void CliProjectPackager::runApiTests(const core::packages::Project& project) {
  const auto& apiTests = project.package->apiTests;
  if (apiTests.empty()) return;
  fs::path projectDir = core::packages::Project::directoryOf(project.projectFileUri);
  std::vector<core::util::Uri> modules;
  for (const fs::path& test : apiTests) modules.push_back(core::fileUriOf(projectDir / test));
  commons::CliBaseOptions options = cliOptions().copy([&](commons::CliBaseOptions::Fields& f) {
    f.sourceModules = modules;
    f.projectDir = projectDir;
  });
  try {
    CliTestRunner(options, testOptions_).run();
  } catch (const commons::CliTestException&) {
    throw commons::CliException(
        ErrorMessages::create("packageTestsFailed", {project.package->uri.toString()}), 1);
  }
}

void CliProjectPackager::checkLocalDependenciesIncluded(
    const std::vector<std::shared_ptr<const core::packages::Project>>& projects) {
  // The directories of the projects given, found by path: a scan of all of them for each local
  // dependency made packaging many projects that depend on many others quadratic.
  std::set<fs::path> directories;
  for (const auto& project : projects) directories.insert(core::packages::Project::directoryOf(project->projectFileUri));
  for (const auto& project : projects) {
    fs::path dir = core::packages::Project::directoryOf(project->projectFileUri);
    for (const auto& [name, local] : project->dependencies.localDependencies) {
      fs::path dependencyDir = core::packages::Project::directoryOf(local->projectFileUri);
      if (!directories.contains(dependencyDir)) {
        throw commons::CliException(ErrorMessages::create("missingProjectInPackageCommand",
                                                          {dir.string(), dependencyDir.string()}),
                                    1);
      }
    }
  }
}

void CliProjectPackager::doRun() {
  std::vector<std::shared_ptr<const core::packages::Project>> projects;
  for (const fs::path& projectFile : getNormalizedProjectFiles()) {
    auto project = std::make_shared<const core::packages::Project>(loadProject(projectFile));
    if (!project->package) {
      throw commons::CliException(
          ErrorMessages::create("noPackageDefinedByProject", {project->projectFileUri.toString()}), 1);
    }
    runApiTests(*project);
    projects.push_back(std::move(project));
  }
  checkLocalDependenciesIncluded(projects);
  const auto& color = cliOptions().fields().color;
  core::packages::ProjectPackager packager(projects, cliOptions().normalizedWorkingDir(), outputPath_,
                                           getStackFrameTransformer(), color && core::evaluatorSettings::hasColor(*color),
                                           getSecurityManager(), getHttpClient(), skipPublishCheck_, console_);
  try {
    errno = 0;
    packager.createPackages();
    // The artifacts are written, but the paths that name them never reached the user (a full
    // disk or a closed pipe on standard output): that is a failure, not a success.
    if (!console_) {
      int error = errno ? errno : EIO;
      console_.clear();
      throw std::system_error(error, std::generic_category(), "Cannot write the output");
    }
  } catch (const core::util::IoError& e) {
    // An artifact that cannot be written (its directory cannot be made, or a directory stands in
    // its place) is the user's to fix, not a fault of the program.
    throw commons::CliException(e.what(), 1);
  } catch (const fs::filesystem_error& e) {
    throw commons::CliException(core::util::SafeFiles::describe(e), 1);
  }
}

}  // namespace vyl::cli
