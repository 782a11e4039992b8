// The check of `vyl project package` that every local project dependency is among the projects
// given: a project that depends on n local projects, packaged together with all n. Each
// dependency's directory is found among the projects' directories by path, so the check grows
// with n log n; it used to scan every project for each dependency.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "cli/cli_project_commands.h"
#include "core/util/uri.h"

using namespace vyl;

namespace {

using Projects = std::vector<std::shared_ptr<const core::packages::Project>>;

Projects starOfProjects(int64_t n) {
  Projects projects;
  auto app = std::make_shared<core::packages::Project>();
  app->projectFileUri = core::util::Uri::parse("file:///work/app/VylProject");
  for (int64_t i = 0; i < n; ++i) {
    std::string file = "file:///work/p" + std::to_string(i) + "/VylProject";
    auto declared = std::make_shared<core::packages::DeclaredDependencies>();
    declared->projectFileUri = core::util::Uri::parse(file);
    app->dependencies.localDependencies.emplace_back("d" + std::to_string(i), declared);
    auto project = std::make_shared<core::packages::Project>();
    project->projectFileUri = core::util::Uri::parse(file);
    projects.push_back(project);
  }
  projects.insert(projects.begin(), app);
  return projects;
}

void BM_CheckLocalDependenciesOfManyProjects(benchmark::State& state) {
  Projects projects = starOfProjects(state.range(0));
  for (auto _ : state) cli::CliProjectPackager::checkLocalDependenciesIncluded(projects);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CheckLocalDependenciesOfManyProjects)
    ->Arg(250)
    ->Arg(1000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace
