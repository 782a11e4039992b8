// The disk-cached package resolver: the cache layout, verified downloads moved into place, archives read in place.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <system_error>
#include <unordered_set>

#include "core/packages/package_resolvers.h"
#include "core/packages/package_zip.h"
#include "core/util/byte_array_utils.h"
#include "core/util/io_errors.h"
#include "core/util/io_utils.h"
#include "core/util/json/json.h"
#include "core/util/zip_archive.h"
#include "core/vyl_exception.h"

namespace vyl::core::packages {

namespace fs = std::filesystem;
using util::ByteArrayUtils;
using util::IoError;
using util::IoUtils;
using util::Uri;

namespace {

bool startsWithPath(const fs::path& path, const fs::path& prefix) {
  auto p = path.begin();
  for (auto q = prefix.begin(); q != prefix.end(); ++q, ++p) {
    if (q->empty() && std::next(q) == prefix.end()) return true;  // a trailing separator
    if (p == path.end() || *p != *q) return false;
  }
  return true;
}

// The names directly below `dir` ("" for the root) in the archive, in first-seen order. Directory
// entries count too, so an empty directory is listed as the archive read in memory lists it.
std::vector<module::PathElement> childrenOf(const util::ZipArchive& archive, const std::string& dir) {
  std::string prefix = dir.empty() ? "" : dir + "/";
  std::vector<module::PathElement> children;
  std::unordered_set<std::string> seen;  // so that a directory of many entries lists in linear time
  auto add = [&](const std::string& name, bool isDirectory) {
    if (seen.insert(name).second) children.emplace_back(name, isDirectory);
  };
  for (const std::string& entry : archive.entryNames()) {
    if (!entry.starts_with(prefix) || entry.size() == prefix.size()) continue;
    std::string rest = entry.substr(prefix.size());
    size_t slash = rest.find('/');
    if (slash == std::string::npos) add(rest, false);
    else add(rest.substr(0, slash), true);
  }
  return children;
}

// Whether `name` ("" for the root) reads as a directory of the archive. An archive may name one
// path both as a file and as a directory (the entries `x` and `x/y`); the entry that names it
// first decides, as it does for the tree of an archive read in memory, so that the two resolvers
// read the same bytes. Only such a path costs a walk over the entries.
bool readsAsDirectory(const util::ZipArchive& archive, const std::string& name) {
  if (!archive.isDirectory(name)) return false;
  if (name.empty() || !archive.isFile(name)) return true;
  std::string prefix = name + "/";
  for (const std::string& entry : archive.entryNames()) {
    if (entry == name) return false;
    if (entry.starts_with(prefix)) return true;
  }
  return true;
}

// A cache directory that cannot be made (a file in its way, say) is an I/O failure of the
// download, reported for the module that needed it.
void createDirectories(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) throw IoError(dir.string() + ": " + ec.message());
}

// Whether a cached file is there. A location the file system cannot hold (a name longer than it
// allows, from a long package path) is an I/O failure of the package, told with its reason.
bool isCached(const fs::path& file) {
  std::error_code ec;
  bool found = fs::exists(file, ec);
  if (ec) throw IoError(file.string() + ": " + ec.message());
  return found;
}

}  // namespace

DiskCachedPackageResolver::DiskCachedPackageResolver(std::shared_ptr<SecurityManager> securityManager,
                                                     std::shared_ptr<http::HttpClient> httpClient, fs::path cacheDir)
    : AbstractPackageResolver(std::move(securityManager), std::move(httpClient)),
      cacheDir_(std::move(cacheDir)),
      tmpDir_(cacheDir_ / "tmp") {}

DiskCachedPackageResolver::~DiskCachedPackageResolver() {
  try {
    close();
  } catch (...) {
  }
}

fs::path DiskCachedPackageResolver::getRelativePath(const PackageUri& packageUri) const {
  std::string authority = IoUtils::encodePath(packageUri.uri().authority().value_or(""));
  std::string path = packageUri.uri().path().value_or("");
  if (packageUri.checksums()) path = IoUtils::encodePath(path.substr(0, path.rfind("::")));
  if (authority.find('\0') != std::string::npos || path.find('\0') != std::string::npos) {
    throw VylBugException("Package URI escapes the cache directory", nullptr);
  }
  fs::path relative = fs::path("package-2") / authority / fs::path(path).relative_path();
  fs::path resolved = (cacheDir_ / relative).lexically_normal();
  if (authority.empty() || authority == "." || authority == ".." ||
      !startsWithPath(resolved, (cacheDir_ / "package-2").lexically_normal()) ||
      !startsWithPath(resolved, cacheDir_.lexically_normal())) {
    throw VylBugException("Package URI escapes the cache directory", nullptr);
  }
  return relative;
}

std::string DiskCachedPackageResolver::lastSegmentName(const PackageUri& packageUri) const {
  return IoUtils::takeLastSegment(getRelativePath(packageUri).generic_string(), '/');
}

