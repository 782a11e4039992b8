// Loading modules once per context: the built-in standard library, the two URI maps, failures kept.
#include "core/runtime/module_cache.h"

#include <algorithm>

#include "core/http/http_client.h"
#include "core/module/module_keys.h"
#include "core/packages/package_services.h"
#include "core/runtime/module_resolver.h"
#include "core/runtime/vm_exception.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"
#include "core/security_manager.h"
#include "core/util/io_errors.h"
#include "core/whole_message.h"

namespace vyl::core::runtime {

namespace {

// "project" is the built-in name of the module whose source is `Project`.
constexpr std::array<std::string_view, 16> kBuiltInNames = {
    "analyze", "base",    "Benchmark", "Command", "jsonnet",  "math", "vylbinary", "platform",
    "ref",     "reflect", "release",   "semver",  "settings", "test", "xml",       "project"};

std::string_view sourceNameOf(std::string_view builtInName) { return builtInName == "project" ? "Project" : builtInName; }

// Stack exhaustion and cancellation are not failures of the module: they are not kept.
bool isCacheableFailure(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const VmException& e) {
    return !e.isStackOverflow();
  } catch (const VmCancelledException&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  } catch (...) {
    return true;
  }
}

// A copy of an evaluation error as it leaves the module that failed; none for other failures.
std::exception_ptr keptCopy(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const VmException& e) {
    return std::make_exception_ptr(VmException(e));
  } catch (...) {
    return nullptr;
  }
}

// Whether an evaluation error stands at the import that asked for the failed load: the error
// of the import itself (the module could not be read, or needs a newer version), not one raised
// inside the module.
bool failedAtImport(const std::exception_ptr& failure, const ast::VylNode* importNode) {
  if (!importNode) return false;
  try {
    std::rethrow_exception(failure);
  } catch (const VmException& e) {
    return e.location() == importNode;
  } catch (...) {
    return false;
  }
}

// Throws the failure of a module again, the same error object each time. Unwinding adds the
// frames of the import that meets it; without going back to the error as it left the module,
// a later report would also show the frames of every earlier import. The error left the module
// through the call of the first import that loaded it; the frame of the importer is located at
// the import that meets it now, and so is an error that stood at the first import.
[[noreturn]] void rethrowFailure(const std::exception_ptr& failure, const std::exception_ptr& kept,
                                 bool atImport, const ast::VylNode* importNode) {
  if (kept) {
    try {
      std::rethrow_exception(kept);
    } catch (const VmException& asKept) {
      try {
        std::rethrow_exception(failure);
      } catch (VmException& e) {
        e = asKept;
        if (atImport) e.relocate(importNode);
        e.passCallNode(importNode);
        throw;
      }
    }
  }
  std::rethrow_exception(failure);
}

// Rethrows the failure of a load in progress; an evaluation error records the import as the
// place where the importer's frame stands, as it does when a cached failure is met again.
[[noreturn]] void passImport(const ast::VylNode* importNode) {
  try {
    throw;
  } catch (VmException& e) {
    if (importNode) e.passCallNode(importNode);
    throw;
  }
}

}  // namespace

const std::array<std::string_view, 16>& ModuleCache::builtInModuleNames() { return kBuiltInNames; }

const std::vector<std::string>& ModuleCache::standardLibraryUris() {
  static const std::vector<std::string> uris = {
      "vyl:analyze", "vyl:base",     "vyl:Benchmark", "vyl:Command", "vyl:DocPackageInfo", "vyl:DocsiteInfo",
      "vyl:EvaluatorSettings",       "vyl:json",      "vyl:jsonnet", "vyl:math",           "vyl:vylbinary",
      "vyl:platform", "vyl:Project", "vyl:protobuf",  "vyl:ref",     "vyl:reflect",        "vyl:release",
      "vyl:semver",  "vyl:settings", "vyl:shell",     "vyl:test",    "vyl:xml",            "vyl:yaml"};
  return uris;
}

ModuleCache::ModuleCache() = default;
ModuleCache::~ModuleCache() = default;

void ModuleCache::clear() {
  modulesByOriginalUri_.clear();
  modulesByResolvedUri_.clear();
  displaced_.clear();
  for (Entry& e : builtIn_) e = Entry{};
}

Ref<VmTyped> ModuleCache::answer(Entry& entry, const ast::VylNode* importNode) {
  if (entry.failure) rethrowFailure(entry.failure, entry.keptFailure, entry.failedAtImport, importNode);
  entry.shared = true;
  return entry.module;
}

