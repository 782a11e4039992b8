// Listing a directory of a package read from the disk cache, for a package whose one directory
// holds n files: the names below the directory are gathered in one pass over the archive's
// entries, each name found among those gathered by its hash.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "core/http/http_client_builder.h"
#include "core/packages/package_resolvers.h"
#include "core/packages/package_services.h"
#include "core/packages/package_zip.h"
#include "core/security_managers.h"
#include "core/util/byte_array_utils.h"

namespace fs = std::filesystem;
using namespace vyl::core;

namespace {

// A cache holding package://example.com/lib@1.0.0 with `size` files in its directory `data`.
fs::path prepareCache(int size) {
  fs::path root = fs::temp_directory_path() / ("vyl-listing-bench-" + std::to_string(::getpid()) + "-" + std::to_string(size));
  fs::remove_all(root);
  fs::path staged = root / "staged";
  fs::create_directories(staged);
  std::ofstream(staged / "empty");
  std::vector<std::pair<std::string, fs::path>> entries;
  for (int i = 0; i < size; ++i) entries.emplace_back("data/f" + std::to_string(i) + ".txt", staged / "empty");
  fs::path dir = root / "cache" / "package-2" / "example.com" / "lib@1.0.0";
  fs::create_directories(dir);
  std::string zipChecksum = packages::PackageZip::writeArchive(dir / "lib@1.0.0.zip", entries);
  std::ofstream(dir / "lib@1.0.0.json")
      << R"({"name": "lib", "packageUri": "package://example.com/lib@1.0.0", "version": "1.0.0",
             "packageZipUrl": "https://example.com/lib@1.0.0.zip", "packageZipChecksums": {"sha256": ")"
      << zipChecksum << R"("}, "dependencies": {}})";
  return root;
}

void BM_ListWideDirectoryFromCache(benchmark::State& state) {
  fs::path root = prepareCache(static_cast<int>(state.range(0)));
  auto resolver = packages::PackageResolver::getInstance(SecurityManagers::defaultManager(),
                                                         http::HttpClientBuilder().buildLazily(), root / "cache");
  packages::PackageAssetUri dir =
      packages::makePackageAssetUri(packages::PackageUri::parse("package://example.com/lib@1.0.0"), "/data");
  resolver->getBytes(dir, true, std::nullopt);  // opens the archive, untimed
  for (auto _ : state) {
    benchmark::DoNotOptimize(resolver->getBytes(dir, true, std::nullopt));
    benchmark::DoNotOptimize(resolver->listElements(dir, std::nullopt));
  }
  state.SetComplexityN(state.range(0));
  resolver->close();
  fs::remove_all(root);
}
BENCHMARK(BM_ListWideDirectoryFromCache)->RangeMultiplier(4)->Range(1000, 64000)->Complexity();

}  // namespace
