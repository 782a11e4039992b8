// The package resolvers: the shared base (metadata cache, verification, HTTPS reads), the in-memory resolver and the disk-cached one.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/module/path_element.h"
#include "core/packages/dependency_metadata.h"
#include "core/packages/package_services.h"

namespace vyl::core::util {
class ZipArchive;
}

namespace vyl::core::packages {

class AbstractPackageResolver : public PackageResolver {
 public:
  AbstractPackageResolver(std::shared_ptr<SecurityManager> securityManager, std::shared_ptr<http::HttpClient> httpClient);

  PackageAssetUri parseAssetUri(const util::Uri& uri) override { return parsePackageAssetUri(uri); }
  std::map<std::string, Dependency> getDependencies(const util::Uri& packageUri,
                                                    const std::optional<Checksums>& checksums) override;
  bool hasElement(const PackageAssetUri& asset, const std::optional<Checksums>& checksums) override;
  std::vector<module::PathElement> listElements(const PackageAssetUri& asset,
                                                const std::optional<Checksums>& checksums) override;
  std::shared_ptr<const DependencyMetadata> getDependencyMetadata(const PackageUri& packageUri,
                                                                  const std::optional<Checksums>& checksums) override;
  std::pair<std::shared_ptr<const DependencyMetadata>, Checksums> getDependencyMetadataAndComputeChecksum(
      const PackageUri& packageUri) override;
  void close() override;

  // The verified body of an HTTPS GET. Refusals of the security manager pass unchanged;
  // transport failures are "ioErrorMakingHttpGet", other statuses BadHttpStatusError.
  std::vector<uint8_t> openExternalUri(const util::Uri& uri);

 protected:
  // The metadata, verified against `checksums` when given, and the SHA-256 of its bytes.
  using VerifiedMetadata = std::pair<std::shared_ptr<const DependencyMetadata>, std::string>;
  virtual VerifiedMetadata doGetDependencyMetadata(const PackageUri& packageUri,
                                                   const std::optional<Checksums>& checksums) = 0;
  virtual bool doHasElement(const PackageAssetUri& asset, const std::optional<Checksums>& checksums) = 0;
  virtual std::vector<module::PathElement> doListElements(const PackageAssetUri& asset,
                                                          const std::optional<Checksums>& checksums) = 0;

  void checkNotClosed() const;
  // Parses downloaded or cached bytes; JSON errors become "invalidDependencyMetadata".
  static std::shared_ptr<const DependencyMetadata> parseMetadata(const PackageUri& packageUri, std::string_view text);
  static void verifyPackageMetadataBytes(const PackageUri& packageUri, const util::Uri& requestUri,
                                         const std::optional<Checksums>& expected, const std::string& computed);
  static void verifyPackageZipBytes(const PackageUri& packageUri, const DependencyMetadata& metadata,
                                    const std::string& computed);
  static PackageLoadError invalidPackageZipUrl(const PackageUri& packageUri, const DependencyMetadata& metadata);
  static bool hasHttpsZipUrl(const DependencyMetadata& metadata);
  // The listing of a directory: sorted names, each followed by "\n".
  static std::vector<uint8_t> directoryListing(std::vector<std::string> names);
  // An asset path with "." and ".." folded and repeated separators collapsed, starting with "/".
  static std::string normalizeAssetPath(const std::string& path);

  std::shared_ptr<SecurityManager> securityManager_;
  std::shared_ptr<http::HttpClient> httpClient_;
  std::recursive_mutex lock_;
  std::atomic<bool> closed_ = false;

 private:
  // With the digest of the bytes, so that a later request pinning other checksums is refused
  // instead of being served what an unpinned request fetched.
  std::unordered_map<PackageUri, VerifiedMetadata, PackageUriHash> metadataCache_;
};

// Keeps every archive it has read unpacked in memory; used without a cache directory.
class InMemoryPackageResolver final : public AbstractPackageResolver {
 public:
  using AbstractPackageResolver::AbstractPackageResolver;
  std::vector<uint8_t> getBytes(const PackageAssetUri& asset, bool allowDirectory,
                                const std::optional<Checksums>& checksums) override;
  void downloadPackage(const PackageUri& packageUri, const std::optional<Checksums>& checksums,
                       bool noTransitive) override;
  void close() override;

