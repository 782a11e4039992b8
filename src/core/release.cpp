// The current release and platform records, assembled from the facts the build records, and
// the records' equality, hashes and text forms.
#include "core/release.h"

#include <initializer_list>
#include <unordered_set>

#include "core/runtime/vm_string.h"
#include "vyl/build_info.h"

namespace vyl::core {

namespace {

// The polynomial hash with multiplier 31 over the text's UTF-16 code units.
uint32_t textHash(const std::string& text) {
  // Unsigned arithmetic lets the hash wrap modulo 2^32. "AB" gives 31 * 65 + 66 = 2081, empty text
  // gives 0, and a character beyond U+FFFF counts as two surrogate units.
  uint32_t h = 0;
  for (char16_t unit : runtime::utf8ToUtf16(text)) h = 31 * h + unit;
  return h;
}

// Starting from 0 means a record with a single field hashes to that field's own hash. Position
// matters: {1, 2} folds to 33 and {2, 1} to 63. The sum stays unsigned until the end because
// signed overflow would be undefined.
int32_t fold(std::initializer_list<uint32_t> fieldHashes) {
  uint32_t h = 0;
  for (uint32_t field : fieldHashes) h = 31 * h + field;
  return static_cast<int32_t>(h);
}

// `Name[first=value, second=value]`.
std::string record(const char* name, std::initializer_list<std::pair<const char*, std::string>> fields) {
  // Values go in as they are, without quoting or escaping, so the text is for reading and can't be
  // split reliably when a value holds ", " or "]".
  std::string out = std::string(name) + "[";
  bool first = true;
  for (const auto& [field, value] : fields) {
    if (!first) out += ", ";
    first = false;
    out += std::string(field) + "=" + value;
  }
  return out + "]";
}

// Architecture names follow the convention of "amd64" for 64-bit x86.
std::string architectureName(const std::string& processor) {
  // Matching is exact and case-sensitive; a name not listed here passes through unchanged, as
  // "riscv64" would.
  if (processor == "x86_64" || processor == "AMD64") return "amd64";
  if (processor == "i386" || processor == "i686") return "x86";
  if (processor == "arm64") return "aarch64";
  return processor;
}

}  // namespace

// ---- platform

int32_t Platform::Language::hashCode() const { return fold({textHash(version)}); }
std::string Platform::Language::toString() const { return record("Language", {{"version", version}}); }

int32_t Platform::Runtime::hashCode() const { return fold({textHash(name), textHash(version)}); }
std::string Platform::Runtime::toString() const { return record("Runtime", {{"name", name}, {"version", version}}); }

int32_t Platform::VirtualMachine::hashCode() const { return fold({textHash(name), textHash(version)}); }
std::string Platform::VirtualMachine::toString() const {
  return record("VirtualMachine", {{"name", name}, {"version", version}});
}

int32_t Platform::OperatingSystem::hashCode() const { return fold({textHash(name), textHash(version)}); }
std::string Platform::OperatingSystem::toString() const {
  return record("OperatingSystem", {{"name", name}, {"version", version}});
}

int32_t Platform::Processor::hashCode() const { return fold({textHash(architecture)}); }
std::string Platform::Processor::toString() const { return record("Processor", {{"architecture", architecture}}); }

// The nested hashes are folded in the order the members are declared; reordering them here changes
// the result.
int32_t Platform::hashCode() const {
  // Turns a signed nested hash back into the same 32 bits unsigned; without the cast the braced
  // list would not compile, since int32_t to uint32_t is a narrowing conversion.
  auto h = [](int32_t v) { return static_cast<uint32_t>(v); };
  return fold({h(language.hashCode()), h(runtime.hashCode()), h(virtualMachine.hashCode()),
               h(operatingSystem.hashCode()), h(processor.hashCode())});
}
std::string Platform::toString() const {
  return record("Platform", {{"language", language.toString()},
                             {"runtime", runtime.toString()},
                             {"virtualMachine", virtualMachine.toString()},
                             {"operatingSystem", operatingSystem.toString()},
                             {"processor", processor.toString()}});
}

const Platform& Platform::current() {
  // Built on the first call and kept until the program ends, so callers may hold the reference.
  // Initialization of a local static is thread-safe, and the lambda allows filling the fields step
  // by step while the object itself stays const.
  static const Platform platform = [] {
    Platform p;
    p.language.version = build::version;
    // The execution environment is the native code of the compiler the program was built with.
    p.runtime = {build::compilerName, build::compilerVersion};
    // Copies the runtime's name and version, so it has to come after the assignment to
    // `p.runtime`; earlier, both would be empty.
    p.virtualMachine = {p.runtime.name, p.runtime.version};
    p.operatingSystem = {build::osName, build::osVersion};
    p.processor.architecture = architectureName(build::processor);
    return p;
  }();
  return platform;
}

// ---- release

int32_t Release::SourceCode::hashCode() const { return fold({textHash(homepage), textHash(version)}); }
std::string Release::SourceCode::toString() const {
  return record("SourceCode", {{"homepage", homepage}, {"version", version}});
}

int32_t Release::Documentation::hashCode() const { return fold({textHash(homepage)}); }
std::string Release::Documentation::toString() const { return record("Documentation", {{"homepage", homepage}}); }

// Checks containment in one direction only. With equal sizes and no URI listed twice, that already
// means both hold the same set, so the result depends on the lists staying free of duplicates.
bool Release::StandardLibrary::operator==(const StandardLibrary& other) const {
  if (modules.size() != other.modules.size()) return false;
  std::unordered_set<std::string> mine(modules.begin(), modules.end());
  for (const std::string& uri : other.modules) {
    if (!mine.contains(uri)) return false;
  }
  return true;
}
int32_t Release::StandardLibrary::hashCode() const {
  // Addition is commutative, so lists that differ only in order hash alike, as `operator==`
  // requires; folding the elements by position would break that. The sum wraps on overflow.
  uint32_t sum = 0;  // a set's hash: the sum of its elements' hashes
  for (const std::string& uri : modules) sum += textHash(uri);
  return fold({sum});
}
std::string Release::StandardLibrary::toString() const {
  std::string list = "[";
  // The separator precedes every element but the first, so no modules print as
  // `StandardLibrary[modules=[]]` and two as `[a, b]` inside the record's own brackets.
  for (size_t i = 0; i < modules.size(); ++i) list += (i ? ", " : "") + modules[i];
  return record("StandardLibrary", {{"modules", list + "]"}});
}

// Equal releases must hash alike, so whatever the version's equality leaves out must not influence
// the version's hash either.
int32_t Release::hashCode() const {
  auto h = [](int32_t v) { return static_cast<uint32_t>(v); };
  return fold({h(version.hashCode()), textHash(os), textHash(flavor), textHash(versionInfo), textHash(commitId),
               h(sourceCode.hashCode()), h(documentation.hashCode()), h(standardLibrary.hashCode())});
}
std::string Release::toString() const {
  return record("Release", {{"version", version.toString()},
                            {"os", os},
                            {"flavor", flavor},
                            {"versionInfo", versionInfo},
                            {"commitId", commitId},
                            {"sourceCode", sourceCode.toString()},
                            {"documentation", documentation.toString()},
                            {"standardLibrary", standardLibrary.toString()}});
}

const Release& Release::current() {
  static const Release release = [] {
    // The version is parsed first because the texts below are built from it; the other seven
    // members start empty in declaration order.
    Release r{Version::parse(build::version), {}, {}, {}, {}, {}, {}, {}};
    r.os = std::string(build::osName) + " " + build::osVersion;
    r.flavor = "native";
    // Reads the version, `os` and `flavor`, so it must follow their assignments. Version 1.2.3 on
    // "Linux 6.1" gives "Vyl 1.2.3 (Linux 6.1, native)".
    r.versionInfo = "Vyl " + r.version.toString() + " (" + r.os + ", " + r.flavor + ")";
    r.commitId = build::commitId;
    r.sourceCode = {build::sourceHomepage, r.version.toString()};
    // No slash is inserted after the site, so `documentationSite` has to end in one; the closing
    // "/" keeps the form promised for `homepage`.
    r.documentation = {std::string(build::documentationSite) + "main/" + r.version.toString() + "/"};
    // Each URI may appear only once, since equality relies on it. The order shows in `toString`
    // but affects neither equality nor the hash.
    r.standardLibrary.modules = {"vyl:analyze",  "vyl:base",    "vyl:Benchmark", "vyl:Command", "vyl:DocPackageInfo",
                                 "vyl:DocsiteInfo", "vyl:EvaluatorSettings", "vyl:json", "vyl:jsonnet", "vyl:math",
                                 "vyl:vylbinary", "vyl:platform", "vyl:Project", "vyl:protobuf", "vyl:ref",
                                 "vyl:reflect", "vyl:release", "vyl:semver", "vyl:settings", "vyl:shell",
                                 "vyl:test",    "vyl:xml",     "vyl:yaml"};
    return r;
  }();
  return release;
}

}  // namespace vyl::core
