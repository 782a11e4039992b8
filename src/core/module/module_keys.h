// `ModuleKeys`: the module key of each scheme (standard library, files, module path, HTTP(S), URLs, packages, texts).
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "core/module/external_reader.h"
#include "core/module/module_key.h"
#include "core/packages/package_services.h"

namespace vyl::core::module {

class ModulePathResolver;

namespace ModuleKeys {

// `vyl:NAME`: a standard-library module, its own resolved key.
class StandardLibrary final : public ModuleKey, public ResolvedModuleKey {
 public:
  // A scheme other than "vyl" (in any case) is an argument error.
  explicit StandardLibrary(util::Uri uri);
  const util::Uri& getUri() const override { return uri_; }
  bool hasHierarchicalUris() const override { return false; }
  bool isGlobbable() const override { return false; }
  bool isLocal() const override { return true; }
  bool isStandardLibrary() const override { return true; }
  std::shared_ptr<ResolvedModuleKey> resolve(SecurityManager& securityManager) override;
  std::shared_ptr<ModuleKey> getOriginal() override { return shared_from_this(); }
  std::string loadSource() override;

 private:
  util::Uri uri_;
};

// `file:`: a module of the local file system, read through its real path.
class File final : public ModuleKey {
 public:
  explicit File(util::Uri uri) : uri_(std::move(uri)) {}
  const util::Uri& getUri() const override { return uri_; }
  bool hasElement(SecurityManager& securityManager, const util::Uri& elementUri) override;
  bool hasHierarchicalUris() const override { return true; }
  std::vector<PathElement> listElements(SecurityManager& securityManager, const util::Uri& baseUri) override;
  bool isGlobbable() const override { return true; }
  bool isLocal() const override { return true; }
  std::shared_ptr<ResolvedModuleKey> resolve(SecurityManager& securityManager) override;

 private:
  util::Uri uri_;
};

// `modulepath:/path`: a file found on the module path (directories and archives).
class ModulePath final : public ModuleKey {
 public:
  // A URI without "/" after the colon is an argument error ("invalidModuleUriMissingSlash").
  ModulePath(util::Uri uri, std::shared_ptr<ModulePathResolver> resolver);
  const util::Uri& getUri() const override { return uri_; }
  bool hasElement(SecurityManager& securityManager, const util::Uri& elementUri) override;
  bool hasHierarchicalUris() const override { return true; }
  bool isGlobbable() const override { return false; }
  bool isLocal() const override { return true; }
  std::shared_ptr<ResolvedModuleKey> resolve(SecurityManager& securityManager) override;

 private:
  util::Uri uri_;
  std::shared_ptr<ModulePathResolver> resolver_;
};

// `modulepath:/path` served by the program's built-in resources.
class ClassPath final : public ModuleKey {
 public:
  explicit ClassPath(util::Uri uri);
  const util::Uri& getUri() const override { return uri_; }
  bool hasElement(SecurityManager& securityManager, const util::Uri& elementUri) override;
  bool hasHierarchicalUris() const override { return true; }
  bool isGlobbable() const override { return false; }
  bool isLocal() const override { return true; }
  std::shared_ptr<ResolvedModuleKey> resolve(SecurityManager& securityManager) override;

 private:
  util::Uri uri_;
};

// `http:` and `https:`: fetched through the context's HTTP client.
class Http final : public ModuleKey {
 public:
  explicit Http(util::Uri uri) : uri_(std::move(uri)) {}
  const util::Uri& getUri() const override { return uri_; }
  bool hasHierarchicalUris() const override { return true; }
  bool isGlobbable() const override { return false; }
  std::shared_ptr<ResolvedModuleKey> resolve(SecurityManager& securityManager) override;

 private:
  util::Uri uri_;
};

// Any other hierarchical URI, and `jar:` URIs: read as URLs (local files and archive entries).
class GenericUrl final : public ModuleKey {
 public:
  explicit GenericUrl(util::Uri uri) : uri_(std::move(uri)) {}
  const util::Uri& getUri() const override { return uri_; }
  bool hasHierarchicalUris() const override { return true; }
  bool isGlobbable() const override { return false; }
  std::shared_ptr<ResolvedModuleKey> resolve(SecurityManager& securityManager) override;

 private:
  util::Uri uri_;
};

// The common part of `package:` and `projectpackage:` keys: paths live in the fragment, and
// "@name/path" names a dependency of the package.
class AbstractPackage : public ModuleKey {
 public:
  explicit AbstractPackage(packages::PackageAssetUri asset) : asset_(std::move(asset)) {}
  const util::Uri& getUri() const override { return asset_.uri; }
  bool hasFragmentPaths() const override { return true; }
  bool hasHierarchicalUris() const override { return true; }
  bool isGlobbable() const override { return true; }
  bool isLocal() const override { return true; }
  using ModuleKey::resolveUri;
  util::Uri resolveUri(const util::Uri& baseUri, const util::Uri& uri) override;
  virtual std::map<std::string, packages::Dependency> getDependencies() = 0;
  const packages::PackageAssetUri& asset() const { return asset_; }

