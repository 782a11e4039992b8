// `ProjectPackager`: turns projects with a package section into the four artifacts of a publishable package version.
#pragma once

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/packages/package_services.h"
#include "core/packages/project.h"
#include "core/stack_frame_transformer.h"

namespace vyl::core::http {
class HttpClient;
}

namespace vyl::core::packages {

struct PackageResult {
  std::filesystem::path zipFile;
  std::filesystem::path zipChecksumFile;
  std::filesystem::path metadataFile;
  std::filesystem::path metadataChecksumFile;
  std::string metadataChecksum;
  bool operator==(const PackageResult&) const = default;
  // "PackageResult[zipFile=..., ...]": every field by name.
  std::string toString() const;
};

class ProjectPackager {
 public:
  ProjectPackager(std::vector<std::shared_ptr<const Project>> projects, std::filesystem::path workingDir,
                  std::string outputPathPattern, StackFrameTransformer transformer, bool color,
                  std::shared_ptr<SecurityManager> securityManager, std::shared_ptr<http::HttpClient> httpClient,
                  bool skipPublishCheck, std::ostream& out);
  ~ProjectPackager();

  // Packages every project in order and prints the four paths of each; the first failure
  // (a VylException) ends it, with what was written before left on disk.
  void createPackages();

 private:
  PackageResult doPackage(const Project& project);
  std::vector<std::filesystem::path> collectPackageElements(const Project& project, const Package& package);
  void validateImportsAndReads(const Project& project, const std::filesystem::path& file);
  RemoteDependencies buildDependencies(const Project& project);
  void checkAlreadyPublishedPackage(const Package& package, const std::string& metadataChecksum);

  std::vector<std::pair<PackageUri, PackageResult>> results_;
  std::vector<std::shared_ptr<const Project>> projects_;
  std::filesystem::path workingDir_;
  std::string outputPathPattern_;
  StackFrameTransformer transformer_;
  bool color_;
  std::shared_ptr<SecurityManager> securityManager_;
  std::shared_ptr<PackageResolver> packageResolver_;
  bool skipPublishCheck_;
  std::ostream& out_;
};

}  // namespace vyl::core::packages
