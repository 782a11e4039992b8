// Packaging a project whose module imports a relative path of n segments: the check that the
// import stays inside the project takes one step per segment, so it grows linearly with n.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core/http/http_client_builder.h"
#include "core/packages/project.h"
#include "core/packages/project_packager.h"
#include "core/security_managers.h"
#include "core/stack_frame_transformers.h"

namespace fs = std::filesystem;
using namespace vyl::core;

namespace {

// Only createPackages and the making of the packager are timed; the project is written and loaded
// once beforehand.
void BM_PackageModuleWithLongRelativeImport(benchmark::State& state) {
  fs::path dir = fs::temp_directory_path() / ("vyl-import-check-bench-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "VylProject") << "amends \"vyl:Project\"\npackage {\n  name = \"lib\"\n"
                                       "  baseUri = \"package://example.com/lib\"\n  version = \"1.0.0\"\n"
                                       "  packageZipUrl = \"https://example.com/lib.zip\"\n}\n";
  // For n = 3 the module reads x = import("a/a/a/x.vyl"). Neither these directories nor x.vyl are
  // created on disk.
  std::string path;
  for (int64_t i = 0; i < state.range(0); ++i) path += "a/";
  std::ofstream(dir / "m.vyl") << "x = import(\"" << path << "x.vyl\")\n";
  auto security = SecurityManagers::defaultManager();
  // Loaded once and shared as const, so iterations package the same project and evaluating its
  // file stays out of the measurement.
  auto project = std::make_shared<const packages::Project>(
      packages::Project::loadFromPath(dir / "VylProject", security, std::nullopt, StackFrameTransformers::defaults(), {}, false));
  for (auto _ : state) {
    // A fresh stream per iteration keeps the output from piling up. It is declared before the
    // packager, so it is destroyed after it.
    std::ostringstream out;
    packages::ProjectPackager packager({project}, dir, ".out/%{name}", StackFrameTransformers::defaults(), false, security,
                                       http::HttpClientBuilder().buildLazily(), true, out);
    packager.createPackages();
    benchmark::DoNotOptimize(out.str());
  }
  // N counts path segments, not characters: at two characters a segment, the largest size of 64000
  // makes a path of 128000 characters before the file name.
  state.SetComplexityN(state.range(0));
  fs::remove_all(dir);
}
BENCHMARK(BM_PackageModuleWithLongRelativeImport)->RangeMultiplier(4)->Range(1000, 64000)->Complexity();

}  // namespace
