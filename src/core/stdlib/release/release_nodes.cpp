// The release description and the factories of `vyl:release`'s classes.
#include "core/stdlib/release/release_nodes.h"

#include "core/release.h"
#include "core/runtime/vm_set.h"
#include "core/runtime/vm_string.h"
#include "vyl/build_info.h"

namespace vyl::core::stdlib::release {

namespace {

Value text(const std::string& s) { return Value::ofString(runtime::VmString::fromUtf8(s)); }

SemanticVersion parseVersion(const std::string& text) {
  SemanticVersion v;
  size_t first = text.find('.'), second = text.find('.', first + 1);
  v.major = std::stoi(text.substr(0, first));
  v.minor = std::stoi(text.substr(first + 1, second - first - 1));
  v.patch = std::stoi(text.substr(second + 1));
  return v;
}

const ReleaseInfo& infoOf(HeapObject* host) { return *NativeHost<const ReleaseInfo*>::of(host); }

VmObjectFactory* factoryOf(const char* className) {
  return new VmObjectFactory([className] { return VmObjectFactory::stdlibClass("release", className); });
}

// Every part object is made over the one record; each factory reads its own fields of it.
struct Factories {
  VmObjectFactory* release = factoryOf("Release");
  VmObjectFactory* sourceCode = factoryOf("SourceCode");
  VmObjectFactory* documentation = factoryOf("Documentation");
  VmObjectFactory* standardLibrary = factoryOf("StandardLibrary");

  Factories() {
    release->addProperty("version", [](HeapObject* h) { return Value::of(VmObjectFactories::createVersion(infoOf(h).version)); })
        .addProperty("versionInfo", [](HeapObject* h) { return text(infoOf(h).versionInfo); })
        .addProperty("commitId", [](HeapObject* h) { return text(infoOf(h).commitId); })
        .addProperty("sourceCode", [this](HeapObject* h) { return Value::of(sourceCode->create(Ref<HeapObject>(h))); })
        .addProperty("documentation",
                     [this](HeapObject* h) { return Value::of(documentation->create(Ref<HeapObject>(h))); })
        .addProperty("standardLibrary",
                     [this](HeapObject* h) { return Value::of(standardLibrary->create(Ref<HeapObject>(h))); });
    sourceCode->addProperty("homepage", [](HeapObject* h) { return text(infoOf(h).sourceCodeHomepage); });
    documentation->addProperty("homepage", [](HeapObject* h) { return text(infoOf(h).documentationHomepage); });
    standardLibrary->addProperty("modules", [](HeapObject* h) {
      runtime::VmSet::Builder builder;
      for (const std::string& uri : infoOf(h).standardLibraryModules) builder.add(text(uri));
      return Value::of(builder.build());
    });
  }
};

const Factories& factories() {
  static const Factories* f = new Factories();
  return *f;
}

}  // namespace

const ReleaseInfo& ReleaseInfo::current() {
  static const ReleaseInfo info = [] {
    const Release& r = Release::current();
    ReleaseInfo i;
    i.version = parseVersion(r.version);
    i.versionInfo = r.versionInfo;
    i.commitId = r.commitId;
    i.sourceCodeHomepage = build::sourceHomepage;
    i.documentationHomepage = std::string(build::documentationSite) + "main/" + r.version + "/";
    i.standardLibraryModules = {"vyl:analyze", "vyl:base",     "vyl:Benchmark", "vyl:Command",
                                "vyl:DocPackageInfo", "vyl:DocsiteInfo", "vyl:EvaluatorSettings",
                                "vyl:json",    "vyl:jsonnet",  "vyl:math",      "vyl:vylbinary",
                                "vyl:platform", "vyl:Project", "vyl:protobuf",  "vyl:ref",
                                "vyl:reflect", "vyl:release",  "vyl:semver",    "vyl:settings",
                                "vyl:shell",   "vyl:test",     "vyl:xml",       "vyl:yaml"};
    return i;
  }();
  return info;
}

Value ReleaseNodes::current::executeGeneric(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  if (!receiver.isKind(runtime::HeapKind::Typed)) unsupported(receiver);
  return Value::of(factories().release->create(Ref<HeapObject>(new NativeHost<const ReleaseInfo*>(&ReleaseInfo::current()))));
}

}  // namespace vyl::core::stdlib::release
