// How each kind of module key checks, finds and loads its module.
#include "core/module/module_keys.h"

#include "core/http/http_client.h"
#include "core/module/evaluation_services.h"
#include "core/module/file_resolver.h"
#include "core/module/module_path_resolver.h"
#include "core/module/resolved_module_keys.h"
#include "core/runtime/error_messages.h"
#include "core/runtime/vm_exception.h"
#include "core/util/host_errors.h"
#include "core/util/http_utils.h"
#include "core/util/io_errors.h"
#include "core/util/io_utils.h"

namespace vyl::core::module::ModuleKeys {

namespace {

using runtime::ErrorMessages;

// Builds a `file:` URI whose path ends with a slash when it names a directory: `/srv/lib` becomes
// `/srv/lib/`. Without the slash, resolving `m.vyl` against it would replace `lib` instead of
// going below it. A path that does not exist counts as no directory and stays as it is.
util::Uri realPathUri(const std::filesystem::path& path) {
  std::string p = path.string();
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec) && !p.ends_with("/")) p += '/';
  return util::Uri::fromComponents("file", std::nullopt, "", -1, p, std::nullopt, std::nullopt);
}

// Looked up in the current evaluation at each use and not stored in the keys, because keys can be
// made where no evaluation is running.
packages::PackageResolver& packageResolver() { return EvaluationServices::currentPackageResolver(); }
packages::ProjectDependenciesManager& projectDependencies() { return EvaluationServices::currentProjectDependencies(); }

void requireModulePathSlash(const util::Uri& uri) {
  // In `modulepath:a.vyl` the text after the colon does not start with a slash, so the URI has no
  // path; `modulepath:/a.vyl` passes.
  if (!uri.hasPath())
    throw util::IllegalArgumentError(ErrorMessages::create("invalidModuleUriMissingSlash", {uri.toString(), "modulepath"}));
}

}  // namespace

// ---- Standard library

StandardLibrary::StandardLibrary(util::Uri uri) : uri_(std::move(uri)) {
  // Any case of the scheme is accepted, as the factory accepts it; only the name matters.
  if (!uri_.hasScheme("vyl")) throw util::IllegalArgumentError("Expected URI with scheme `vyl`, but got: " + uri_.toString());
}

std::shared_ptr<ResolvedModuleKey> StandardLibrary::resolve(SecurityManager& securityManager) {
  securityManager.checkResolveModule(uri_);
  // One object plays both roles, so the cast goes across from the ModuleKey base to the
  // ResolvedModuleKey base and shares ownership. No text is read yet: an unknown module name shows
  // up only in loadSource.
  return std::dynamic_pointer_cast<ResolvedModuleKey>(shared_from_this());
}

std::string StandardLibrary::loadSource() {
  // For `vyl:base` this reads `/org/vyl/core/stdlib/base.vyl`.
  return util::IoUtils::readClassPathResourceAsString("/org/vyl/core/stdlib/" + uri_.schemeSpecificPart() + ".vyl");
}

// ---- File

std::shared_ptr<ResolvedModuleKey> File::resolve(SecurityManager& securityManager) {
  securityManager.checkResolveModule(uri_);
  // Some platforms take a backslash as a path separator; reporting the file as missing keeps such
  // a URI from meaning different files on different hosts.
  if (uri_.hasPath() && uri_.path()->find('\\') != std::string::npos) throw util::FileNotFoundError();
  auto securePath = securityManager.resolveSecurePath(uri_, false);
  std::filesystem::path realPath;
  // A path from the security manager is used as it is. Otherwise canonical follows the symbolic
  // links and fails when the file does not exist, which becomes the "no such file" error.
  if (securePath) {
    realPath = *securePath;
  } else {
    std::filesystem::path path = util::IoUtils::pathOfOrIoError(uri_);
    std::error_code ec;
    realPath = std::filesystem::canonical(path, ec);
    if (ec) throw util::NoSuchFileError(path.string());
  }
  util::Uri realUri = realPathUri(realPath);
  // The first check saw the URI as written. This one sees where it leads, so a link in a permitted
  // directory cannot bring in a file whose real URI is refused.
  securityManager.checkResolveModule(realUri);
  return std::make_shared<FileKey>(shared_from_this(), realUri, realPath, securePath.has_value());
}