void DiskCachedPackageResolver::downloadToCache(const PackageUri& packageUri, const Uri& uri, const std::string& suffix,
                                                const fs::path& target,
                                                const std::function<void(const std::string&)>& verify) {
  createDirectories(tmpDir_);
  std::string prefix = packageUri.toString();
  for (char& c : prefix) if (c == '/') c = '-';
  prefix = IoUtils::encodePath(prefix);
  if (prefix.size() > 120) prefix.resize(120);  // file names are limited to 255 bytes
  std::string name = (tmpDir_ / (prefix + "XXXXXX" + suffix)).string();
  int fd = ::mkstemps(name.data(), static_cast<int>(suffix.size()));
  if (fd < 0) throw IoError(name + ": " + std::generic_category().message(errno));
  fs::path temp(name);
  try {
    std::vector<uint8_t> bytes = openExternalUri(uri);
    for (size_t written = 0; written < bytes.size();) {
      ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
      if (n < 0) throw IoError(name + ": " + std::generic_category().message(errno));
      written += static_cast<size_t>(n);
    }
    if (::close(fd) != 0) {
      fd = -1;
      throw IoError(name + ": " + std::generic_category().message(errno));
    }
    fd = -1;
    verify(ByteArrayUtils::sha256(bytes));
    createDirectories(target.parent_path());
    std::error_code renamed;
    fs::rename(temp, target, renamed);
    if (renamed) throw IoError(target.string() + ": " + renamed.message());
  } catch (...) {
    if (fd >= 0) ::close(fd);
    std::error_code ec;
    fs::remove(temp, ec);
    throw;
  }
}

fs::path DiskCachedPackageResolver::getMetadataPath(const PackageUri& packageUri, const Uri& requestUri,
                                                    const std::optional<Checksums>& checksums) {
  fs::path target = cacheDir_ / getRelativePath(packageUri) / (lastSegmentName(packageUri) + ".json");
  if (isCached(target)) return target;
  downloadToCache(packageUri, requestUri, ".json", target, [&](const std::string& digest) {
    if (checksums) verifyPackageMetadataBytes(packageUri, requestUri, checksums, digest);
  });
  return target;
}

