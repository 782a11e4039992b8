// The module key factories.
#include "core/module/module_key_factories.h"

#include <mutex>

#include "core/module/module_keys.h"
#include "core/module/module_path_resolver.h"
#include "core/packages/package_services.h"
#include "core/runtime/error_messages.h"
#include "core/util/io_utils.h"
#include "core/util/zip_archive.h"

namespace vyl::core::module::ModuleKeyFactories {

namespace {

using Made = std::optional<std::shared_ptr<ModuleKey>>;

// Each factory here answers nullopt for a URI it does not serve and a key for one it does, so a
// caller can try several in turn and keep the first key. An exception from create means something
// else: the scheme matched, but no key can be made from the URI.
class StandardLibraryFactory final : public ModuleKeyFactory {
 public:
  Made create(const util::Uri& uri) override {
    if (!uri.hasScheme("vyl")) return std::nullopt;
    return std::make_shared<ModuleKeys::StandardLibrary>(uri);
  }
};

class FileFactory final : public ModuleKeyFactory {
 public:
  // The platform's file systems besides the default one are zip archives under "jar", which
  // this factory leaves to the module-path and URL factories.
  Made create(const util::Uri& uri) override {
    if (!uri.hasScheme("file")) return std::nullopt;
    // The File constructor checks nothing itself, so a malformed URI has to fail here. The check
    // throws rather than returning nullopt, so such a URI is not passed on to another factory.
    util::IoUtils::validateFileUri(uri);
    return std::make_shared<ModuleKeys::File>(uri);
  }
};

class HttpFactory final : public ModuleKeyFactory {
 public:
  Made create(const util::Uri& uri) override {
    if (!uri.hasScheme("http") && !uri.hasScheme("https")) return std::nullopt;
    return std::make_shared<ModuleKeys::Http>(uri);
  }
};

class GenericUrlFactory final : public ModuleKeyFactory {
 public:
  Made create(const util::Uri& uri) override {
    if (!uri.isAbsolute()) return std::nullopt;
    if (uri.hasPath() || uri.hasScheme("jar")) return std::make_shared<ModuleKeys::GenericUrl>(uri);
    return std::nullopt;
  }
};

// The package factories only parse the URI: making a key needs no evaluator, so keys can also be
// made outside an evaluation (the command line infers module names from them); the package is
// fetched when the key is resolved.
class PackageFactory final : public ModuleKeyFactory {
 public:
  Made create(const util::Uri& uri) override {
    if (!uri.hasScheme("package")) return std::nullopt;
    return std::make_shared<ModuleKeys::Package>(packages::parsePackageAssetUri(uri));
  }
};

class ProjectPackageFactory final : public ModuleKeyFactory {
 public:
  Made create(const util::Uri& uri) override {
    if (!uri.hasScheme("projectpackage")) return std::nullopt;
    // Both package schemes share one parser; the key's type decides whether checksums come from
    // the URI or from the project's resolved dependencies.
    return std::make_shared<ModuleKeys::ProjectPackage>(packages::parsePackageAssetUri(uri));
  }
};

class ModulePathFactory final : public ModuleKeyFactory {
 public:
  explicit ModulePathFactory(std::shared_ptr<ModulePathResolver> resolver) : resolver_(std::move(resolver)) {}
  Made create(const util::Uri& uri) override {
    if (uri.hasScheme("modulepath")) return std::make_shared<ModuleKeys::ModulePath>(uri, resolver_);
    if (!uri.hasScheme("jar")) return std::nullopt;
    // A module read from an archive on the module path has a `jar:` URI; imports relative to it
    // come back here and become `modulepath:` keys again.
    const std::string& text = uri.toString();
    size_t bang = text.find("!/");
    if (bang == std::string::npos) return std::nullopt;
    // Skips the four characters of `jar:` and stops before the `!`. For
    // `jar:file:/lib/a.zip!/x/m.vyl`, bang is 19, so 15 characters are taken: `file:/lib/a.zip`.
    // With a nested `jar:jar:file:...` the inner URI is again a `jar:` one, and the next test
    // declines it.
    util::Uri inner = util::Uri::create(std::string_view(text).substr(4, bang - 4));
    if (!inner.hasScheme("file")) return std::nullopt;
    // Archives are opened by the module path scan. One that is not open is declined, which leaves
    // the URI to the generic factory.
    if (!util::FileSystemManager::findOpen(util::IoUtils::pathOf(inner))) return std::nullopt;
    // Starting at bang + 1 drops the `!` but keeps the slash, which the ModulePath constructor
    // insists on: `/x/m.vyl` becomes `modulepath:/x/m.vyl`.
    util::Uri entry = util::Uri::create(std::string_view(text).substr(bang + 1));
    return std::make_shared<ModuleKeys::ModulePath>(util::Uri::create("modulepath:" + entry.toString()), resolver_);
  }
  // Keys made earlier share this resolver. Once it has scanned, closing it drops its file map, and
  // later lookups through those keys throw IllegalStateError.
  void close() override { resolver_->close(); }