void ModuleCache::enter(UriMap& map, const util::Uri& uri, Entry entry) {
  auto it = map.find(uri);
  if (it == map.end()) {
    if (entry.module || entry.failure) map.emplace(uri, std::move(entry));
    return;
  }
  // Callers of a cached request hold the module without a reference (import nodes of other
  // modules, classes and types built from it), so a reload must not free it under them.
  if (it->second.shared && it->second.module && it->second.module != entry.module &&
      std::find(displaced_.begin(), displaced_.end(), it->second.module) == displaced_.end())
    displaced_.push_back(std::move(it->second.module));
  if (entry.module || entry.failure)
    it->second = std::move(entry);
  else
    map.erase(it);
}

Ref<VmTyped> ModuleCache::getOrLoad(const std::shared_ptr<module::ModuleKey>& moduleKey, SecurityManager& securityManager,
                                ModuleResolver& moduleResolver, ModuleSupplier moduleSupplier,
                                ModuleInitializer& initializer, const ast::VylNode* importNode) {
  if (dynamic_cast<module::ModuleKeys::StandardLibrary*>(moduleKey.get())) {
    std::string name = moduleKey->getUri().schemeSpecificPart();
    auto builtIn = std::find(kBuiltInNames.begin(), kBuiltInNames.end(), name);
    if (builtIn != kBuiltInNames.end()) {
      return getBuiltIn(static_cast<size_t>(builtIn - kBuiltInNames.begin()), moduleKey, moduleResolver,
                        moduleSupplier, initializer, importNode);
    }
    // The whole URI must be one of the library's: "vyl:json#x" or "vyl:j%73on" names no module
    // of it, and loading one under such a URI would make a second copy of the module, its
    // classes distinct from those of "vyl:json".
    static const std::vector<util::Uri> parsedUris = [] {
      std::vector<util::Uri> result;
      for (const std::string& text : standardLibraryUris()) result.push_back(util::Uri::parse(text));
      return result;
    }();
    const auto& uris = standardLibraryUris();
    if (std::find(parsedUris.begin(), parsedUris.end(), moduleKey->getUri()) == parsedUris.end()) {
      VmExceptionBuilder b;
      b.withOptionalLocation(importNode);
      throw b.evalError("cannotFindStdLibModule", {name, MessageArgument::multiline(uris)}).build();
    }
  }
  if (!moduleKey->isCached()) {
    auto resolvedKey = resolve(*moduleKey, securityManager, importNode);
    return doLoad(moduleKey, resolvedKey, moduleResolver, moduleSupplier, initializer, importNode);
  }
  if (auto it = modulesByOriginalUri_.find(moduleKey->getUri()); it != modulesByOriginalUri_.end())
    return answer(it->second, importNode);
  auto resolvedKey = resolve(*moduleKey, securityManager, importNode);
  if (auto it = modulesByResolvedUri_.find(resolvedKey->getUri()); it != modulesByResolvedUri_.end())
    return answer(it->second, importNode);
  return doLoad(moduleKey, resolvedKey, moduleResolver, moduleSupplier, initializer, importNode);
}

Ref<VmTyped> ModuleCache::getBuiltIn(size_t index, const std::shared_ptr<module::ModuleKey>& requestedKey,
                                 ModuleResolver& moduleResolver, ModuleSupplier moduleSupplier,
                                 ModuleInitializer& initializer, const ast::VylNode* importNode) {
  Entry& entry = builtIn_[index];
  if (entry.module || entry.failure) return answer(entry, importNode);
  // Built from the embedded source under its canonical URI, whatever case the request's
  // scheme had; like the other built-in modules it passes no security check.
  std::shared_ptr<module::ModuleKey> key = requestedKey;
  std::string canonical = "vyl:" + std::string(sourceNameOf(kBuiltInNames[index]));
  if (requestedKey->getUri().toString() != canonical)
    key = std::make_shared<module::ModuleKeys::StandardLibrary>(util::Uri::parse(canonical));
  auto resolvedKey = std::dynamic_pointer_cast<module::ResolvedModuleKey>(key);
  entry.module = moduleSupplier();
  try {
    Ref<Source> source = VmUtils::loadSource(*resolvedKey);
    initializer.initialize(key, resolvedKey, moduleResolver, source, entry.module.get(), importNode);
  } catch (...) {
    std::exception_ptr failure = std::current_exception();
    if (isCacheableFailure(failure)) {
      entry.module.reset();
      entry.failure = failure;
      entry.keptFailure = keptCopy(failure);
      entry.failedAtImport = failedAtImport(failure, importNode);
    } else {
      entry.module.reset();
    }
    passImport(importNode);
  }
  return entry.module;
}

