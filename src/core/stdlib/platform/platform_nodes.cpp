// The platform record and the factories of `vyl:platform`'s classes.
#include "core/stdlib/platform/platform_nodes.h"

#include "core/runtime/vm_string.h"
#include "core/stdlib/vm_object_factory.h"

namespace vyl::core::stdlib::platform {

namespace {

// Exposes the built-in platform record to programs as VM objects. Evaluating `current` creates a
// `Platform` object whose host is a pointer to the record. Reading a property runs a getter that
// fetches the part from the host, then either wraps a sub-part through that part's own factory or
// converts a string. The factories are created together on first use and shared by later
// evaluations.
Value text(const std::string& s) { return Value::ofString(runtime::VmString::fromUtf8(s)); }

// The host of a part: a pointer into the one record, which lives for the process.
template <class Part>
Ref<HeapObject> hostOf(const Part& part) {
  // The host keeps an address, not a copy, so `part` has to be a reference into the record; a
  // temporary would leave the object pointing at dead storage.
  auto* host = new NativeHost<const Part*>(&part);
  return Ref<HeapObject>(host);
}
template <class Part>
const Part& partOf(HeapObject* host) {
  // `Part` must be the type the host was made with, so a getter has to name the same part that
  // `made` passes to its factory.
  return *NativeHost<const Part*>::of(host);
}

VmObjectFactory* factoryOf(const char* className) {
  // The lambda keeps the bare pointer, so `className` must outlive the factory, as the string
  // literals below do.
  return new VmObjectFactory([className] { return VmObjectFactory::stdlibClass("platform", className); });
}

struct Factories {
  VmObjectFactory* platform = factoryOf("Platform");
  VmObjectFactory* language = factoryOf("Language");
  VmObjectFactory* runtime = factoryOf("Runtime");
  VmObjectFactory* virtualMachine = factoryOf("VirtualMachine");
  VmObjectFactory* operatingSystem = factoryOf("OperatingSystem");
  VmObjectFactory* processor = factoryOf("Processor");

  Factories() {
    using P = Platform;
    // The getters capture `this` to reach the sibling factories, so this struct must stay at its
    // address while they can run.
    platform->addProperty("language", [this](HeapObject* h) { return made(language, partOf<P>(h).language); })
        .addProperty("runtime", [this](HeapObject* h) { return made(runtime, partOf<P>(h).runtime); })
        .addProperty("virtualMachine",
                     [this](HeapObject* h) { return made(virtualMachine, partOf<P>(h).virtualMachine); })
        .addProperty("operatingSystem",
                     [this](HeapObject* h) { return made(operatingSystem, partOf<P>(h).operatingSystem); })
        .addProperty("processor", [this](HeapObject* h) { return made(processor, partOf<P>(h).processor); });
    language->addProperty("version", [](HeapObject* h) { return text(partOf<P::Language>(h).version); });
    runtime->addProperty("name", [](HeapObject* h) { return text(partOf<P::Runtime>(h).name); })
        .addProperty("version", [](HeapObject* h) { return text(partOf<P::Runtime>(h).version); });
    virtualMachine->addProperty("name", [](HeapObject* h) { return text(partOf<P::VirtualMachine>(h).name); })
        .addProperty("version", [](HeapObject* h) { return text(partOf<P::VirtualMachine>(h).version); });
    operatingSystem->addProperty("name", [](HeapObject* h) { return text(partOf<P::OperatingSystem>(h).name); })
        .addProperty("version", [](HeapObject* h) { return text(partOf<P::OperatingSystem>(h).version); });
    processor->addProperty("architecture",
                           [](HeapObject* h) { return text(partOf<P::Processor>(h).architecture); });
  }
  template <class Part>
  static Value made(VmObjectFactory* factory, const Part& part) {
    return Value::of(factory->create(hostOf(part)));
  }
};

const Factories& factories() {
  // Initialised once, even with concurrent callers, and not deleted, which keeps the captured
  // `this` valid.
  static const Factories* f = new Factories();
  return *f;
}

}  // namespace

Value PlatformNodes::current::executeGeneric(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  // The receiver is evaluated and checked for its kind, but the result does not depend on its
  // contents.
  if (!receiver.isKind(runtime::HeapKind::Typed)) unsupported(receiver);
  return Value::of(factories().platform->create(hostOf(Platform::current())));
}

}  // namespace vyl::core::stdlib::platform
