// `ModuleKey`, `ResolvedModuleKey` and `ModuleKeyFactory`: a module's identity by URI, its loaded form, and their makers.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/module/reader_base.h"

namespace vyl::core::module {

class ResolvedModuleKey;

// The identity of one module by its requested URI, with what its scheme can do. Keys have no
// value equality: the module cache indexes modules by URI, never by key.
class ModuleKey : public ReaderBase, public std::enable_shared_from_this<ModuleKey> {
 public:
  // The URI the key was made for, before any resolution.
  virtual const util::Uri& getUri() const = 0;
  // Whether the module cache may keep the module and look it up by URI.
  virtual bool isCached() const { return true; }
  // Whether the module comes from a local source (triple-dot imports need local, hierarchical keys).
  virtual bool isLocal() const { return false; }
  // Whether the key is one of the standard library's own modules, the only ones built with the
  // library's rights (`external` members, type parameters). A key that merely has a `vyl:` URI,
  // such as one whose text is given with it, is an ordinary module.
  virtual bool isStandardLibrary() const { return false; }
  // Checks the URI with the security manager and finds the module; may throw I/O, security,
  // HTTP and package errors.
  virtual std::shared_ptr<ResolvedModuleKey> resolve(SecurityManager& securityManager) = 0;

  using ReaderBase::resolveUri;
  // An import written in the module, resolved against the key's own (requested) URI.
  util::Uri resolveUri(const util::Uri& uri) { return resolveUri(getUri(), uri); }
};

// A resolved key: the module's final URI and its source.
class ResolvedModuleKey {
 public:
  virtual ~ResolvedModuleKey() = default;
  virtual std::shared_ptr<ModuleKey> getOriginal() = 0;
  // The real path's URI of a file, or the requested URI where nothing changes.
  virtual const util::Uri& getUri() const = 0;
  // The module's source text (UTF-8); may throw IoError.
  virtual std::string loadSource() = 0;
};

// Makes the key for a URI, or answers nothing when it does not handle the URI's scheme.
class ModuleKeyFactory {
 public:
  virtual ~ModuleKeyFactory() = default;
  virtual void close() {}
  // May throw UriSyntaxException, IoError or an external-reader error.
  virtual std::optional<std::shared_ptr<ModuleKey>> create(const util::Uri& uri) = 0;
};

}  // namespace vyl::core::module
