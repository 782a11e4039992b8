// Reading resources for an evaluation: reader lookup, security check, error mapping, caching, `Resource` objects.
#include "core/runtime/resource_manager.h"

#include "core/http/http_client.h"
#include "core/module/external_reader.h"
#include "core/packages/package_services.h"
#include "core/resource/resource_readers.h"
#include "core/runtime/base_module.h"
#include "core/runtime/identifier.h"
#include "core/runtime/member_map.h"
#include "core/runtime/vm_bytes.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_exception.h"
#include "core/runtime/vm_string.h"
#include "core/runtime/vm_typed.h"
#include "core/security_manager.h"
#include "core/stdlib/vm_object_factory.h"
#include "core/util/io_errors.h"
#include "core/util/io_utils.h"
#include "core/whole_message.h"

namespace vyl::core::runtime {

namespace {

using ResourceHost = stdlib::NativeHost<resource::Resource>;

// One factory for the process: its members compute `uri`, `text` and `bytes` from the record
// of the object that owns them, when each is first read; the class is the current context's.
const stdlib::VmObjectFactory& resourceFactory() {
  // The factory is allocated once and not deleted, so it stays usable even while other statics are
  // being destroyed. A function-local static is initialised once even if several threads arrive
  // together.
  static const auto* factory = [] {
    auto* f = new stdlib::VmObjectFactory([] { return baseClass(BaseModule::ClassId::Resource); });
    f->addProperty("uri", [](HeapObject* host) {
      return Value::ofString(VmString::fromUtf8(ResourceHost::of(host).uri.toString()));
    });
    f->addProperty("text", [](HeapObject* host) {
      // Malformed sequences become U+FFFD; a leading byte-order mark stays in the text.
      const auto& bytes = *ResourceHost::of(host).bytes;
      return Value::ofString(VmString::fromUtf8(util::IoUtils::decodeUtf8(std::span<const uint8_t>(bytes))));
    });
    f->addProperty("bytes", [](HeapObject* host) { return Value::of(VmBytes::create(*ResourceHost::of(host).bytes)); });
    return f;
  }();
  return *factory;
}

}  // namespace

ResourceManager::ResourceManager(std::shared_ptr<SecurityManager> securityManager,
                                 std::vector<std::shared_ptr<resource::ResourceReader>> readers)
    : securityManager_(std::move(securityManager)) {
  // `std::move` is only a cast here: the pointer leaves `reader` in the assignment itself, after
  // `getUriScheme()` has been called on it to make the key.
  for (auto& reader : readers) resourceReaders_[reader->getUriScheme()] = std::move(reader);
}

ResourceManager::~ResourceManager() = default;

// Only the answers go; the readers and the security manager stay, so a later `read` asks the
// reader again.
void ResourceManager::clearCache() { resourceCache_.clear(); }

// Null stands for both a URI without a scheme and a scheme nobody registered. The pointer is
// borrowed from `resourceReaders_`, which only the constructor fills, so it is good for as long as
// the manager holds its readers.
resource::ResourceReader* ResourceManager::getResourceReader(const util::Uri& uri) {
  if (!uri.scheme()) return nullptr;
  auto it = resourceReaders_.find(*uri.scheme());  // exact case: "ENV:HOME" finds no `env` reader
  return it == resourceReaders_.end() ? nullptr : it->second.get();
}

// Looks up a reader without consulting the security manager or the cache; both belong to `read`. A
// URI without a scheme ends in the same error as an unknown one, with an empty scheme name.
resource::ResourceReader& ResourceManager::getReader(const util::Uri& uri, const ast::VylNode* readNode) {
  if (auto* reader = getResourceReader(uri)) return *reader;
  VmExceptionBuilder b;
  b.withOptionalLocation(readNode);
  throw b.evalError("noResourceReaderRegistered", {uri.scheme().value_or("")}).build();
}

// The cache, the security check and the reader all get the normalised URI, so spellings that
// normalise alike share one answer, and what was checked is what is read.
Value ResourceManager::read(const util::Uri& requestedUri, const ast::VylNode* readNode) {
  util::Uri uri = requestedUri.normalize();
  // A hit returns before the check and the reader are reached. The test is on the iterator, not on
  // the value, because an empty `Value` is a valid entry: it records a resource that was absent.
  if (auto it = resourceCache_.find(uri); it != resourceCache_.end()) return it->second;
  resource::ResourceReader* reader = getResourceReader(uri);
  // The built-in HTTP(S) readers are left out: their client checks the rewritten URI and every
  // redirect target itself.
  if (!resource::ResourceReaders::isBuiltInHttpReader(reader)) {
    try {
      securityManager_->checkReadResource(uri);
    } catch (const SecurityManagerException& e) {
      VmExceptionBuilder b;
      b.withOptionalLocation(readNode);
      throw b.withCause(std::current_exception(), e.what()).build();
    } catch (const util::IoError& e) {  // the root-directory check of a path that names no file
      VmExceptionBuilder b;
      b.withOptionalLocation(readNode);
      throw b.evalError("ioErrorReadingResource", {uri.toString()})
          .withCause(std::current_exception(), e.message()).build();
    }
  }
  // A null `reader` is acted on only here, so a refusal by the check above takes precedence over
  // the missing-reader error. `getReader` repeats the failed lookup and throws, which makes the
  // dereference below valid.
  if (!reader) getReader(uri, readNode);  // throws "noResourceReaderRegistered"
  std::optional<resource::ReadResult> result = doRead(*reader, uri, readNode);
  Value answer = result ? toValue(std::move(*result)) : Value();
  // Reached only when `doRead` and `toValue` both returned normally; an exception from either
  // leaves the cache as it was, and the next read tries again.
  resourceCache_.emplace(uri, answer);
  return answer;
}

// Being static, this touches neither cache nor security manager: a direct caller gets the error
// mapping alone. Handlers are tried from the top and the first match wins, so the broad
// `std::invalid_argument` has to stay below the more specific types. Exceptions of types not
// listed pass through.
std::optional<resource::ReadResult> ResourceManager::doRead(resource::ResourceReader& reader, const util::Uri& uri,
                                                            const ast::VylNode* readNode) {
  auto error = [&]() {
    VmExceptionBuilder b;
    b.withOptionalLocation(readNode);
    return b;
  };
  try {
    return reader.read(uri);
  } catch (const util::IoError& e) {
    throw error().evalError("ioErrorReadingResource", {uri.toString()})
        .withCause(std::current_exception(), e.message()).build();
  } catch (const util::UncheckedIoError& e) {
    // The cause is the failure that the unchecked wrapper carries, not the wrapper itself, unlike
    // the handlers that pass `std::current_exception()`.
    throw error().evalError("ioErrorReadingResource", {uri.toString()}).withCause(e.cause(), e.message()).build();
  } catch (const util::UriSyntaxException& e) {
    auto b = error();
    b.evalError("invalidResourceUri", {uri.toString()});
    if (!e.reason().empty()) b.withHint(e.reason());
    throw b.build();
  } catch (const SecurityManagerException& e) {
    throw error().withCause(std::current_exception(), e.what()).build();
  } catch (const packages::PackageLoadError& e) {
    throw error().withCause(std::current_exception(), e.what()).build();
  } catch (const http::HttpClientException& e) {
    throw error().withCause(std::current_exception(), e.what()).build();
  } catch (const module::ExternalReaderProcessException& e) {
    throw error().withCause(std::current_exception(), e.what()).build();
  } catch (const std::invalid_argument& e) {
    // A reader that cannot address the resource (a package URI whose decoded path is no URL).
    auto b = error();
    b.evalError("invalidResourceUri", {uri.toString()});
    if (std::string reason = wholeMessage(e); !reason.empty()) b.withHint(reason);
    throw b.build();
  }
}

// A string answer becomes a language String directly; otherwise the variant must hold a
// `Resource`, which is moved, not copied, into its object.
Value ResourceManager::toValue(resource::ReadResult&& result) {
  if (auto* text = std::get_if<std::string>(&result)) return Value::ofString(VmString::fromUtf8(*text));
  return Value::of(createResourceObject(std::move(std::get<resource::Resource>(result))));
}

Ref<VmTyped> ResourceManager::createResourceObject(resource::Resource resource) {
  // The factory asks for this class through its callback, so its presence is checked first and
  // reported as an internal error.
  if (!baseClass(BaseModule::ClassId::Resource))
    throw VmExceptionBuilder().bug("The base module's class `Resource` is not loaded.").build();
  return resourceFactory().create(makeRef<ResourceHost>(std::move(resource)));
}

}  // namespace vyl::core::runtime
