// Reading the lock file at run time and checking it against what the project and its packages declare.
#include "core/packages/project_dependencies.h"

#include <filesystem>

#include "core/module/evaluation_services.h"
#include "core/module/module_key.h"
#include "core/runtime/error_messages.h"
#include "core/runtime/vm_exception.h"
#include "core/util/io_errors.h"
#include "core/util/io_utils.h"
#include "core/util/json/json.h"
#include "core/vyl_exception.h"

namespace vyl::core::packages {

using runtime::ErrorMessages;
using runtime::MessageArgument;
using util::Uri;

namespace {

// Turns a project's declared dependencies into lock-file entries on demand and rejects a lock file
// that no longer fits the declarations. `getProjectDeps` reads and parses the file once.
// `ensureDependenciesInitialized` then builds one name map for the project and one for each local
// project reachable from it, and the name and local-package lookups start there. Dependencies of
// other packages are matched to the same lock file when first asked for, then cached. All of this
// state is filled under one recursive lock, because the initializing methods call `getProjectDeps`
// while holding it.
Version versionOf(const Uri& packageUri) { return PackageUri(packageUri).version(); }

std::string displayName(const Uri& packageUri) { return PackageUri(packageUri).getDisplayName(); }

[[noreturn]] void unresolved(const std::string& uri) {
  throw PackageLoadError(ErrorMessages::create("unresolvedProjectDependency", {uri}));
}

// A local entry must have exactly the declared version, while a remote one may be newer. With
// 1.2.0 declared, a remote 1.3.0 passes and a remote 1.1.0 is out of date, but a local 1.3.0 or
// 1.1.0 is out of sync. The local test comes first, so an older local entry gets the local
// message.
void checkOutOfDate(const Uri& projectFileUri, const PackageUri& declared, const Dependency& entry) {
  Version resolved = versionOf(entry.packageUri);
  const char* key = nullptr;
  if (entry.isLocal && !(resolved == declared.version())) {
    key = "projectDependenciesLocalDependencyOutOfSync";
  } else if (resolved.compareTo(declared.version()) < 0) {
    key = "projectDependenciesOutOfDateInProject";
  }
  if (key) {
    throw PackageLoadError(ErrorMessages::create(
        key, {projectFileUri.toString(), declared.getDisplayName(), displayName(entry.packageUri)}));
  }
}

}  // namespace

// The base URI is computed from `declared_`, since the parameter has already been moved from. This
// relies on `declared_` being declared before `projectBaseUri_` in the class, as members are
// initialized in declaration order. The three pointers are kept without taking ownership, so what
// they point to must outlive this object.
ProjectDependencies::ProjectDependencies(DeclaredDependencies declared, module::ModuleKeyLookup* moduleResolver,
                                         SecurityManager* securityManager, PackageResolver* packageResolver)
    : declared_(std::move(declared)),
      projectBaseUri_(util::IoUtils::resolve(declared_.projectFileUri, ".")),
      moduleResolver_(moduleResolver),
      securityManager_(securityManager),
      packageResolver_(packageResolver) {}

// A plain string prefix test on the path, made once scheme and authority agree. A URI without a
// path is never inside the project.
bool ProjectDependencies::hasUri(const Uri& uri) const {
  if (uri.scheme() != projectBaseUri_.scheme()) return false;
  if (uri.authority() != projectBaseUri_.authority()) return false;
  auto path = uri.path();
  auto base = projectBaseUri_.path();
  return path && base && path->starts_with(*base);
}

const ProjectDeps& ProjectDependencies::getProjectDeps() {
  std::lock_guard guard(lock_);
  if (projectDeps_) return *projectDeps_;
  Uri lockFileUri = util::IoUtils::resolve(projectBaseUri_, "VylProject.deps.json");
  // The message's second paragraph ("Try running `vyl project resolve` ...") is what the
  // report shows as its hint, so the hint of the failure itself would never be seen: the
  // failure is the cause, which the report prints beside the message.
  auto cannotLoad = [&](const std::string& hint) {
    return runtime::VmExceptionBuilder()
        .evalError("cannotLoadProjectDepsJson", {MessageArgument(lockFileUri.toString())})
        .withCause(std::current_exception(), hint)
        .withHint(hint)
        .build();
  };
  std::string text;
  try {
    text = moduleResolver_->resolveKey(lockFileUri)->resolve(*securityManager_)->loadSource();
  } catch (const util::IoError& e) {
    // An error without text would leave the hint blank, so the kind of error stands in for it.
    std::string message = e.what();
    bool notFound = dynamic_cast<const util::FileNotFoundError*>(&e) != nullptr;
    throw cannotLoad(message.empty() ? "Encountered error: " + std::string(notFound ? "FileNotFoundError" : "IoError")
                                     : message);
  } catch (const SecurityManagerException& e) {
    // A refused lock file is a configuration error of the user, not a fault of the program.
    throw cannotLoad(e.what());
  }
  try {
    // Assigned only after a complete parse, so after a failure the next call reads the file again.
    // An unsupported schema version is a `PackageLoadError` and passes through this handler
    // unchanged.
    projectDeps_ = ProjectDeps::parse(text);
  } catch (const util::json::Json::JsonParseException& e) {
    throw runtime::VmExceptionBuilder()
        .evalError("invalidProjectDepsJson", {MessageArgument(lockFileUri.toString()), MessageArgument(std::string(e.what()))})
        .build();
  }
  return *projectDeps_;
}

// Every declared name needs an entry under its canonical URI, and the first one missing or out of
// date ends the build with an exception. Locals go in first and `emplace` keeps what is there, so
// a name present in both lists would keep its local entry.
ProjectDependencies::NameMap ProjectDependencies::buildForProject(const DeclaredDependencies& declared,
                                                                  const ProjectDeps& deps) {
  NameMap result;
  for (const auto& [name, local] : declared.localDependencies) {
    const PackageUri& uri = *local->myPackageUri;
    const Dependency* entry = deps.get(CanonicalPackageUri::fromPackageUri(uri));
    if (!entry) unresolved(uri.toString());
    checkOutOfDate(declared.projectFileUri, uri, *entry);
    result.emplace(name, *entry);
  }
  for (const auto& [name, remote] : declared.remoteDependencies) {
    const Dependency* entry = deps.get(CanonicalPackageUri::fromPackageUri(remote.packageUri));
    if (!entry) unresolved(remote.packageUri.toString());
    checkOutOfDate(declared.projectFileUri, remote.packageUri, *entry);
    result.emplace(name, *entry);
  }
  return result;
}

// The key is the package URI with `project` put before it, so `package:` becomes
// `projectpackage:`; lookups must use that form. The map entry is added before the nested projects
// are walked, which ends the recursion on a cycle and handles a project shared by several others
// once.
void ProjectDependencies::initializeLocal(const DeclaredDependencies& local, const ProjectDeps& deps, NameMaps& into) {
  PackageUri key = PackageUri::create("project" + local.myPackageUri->toString());
  if (into.contains(key)) return;
  into.emplace(key, buildForProject(local, deps));
  for (const auto& [name, nested] : local.localDependencies) initializeLocal(*nested, deps, into);
}

void ProjectDependencies::ensureDependenciesInitialized() {
  std::lock_guard guard(lock_);
  if (myDependencies_) return;
  const ProjectDeps& deps = getProjectDeps();
  NameMap mine = buildForProject(declared_, deps);
  // Published only when every local project checked out, so a failure is reported again on
  // the next use rather than leaving half the projects unprocessed.
  NameMaps locals;
  for (const auto& [name, local] : declared_.localDependencies) initializeLocal(*local, deps, locals);
  // `myDependencies_` doubles as the flag that initialization is done, so it is set last.
  localPackageDependencies_ = std::move(locals);
  myDependencies_ = std::move(mine);
}

// Knows only the names the project itself declares; any other name gives `nullopt`, not an error.
std::optional<Dependency> ProjectDependencies::getDependency(const std::string& name) {
  ensureDependenciesInitialized();
  auto it = myDependencies_->find(name);
  if (it == myDependencies_->end()) return std::nullopt;
  return it->second;
}

// Looks straight into the lock file without running the checks against the declarations. The entry
// may have another version than `packageUri`, since the lookup goes by canonical URI.
Dependency ProjectDependencies::getResolvedDependency(const Uri& packageUri) {
  const Dependency* entry = getProjectDeps().get(CanonicalPackageUri::fromPackageUri(PackageUri(packageUri)));
  if (!entry) unresolved(packageUri.toString());
  return *entry;
}

// The returned pointer stays valid for the life of this object, because the map is filled once and
// not changed afterwards.
const ProjectDependencies::NameMap* ProjectDependencies::findLocal(const Uri& packageUri) {
  ensureDependenciesInitialized();
  auto it = localPackageDependencies_.find(PackageUri(packageUri));
  return it == localPackageDependencies_.end() ? nullptr : &it->second;
}

bool ProjectDependencies::isLocalPackage(const Uri& packageUri) { return findLocal(packageUri) != nullptr; }

std::map<std::string, Dependency> ProjectDependencies::getResolvedDependenciesForPackage(
    const PackageUri& packageUri, const RemoteDependencies& declared) {
  std::lock_guard guard(lock_);
  // A hit returns the earlier result without looking at `declared`, so a package URI must always
  // come with the same declarations.
  if (auto it = packageDependencies_.find(packageUri); it != packageDependencies_.end()) return it->second;
  const ProjectDeps& deps = getProjectDeps();
  NameMap result;
  for (const auto& [name, dependency] : declared) {
    const Dependency* entry = deps.get(CanonicalPackageUri::fromPackageUri(dependency.packageUri));
    if (!entry) unresolved(dependency.packageUri.toString());
    // Only an older version is refused here, even for a local entry: a package asking for 1.2.0
    // accepts a local 1.4.0, which the project's own declaration would not.
    if (versionOf(entry->packageUri).compareTo(dependency.packageUri.version()) < 0) {
      throw PackageLoadError(ErrorMessages::create(
          "projectDependenciesOutOfDateInPackage",
          {packageUri.getDisplayName(), dependency.packageUri.getDisplayName(), displayName(entry->packageUri)}));
    }
    result.emplace(name, *entry);
  }
  // Reached only when all dependencies passed, so a failed check is repeated on the next call.
  packageDependencies_.emplace(packageUri, result);
  return result;
}

std::map<std::string, Dependency> ProjectDependencies::getDependenciesOfPackage(const Uri& packageUri) {
  // Local projects are answered from the prepared maps, so they work without a package resolver.
  // For other packages the resolver supplies the declared dependencies, given the checksums from
  // the lock file.
  if (const NameMap* local = findLocal(packageUri)) return *local;
  if (!packageResolver_) throw VylBugException("This evaluator has no package resolver.", nullptr);
  PackageUri uri(packageUri);
  Dependency resolved = getResolvedDependency(packageUri);
  RemoteDependencies declared;
  for (const auto& [name, d] : packageResolver_->getDependencies(packageUri, resolved.checksums)) {
    declared.emplace_back(name, RemoteDependency{PackageUri(d.packageUri), d.checksums});
  }
  return getResolvedDependenciesForPackage(uri, declared);
}

Uri ProjectDependencies::resolveLocalAssetUri(const Dependency& dependency, const PackageAssetUri& asset) {
  std::filesystem::path assetPath = std::filesystem::path(asset.assetPath).lexically_normal();
  // Appending an absolute path would discard `dependency.path`, so the leading slash is removed
  // first. With path `../lib` and asset `/a/./b.vyl`, normalizing gives `/a/b.vyl` and the result
  // is `../lib/a/b.vyl`.
  std::filesystem::path joined = std::filesystem::path(dependency.path) / assetPath.relative_path();
  std::string text = util::IoUtils::toNormalizedPathString(joined);
  // A reference whose first name holds a colon (a project in directory `c:d`) would read as a
  // URI of scheme `c`; "./" keeps it a path, and resolving drops it again.
  if (size_t colon = text.find(':'); colon != std::string::npos && colon < text.find('/')) text = "./" + text;
  try {
    // Resolved as imports are, so that a project written "file:///..." names its dependency's
    // files the same way: the allow-lists see the form the user wrote for the project.
    return util::IoUtils::resolve(projectBaseUri_, Uri::fromComponents(std::nullopt, std::nullopt, std::nullopt, -1,
                                                                       text, std::nullopt, std::nullopt));
  } catch (const util::UriSyntaxException&) {
    throw VylBugException("Unreachable code.", std::current_exception());
  }
}

}  // namespace vyl::core::packages
