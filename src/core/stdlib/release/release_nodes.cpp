// The release description and the factories of `vyl:release`'s classes.
#include "core/stdlib/release/release_nodes.h"

#include "core/release.h"
#include "core/runtime/vm_set.h"
#include "core/runtime/vm_string.h"
#include "core/stdlib/vm_object_factories.h"

namespace vyl::core::stdlib::release {

namespace {

// Presents the native release record as language objects. Evaluating `ReleaseNodes::current` wraps
// a pointer to the record in a host object and creates a `Release` over it. The property getters
// receive that host, reach the record through `infoOf` and convert one field. The getters for the
// three parts create further objects over the same host, so no part of the record is copied in
// advance. The factories are built once, on first use, and shared from then on.
Value text(const std::string& s) { return Value::ofString(runtime::VmString::fromUtf8(s)); }

// The host must be one made over a `const Release*`, as `current` does. It holds a pointer, so the
// result refers to the record itself.
const Release& infoOf(HeapObject* host) { return *NativeHost<const Release*>::of(host); }

SemanticVersion semanticVersion(const Version& v) { return {v.major(), v.minor(), v.patch(), v.preRelease(), v.build()}; }

// The lambda keeps the bare `className` pointer and may run after this function has returned, so
// callers must pass a string that stays alive, such as a literal.
VmObjectFactory* factoryOf(const char* className) {
  return new VmObjectFactory([className] { return VmObjectFactory::stdlibClass("release", className); });
}

// Every part object is made over the one record; each factory reads its own fields of it.
struct Factories {
  VmObjectFactory* release = factoryOf("Release");
  VmObjectFactory* sourceCode = factoryOf("SourceCode");
  VmObjectFactory* documentation = factoryOf("Documentation");
  VmObjectFactory* standardLibrary = factoryOf("StandardLibrary");

  // Some getters capture `this` to reach the part factories, so a Factories object must stay at
  // its address for as long as its getters can run.
  Factories() {
    release->addProperty("version", [](HeapObject* h) { return Value::of(VmObjectFactories::createVersion(semanticVersion(infoOf(h).version))); })
        .addProperty("versionInfo", [](HeapObject* h) { return text(infoOf(h).versionInfo); })
        .addProperty("commitId", [](HeapObject* h) { return text(infoOf(h).commitId); })
        .addProperty("sourceCode", [this](HeapObject* h) { return Value::of(sourceCode->create(Ref<HeapObject>(h))); })
        .addProperty("documentation",
                     [this](HeapObject* h) { return Value::of(documentation->create(Ref<HeapObject>(h))); })
        .addProperty("standardLibrary",
                     [this](HeapObject* h) { return Value::of(standardLibrary->create(Ref<HeapObject>(h))); });
    sourceCode->addProperty("homepage", [](HeapObject* h) { return text(infoOf(h).sourceCode.homepage); });
    documentation->addProperty("homepage", [](HeapObject* h) { return text(infoOf(h).documentation.homepage); });
    standardLibrary->addProperty("modules", [](HeapObject* h) {
      runtime::VmSet::Builder builder;
      for (const std::string& uri : infoOf(h).standardLibrary.modules) builder.add(text(uri));
      return Value::of(builder.build());
    });
  }
};

const Factories& factories() {
  // Allocated once and never deleted, which keeps the captured `this` valid until the process
  // ends.
  static const Factories* f = new Factories();
  return *f;
}

}  // namespace

Value ReleaseNodes::current::executeGeneric(VmFrame& frame) {
  // The receiver is evaluated and its kind checked, but nothing is read from it: the result
  // depends only on the native record.
  Value receiver = receiverNode_->executeGeneric(frame);
  if (!receiver.isKind(runtime::HeapKind::Typed)) unsupported(receiver);
  return Value::of(factories().release->create(Ref<HeapObject>(new NativeHost<const Release*>(&Release::current()))));
}

}  // namespace vyl::core::stdlib::release