 protected:
  VerifiedMetadata doGetDependencyMetadata(const PackageUri& packageUri,
                                           const std::optional<Checksums>& checksums) override;
  bool doHasElement(const PackageAssetUri& asset, const std::optional<Checksums>& checksums) override;
  std::vector<module::PathElement> doListElements(const PackageAssetUri& asset,
                                                  const std::optional<Checksums>& checksums) override;

 private:
  struct Contents {
    std::unordered_map<std::string, std::vector<uint8_t>> files;  // "/" + entry name
    std::unique_ptr<module::TreePathElement> tree;
  };
  Contents& ensurePackageDownloaded(const PackageUri& packageUri, const std::optional<Checksums>& checksums);

  std::unordered_map<PackageUri, std::shared_ptr<Contents>, PackageUriHash> packages_;
};

// Keeps metadata and archives in a cache directory, `package-2/<authority>/<path>/`, filled
// only by the atomic move of a complete, verified temporary file from `tmp/`.
class DiskCachedPackageResolver final : public AbstractPackageResolver {
 public:
  DiskCachedPackageResolver(std::shared_ptr<SecurityManager> securityManager, std::shared_ptr<http::HttpClient> httpClient,
                            std::filesystem::path cacheDir);
  ~DiskCachedPackageResolver() override;

  std::vector<uint8_t> getBytes(const PackageAssetUri& asset, bool allowDirectory,
                                const std::optional<Checksums>& checksums) override;
  void downloadPackage(const PackageUri& packageUri, const std::optional<Checksums>& checksums,
                       bool noTransitive) override;
  std::pair<std::shared_ptr<const DependencyMetadata>, Checksums> getDependencyMetadataAndComputeChecksum(
      const PackageUri& packageUri) override;
  void close() override;

  // `package-2`, the encoded authority and the effective path, relative to the cache directory.
  std::filesystem::path getRelativePath(const PackageUri& packageUri) const;

 protected:
  VerifiedMetadata doGetDependencyMetadata(const PackageUri& packageUri,
                                           const std::optional<Checksums>& checksums) override;
  bool doHasElement(const PackageAssetUri& asset, const std::optional<Checksums>& checksums) override;
  std::vector<module::PathElement> doListElements(const PackageAssetUri& asset,
                                                  const std::optional<Checksums>& checksums) override;

 private:
  std::string lastSegmentName(const PackageUri& packageUri) const;
  std::filesystem::path getMetadataPath(const PackageUri& packageUri, const util::Uri& requestUri,
                                        const std::optional<Checksums>& checksums);
  std::filesystem::path getZipFilePath(const PackageUri& packageUri, const DependencyMetadata& metadata);
  // Writes the body of `uri` to a fresh temporary file, calls `verify` with its SHA-256 and
  // moves it to `target`; the temporary file never outlives the call.
  void downloadToCache(const PackageUri& packageUri, const util::Uri& uri, const std::string& suffix,
                       const std::filesystem::path& target, const std::function<void(const std::string&)>& verify);
  std::shared_ptr<util::ZipArchive> getZipFileSystem(const PackageAssetUri& asset,
                                                     const std::optional<Checksums>& checksums);
  void downloadPackage(const PackageUri& packageUri, const std::optional<Checksums>& checksums, bool noTransitive,
                       std::unordered_set<PackageUri, PackageUriHash>& visited);

  std::filesystem::path cacheDir_;
  std::filesystem::path tmpDir_;
  std::vector<std::pair<PackageUri, std::shared_ptr<util::ZipArchive>>> zipFileSystems_;
};

}  // namespace vyl::core::packages