bool File::hasElement(SecurityManager& securityManager, const util::Uri& elementUri) {
  securityManager.checkResolveModule(elementUri);
  return FileResolver::hasElement(elementUri);
}

std::vector<PathElement> File::listElements(SecurityManager& securityManager, const util::Uri& baseUri) {
  securityManager.checkResolveModule(baseUri);
  return FileResolver::listElements(baseUri);
}

std::shared_ptr<ModuleKey> file(const std::filesystem::path& path) {
  // Making the path absolute neither follows links nor requires the file to exist; both are left
  // to resolve.
  util::Uri uri = realPathUri(std::filesystem::absolute(path));
  try {
    util::IoUtils::validateFileUri(uri);
  } catch (const util::UriSyntaxException&) {
    // The URI was built just above from an absolute path, so a syntax error here is a fault of the
    // program and not of the user's input.
    throw runtime::VmExceptionBuilder().unreachableCode().build();
  }
  return std::make_shared<File>(uri);
}

bool isBaseModule(const ModuleKey* key) {
  // The cast gives null for a null key and for other key types, so both answer false. That
  // includes a CachedModuleKey wrapped around `vyl:base`.
  auto* stdlib = dynamic_cast<const StandardLibrary*>(key);
  return stdlib && stdlib->getUri().schemeSpecificPart() == "base";
}

// ---- Module path

ModulePath::ModulePath(util::Uri uri, std::shared_ptr<ModulePathResolver> resolver)
    : uri_(std::move(uri)), resolver_(std::move(resolver)) {
  // Checks the member, because the parameter has already been moved from.
  requireModulePathSlash(uri_);
}

std::shared_ptr<ResolvedModuleKey> ModulePath::resolve(SecurityManager& securityManager) {
  securityManager.checkResolveModule(uri_);
  // Throws FileNotFoundError when the path is not in the scanned map. The resolved key then
  // carries the URI of the real file or a `jar:` URI, not the `modulepath:` one, which is why
  // ModulePathFactory turns such `jar:` URIs back into module path keys.
  ModulePathFile found = resolver_->resolve(uri_);
  if (found.archive) return std::make_shared<FileKey>(shared_from_this(), found.uri(), found.archive, found.entry);
  return std::make_shared<FileKey>(shared_from_this(), found.uri(), found.path, false);
}

bool ModulePath::hasElement(SecurityManager& securityManager, const util::Uri& elementUri) {
  securityManager.checkResolveModule(elementUri);
  return resolver_->hasElement(elementUri);
}

// ---- Class path

namespace {
// The name keeps its leading slash. The empty fallback matters for element URIs, since the
// constructor has already refused a key without a path.
std::string resourceName(const util::Uri& uri) { return uri.path().value_or(""); }
}  // namespace

ClassPath::ClassPath(util::Uri uri) : uri_(std::move(uri)) { requireModulePathSlash(uri_); }

std::shared_ptr<ResolvedModuleKey> ClassPath::resolve(SecurityManager& securityManager) {
  securityManager.checkResolveModule(uri_);
  std::string name = resourceName(uri_);
  // Tested here so that a missing resource fails at resolve; the key below is given the name and
  // not the text.
  if (!util::IoUtils::hasClassPathResource(name)) throw util::FileNotFoundError();
  return std::make_shared<UrlKey>(shared_from_this(), uri_, name);
}

bool ClassPath::hasElement(SecurityManager& securityManager, const util::Uri& elementUri) {
  securityManager.checkResolveModule(elementUri);
  return util::IoUtils::hasClassPathResource(resourceName(elementUri));
}

// ---- HTTP(S) and other URLs

std::shared_ptr<ResolvedModuleKey> Http::resolve(SecurityManager& securityManager) {
  auto* client = EvaluationServices::current().httpClient;
  if (!client) throw runtime::VmExceptionBuilder().bug("This evaluator has no HTTP client.").build();
  // There is no separate check of uri_ in this method: the security check reaches the client as a
  // callback, so leaving it out would let the request go unchecked.
  http::HttpResponse response = client->send(http::HttpRequest::get(uri_),
                                             [&](const util::Uri& uri) { securityManager.checkResolveModule(uri); });
  // Must come before the body is decoded, or the text of an error page would be taken for module
  // source.
  util::HttpUtils::checkHasStatusCode200(response);
  return std::make_shared<VirtualKey>(shared_from_this(), uri_, util::IoUtils::decodeUtf8(response.body));
}

