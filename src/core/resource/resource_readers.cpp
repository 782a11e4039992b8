// The built-in resource readers.
#include "core/resource/resource_readers.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/http/http_client.h"
#include "core/module/evaluation_services.h"
#include "core/module/file_resolver.h"
#include "core/module/module_path_resolver.h"
#include "core/packages/package_services.h"
#include "core/runtime/error_messages.h"
#include "core/runtime/vm_exception.h"
#include "core/util/host_errors.h"
#include "core/util/http_utils.h"
#include "core/util/io_errors.h"
#include "core/util/io_utils.h"

namespace vyl::core::resource {

// Serves resource reads, existence checks and listings, with one reader class per kind of source.
// The readers for built-in schemes other than modulepath: keep no evaluation state; they look up
// maps, clients and managers on the calling thread at the time of a call, so an evaluation must be
// current there first. A resource reported as absent mostly comes back as an empty optional, while
// refusals and other failures are thrown. A project package that resolves to a local project is
// passed on to whichever reader the current resource manager gives for the local URI. The
// functions at the end hand out shared readers, or new ones around a given resolver or process.
std::string Resource::toString() const {
  char token[32];
  // Only the low 32 bits of the buffer's address are printed: an address of 0x7f123456789a gives
  // "[B@3456789a". The token takes at most 11 characters and the terminator, so 32 bytes suffice.
  // It tells buffers apart for display only; equality compares the full pointer.
  std::snprintf(token, sizeof token, "[B@%zx", reinterpret_cast<size_t>(bytes.get()) & 0xffffffffu);
  return "Resource[uri=" + uri.toString() + ", bytes=" + token + "]";
}

namespace ResourceReaders {

namespace {

using module::EvaluationServices;
using module::PathElement;
using runtime::ErrorMessages;

// Gives a reference so that callers need no null test. A missing manager is reported as a bug,
// since it is a fault in how the evaluator was set up and not in the evaluated program.
SecurityManager& securityManager() {
  auto* sm = EvaluationServices::current().securityManager;
  if (!sm) throw runtime::VmExceptionBuilder().bug("This evaluator has no security manager.").build();
  return *sm;
}

// `env:` and `prop:`: a name in one of the context's maps.
class MapReader final : public ResourceReader {
 public:
  using Map = const std::map<std::string, std::string>* EvaluationServices::*;
  // The map is given as a pointer to a member of the services, not as a map. One shared reader
  // thus picks its field out of whichever evaluation is current when it is called.
  MapReader(std::string scheme, Map map) : scheme_(std::move(scheme)), map_(map) {}
  std::string getUriScheme() const override { return scheme_; }
  bool hasHierarchicalUris() const override { return false; }
  bool isGlobbable() const override { return true; }
  std::optional<ReadResult> read(const util::Uri& uri) override {
    // The selected field is itself a pointer, and null means the evaluation has no such map: a
    // read then finds nothing and a listing is empty.
    const auto* map = EvaluationServices::current().*map_;
    if (!map) return std::nullopt;
    const std::string name = uri.schemeSpecificPart();
    // The exact name is tried first, so it wins over an entry that merely decodes to the same
    // text. The linear scan below runs only on a miss. If the keys "A\xFE" and "A\xFF" both decode
    // to the requested name, the first in map order is returned.
    auto it = map->find(name);
    // A host may hand over a name that is no UTF-8 (a command-line argument, a server request);
    // it is listed decoded with replacement, as every URI names it, so that form finds it too.
    if (it == map->end())
      it = std::find_if(map->begin(), map->end(),
                        [&](const auto& entry) { return util::IoUtils::decodeUtf8(entry.first) == name; });
    if (it == map->end()) return std::nullopt;
    return ReadResult(it->second);
  }
  // The base URI matters only for the security check; the whole map is listed whatever it says.
  // Names are decoded just as in the fallback of read, so a listed name can be read back. Keys
  // that decode alike appear once per key.
  std::vector<PathElement> listElements(SecurityManager& sm, const util::Uri& baseUri) override {
    sm.checkReadResource(baseUri);
    std::vector<PathElement> out;
    if (const auto* map = EvaluationServices::current().*map_)
      for (const auto& [name, value] : *map) out.emplace_back(util::IoUtils::decodeUtf8(name), false);
    return out;
  }