AbstractPackageResolver::VerifiedMetadata DiskCachedPackageResolver::doGetDependencyMetadata(
    const PackageUri& packageUri, const std::optional<Checksums>& checksums) {
  Uri requestUri = packageUri.getMetadataRequestUri();
  fs::path file = getMetadataPath(packageUri, requestUri, checksums);
  std::vector<uint8_t> bytes = IoUtils::readFile(file);
  std::string digest = ByteArrayUtils::sha256(bytes);
  // A cached file may have come from a request that pinned nothing, and be older than this
  // request's pin (the version published again, the pin taken from metadata fetched anew): it is
  // fetched again, and only a fresh copy that does not match the pin fails, leaving the cached
  // file as it was.
  if (checksums && digest != checksums->sha256) {
    downloadToCache(packageUri, requestUri, ".json", file, [&](const std::string& fresh) {
      verifyPackageMetadataBytes(packageUri, requestUri, checksums, fresh);
    });
    bytes = IoUtils::readFile(file);
    digest = ByteArrayUtils::sha256(bytes);
    verifyPackageMetadataBytes(packageUri, requestUri, checksums, digest);
  }
  std::string text = IoUtils::decodeUtf8Strict(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  std::shared_ptr<const DependencyMetadata> metadata;
  try {
    metadata = parseMetadata(packageUri, text);
  } catch (const PackageLoadError&) {
    std::error_code ec;
    fs::remove(file, ec);
    throw;
  }
  if (!hasHttpsZipUrl(*metadata)) {
    std::error_code ec;
    fs::remove(file, ec);
    throw invalidPackageZipUrl(packageUri, *metadata);
  }
  return {metadata, digest};
}

fs::path DiskCachedPackageResolver::getZipFilePath(const PackageUri& packageUri, const DependencyMetadata& metadata) {
  fs::path target = cacheDir_ / getRelativePath(packageUri) / (lastSegmentName(packageUri) + ".zip");
  if (isCached(target)) return target;
  downloadToCache(packageUri, metadata.packageZipUrl, ".zip", target,
                  [&](const std::string& digest) { verifyPackageZipBytes(packageUri, metadata, digest); });
  return target;
}

std::shared_ptr<util::ZipArchive> DiskCachedPackageResolver::getZipFileSystem(const PackageAssetUri& asset,
                                                                              const std::optional<Checksums>& checksums) {
  std::lock_guard guard(lock_);
  PackageUri packageUri(asset.packageUri);
  for (const auto& [uri, archive] : zipFileSystems_) {
    if (uri == packageUri) return archive;
  }
  auto metadata = getDependencyMetadata(packageUri, checksums);
  fs::path zip = getZipFilePath(packageUri, *metadata);
  // Verified on every first use, since a cached archive may be older than this metadata (the
  // version published again, its metadata fetched anew) or damaged: such a copy is fetched again,
  // and only a fresh copy that does not match fails.
  std::string digest = ByteArrayUtils::sha256(IoUtils::readFile(zip));
  if (digest != metadata->packageZipChecksums.sha256) {
    std::error_code ec;
    fs::remove(zip, ec);
    if (ec) verifyPackageZipBytes(packageUri, *metadata, digest);
    zip = getZipFilePath(packageUri, *metadata);
    verifyPackageZipBytes(packageUri, *metadata, ByteArrayUtils::sha256(IoUtils::readFile(zip)));
  }
  PackageZip::checkEntries(zip);
  auto archive = util::FileSystemManager::getFileSystem(zip);
  zipFileSystems_.emplace_back(packageUri, archive);
  return archive;
}

std::vector<uint8_t> DiskCachedPackageResolver::getBytes(const PackageAssetUri& asset, bool allowDirectory,
                                                         const std::optional<Checksums>& checksums) {
  auto archive = getZipFileSystem(asset, checksums);
  std::string name = normalizeAssetPath(asset.assetPath).substr(1);
  if (readsAsDirectory(*archive, name)) {
    if (!allowDirectory) throw IoError("Is a directory");
    std::vector<std::string> names;
    for (const auto& child : childrenOf(*archive, name)) names.push_back(child.name());
    return directoryListing(std::move(names));
  }
  if (!archive->isFile(name)) throw util::FileNotFoundError();
  return archive->read(name);
}

bool DiskCachedPackageResolver::doHasElement(const PackageAssetUri& asset, const std::optional<Checksums>& checksums) {
  auto archive = getZipFileSystem(asset, checksums);
  std::string name = normalizeAssetPath(asset.assetPath).substr(1);
  return name.empty() || archive->isDirectory(name) || archive->isFile(name);
}

std::vector<module::PathElement> DiskCachedPackageResolver::doListElements(const PackageAssetUri& asset,
                                                                           const std::optional<Checksums>& checksums) {
  auto archive = getZipFileSystem(asset, checksums);
  std::string name = normalizeAssetPath(asset.assetPath).substr(1);
  if (!name.empty() && !archive->isDirectory(name)) return {};
  return childrenOf(*archive, name);
}

void DiskCachedPackageResolver::downloadPackage(const PackageUri& packageUri, const std::optional<Checksums>& checksums,
                                                bool noTransitive) {
  std::unordered_set<PackageUri, PackageUriHash> visited;
  downloadPackage(packageUri, checksums, noTransitive, visited);
}

void DiskCachedPackageResolver::downloadPackage(const PackageUri& packageUri, const std::optional<Checksums>& checksums,
                                                bool noTransitive,
                                                std::unordered_set<PackageUri, PackageUriHash>& visited) {
  // Served metadata may declare a cycle; each package is walked once per call, found by key
  // so that a package with many dependencies is not walked in quadratic time.
  if (!visited.insert(packageUri.withoutChecksums().toExternalPackageUri()).second) {
    // A package reached again is still held to the pin of this dependent, so a wrong checksum
    // declared after a right one is reported as it would be before it. The metadata is known
    // by now: this checks it against the digest of the bytes already verified or cached.
    if (checksums) getDependencyMetadata(packageUri, checksums);
    return;
  }
  auto metadata = getDependencyMetadata(packageUri, checksums);
  getZipFilePath(packageUri, *metadata);
  if (noTransitive) return;
  for (const auto& [name, dependency] : metadata->dependencies) {
    downloadPackage(dependency.packageUri, dependency.checksums, false, visited);
  }
}

std::pair<std::shared_ptr<const DependencyMetadata>, Checksums>
DiskCachedPackageResolver::getDependencyMetadataAndComputeChecksum(const PackageUri& packageUri) {
  fs::path file = cacheDir_ / getRelativePath(packageUri) / (lastSegmentName(packageUri) + ".json");
  if (!isCached(file)) return AbstractPackageResolver::getDependencyMetadataAndComputeChecksum(packageUri);
  std::vector<uint8_t> bytes = IoUtils::readFile(file);
  std::string digest = ByteArrayUtils::sha256(bytes);
  return {parseMetadata(packageUri, IoUtils::decodeUtf8(bytes)), Checksums{digest}};
}

void DiskCachedPackageResolver::close() {
  AbstractPackageResolver::close();
  std::lock_guard guard(lock_);
  // Every handle is released, even when one fails; the first failure is reported.
  std::exception_ptr failure;
  for (const auto& [uri, archive] : zipFileSystems_) {
    try {
      util::FileSystemManager::close(archive);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  zipFileSystems_.clear();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace vyl::core::packages
