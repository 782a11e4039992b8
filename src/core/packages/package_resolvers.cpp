// The shared base of the package resolvers and the in-memory resolver.
#include "core/packages/package_resolvers.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "core/http/http_client.h"
#include "core/packages/package_zip.h"
#include "core/runtime/error_messages.h"
#include "core/security_manager.h"
#include "core/util/byte_array_utils.h"
#include "core/util/http_utils.h"
#include "core/util/io_errors.h"
#include "core/util/io_utils.h"
#include "core/util/json/json.h"

namespace vyl::core::packages {

using runtime::ErrorMessages;
using util::ByteArrayUtils;
using util::Uri;

// Fetches package metadata and archives over HTTP, checks them against SHA-256 digests and, when
// no cache directory is given, serves package contents from memory. The public calls of the shared
// base refuse a closed resolver and then hand over to the do... hooks of the subclass, which use
// the base's helpers to download, verify and parse. Metadata is loaded before the archive because
// it supplies the archive's URL and expected digest, so a pin on the metadata also covers the
// archive. Parsed metadata is cached with its digest under lock_, and close() empties that cache.
std::shared_ptr<PackageResolver> PackageResolver::getInstance(std::shared_ptr<SecurityManager> securityManager,
                                                              std::shared_ptr<http::HttpClient> httpClient,
                                                              const std::optional<std::filesystem::path>& cacheDir) {
  if (cacheDir) return std::make_shared<DiskCachedPackageResolver>(std::move(securityManager), std::move(httpClient), *cacheDir);
  return std::make_shared<InMemoryPackageResolver>(std::move(securityManager), std::move(httpClient));
}

// ---- shared base

AbstractPackageResolver::AbstractPackageResolver(std::shared_ptr<SecurityManager> securityManager,
                                                 std::shared_ptr<http::HttpClient> httpClient)
    : securityManager_(std::move(securityManager)), httpClient_(std::move(httpClient)) {}

void AbstractPackageResolver::checkNotClosed() const {
  if (closed_) throw std::logic_error("Package resolver has already been closed.");
}

// The lock is held across the fetch, so a second thread asking for the same package waits and then
// finds the cached entry instead of downloading again.
std::shared_ptr<const DependencyMetadata> AbstractPackageResolver::getDependencyMetadata(
    const PackageUri& packageUri, const std::optional<Checksums>& checksums) {
  checkNotClosed();
  std::lock_guard guard(lock_);
  auto it = metadataCache_.find(packageUri);
  if (it != metadataCache_.end()) {
    // The entry may have been stored by a request without a pin, so the digest kept beside it is
    // compared with this caller's checksum on every hit. A mismatch throws but leaves the entry in
    // place for other callers.
    if (checksums) {
      verifyPackageMetadataBytes(packageUri, packageUri.getMetadataRequestUri(), checksums, it->second.second);
    }
    return it->second.first;
  }
  VerifiedMetadata verified = doGetDependencyMetadata(packageUri, checksums);
  // Reached only when the hook returned normally, so a failed download, check or parse is not
  // cached and the next call tries again.
  metadataCache_.emplace(packageUri, verified);
  return verified.first;
}

// Gives the direct dependencies only, ordered by name through the map; nothing is fetched for the
// dependencies themselves.
std::map<std::string, Dependency> AbstractPackageResolver::getDependencies(const Uri& packageUri,
                                                                           const std::optional<Checksums>& checksums) {
  auto metadata = getDependencyMetadata(PackageUri(packageUri), checksums);
  std::map<std::string, Dependency> result;
  for (const auto& [name, dependency] : metadata->dependencies) result.emplace(name, dependency.toDependency());
  return result;
}

bool AbstractPackageResolver::hasElement(const PackageAssetUri& asset, const std::optional<Checksums>& checksums) {
  checkNotClosed();
  return doHasElement(asset, checksums);
}

std::vector<module::PathElement> AbstractPackageResolver::listElements(const PackageAssetUri& asset,
                                                                       const std::optional<Checksums>& checksums) {
  checkNotClosed();
  return doListElements(asset, checksums);
}

// The exchange lets exactly one caller do the clearing, and later calls return at once. The flag
// is raised before the lock is taken, so new calls are already refused while this one waits for a
// running fetch to finish.
void AbstractPackageResolver::close() {
  bool expected = false;
  if (!closed_.compare_exchange_strong(expected, true)) return;
  std::lock_guard guard(lock_);
  metadataCache_.clear();
}

std::vector<uint8_t> AbstractPackageResolver::openExternalUri(const Uri& uri) {
  // The scheme is checked first, so another kind of URI fails as an invalid argument before the
  // security manager or the client sees it.
  if (!util::HttpUtils::isHttpUrl(uri)) throw std::invalid_argument("Expected HTTP(S) URL, but got: " + uri.toString());
  securityManager_->checkReadResource(uri);
  http::HttpResponse response;
  try {
    // The callback puts further targets the client reports through the same security check as the
    // first URI, so a permitted address cannot lead to one that is not permitted.
    response = httpClient_->send(http::HttpRequest::get(uri),
                                 [this](const Uri& target) { securityManager_->checkReadResource(target); });
  } catch (const util::IoError& e) {
    throw PackageLoadError(ErrorMessages::create("ioErrorMakingHttpGet", {uri.toString(), std::string(e.what())}));
  }
  // Only 200 counts as success; a 204 or 206 fails as well. The message names the URI of the
  // response, which can differ from the one requested.
  if (response.statusCode != 200) {
    throw BadHttpStatusError(
        ErrorMessages::create("badHttpStatusCode", {std::to_string(response.statusCode), response.uri.toString()}),
        response.statusCode);
  }
  // The body is a member of a local object, which a plain return would copy; the move avoids
  // duplicating a whole archive.
  return std::move(response.body);
}

// Only JSON parse failures become a PackageLoadError that names the package and its request URI.
// Other exceptions, such as the VylException for an unreadable annotation, pass through unchanged.
std::shared_ptr<const DependencyMetadata> AbstractPackageResolver::parseMetadata(const PackageUri& packageUri,
                                                                                 std::string_view text) {
  try {
    return std::make_shared<const DependencyMetadata>(DependencyMetadata::parse(text));
  } catch (const util::json::Json::JsonParseException& e) {
    throw PackageLoadError(ErrorMessages::create(
        "invalidDependencyMetadata",
        {packageUri.getDisplayName(), packageUri.getMetadataRequestUri().toString(), std::string(e.what())}));
  }
}

// Bypasses metadataCache_ in both directions: it fetches on each call and stores nothing. The
// digest is taken over the raw bytes, before decoding, so it is comparable with the one the
// verifying path computes.
std::pair<std::shared_ptr<const DependencyMetadata>, Checksums>
AbstractPackageResolver::getDependencyMetadataAndComputeChecksum(const PackageUri& packageUri) {
  std::vector<uint8_t> bytes = openExternalUri(packageUri.getMetadataRequestUri());
  std::string digest = ByteArrayUtils::sha256(bytes);
  return {parseMetadata(packageUri, util::IoUtils::decodeUtf8(bytes)), Checksums{digest}};
}

void AbstractPackageResolver::verifyPackageMetadataBytes(const PackageUri& packageUri, const Uri& requestUri,
                                                         const std::optional<Checksums>& expected,
                                                         const std::string& computed) {
  // An absent expectation counts as a mismatch and throws, with null in the message, so callers
  // without a pin must skip this call.
  if (expected && expected->sha256 == computed) return;
  throw PackageLoadError(ErrorMessages::create(
      "invalidPackageMetadataChecksum", {packageUri.getDisplayName(), computed,
                                         expected ? runtime::MessageArg(expected->sha256) : runtime::MessageArg::null(),
                                         requestUri.toString()}));
}

void AbstractPackageResolver::verifyPackageZipBytes(const PackageUri& packageUri, const DependencyMetadata& metadata,
                                                    const std::string& computed) {
  if (metadata.packageZipChecksums.sha256 == computed) return;
  throw PackageLoadError(ErrorMessages::create("invalidPackageZipChecksum",
                                               {packageUri.getDisplayName(), computed,
                                                metadata.packageZipChecksums.sha256,
                                                metadata.packageZipUrl.toString()}));
}

PackageLoadError AbstractPackageResolver::invalidPackageZipUrl(const PackageUri& packageUri,
                                                               const DependencyMetadata& metadata) {
  return PackageLoadError(ErrorMessages::create("invalidPackageZipUrl",
                                                {packageUri.getDisplayName(), metadata.packageZipUrl.toString()}));
}

// Stricter than openExternalUri, which also accepts plain http: the archive's URL must be https.
bool AbstractPackageResolver::hasHttpsZipUrl(const DependencyMetadata& metadata) {
  return metadata.packageZipUrl.hasScheme("https");
}

std::vector<uint8_t> AbstractPackageResolver::directoryListing(std::vector<std::string> names) {
  // An empty directory reads as a single line break, not as zero bytes.
  if (names.empty()) return {'\n'};
  // Compares the decoded names, not their UTF-8 bytes, so the order does not depend on the
  // encoding. The names b and a give "a\nb\n".
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return util::fromUtf8(a) < util::fromUtf8(b);
  });
  std::string text;
  for (const std::string& name : names) text += name + "\n";
  return std::vector<uint8_t>(text.begin(), text.end());
}

