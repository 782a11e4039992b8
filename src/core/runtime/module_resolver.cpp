// Module resolution: factories in the owner's order, and the translation of their failures.
#include "core/runtime/module_resolver.h"

#include "core/module/external_reader.h"
#include "core/module/module_keys.h"
#include "core/runtime/vm_exception.h"
#include "core/util/host_errors.h"
#include "core/util/io_errors.h"

namespace vyl::core::runtime {

std::shared_ptr<module::ModuleKey> ModuleResolver::resolve(const util::Uri& uri, const ast::VylNode* importNode) {
  if (!uri.isAbsolute()) throw VmExceptionBuilder().bug("Cannot resolve relative URI `" + uri.toString() + "`.").build();
  util::Uri normalized = uri.normalize();
  auto error = [&]() {
    VmExceptionBuilder b;
    b.withOptionalLocation(importNode);
    return b;
  };
  try {
    for (const auto& factory : factories_) {
      if (auto key = factory->create(normalized)) return std::move(*key);
    }
  } catch (const util::UriSyntaxException& e) {
    auto b = error();
    b.evalError("invalidModuleUri", {uri.toString()});
    if (!e.reason().empty()) b.withHint(e.reason());
    throw b.build();
  } catch (const std::invalid_argument& e) {
    // A key that refuses its URI (`modulepath:foo` has no "/" after the colon): the user's URI
    // is at fault, so it is reported like a syntax error of the URI, not as an internal error.
    auto b = error();
    b.evalError("invalidModuleUri", {uri.toString()});
    if (*e.what()) b.withHint(e.what());
    throw b.build();
  } catch (const module::ExternalReaderProcessException& e) {
    throw error().evalError("externalReaderFailure").withCause(std::current_exception(), e.what()).build();
  } catch (const util::IoError& e) {
    throw error().evalError("ioErrorLoadingModule", {uri.toString()})
        .withCause(std::current_exception(), e.message()).build();
  } catch (const util::UncheckedIoError& e) {
    throw error().evalError("ioErrorLoadingModule", {uri.toString()}).withCause(e.cause(), e.message()).build();
  }
  throw error().evalError("noModuleLoaderRegistered", {uri.toString()}).build();
}

std::shared_ptr<module::ModuleKey> ModuleResolver::resolve(const ModuleSource& source) {
  if (!source.uri.isAbsolute())
    throw VmExceptionBuilder().evalError("cannotEvaluateRelativeModuleUri", {source.uri.toString()}).build();
  if (!source.text) return resolve(source.uri, nullptr);
  if (source.uri.toString() == "repl:text") return std::make_shared<module::ModuleKeys::Synthetic>(source.uri, *source.text);
  return std::make_shared<module::ModuleKeys::CachedModuleKey>(resolve(source.uri, nullptr), *source.text);
}

}  // namespace vyl::core::runtime
