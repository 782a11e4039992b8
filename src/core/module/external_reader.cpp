// The text forms of the external reader specs.
#include "core/module/external_reader.h"

namespace vyl::core::module {

namespace {
// Builds one-line text forms of the two reader specs, with the scheme inserted as it stands and
// `flag` spelling the booleans as words.
const char* flag(bool b) { return b ? "true" : "false"; }
}  // namespace

std::string ModuleReaderSpec::toString() const {
  return "ModuleReaderSpec[scheme=" + scheme + ", hasHierarchicalUris=" + flag(hasHierarchicalUris) +
         ", isLocal=" + flag(isLocal) + ", isGlobbable=" + flag(isGlobbable) + "]";
}

// A resource spec has no `isLocal` field, so its text goes without one.
std::string ResourceReaderSpec::toString() const {
  return "ResourceReaderSpec[scheme=" + scheme + ", hasHierarchicalUris=" + flag(hasHierarchicalUris) +
         ", isGlobbable=" + flag(isGlobbable) + "]";
}

}  // namespace vyl::core::module
