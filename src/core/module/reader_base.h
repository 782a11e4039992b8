// `ReaderBase`: what module keys and resource readers share: element tests, listings and relative resolution.
#pragma once

#include <stdexcept>
#include <vector>

#include "core/module/path_element.h"
#include "core/security_manager.h"
#include "core/util/uri.h"

namespace vyl::core::module {

// An element test or listing asked of a reader that does not offer it; callers test
// `isGlobbable` and the other flags first, so meeting one is a fault of the caller.
class UnsupportedReaderOperationError : public std::logic_error {
 public:
  UnsupportedReaderOperationError() : std::logic_error("") {}
};

class ReaderBase {
 public:
  virtual ~ReaderBase() = default;

  // Whether an element (module or resource) exists at the URI.
  virtual bool hasElement(SecurityManager& securityManager, const util::Uri& elementUri);
  // Whether element paths live in the URI's fragment (package assets).
  virtual bool hasFragmentPaths() const { return false; }
  virtual bool hasHierarchicalUris() const = 0;
  // The elements directly under the URI (or all elements of an opaque scheme).
  virtual std::vector<PathElement> listElements(SecurityManager& securityManager, const util::Uri& baseUri);
  // `uri` resolved against `baseUri`; by default `IoUtils::resolve(*this, baseUri, uri)`.
  virtual util::Uri resolveUri(const util::Uri& baseUri, const util::Uri& uri);
  virtual bool isGlobbable() const = 0;
};

}  // namespace vyl::core::module
