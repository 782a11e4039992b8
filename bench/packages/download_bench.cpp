// Downloading a package with n dependencies that are all in the package cache already, as
// `vyl download-package` does without `--no-transitive`: each package is walked once, found by
// key among those walked, so the whole grows linearly with n.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/http/http_client_builder.h"
#include "core/packages/package_services.h"
#include "core/packages/package_uri.h"
#include "core/packages/package_zip.h"
#include "core/security_managers.h"
#include "core/util/byte_array_utils.h"

namespace fs = std::filesystem;
using namespace vyl::core;

namespace {

// Writes the cached metadata and archive of example.com/`name`@1.0.0; returns the metadata's SHA-256.
std::string cachePackage(const fs::path& cache, const fs::path& source, const std::string& name,
                         const std::string& dependencies) {
  // This layout, package-2/host/name@version below the cache root, is where the benchmark expects
  // the resolver to find the package, so a change here turns a cache hit into a miss.
  fs::path dir = cache / "package-2" / "example.com" / (name + "@1.0.0");
  fs::create_directories(dir);
  // The archive comes before the metadata because the metadata records the checksum that writing
  // it returns.
  std::string zipChecksum = packages::PackageZip::writeArchive(dir / (name + "@1.0.0.zip"), {{"x.vyl", source}});
  // The dependencies text goes between the braces as it is, so it must be empty or a
  // comma-separated list of complete JSON members.
  std::string metadata = "{\"name\": \"" + name + "\", \"packageUri\": \"package://example.com/" + name +
                         "@1.0.0\", \"version\": \"1.0.0\", \"packageZipUrl\": \"https://example.com/" + name +
                         ".zip\", \"packageZipChecksums\": {\"sha256\": \"" + zipChecksum +
                         "\"}, \"dependencies\": {" + dependencies + "}}";
  // Binary mode keeps the bytes on disk the same as the string hashed below. The temporary stream
  // closes at the end of the statement, so the file is complete on return.
  std::ofstream(dir / (name + "@1.0.0.json"), std::ios::binary) << metadata;
  std::vector<uint8_t> bytes(metadata.begin(), metadata.end());
  return util::ByteArrayUtils::sha256(bytes);
}

// Dependencies are cached before the root, since the root's metadata lists the SHA-256 of each
// one's metadata.
void BM_DownloadPackageWithManyCachedDependencies(benchmark::State& state) {
  fs::path dir = fs::temp_directory_path() / ("vyl-download-bench-" + std::to_string(::getpid()));
  // The function runs once for each size, and perhaps more often, under the same process id, so
  // what an earlier run left is cleared first.
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "x.vyl") << "v = 1\n";
  std::string dependencies;
  for (int64_t i = 0; i < state.range(0); ++i) {
    std::string name = "p" + std::to_string(i);
    std::string checksum = cachePackage(dir / "cache", dir / "x.vyl", name, "");
    // The separator goes before every member but the first: p0 gives "p0": {...} and p1 gives ,
    // "p1": {...}, so no comma trails.
    dependencies += (i ? ", \"" : "\"") + name + "\": {\"uri\": \"package://example.com/" + name +
                    "@1.0.0\", \"checksums\": {\"sha256\": \"" + checksum + "\"}}";
  }
  cachePackage(dir / "cache", dir / "x.vyl", "root", dependencies);
  packages::PackageUri root = packages::PackageUri::parse("package://example.com/root@1.0.0");
  for (auto _ : state) {
    // A new resolver per iteration keeps packages held in memory by the last one from shortening
    // the walk; creating and closing it are part of the measured time.
    auto resolver = packages::PackageResolver::getInstance(SecurityManagers::defaultManager(),
                                                           http::HttpClientBuilder().buildLazily(), dir / "cache");
    resolver->downloadPackage(root, std::nullopt, false);
    resolver->close();
  }
  state.SetComplexityN(state.range(0));
  fs::remove_all(dir);
}
// A range from 1000 to 16000 with multiplier 4 runs the sizes 1000, 1024, 4096 and 16000: both
// ends plus the powers of four between them.
BENCHMARK(BM_DownloadPackageWithManyCachedDependencies)
    ->RangeMultiplier(4)->Range(1000, 16000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