 private:
  std::shared_ptr<ModulePathResolver> resolver_;
};

class ClassPathFactory final : public ModuleKeyFactory {
 public:
  Made create(const util::Uri& uri) override {
    // This is the scheme ModulePathFactory serves too, so when both are listed, the one asked
    // first gets the URI.
    if (!uri.hasScheme("modulepath")) return std::nullopt;
    return std::make_shared<ModuleKeys::ClassPath>(uri);
  }
};

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  // Equal lengths also keep the index within `b` in the loop below.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

class ExternalProcessFactory final : public ModuleKeyFactory {
 public:
  ExternalProcessFactory(std::string scheme, std::shared_ptr<ExternalReaderProcess> process, int64_t evaluatorId)
      : scheme_(std::move(scheme)), process_(std::move(process)), evaluatorId_(evaluatorId) {}
  void close() override { process_->close(); }
  Made create(const util::Uri& uri) override {
    if (!uri.scheme() || !equalsIgnoringCase(*uri.scheme(), scheme_)) return std::nullopt;
    std::optional<ModuleReaderSpec> spec = process_->getModuleReaderSpec(scheme_);
    // A missing spec is an error and not a decline, since this factory was set up to serve exactly
    // this scheme.
    if (!spec) {
      throw ExternalReaderProcessException(
          runtime::ErrorMessages::create("externalReaderDoesNotSupportScheme", {"module", scheme_}));
    }
    std::shared_ptr<ExternalModuleResolver> resolver;
    {
      // Concurrent calls share one resolver. It is copied to a local under the lock, so the member
      // is not read outside it; if making it throws, the member stays empty and the next call
      // tries again.
      std::lock_guard lock(lock_);
      if (!resolver_) resolver_ = process_->getModuleResolver(evaluatorId_);
      resolver = resolver_;
    }
    return std::make_shared<ModuleKeys::ExternalResolver>(uri, std::move(*spec), std::move(resolver));
  }

 private:
  std::string scheme_;
  std::shared_ptr<ExternalReaderProcess> process_;
  int64_t evaluatorId_;
  std::mutex lock_;
  std::shared_ptr<ExternalModuleResolver> resolver_;
};

}  // namespace

std::shared_ptr<ModuleKeyFactory> standardLibrary() {
  // A function-local static is built once, on the first call, even when threads race for it; later
  // calls return the same object.
  static auto f = std::make_shared<StandardLibraryFactory>();
  return f;
}
std::shared_ptr<ModuleKeyFactory> file() {
  static auto f = std::make_shared<FileFactory>();
  return f;
}
std::shared_ptr<ModuleKeyFactory> http() {
  static auto f = std::make_shared<HttpFactory>();
  return f;
}
std::shared_ptr<ModuleKeyFactory> genericUrl() {
  static auto f = std::make_shared<GenericUrlFactory>();
  return f;
}
std::shared_ptr<ModuleKeyFactory> pkg() {
  static auto f = std::make_shared<PackageFactory>();
  return f;
}
std::shared_ptr<ModuleKeyFactory> projectPackage() {
  static auto f = std::make_shared<ProjectPackageFactory>();
  return f;
}
std::vector<std::shared_ptr<ModuleKeyFactory>> fromServiceProviders() { return {}; }
std::shared_ptr<ModuleKeyFactory> modulePath(std::shared_ptr<ModulePathResolver> resolver) {
  // A new factory for each call, because it holds the caller's resolver and closes it.
  return std::make_shared<ModulePathFactory>(std::move(resolver));
}
std::shared_ptr<ModuleKeyFactory> classPath() {
  static auto f = std::make_shared<ClassPathFactory>();
  return f;
}

std::shared_ptr<ModuleKeyFactory> externalProcess(std::string scheme, std::shared_ptr<ExternalReaderProcess> process,
                                                  int64_t evaluatorId) {
  return std::make_shared<ExternalProcessFactory>(std::move(scheme), std::move(process), evaluatorId);
}

}  // namespace vyl::core::module::ModuleKeyFactories
