// The shared `Version` factory.
#include "core/stdlib/vm_object_factories.h"

#include "core/runtime/vm_string.h"

namespace vyl::core::stdlib {

namespace {
using VersionHost = NativeHost<SemanticVersion>;
// An absent part becomes null, not an empty string, so a reader can tell the two apart.
runtime::Value optionalText(const std::optional<std::string>& text) {
  return text ? runtime::Value::ofString(runtime::VmString::fromUtf8(*text)) : runtime::Value::null();
}
}  // namespace

const VmObjectFactory& VmObjectFactories::versionFactory() {
  // Built once, on the first call, and never deleted, so the member table that all the version
  // objects share cannot go away before them.
  static const VmObjectFactory* factory = [] {
    // The class is given as a function: it is looked up when an object is created, not while the
    // factory is being set up.
    auto* f = new VmObjectFactory([] { return VmObjectFactory::stdlibClass("semver", "Version"); });
    f->addIntProperty("major", [](HeapObject* h) -> int64_t { return VersionHost::of(h).major; })
        .addIntProperty("minor", [](HeapObject* h) -> int64_t { return VersionHost::of(h).minor; })
        .addIntProperty("patch", [](HeapObject* h) -> int64_t { return VersionHost::of(h).patch; })
        .addProperty("preRelease", [](HeapObject* h) { return optionalText(VersionHost::of(h).preRelease); })
        .addProperty("build", [](HeapObject* h) { return optionalText(VersionHost::of(h).build); });
    return f;
  }();
  return *factory;
}

// The host type must be the one that the getters in `versionFactory` read through
// `VersionHost::of`.
Ref<runtime::VmTyped> VmObjectFactories::createVersion(const SemanticVersion& version) {
  return versionFactory().create(Ref<HeapObject>(new VersionHost(version)));
}

}  // namespace vyl::core::stdlib