 protected:
  packages::PackageAssetUri asset_;
};

class Package final : public AbstractPackage {
 public:
  using AbstractPackage::AbstractPackage;
  bool hasElement(SecurityManager& securityManager, const util::Uri& elementUri) override;
  std::vector<PathElement> listElements(SecurityManager& securityManager, const util::Uri& baseUri) override;
  std::shared_ptr<ResolvedModuleKey> resolve(SecurityManager& securityManager) override;
  std::map<std::string, packages::Dependency> getDependencies() override;
};

class ProjectPackage final : public AbstractPackage {
 public:
  using AbstractPackage::AbstractPackage;
  bool hasElement(SecurityManager& securityManager, const util::Uri& elementUri) override;
  std::vector<PathElement> listElements(SecurityManager& securityManager, const util::Uri& baseUri) override;
  std::shared_ptr<ResolvedModuleKey> resolve(SecurityManager& securityManager) override;
  std::map<std::string, packages::Dependency> getDependencies() override;
};

// A module whose text is given in memory (REPL inputs, expressions, example files); never cached.
class Synthetic final : public ModuleKey {
 public:
  Synthetic(util::Uri uri, std::string text, bool isCached = false);
  const util::Uri& getUri() const override { return uri_; }
  bool hasHierarchicalUris() const override { return false; }
  bool isGlobbable() const override { return false; }
  bool isLocal() const override { return true; }
  bool isCached() const override { return isCached_; }
  std::shared_ptr<ResolvedModuleKey> resolve(SecurityManager& securityManager) override;

 private:
  util::Uri uri_;
  std::string text_;
  bool isCached_;
  std::shared_ptr<ResolvedModuleKey> resolvedKey_;
};

// A module given with both its URI and its text: the text replaces what the URI's scheme would
// load; flags, element tests and listings stay the URI's key's; imports resolve by the plain rules.
class CachedModuleKey final : public ModuleKey, public ResolvedModuleKey {
 public:
  CachedModuleKey(std::shared_ptr<ModuleKey> delegate, std::string text)
      : delegate_(std::move(delegate)), text_(std::move(text)) {}
  const util::Uri& getUri() const override { return delegate_->getUri(); }
  bool hasElement(SecurityManager& sm, const util::Uri& uri) override { return delegate_->hasElement(sm, uri); }
  bool hasHierarchicalUris() const override { return delegate_->hasHierarchicalUris(); }
  std::vector<PathElement> listElements(SecurityManager& sm, const util::Uri& uri) override {
    return delegate_->listElements(sm, uri);
  }
  bool isGlobbable() const override { return delegate_->isGlobbable(); }
  bool isLocal() const override { return delegate_->isLocal(); }
  bool isCached() const override { return true; }
  std::shared_ptr<ResolvedModuleKey> resolve(SecurityManager&) override {
    return std::dynamic_pointer_cast<ResolvedModuleKey>(shared_from_this());
  }
  std::shared_ptr<ModuleKey> getOriginal() override { return shared_from_this(); }
  std::string loadSource() override { return text_; }

 private:
  std::shared_ptr<ModuleKey> delegate_;
  std::string text_;
};

// A module of a scheme served by an external reader process or by the server's client: the
// flags are the reader spec's, the text and listings come through the resolver.
class ExternalResolver final : public ModuleKey {
 public:
  ExternalResolver(util::Uri uri, ModuleReaderSpec spec, std::shared_ptr<ExternalModuleResolver> resolver)
      : uri_(std::move(uri)), spec_(std::move(spec)), resolver_(std::move(resolver)) {}
  const util::Uri& getUri() const override { return uri_; }
  bool hasElement(SecurityManager& securityManager, const util::Uri& elementUri) override {
    return resolver_->hasElement(securityManager, elementUri);
  }
  bool hasHierarchicalUris() const override { return spec_.hasHierarchicalUris; }
  std::vector<PathElement> listElements(SecurityManager& securityManager, const util::Uri& baseUri) override {
    return resolver_->listElements(securityManager, baseUri);
  }
  bool isGlobbable() const override { return spec_.isGlobbable; }
  bool isLocal() const override { return spec_.isLocal; }
  std::shared_ptr<ResolvedModuleKey> resolve(SecurityManager& securityManager) override;

 private:
  util::Uri uri_;
  ModuleReaderSpec spec_;
  std::shared_ptr<ExternalModuleResolver> resolver_;
};

// A `file:` key for a file-system path (made absolute).
std::shared_ptr<ModuleKey> file(const std::filesystem::path& path);
// True only for the standard-library key of exactly `vyl:base`.
bool isBaseModule(const ModuleKey* key);

}  // namespace ModuleKeys

}  // namespace vyl::core::module