// Expects a path that starts with a slash and gives one without a trailing slash: "/a/../b/"
// becomes "/b/" and then "/b". The root keeps its slash through the size test, and an empty path
// becomes "/", so a caller can always strip the first character.
std::string AbstractPackageResolver::normalizeAssetPath(const std::string& path) {
  std::string normalized = std::filesystem::path(path).lexically_normal().generic_string();
  if (normalized.size() > 1 && normalized.ends_with('/')) normalized.pop_back();
  return normalized.empty() ? "/" : normalized;
}

// ---- in memory

AbstractPackageResolver::VerifiedMetadata InMemoryPackageResolver::doGetDependencyMetadata(
    const PackageUri& packageUri, const std::optional<Checksums>& checksums) {
  Uri requestUri = packageUri.getMetadataRequestUri();
  std::vector<uint8_t> bytes = openExternalUri(requestUri);
  std::string digest = ByteArrayUtils::sha256(bytes);
  // The pin is checked before parsing, so bytes that do not match it never reach the JSON reader.
  if (checksums) verifyPackageMetadataBytes(packageUri, requestUri, checksums, digest);
  auto metadata = parseMetadata(packageUri, util::IoUtils::decodeUtf8(bytes));
  if (!hasHttpsZipUrl(*metadata)) throw invalidPackageZipUrl(packageUri, *metadata);
  return {metadata, digest};
}

