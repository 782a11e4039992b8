// Class identities and the shared identities of the base module's classes.
#include "core/vclass_info.h"

#include <map>

#include "core/runtime/vm_string.h"

namespace vyl::core {

namespace {

// Builds class identities and keeps one shared identity for each listed base-module name. A lookup
// under the module name "vyl.base" first tries a table built on first use, and other lookups make
// a new object. Identities of other classes can therefore be equal without being the same pointer,
// and equality and hash both rest on the qualified name fixed in the constructor.
const char* const kBaseClassNames[] = {
    "AlsoKnownAs", "Any",     "Boolean", "Class",   "Collection", "DataSize",  "Deprecated",
    "DocExample",  "Duration", "Dynamic", "Float",   "Int",        "List",      "Listing",
    "Map",         "Mapping",  "Module",  "ModuleOutput", "Null",  "Number",    "Object",
    "Pair",        "TcnRenderDirective",   "Regex", "Set",        "String",    "TypeAlias",
    "Typed",       "Unlisted"};

// Made on first use and never destroyed: identities outlive every static user, and nothing
// writes the table after it is built (a function-local static is built once, thread-safely).
const std::map<std::string, std::shared_ptr<const VClassInfo>>& baseInfos() {
  static const auto* table = [] {
    auto* t = new std::map<std::string, std::shared_ptr<const VClassInfo>>();
    for (const char* name : kBaseClassNames)
      t->emplace(name, std::make_shared<const VClassInfo>("vyl.base", name, "vyl:base"));
    return t;
  }();
  return *table;
}

}  // namespace

VClassInfo::VClassInfo(std::string moduleName, std::string simpleName, std::string moduleUri)
    : moduleName_(std::move(moduleName)), simpleName_(std::move(simpleName)), moduleUri_(std::move(moduleUri)) {
  // Reads the members, not the parameters, which the initializer list has already moved from.
  qualifiedName_ = moduleName_ + "#" + simpleName_;
}

std::shared_ptr<const VClassInfo> VClassInfo::get(const std::string& moduleName, const std::string& className,
                                                  const std::string& moduleUri) {
  // For a listed base class the caller's `moduleUri` is ignored in favour of the table's; an
  // unlisted name falls through to a new identity.
  if (moduleName == "vyl.base") {
    if (auto shared = baseClass(className)) return shared;
  }
  return std::make_shared<const VClassInfo>(moduleName, className, moduleUri);
}

std::shared_ptr<const VClassInfo> VClassInfo::baseClass(const std::string& className) {
  const auto& table = baseInfos();
  auto it = table.find(className);
  return it == table.end() ? nullptr : it->second;
}

std::string VClassInfo::getDisplayName() const {
  if (moduleName_ == "vyl.base") return simpleName_;
  if (isModuleClass()) return moduleName_;
  return qualifiedName_;
}

// Unsigned arithmetic lets the hash wrap, where signed overflow would be undefined: "ab" would
// give 97 * 31 + 98 = 3105.
int32_t VClassInfo::hashCode() const {
  uint32_t h = 0;
  for (char16_t c : runtime::utf8ToUtf16(qualifiedName_)) h = 31 * h + c;
  return static_cast<int32_t>(h);
}

}  // namespace vyl::core
