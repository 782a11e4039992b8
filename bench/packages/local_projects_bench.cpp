// Loading a project whose local projects form a chain of n projects, or a diamond of n levels
// (two projects per level, each depending on both of the next), and resolving its dependencies.
// A local project is read and walked once however many paths reach it, so both grow linearly
// with n.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/http/http_client_builder.h"
#include "core/packages/package_resolvers.h"
#include "core/packages/project.h"
#include "core/packages/project_dependencies_resolver.h"
#include "core/security_managers.h"
#include "core/stack_frame_transformers.h"

namespace fs = std::filesystem;
using namespace vyl::core;

namespace {

// Writes one project file below root. The project named app gets no package block, since it is the
// starting point and nothing here imports it; the others need one to be dependencies.
void writeProject(const fs::path& root, const std::string& name, const std::vector<std::string>& deps) {
  fs::create_directories(root / name);
  std::ofstream out(root / name / "VylProject");
  out << "amends \"vyl:Project\"\n";
  if (name != "app") {
    out << "package {\n  name = \"" << name << "\"\n  baseUri = \"package://example.com/" << name
        << "\"\n  version = \"1.0.0\"\n  packageZipUrl = \"https://example.com/" << name << ".zip\"\n}\n";
  }
  out << "dependencies {\n";
  // Imports go through the parent directory, as in ../p1/VylProject, so all projects of a
  // benchmark must be direct children of the same root.
  for (const std::string& dep : deps) out << "  [\"" << dep << "\"] = import(\"../" << dep << "/VylProject\")\n";
  out << "}\n";
}

// The timed part shared by both shapes. It deletes dir when done, so a caller must write its
// projects afresh for each run.
void loadAndResolve(benchmark::State& state, const fs::path& dir) {
  auto security = SecurityManagers::defaultManager();
  // One resolver serves all iterations. The projects declare nothing but local dependencies, so it
  // has no remote package to supply.
  packages::InMemoryPackageResolver packageResolver(security, http::HttpClientBuilder().buildLazily());
  for (auto _ : state) {
    // Loading is inside the loop, so reading and evaluating the project files counts towards the
    // time along with resolving.
    packages::Project project = packages::Project::loadFromPath(dir / "app" / "VylProject", security, std::nullopt,
                                                                StackFrameTransformers::defaults(), {}, false);
    std::ostringstream log;
    packages::ProjectDeps deps = packages::ProjectDependenciesResolver(project, packageResolver, log).resolve();
    benchmark::DoNotOptimize(deps.entries().size());
  }
  // N is the length of the chain or the number of levels in the diamond; a diamond has two
  // projects per level.
  state.SetComplexityN(state.range(0));
  fs::remove_all(dir);
}

// Returns a path that does not exist yet; writeProject creates it along with the first project.
// The kind keeps the two shapes apart.
fs::path freshDir(const std::string& kind) {
  fs::path dir = fs::temp_directory_path() / ("vyl-local-projects-bench-" + kind + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  return dir;
}

void BM_ResolveChainOfLocalProjects(benchmark::State& state) {
  fs::path dir = freshDir("chain");
  int64_t n = state.range(0);
  for (int64_t i = 0; i < n; ++i) {
    std::vector<std::string> next;
    // The last project has no dependency and ends the chain: n = 3 gives app, p0, p1, p2. Writing
    // p0 before p1 exists is fine, because imports are followed only on loading.
    if (i + 1 < n) next.push_back("p" + std::to_string(i + 1));
    writeProject(dir, "p" + std::to_string(i), next);
  }
  writeProject(dir, "app", {"p0"});
  loadAndResolve(state, dir);
}
BENCHMARK(BM_ResolveChainOfLocalProjects)->RangeMultiplier(2)->Range(250, 2000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_ResolveDiamondOfLocalProjects(benchmark::State& state) {
  fs::path dir = freshDir("diamond");
  int64_t levels = state.range(0);
  for (int64_t i = 0; i < levels; ++i) {
    std::vector<std::string> next;
    // Both projects of a level import both of the next, so the number of paths doubles with each
    // level while the number of projects grows by two.
    if (i + 1 < levels) next = {"a" + std::to_string(i + 1), "b" + std::to_string(i + 1)};
    writeProject(dir, "a" + std::to_string(i), next);
    writeProject(dir, "b" + std::to_string(i), next);
  }
  writeProject(dir, "app", {"a0", "b0"});
  loadAndResolve(state, dir);
}
// Runs 8, 12, 16 and 20 levels. At 20 there are 40 projects besides app but 2^20, about a million,
// paths to the bottom level, so a walk per path would show at once.
BENCHMARK(BM_ResolveDiamondOfLocalProjects)->DenseRange(8, 20, 4)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
