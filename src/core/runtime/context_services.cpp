// The context's module-loading services: import and resource URIs, module checks and loads, globs, reads, logging.
#include "core/runtime/context_services.h"

#include "core/http/http_client.h"
#include "core/logger.h"
#include "core/module/external_reader.h"
#include "core/packages/package_services.h"
#include "core/runtime/glob_errors.h"
#include "core/runtime/module_resolver.h"
#include "core/runtime/resource_manager.h"
#include "core/runtime/vm_import_analyzer.h"
#include "core/runtime/vm_context.h"
#include "core/runtime/vm_language.h"
#include "core/runtime/vm_string.h"
#include "core/runtime/vm_typed.h"
#include "core/security_manager.h"
#include "core/util/glob_resolver.h"
#include "core/util/io_errors.h"
#include "core/util/io_utils.h"

namespace vyl::core::runtime {

namespace {

using Kind = UriResolutionError::Kind;

// Turns a syntax failure into an evaluation error located at `node`. The parser's reason becomes a
// hint only when there is one.
util::Uri parseAbsolute(const std::string& uri, const ast::VylNode* node) {
  try {
    return util::Uri::parse(uri);
  } catch (const util::UriSyntaxException& e) {
    VmExceptionBuilder b;
    b.withOptionalLocation(node);
    b.evalError("invalidModuleUri", {uri});
    if (!e.reason().empty()) b.withHint(e.reason());
    throw b.build();
  }
}

// The failures of resolving an import or a glob against the importing module, as the import
// and read nodes report them; anything else passes unchanged. Call inside a catch handler.
[[noreturn]] void rethrowAsResolutionError() {
  // Throws the exception being handled once more so that the handlers below can sort it by type.
  // Outside a catch handler there is nothing to rethrow and the program would terminate. A type
  // without a handler here simply leaves the function as it came.
  try {
    throw;
  } catch (const util::FileNotFoundError&) {
    // Both kinds of missing file carry no message of their own, only the kind.
    throw UriResolutionError(Kind::FileNotFound, "");
  } catch (const util::NoSuchFileError&) {
    throw UriResolutionError(Kind::FileNotFound, "");
  } catch (const util::UriSyntaxException& e) {
    throw UriResolutionError(Kind::InvalidSyntax, e.reason());
  } catch (const util::IoError& e) {
    throw UriResolutionError(Kind::Io, e.message(), std::current_exception());
  } catch (const util::UncheckedIoError& e) {
    // The wrapped cause is passed on when there is one, so the report points at the underlying
    // failure rather than at its wrapper.
    throw UriResolutionError(Kind::Io, e.message(), e.cause() ? e.cause() : std::current_exception());
  } catch (const SecurityManagerException& e) {
    throw UriResolutionError(Kind::Security, e.what());
  } catch (const http::HttpClientException& e) {
    // A failure of the HTTP client is reported under the same kind as a refusal by the security
    // manager.
    throw UriResolutionError(Kind::Security, e.what());
  } catch (const packages::PackageLoadError& e) {
    throw UriResolutionError(Kind::PackageLoad, e.what());
  } catch (const std::invalid_argument& e) {
    throw UriResolutionError(Kind::InvalidSyntax, e.what());
  }
}

// A reader process that cannot serve the glob, reported at the glob. Call inside a catch handler.
[[noreturn]] void throwExternalReaderFailure(const module::ExternalReaderProcessException& e,
                                             const ast::VylNode* node) {
  VmExceptionBuilder b;
  b.withOptionalLocation(node);
  throw b.evalError("externalReaderFailure").withCause(std::current_exception(), e.what()).build();
}

}  // namespace

ContextServices::ContextServices(VmContext& context) : context_(context) {}
ContextServices::~ContextServices() = default;

void ContextServices::registerModule(const std::shared_ptr<module::ModuleKey>& moduleKey,
                                     const std::shared_ptr<module::ResolvedModuleKey>& resolvedKey) {
  // The key's own URI takes precedence: it overwrites an earlier entry, while the resolved URI is
  // added only if still free. A module reached through another's resolved URI therefore cannot
  // displace a key registered under that URI. When the two URIs are equal, the second step changes
  // nothing.
  keysByUri_[moduleKey->getUri().toString()] = moduleKey;
  keysByUri_.try_emplace(resolvedKey->getUri().toString(), moduleKey);
}

// The pointer is borrowed from the map, so it is good only until `clear` or until another key is
// registered under the same URI.
module::ModuleKey* ContextServices::findModuleKey(const std::string& uri) const {
  auto it = keysByUri_.find(uri);
  return it == keysByUri_.end() ? nullptr : it->second.get();
}

void ContextServices::clear() {
  keysByUri_.clear();
  uncachedModules_.clear();
}

std::string ContextServices::resolveUri(const std::string& moduleUri, std::u16string_view text) {
  std::string reference = utf16ToUtf8(text);
  SecurityManager& securityManager = context_.getHolder().getSecurityManager();
  try {
    util::Uri uri = util::IoUtils::toUri(reference);
    // A registered importing module resolves through its key, which also needs the security
    // manager. For a module that is not registered, the reference is resolved purely as text
    // against the module's URI.
    if (module::ModuleKey* key = findModuleKey(moduleUri)) return util::IoUtils::resolve(securityManager, *key, uri).toString();
    return util::IoUtils::resolve(util::Uri::parse(moduleUri), uri).toString();
  } catch (const VmException&) {
    // An evaluation error already has its final form and must not be translated.
    throw;
  } catch (...) {
    rethrowAsResolutionError();
  }
}

void ContextServices::checkModuleUri(const std::string& uri, const ast::VylNode* node) {
  // Only the failure matters here: the resolved key is dropped, and nothing is loaded.
  context_.getHolder().getModuleResolver().resolve(parseAbsolute(uri, node), node);
}

VmTyped* ContextServices::loadModule(const std::string& importingModuleUri, const std::string& uri,
                                     const ast::VylNode* importingNode) {
  util::Uri importUri = parseAbsolute(uri, importingNode);
  // The trust levels come first: a module may not even make a more trusted one resolve.
  if (importingModuleUri != uri) {
    // A module that imports itself skips this check, as the two URI texts are equal. Otherwise the
    // check needs both URIs parsed and must come before `resolve` below, which may already do work
    // on behalf of the importer.
    try {
      context_.getHolder().getSecurityManager().checkImportModule(util::Uri::parse(importingModuleUri), importUri);
    } catch (const SecurityManagerException& e) {
      throw UriResolutionError(Kind::Security, e.what());
    }
  }
  auto key = context_.getHolder().getModuleResolver().resolve(importUri, importingNode);
  Ref<VmTyped> module = VmLanguage::get(importingNode).loadModule(key, importingNode);
  // The caller gets a bare pointer and the local reference ends on return, so a module outside the
  // cache is held here until `clear`. Loading such a module twice adds two entries.
  if (!key->isCached()) uncachedModules_.push_back(module);  // the cache keeps the others
  return module.get();
}

std::vector<std::pair<std::string, std::string>> ContextServices::resolveGlob(const std::string& moduleUri,
                                                                              const std::string& patternUri,
                                                                              std::u16string_view pattern,
                                                                              bool isModule, const ast::VylNode* node) {
  VmContext::Holder& holder = context_.getHolder();
  util::Uri uri = parseAbsolute(patternUri, node);
  // Declared outside the branch because `reader` points into this key and is used until the end of
  // the method. A resource reader belongs to the resource manager instead, so that branch leaves
  // the key null.
  std::shared_ptr<module::ModuleKey> patternKey;
  module::ReaderBase* reader;
  if (isModule) {
    patternKey = holder.getModuleResolver().resolve(uri, node);
    reader = patternKey.get();
  } else {
    reader = &holder.getResourceManager().getReader(uri, node);
  }
  std::string patternText = utf16ToUtf8(pattern);
  try {
    // A resource reader served by a process asks it first: the process may not serve the
    // scheme, or may fail to answer.
    if (!reader->isGlobbable()) {
      VmExceptionBuilder b;
      b.withOptionalLocation(node);
      // An `import*` names the module URI it resolved; a `read*` names its pattern as a URI,
      // before resolution (the node has parsed it already).
      std::string shown = isModule ? patternUri : util::IoUtils::toUri(patternText).toString();
      throw cannotGlobUri(b, shown, uri);
    }
    // The importing module's key is null when that module is not registered. The pattern goes in
    // as written, not as `patternUri`, since it is resolved against the importing module here;
    // `patternUri` served to choose the reader.
    auto result = util::GlobResolver::resolveGlob(holder.getSecurityManager(), *reader, findModuleKey(moduleUri),
                                                  util::Uri::parse(moduleUri), patternText);
    std::vector<std::pair<std::string, std::string>> matches;
    matches.reserve(result.size());
    // Each match is a pair of its path and its full URI, in the order the resolver gives them.
    for (const auto& element : result.elements()) matches.emplace_back(element.path, element.uri.toString());
    return matches;
  } catch (const util::InvalidGlobPatternException& e) {
    // This error shows the pattern as the source has it, with the parser's message as a hint
    // unless that is empty.
    VmExceptionBuilder b;
    b.withOptionalLocation(node);
    b.evalError("invalidGlobPattern", {patternText});
    if (*e.what()) b.withHint(e.what());
    throw b.build();
  } catch (const module::ExternalReaderProcessException& e) {
    // Needs its own handler: the general translation has no case for this exception and would let
    // it through without the node's location.
    throwExternalReaderFailure(e, node);
  } catch (const VmException&) {
    throw;
  } catch (...) {
    rethrowAsResolutionError();
  }
}

Value ContextServices::readResource(const std::string& uri, const ast::VylNode* node) {
  // Declared outside the try block so that only a parse failure becomes `invalidResourceUri`.
  // Errors of the read itself reach the caller unchanged.
  util::Uri parsed;
  try {
    parsed = util::Uri::parse(uri);
  } catch (const util::UriSyntaxException& e) {
    VmExceptionBuilder b;
    b.withOptionalLocation(node);
    b.evalError("invalidResourceUri", {uri});
    if (!e.reason().empty()) b.withHint(e.reason());
    throw b.build();
  }
  return context_.getHolder().getResourceManager().read(parsed, node);
}

ModuleLoadingServices::ImportGraph ContextServices::analyzeImports(const std::vector<util::Uri>& moduleUris,
                                                                   const ast::VylNode*) {
  // The node is not used: the analysis gets only the starting URIs and the context, so an error is
  // not tied to the calling node here.
  return VmImportAnalyzer::analyze(moduleUris, context_);
}

TraceMode ContextServices::traceMode() const { return context_.getHolder().getTraceMode(); }

void ContextServices::trace(const std::string& message, const StackFrame& frame) {
  context_.getHolder().getLogger().trace(message, frame);
}

void ContextServices::warn(const std::string& message, const StackFrame& frame) {
  context_.getHolder().getLogger().warn(message, frame);
}

}  // namespace vyl::core::runtime
