// The defaults of `ReaderBase`.
#include "core/module/reader_base.h"

#include "core/util/io_utils.h"

namespace vyl::core::module {

// Throws whatever the arguments are, so a reader that offers element tests has to override it.
bool ReaderBase::hasElement(SecurityManager&, const util::Uri&) { throw UnsupportedReaderOperationError(); }

std::vector<PathElement> ReaderBase::listElements(SecurityManager&, const util::Uri&) {
  throw UnsupportedReaderOperationError();
}

// Passes the reader itself along, so the resolution can consult the overrides of the derived
// class.
util::Uri ReaderBase::resolveUri(const util::Uri& baseUri, const util::Uri& uri) {
  return util::IoUtils::resolve(*this, baseUri, uri);
}

}  // namespace vyl::core::module