 private:
  std::string scheme_;
  Map map_;
};

// The read of `file:`, `http:` and `https:` URLs.
std::optional<ReadResult> urlRead(const util::Uri& uri) {
  // The URI's own scheme chooses the branch, because both the HTTP readers and the file reader
  // come here.
  if (util::HttpUtils::isHttpUrl(uri)) {
    auto* client = EvaluationServices::current().httpClient;
    if (!client) throw runtime::VmExceptionBuilder().bug("This evaluator has no HTTP client.").build();
    SecurityManager& sm = securityManager();
    // The check is passed into the client as a callback, so it runs on the URIs the client is
    // about to request rather than once on the URI given here.
    http::HttpResponse response =
        client->send(http::HttpRequest::get(uri), [&](const util::Uri& u) { sm.checkReadResource(u); });
    // This test must precede the general status check, so that a 404 counts as an absent resource
    // and does not reach the check for status 200. Other codes, such as 500, go on to that check.
    if (response.statusCode == 404) return std::nullopt;
    util::HttpUtils::checkHasStatusCode200(response);
    return ReadResult(Resource(uri, std::move(response.body)));
  }
  try {
    // Only a file that is not found becomes an empty result; other I/O errors pass through to the
    // caller.
    return ReadResult(Resource(uri, util::IoUtils::readBytes(uri)));
  } catch (const util::FileNotFoundError&) {
    return std::nullopt;
  }
}

// The http: and https: instances differ only in the scheme they report; the request itself follows
// the URI.
class HttpReader final : public ResourceReader {
 public:
  explicit HttpReader(std::string scheme) : scheme_(std::move(scheme)) {}
  std::string getUriScheme() const override { return scheme_; }
  bool hasHierarchicalUris() const override { return true; }
  bool isGlobbable() const override { return false; }
  std::optional<ReadResult> read(const util::Uri& uri) override { return urlRead(uri); }

 private:
  std::string scheme_;
};

// A read validates the URI, has the security manager resolve it to a path, and then opens that
// path without following a link. Lookups and listings go through the file resolver after a check
// of the URI.
class FileReader final : public ResourceReader {
 public:
  std::string getUriScheme() const override { return "file"; }
  bool hasHierarchicalUris() const override { return true; }
  bool isGlobbable() const override { return true; }
  std::optional<ReadResult> read(const util::Uri& uri) override {
    util::IoUtils::validateFileUri(uri);
    std::optional<std::filesystem::path> path;
    try {
      // Only the resolution is inside this try, so the conversion of a security refusal to an I/O
      // error does not extend to the read that follows.
      path = securityManager().resolveSecurePath(uri, true);
    } catch (const util::NoSuchFileError&) {
      return std::nullopt;
    } catch (const SecurityManagerException& e) {
      // The refusal reaches the user as the cause of an I/O error.
      throw util::IoError(e.what(), std::current_exception());
    }
    // With no resolved path from the security manager, the URI itself is read by the general URL
    // route.
    if (!path) return urlRead(uri);
    try {
      // The bytes come from the resolved path, but the resource keeps the URI that was asked for.
      // The file can vanish between resolution and opening, hence the second handler for a missing
      // file.
      return ReadResult(Resource(uri, readNoFollow(*path)));
    } catch (const util::NoSuchFileError&) {
      return std::nullopt;
    }
  }
  bool hasElement(SecurityManager& sm, const util::Uri& uri) override {
    // The check comes before the lookup, so a refused URI is not looked up on disk.
    sm.checkReadResource(uri);
    return module::FileResolver::hasElement(uri);
  }
  std::vector<PathElement> listElements(SecurityManager& sm, const util::Uri& uri) override {
    sm.checkReadResource(uri);
    return module::FileResolver::listElements(uri);
  }