std::shared_ptr<ResolvedModuleKey> GenericUrl::resolve(SecurityManager& securityManager) {
  securityManager.checkResolveModule(uri_);
  // The content is read in full during resolve, so the key below receives text and not a location
  // to read later.
  auto bytes = util::IoUtils::readBytes(uri_);
  securityManager.checkResolveModule(uri_);  // the final URL: local URLs are not redirected
  return std::make_shared<VirtualKey>(shared_from_this(), uri_, util::IoUtils::decodeUtf8(bytes));
}

// ---- Packages

util::Uri AbstractPackage::resolveUri(const util::Uri& baseUri, const util::Uri& uri) {
  std::string ssp = uri.schemeSpecificPart();
  // Only a relative URI starting with `@` is dependency notation; an absolute one, or a plain
  // relative path, takes the ordinary resolution at the end.
  if (!uri.isAbsolute() && ssp.starts_with("@")) {
    auto [name, path] = util::IoUtils::parseDependencyNotation(ssp);
    // This virtual call is where the subclasses differ: a Package asks the package resolver, a
    // ProjectPackage asks the project's dependency manager.
    auto dependencies = getDependencies();
    auto it = dependencies.find(name);
    if (it == dependencies.end())
      throw packages::PackageLoadError(
          ErrorMessages::create("cannotFindDependencyInPackage", {name, asset_.packageDisplayName}));
    // Refers into the local map, which must therefore live until the result is built.
    const util::Uri& packageUri = it->second.packageUri;
    return util::Uri::fromParts(packageUri.scheme(), packageUri.schemeSpecificPart(), path);
  }
  return util::IoUtils::resolve(*this, baseUri, uri);
}

std::map<std::string, packages::Dependency> Package::getDependencies() {
  return packageResolver().getDependencies(asset_.packageUri, asset_.checksums);
}

std::shared_ptr<ResolvedModuleKey> Package::resolve(SecurityManager& securityManager) {
  // Checked before the package resolver is asked for anything, so a refused module is not fetched.
  securityManager.checkResolveModule(asset_.uri);
  auto bytes = packageResolver().getBytes(asset_, false, asset_.checksums);
  return std::make_shared<VirtualKey>(shared_from_this(), asset_.uri, util::IoUtils::decodeUtf8(bytes));
}

namespace {
// Gives the element tests and listings an argument error in place of the syntax exception when the
// URI is malformed.
packages::PackageAssetUri assetOf(const util::Uri& uri) {
  try {
    return packageResolver().parseAssetUri(uri);
  } catch (const util::UriSyntaxException& e) {
    throw util::IllegalArgumentError(e.message());
  }
}
}  // namespace

bool Package::hasElement(SecurityManager& securityManager, const util::Uri& elementUri) {
  securityManager.checkResolveModule(elementUri);
  auto asset = assetOf(elementUri);
  // The checksums are those of the element's URI, which need not be the ones this key was made
  // with.
  return packageResolver().hasElement(asset, asset.checksums);
}

std::vector<PathElement> Package::listElements(SecurityManager& securityManager, const util::Uri& baseUri) {
  securityManager.checkResolveModule(baseUri);
  auto asset = assetOf(baseUri);
  return packageResolver().listElements(asset, asset.checksums);
}

std::map<std::string, packages::Dependency> ProjectPackage::getDependencies() {
  auto& manager = projectDependencies();
  // A local package is answered by the manager alone, with no checksums involved.
  if (manager.isLocalPackage(asset_.packageUri)) return manager.getDependenciesOfPackage(asset_.packageUri);
  auto dependency = manager.getResolvedDependency(asset_.packageUri);
  // Called for its check and not its result, which is dropped. It has to come before the return:
  // if it throws, no dependencies are handed out. The answer then comes from the manager, so it is
  // the project's view of the dependencies and not the package's own.
  packageResolver().getDependencies(asset_.packageUri, dependency.checksums);  // verified against the lock file
  return manager.getDependenciesOfPackage(asset_.packageUri);
}

namespace {
// Sends the local URI through the evaluator's own module resolver, so the key is of whichever kind
// serves that URI, and its flags have to be tested before it is used for element tests or
// listings.
std::shared_ptr<ModuleKey> localKey(const util::Uri& localUri) {
  auto* resolver = EvaluationServices::current().moduleResolver;
  if (!resolver) throw runtime::VmExceptionBuilder().bug("This evaluator has no module resolver.").build();
  return resolver->resolveKey(localUri);
}
}  // namespace