// The returned reference points into an object owned by packages_, so it stays valid while other
// packages are added but not after close() clears the map.
InMemoryPackageResolver::Contents& InMemoryPackageResolver::ensurePackageDownloaded(
    const PackageUri& packageUri, const std::optional<Checksums>& checksums) {
  std::lock_guard guard(lock_);
  // Asked for even when the package is already loaded, because this call is what applies the
  // caller's pin and refuses a closed resolver.
  auto metadata = getDependencyMetadata(packageUri, checksums);
  if (auto it = packages_.find(packageUri); it != packages_.end()) return *it->second;
  std::vector<uint8_t> bytes = openExternalUri(metadata->packageZipUrl);
  // The digest is checked before the archive is unpacked, and packages_ is filled last, so a
  // failure on the way leaves no half-built package behind.
  verifyPackageZipBytes(packageUri, *metadata, ByteArrayUtils::sha256(bytes));
  auto contents = std::make_shared<Contents>();
  contents->tree = std::make_unique<module::TreePathElement>("", true);
  for (PackageZip::Entry& entry : PackageZip::readEntries(bytes)) {
    module::TreePathElement* node = contents->tree.get();
    std::vector<std::string> segments;
    for (size_t start = 0; start < entry.name.size();) {
      size_t slash = entry.name.find('/', start);
      if (slash == std::string::npos) slash = entry.name.size();
      segments.push_back(entry.name.substr(start, slash - start));
      start = slash + 1;
    }
    while (!segments.empty() && segments.back().empty()) segments.pop_back();
    for (size_t i = 0; i < segments.size(); ++i) {
      // Every segment before the last is a directory, even without an entry of its own:
      // "lib/a.txt" makes lib a directory and a.txt a file. The last one is a directory only if
      // the name ends with a slash.
      bool isDirectory = i + 1 < segments.size() || entry.name.ends_with('/');
      node = node->putIfAbsent(segments[i], std::make_unique<module::TreePathElement>(segments[i], isDirectory));
    }
    // Keys carry a leading slash to match what normalizeAssetPath returns. If a file name occurs
    // twice, the later entry's bytes replace the earlier ones.
    if (!entry.name.ends_with('/')) contents->files.insert_or_assign("/" + entry.name, std::move(entry.bytes));
  }
  return *packages_.emplace(packageUri, std::move(contents)).first->second;
}