 private:
  // Expects an already resolved path: only a link in the last component is refused.
  static std::vector<uint8_t> readNoFollow(const std::filesystem::path& path);
};

// Holds the module path resolver of one evaluator, so unlike the stateless readers it cannot be
// shared between evaluators.
class ModulePathReader final : public ResourceReader {
 public:
  explicit ModulePathReader(std::shared_ptr<module::ModulePathResolver> resolver) : resolver_(std::move(resolver)) {}
  std::string getUriScheme() const override { return "modulepath"; }
  bool hasHierarchicalUris() const override { return true; }
  bool isGlobbable() const override { return false; }
  std::optional<ReadResult> read(const util::Uri& uri) override {
    // A URI such as modulepath:foo.txt, with no slash after the colon, has no path to resolve and
    // is rejected as a syntax error instead of being treated as absent.
    if (!uri.hasPath())
      throw util::UriSyntaxException(uri.toString(),
                                     ErrorMessages::create("invalidModuleUriMissingSlash", {uri.toString(), "modulepath"}));
    module::ModulePathFile found;
    try {
      // Only the resolution maps "not found" to an empty result. A failure while reading the bytes
      // of a file already found escapes to the caller.
      found = resolver_->resolve(uri);
    } catch (const util::FileNotFoundError&) {
      return std::nullopt;
    }
    return ReadResult(Resource(uri, found.readBytes()));
  }
  bool hasElement(SecurityManager& sm, const util::Uri& uri) override {
    sm.checkReadResource(uri);
    return resolver_->hasElement(uri);
  }

 private:
  std::shared_ptr<module::ModulePathResolver> resolver_;
};

// Fetched anew at each use, because the package readers are shared between evaluations.
packages::PackageResolver& packageResolver() { return EvaluationServices::currentPackageResolver(); }
packages::ProjectDependenciesManager& projectDependencies() { return EvaluationServices::currentProjectDependencies(); }

// Used by the lookups and listings, which report a malformed package URI as an illegal argument.
// The read methods parse directly and let the syntax exception through.
packages::PackageAssetUri createAsset(const util::Uri& uri) {
  try {
    return packageResolver().parseAssetUri(uri);
  } catch (const util::UriSyntaxException& e) {
    throw util::IllegalArgumentError(e.message());
  }
}

// A read has no empty result here: when the bytes cannot be had, whatever the package resolver
// throws reaches the caller. Lookups and listings pass the same checksums from the URI as a read
// does.
class PackageReader final : public ResourceReader {
 public:
  std::string getUriScheme() const override { return "package"; }
  bool hasHierarchicalUris() const override { return true; }
  bool isGlobbable() const override { return true; }
  bool hasFragmentPaths() const override { return true; }
  std::optional<ReadResult> read(const util::Uri& uri) override {
    auto asset = packageResolver().parseAssetUri(uri);
    // The checksum pinned in the URI is verified, as a module import of the same package does.
    return ReadResult(Resource(uri, packageResolver().getBytes(asset, true, asset.checksums)));
  }
  bool hasElement(SecurityManager& sm, const util::Uri& uri) override {
    sm.checkReadResource(uri);
    auto asset = createAsset(uri);
    return packageResolver().hasElement(asset, asset.checksums);
  }
  std::vector<PathElement> listElements(SecurityManager& sm, const util::Uri& uri) override {
    sm.checkReadResource(uri);
    auto asset = createAsset(uri);
    return packageResolver().listElements(asset, asset.checksums);
  }
};

// A missing resource manager is handled like an unregistered scheme: both end in the same
// evaluation error. A URI without a scheme is named "null" in it.
ResourceReader& localReader(const util::Uri& localUri) {
  auto* manager = EvaluationServices::current().resourceManager;
  ResourceReader* reader = manager ? manager->getResourceReader(localUri) : nullptr;
  if (!reader)
    throw runtime::VmExceptionBuilder().evalError("noResourceReaderRegistered", {localUri.scheme().value_or("null")}).build();
  return *reader;
}

// Each operation first resolves the package URI to the project's dependency. A local dependency is
// served from its project through the reader for the local URI; a remote one comes from the
// package resolver, with the checksums of the resolved dependency and not those in the URI.
class ProjectPackageReader final : public ResourceReader {
 public:
  std::string getUriScheme() const override { return "projectpackage"; }
  bool hasHierarchicalUris() const override { return true; }
  bool isGlobbable() const override { return true; }
  bool hasFragmentPaths() const override { return true; }
  std::optional<ReadResult> read(const util::Uri& uri) override {
    auto asset = packageResolver().parseAssetUri(uri);
    auto& manager = projectDependencies();
    auto dependency = manager.getResolvedDependency(asset.packageUri);
    if (dependency.isLocal) {
      util::Uri localUri = manager.resolveLocalAssetUri(dependency, asset);
      // A read receives no security manager, so the translated URI is checked here before it is
      // handed on. The caller knew only the projectpackage: URI, and permission for that one says
      // nothing about the local one.
      securityManager().checkReadResource(localUri);
      // The local reader's result is returned unchanged. When that is the file reader, the
      // resource therefore carries the local URI, not the projectpackage: one.
      return localReader(localUri).read(localUri);
    }
    return ReadResult(Resource(uri, packageResolver().getBytes(asset, true, dependency.checksums)));
  }
  bool hasElement(SecurityManager& sm, const util::Uri& uri) override {
    sm.checkReadResource(uri);
    auto asset = createAsset(uri);
    auto& manager = projectDependencies();
    auto dependency = manager.getResolvedDependency(asset.packageUri);
    if (dependency.isLocal) {
      util::Uri localUri = manager.resolveLocalAssetUri(dependency, asset);
      // The security manager is passed along so that the local reader can check the translated URI
      // itself, as the file reader does.
      return localReader(localUri).hasElement(sm, localUri);
    }
    return packageResolver().hasElement(asset, dependency.checksums);
  }
  std::vector<PathElement> listElements(SecurityManager& sm, const util::Uri& uri) override {
    sm.checkReadResource(uri);
    auto asset = createAsset(uri);
    auto& manager = projectDependencies();
    auto dependency = manager.getResolvedDependency(asset.packageUri);
    if (dependency.isLocal) {
      util::Uri localUri = manager.resolveLocalAssetUri(dependency, asset);
      return localReader(localUri).listElements(sm, localUri);
    }
    return packageResolver().listElements(asset, dependency.checksums);
  }
};

// Answers questions about the scheme from the spec alone and forwards the rest to the resolver.
// The security manager is handed on too; no check is made here.
class ExternalResolverReader final : public ResourceReader {
 public:
  ExternalResolverReader(module::ResourceReaderSpec spec, std::shared_ptr<module::ExternalResourceResolver> resolver)
      : spec_(std::move(spec)), resolver_(std::move(resolver)) {}
  std::string getUriScheme() const override { return spec_.scheme; }
  bool hasHierarchicalUris() const override { return spec_.hasHierarchicalUris; }
  bool isGlobbable() const override { return spec_.isGlobbable; }
  std::optional<ReadResult> read(const util::Uri& uri) override {
    std::optional<Resource> resource = resolver_->read(uri);
    if (!resource) return std::nullopt;
    return ReadResult(std::move(*resource));
  }
  bool hasElement(SecurityManager& sm, const util::Uri& uri) override { return resolver_->hasElement(sm, uri); }
  std::vector<PathElement> listElements(SecurityManager& sm, const util::Uri& uri) override {
    return resolver_->listElements(sm, uri);
  }