std::shared_ptr<ResolvedModuleKey> ProjectPackage::resolve(SecurityManager& securityManager) {
  securityManager.checkResolveModule(asset_.uri);
  auto& manager = projectDependencies();
  auto dependency = manager.getResolvedDependency(asset_.packageUri);
  if (dependency.isLocal) {
    util::Uri localUri = manager.resolveLocalAssetUri(dependency, asset_);
    // The local key's resolve gets the same security manager and makes its own checks, so the
    // local URI has to be permitted as well as the `projectpackage:` one. The delegated key
    // receives the local result together with this key.
    return std::make_shared<DelegatedKey>(localKey(localUri)->resolve(securityManager), shared_from_this());
  }
  // Uses the checksums of the project's resolved dependency, where Package::resolve uses those
  // from the URI.
  auto bytes = packageResolver().getBytes(asset_, false, dependency.checksums);
  return std::make_shared<VirtualKey>(shared_from_this(), asset_.uri, util::IoUtils::decodeUtf8(bytes));
}

bool ProjectPackage::hasElement(SecurityManager& securityManager, const util::Uri& elementUri) {
  securityManager.checkResolveModule(elementUri);
  auto asset = assetOf(elementUri);
  auto& manager = projectDependencies();
  auto dependency = manager.getResolvedDependency(asset.packageUri);
  if (dependency.isLocal) {
    util::Uri localUri = manager.resolveLocalAssetUri(dependency, asset);
    auto key = localKey(localUri);
    // Either flag is enough for an element test, while listElements insists on a globbable key. A
    // `modulepath:` key is local but not globbable, so it passes here and is refused there.
    if (!key->isGlobbable() && !key->isLocal())
      throw packages::PackageLoadError(
          ErrorMessages::create("cannotResolveInLocalDependencyNotGlobbableNorLocal", {localUri.scheme().value_or("null")}));
    // From here on the local URI stands in for the package URI, and the local key applies its own
    // security check to it.
    return key->hasElement(securityManager, localUri);
  }
  return packageResolver().hasElement(asset, dependency.checksums);
}

std::vector<PathElement> ProjectPackage::listElements(SecurityManager& securityManager, const util::Uri& baseUri) {
  securityManager.checkResolveModule(baseUri);
  auto asset = assetOf(baseUri);
  auto& manager = projectDependencies();
  auto dependency = manager.getResolvedDependency(asset.packageUri);
  if (dependency.isLocal) {
    util::Uri localUri = manager.resolveLocalAssetUri(dependency, asset);
    auto key = localKey(localUri);
    // Being local is not enough to be listed: the local key must support globbing itself.
    if (!key->isGlobbable())
      throw packages::PackageLoadError(
          ErrorMessages::create("cannotResolveInLocalDependencyNotGlobbable", {localUri.scheme().value_or("null")}));
    return key->listElements(securityManager, localUri);
  }
  return packageResolver().listElements(asset, dependency.checksums);
}

// ---- In-memory modules

Synthetic::Synthetic(util::Uri uri, std::string text, bool isCached)
    : uri_(std::move(uri)), text_(std::move(text)), isCached_(isCached) {}

std::shared_ptr<ResolvedModuleKey> Synthetic::resolve(SecurityManager& securityManager) {
  securityManager.checkResolveModule(uri_);
  // Made on the first resolve and kept, so later calls return the same object, though the security
  // check above still runs each time. It gets a weak pointer back to this key, because this key
  // owns it and an owning pointer would form a cycle that is never freed.
  if (!resolvedKey_) resolvedKey_ = std::make_shared<VirtualKey>(weak_from_this(), uri_, text_);
  return resolvedKey_;
}

// The resolver checks the URI with the security manager before it asks the serving party.
std::shared_ptr<ResolvedModuleKey> ExternalResolver::resolve(SecurityManager& securityManager) {
  // The text is requested right away, so a failure of the serving party surfaces in resolve and
  // not when the source is loaded.
  return std::make_shared<VirtualKey>(shared_from_this(), uri_, resolver_->resolveModule(securityManager, uri_));
}

}  // namespace vyl::core::module::ModuleKeys