std::vector<uint8_t> InMemoryPackageResolver::getBytes(const PackageAssetUri& asset, bool allowDirectory,
                                                       const std::optional<Checksums>& checksums) {
  PackageUri packageUri(asset.packageUri);
  Contents& contents = ensurePackageDownloaded(packageUri, checksums);
  std::lock_guard guard(lock_);
  module::TreePathElement* element = contents.tree->getElement(asset.assetPath);
  if (!element) throw util::FileNotFoundError();
  // The tree decides between listing and file, so a path that is a directory there is never looked
  // up in files.
  if (element->isDirectory()) {
    if (!allowDirectory) throw util::IoError("Is a directory");
    std::vector<std::string> names;
    for (const auto& child : element->getChildrenValues()) names.push_back(child.name());
    return directoryListing(std::move(names));
  }
  auto it = contents.files.find(normalizeAssetPath(asset.assetPath));
  if (it == contents.files.end()) throw util::FileNotFoundError();
  return it->second;
}

bool InMemoryPackageResolver::doHasElement(const PackageAssetUri& asset, const std::optional<Checksums>& checksums) {
  Contents& contents = ensurePackageDownloaded(PackageUri(asset.packageUri), checksums);
  std::lock_guard guard(lock_);
  return contents.tree->getElement(asset.assetPath) != nullptr;
}

std::vector<module::PathElement> InMemoryPackageResolver::doListElements(const PackageAssetUri& asset,
                                                                         const std::optional<Checksums>& checksums) {
  Contents& contents = ensurePackageDownloaded(PackageUri(asset.packageUri), checksums);
  std::lock_guard guard(lock_);
  module::TreePathElement* element = contents.tree->getElement(asset.assetPath);
  // A path that is not in the package gives an empty list, not an error.
  return element ? element->getChildrenValues() : std::vector<module::PathElement>{};
}

// Always throws, since this resolver keeps packages only in memory and has nowhere to store a
// download.
void InMemoryPackageResolver::downloadPackage(const PackageUri&, const std::optional<Checksums>&, bool) {
  throw std::logic_error("Downloading packages needs a cache directory.");
}

void InMemoryPackageResolver::close() {
  // The base is closed first, so new calls are refused before the loaded packages are dropped.
  AbstractPackageResolver::close();
  std::lock_guard guard(lock_);
  packages_.clear();
}

}  // namespace vyl::core::packages