 private:
  module::ResourceReaderSpec spec_;
  std::shared_ptr<module::ExternalResourceResolver> resolver_;
};

// Connects on first use: the process is asked for its spec of the scheme once.
class ExternalProcessReader final : public ResourceReader {
 public:
  ExternalProcessReader(std::string scheme, std::shared_ptr<module::ExternalReaderProcess> process, int64_t evaluatorId)
      : scheme_(std::move(scheme)), process_(std::move(process)), evaluatorId_(evaluatorId) {}
  // Goes straight to the process, so closing a reader that was never used does not first ask for a
  // spec.
  void close() override { process_->close(); }
  std::string getUriScheme() const override { return scheme_; }
  // Even this simple question may contact the process and can throw if the scheme is not
  // supported.
  bool hasHierarchicalUris() const override { return underlying().hasHierarchicalUris(); }
  bool isGlobbable() const override { return underlying().isGlobbable(); }
  std::optional<ReadResult> read(const util::Uri& uri) override { return underlying().read(uri); }
  bool hasElement(SecurityManager& sm, const util::Uri& uri) override { return underlying().hasElement(sm, uri); }
  std::vector<PathElement> listElements(SecurityManager& sm, const util::Uri& uri) override {
    return underlying().listElements(sm, uri);
  }

 private:
  // The lock is held while the process is asked, so concurrent first callers wait and share one
  // result. The reference stays valid after unlocking because the reader, once set, is not
  // replaced. If the request throws, nothing is stored and the next call asks again.
  ExternalResolverReader& underlying() const {
    std::lock_guard lock(lock_);
    if (!underlying_) {
      std::optional<module::ResourceReaderSpec> spec = process_->getResourceReaderSpec(scheme_);
      if (!spec) {
        throw module::ExternalReaderProcessException(
            ErrorMessages::create("externalReaderDoesNotSupportScheme", {"resource", scheme_}));
      }
      underlying_ = std::make_unique<ExternalResolverReader>(std::move(*spec), process_->getResourceResolver(evaluatorId_));
    }
    return *underlying_;
  }