std::shared_ptr<module::ResolvedModuleKey> ModuleCache::resolve(module::ModuleKey& moduleKey,
                                                                SecurityManager& securityManager,
                                                                const ast::VylNode* importNode) {
  auto error = [&]() {
    VmExceptionBuilder b;
    b.withOptionalLocation(importNode);
    return b;
  };
  const util::Uri& uri = moduleKey.getUri();
  // Either kind of "does not exist".
  auto cannotFind = [&]() {
    auto b = error();
    b.evalError("cannotFindModule", {uri.toString()});
    if (uri.hasPath() && uri.path()->find('\\') != std::string::npos)
      b.withHint("To resolve modules in nested directories, use `/` as the directory separator.");
    return b.build();
  };
  try {
    return moduleKey.resolve(securityManager);
  } catch (const SecurityManagerException& e) {
    throw error().withCause(std::current_exception(), e.what()).build();
  } catch (const packages::PackageLoadError& e) {
    throw error().withCause(std::current_exception(), e.what()).build();
  } catch (const http::HttpClientException& e) {
    throw error().withCause(std::current_exception(), e.what()).build();
  } catch (const util::FileNotFoundError&) {
    throw cannotFind();
  } catch (const util::NoSuchFileError&) {
    throw cannotFind();
  } catch (const util::IoError& e) {
    throw error().evalError("ioErrorLoadingModule", {uri.toString()})
        .withCause(std::current_exception(), e.message()).build();
  } catch (const util::UncheckedIoError& e) {
    throw error().evalError("ioErrorLoadingModule", {uri.toString()}).withCause(e.cause(), e.message()).build();
  } catch (const std::invalid_argument& e) {
    // A key that cannot address its module (a package URI whose decoded path is no URL, as with
    // `%20` in it): the user's URI is at fault, as when a key refuses it outright.
    auto b = error();
    b.evalError("invalidModuleUri", {uri.toString()});
    if (std::string reason = wholeMessage(e); !reason.empty()) b.withHint(reason);
    throw b.build();
  }
}

Ref<VmTyped> ModuleCache::doLoad(const std::shared_ptr<module::ModuleKey>& moduleKey,
                             const std::shared_ptr<module::ResolvedModuleKey>& resolvedKey,
                             ModuleResolver& moduleResolver, ModuleSupplier moduleSupplier,
                             ModuleInitializer& initializer, const ast::VylNode* importNode) {
  Ref<VmTyped> module = moduleSupplier();
  // The caller of an uncached key keeps the reference it is given; a cached caller relies on
  // the cache.
  bool shared = moduleKey->isCached();
  const util::Uri& originalUri = moduleKey->getUri();
  const util::Uri& resolvedUri = resolvedKey->getUri();
  // A load past the cache (a benchmark's) is entered under its URIs like any other, except under
  // a standard-library URI: every import of a library module gets the context's one module, so
  // neither a second copy of it nor a text loaded under its URI, nor the failure of either,
  // takes its place.
  const bool entered = shared || (!originalUri.hasScheme("vyl") && !resolvedUri.hasScheme("vyl"));
  try {
    Ref<Source> source = VmUtils::loadSource(*resolvedKey, importNode);
    // Entered before it is initialised: an import cycle finds this same, partly built object.
    if (entered) {
      enter(modulesByOriginalUri_, originalUri, Entry{module, nullptr, shared, nullptr, false});
      enter(modulesByResolvedUri_, resolvedUri, Entry{module, nullptr, shared, nullptr, false});
    }
    initializer.initialize(moduleKey, resolvedKey, moduleResolver, source, module.get(), importNode);
  } catch (...) {
    std::exception_ptr failure = std::current_exception();
    // Stack exhaustion and cancellation leave no entry: a later request loads again.
    Entry replacement = isCacheableFailure(failure)
                            ? Entry{nullptr, failure, false, keptCopy(failure), failedAtImport(failure, importNode)}
                            : Entry{};
    if (entered) {
      enter(modulesByOriginalUri_, originalUri, replacement);
      enter(modulesByResolvedUri_, resolvedUri, std::move(replacement));
    }
    passImport(importNode);
  }
  return module;
}

}  // namespace vyl::core::runtime