  std::string scheme_;
  std::shared_ptr<module::ExternalReaderProcess> process_;
  int64_t evaluatorId_;
  // Mutable, like the reader it guards, because const methods such as isGlobbable may trigger the
  // first connection.
  mutable std::mutex lock_;
  mutable std::unique_ptr<ExternalResolverReader> underlying_;
};

}  // namespace

std::vector<uint8_t> FileReader::readNoFollow(const std::filesystem::path& path) {
  const std::string symlinkMessage = path.string() + ": Too many levels of symbolic links";
  std::error_code ec;
  // The link itself is examined, not its target. This must come before the existence test, which
  // follows links: a dangling link would otherwise count as a missing file and not as an error.
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec))) throw util::IoError(symlinkMessage);
  if (!std::filesystem::exists(path, ec)) throw util::NoSuchFileError(path.string());
  // Opening a directory read-only can succeed, so it is refused here with a clear message.
  if (std::filesystem::is_directory(path, ec)) throw util::IoError(path.string() + " (Is a directory)");
  // The open itself refuses a link: one put in the file's place after the root-directory check
  // must not lead outside the root directory. A named pipe waits for its writer, as every file
  // read does.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // Saved at once, since building the messages below may change errno.
    const int err = errno;
    // With O_NOFOLLOW, this is the error for a link that appeared after the test above, so both
    // cases give the same message. ENOENT likewise covers a file removed since the existence test.
    if (err == ELOOP) throw util::IoError(symlinkMessage);
    if (err == ENOENT) throw util::NoSuchFileError(path.string());
    throw util::IoError(path.string() + " (" + std::strerror(err) + ")");
  }
  // Closes the descriptor on return and on an exception alike. It is created only after a
  // successful open, and readOpenFile must leave the descriptor open for it.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  return util::IoUtils::readOpenFile(fd, path);
}

// The static is built once, on the first call, even if several threads arrive together; later
// calls return the same object.
std::shared_ptr<ResourceReader> environmentVariable() {
  static auto r = std::make_shared<MapReader>("env", &EvaluationServices::environmentVariables);
  return r;
}
std::shared_ptr<ResourceReader> externalProperty() {
  static auto r = std::make_shared<MapReader>("prop", &EvaluationServices::externalProperties);
  return r;
}
std::shared_ptr<ResourceReader> file() {
  static auto r = std::make_shared<FileReader>();
  return r;
}
// Must keep returning the same instance, because isBuiltInHttpReader recognises it by address.
std::shared_ptr<ResourceReader> http() {
  static auto r = std::make_shared<HttpReader>("http");
  return r;
}
std::shared_ptr<ResourceReader> https() {
  static auto r = std::make_shared<HttpReader>("https");
  return r;
}
std::shared_ptr<ResourceReader> pkg() {
  static auto r = std::make_shared<PackageReader>();
  return r;
}
std::shared_ptr<ResourceReader> projectPackage() {
  static auto r = std::make_shared<ProjectPackageReader>();
  return r;
}
// Makes a new reader per call, since each is tied to the resolver passed in.
std::shared_ptr<ResourceReader> modulePath(std::shared_ptr<module::ModulePathResolver> resolver) {
  return std::make_shared<ModulePathReader>(std::move(resolver));
}

// Does not contact the process, so an unsupported scheme shows up at the first use and not here.
std::shared_ptr<ResourceReader> externalProcess(std::string scheme, std::shared_ptr<module::ExternalReaderProcess> process,
                                                int64_t evaluatorId) {
  return std::make_shared<ExternalProcessReader>(std::move(scheme), std::move(process), evaluatorId);
}

std::shared_ptr<ResourceReader> externalResolver(module::ResourceReaderSpec spec,
                                                 std::shared_ptr<module::ExternalResourceResolver> resolver) {
  return std::make_shared<ExternalResolverReader>(std::move(spec), std::move(resolver));
}

// Compares identity, not scheme: an external reader registered for http: gives false, and so does
// a null pointer.
bool isBuiltInHttpReader(const ResourceReader* reader) { return reader == http().get() || reader == https().get(); }

}  // namespace ResourceReaders

}  // namespace vyl::core::resource
