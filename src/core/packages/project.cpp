// Loading a project file: its dedicated evaluator, the conversion of the exported project, and the report of circular local projects.
#include "core/packages/project.h"

#include <cctype>
#include <stdexcept>
#include <unordered_map>

#include "core/evaluator.h"
#include "core/evaluator_builder.h"
#include "core/file_uris.h"
#include "core/http/http_client_builder.h"
#include "core/import_graph.h"
#include "core/module/module_key_factories.h"
#include "core/packages/debug_text.h"
#include "core/resource/resource_readers.h"
#include "core/runtime/error_messages.h"
#include "core/runtime/stack_guard.h"
#include "core/runtime/vm_exception.h"
#include "core/security_managers.h"
#include "core/stack_frame_transformers.h"
#include "core/util/import_graph_utils.h"
#include "core/util/io_utils.h"
#include "core/vclass_info.h"
#include "core/vyl_exception.h"

namespace vyl::core::packages {

namespace fs = std::filesystem;
using evaluatorSettings::VylEvaluatorSettings;
using util::Uri;
using util::UriSyntaxException;

namespace {

// Turns an evaluated project module into a `Project`. `loadFromPath` builds an evaluator and hands
// it to `load`, which evaluates the module and runs `parseProject` on a large stack. The parse
// functions read the exported object through small helpers that throw InvalidProjectProperty for a
// wrong shape, and `load` turns that into a VylException report. They share a thread-local memo,
// so that a local project reached by several paths is read once. When evaluation overflows the
// stack, `load` looks for import cycles to report instead. Comparing, hashing and printing of the
// loaded data come last.
const VClassInfo& projectModuleClass() {
  static const VClassInfo info("vyl.Project", "ModuleClass", "vyl:Project");
  return info;
}

// Decides throughout the parsing whether a dependency is a local project or a remote package.
bool isProjectObject(const VObject& object) { return object.classInfo() == projectModuleClass(); }

// Optional access: a missing property and an exported null both give none.
const ExportedValue* nullableProperty(const VObject& object, const std::string& name) {
  const ExportedValue* value = object.findProperty(name);
  return value && !value->isNull() ? value : nullptr;
}

// A property of a project file that is missing or of another shape than `vyl:Project` declares.
// A module is taken for the project module by its class's name, so one that only calls itself
// `vyl.Project` arrives unchecked: that is the file's fault, reported by `Project::load`.
struct InvalidProjectProperty {
  // The name put in the report. It is usually a property's name, but for a dependency that is no
  // object `parseDependencies` passes the dependency's own key.
  std::string name;
};

// Being noreturn, it lets the helpers below use a pointer right after the null test and lets
// `settingsProperty` end without a return value.
[[noreturn]] void unexpectedKind(const std::string& name) { throw InvalidProjectProperty{name}; }

// Only absence fails here. An exported null is returned like any other value and is left to the
// kind check that the caller applies, unlike in `nullableProperty`.
const ExportedValue& property(const VObject& object, const std::string& name) {
  const ExportedValue* value = object.findProperty(name);
  if (!value) unexpectedKind(name);
  return *value;
}

const std::string& requireString(const ExportedValue& value, const std::string& name) {
  const std::string* s = value.asString();
  if (!s) unexpectedKind(name);
  return *s;
}

const VObject& requireObject(const ExportedValue& value, const std::string& name) {
  const VObject* o = value.asObject();
  if (!o) unexpectedKind(name);
  return *o;
}

// One element that is no string fails the whole list, reported under the list's name.
std::vector<std::string> stringList(const ExportedValue& value, const std::string& name) {
  const ExportedList* list = value.asList();
  if (!list) unexpectedKind(name);
  std::vector<std::string> result;
  for (const ExportedValue& e : *list) result.push_back(requireString(e, name));
  return result;
}

// Only a missing or null property gives none; a value of another kind still fails, as a required
// one would.
std::optional<std::string> nullableString(const VObject& object, const std::string& name) {
  const ExportedValue* value = nullableProperty(object, name);
  return value ? std::optional<std::string>(requireString(*value, name)) : std::nullopt;
}

std::optional<Uri> nullableUri(const VObject& object, const std::string& name) {
  const ExportedValue* value = nullableProperty(object, name);
  return value ? std::optional<Uri>(Uri::parse(requireString(*value, name))) : std::nullopt;
}

// Settings are required although they are read through `nullableProperty`: null fails just as
// absence does. The two exceptions caught here are what a value of the wrong shape can raise in
// the settings parser, and they become the same project file error as other bad properties.
VylEvaluatorSettings settingsProperty(const VObject& object, const std::string& name) {
  const ExportedValue* value = nullableProperty(object, name);
  if (!value) unexpectedKind(name);
  try {
    return VylEvaluatorSettings::parse(*value);
  } catch (const VylBugException&) {
    unexpectedKind(name);
  } catch (const NoSuchPropertyException&) {
    unexpectedKind(name);
  }
}

const ExportedMap& dependencyEntries(const VObject& object) {
  const ExportedMap* map = property(object, "dependencies").asMap();
  if (!map) unexpectedKind("dependencies");
  return *map;
}

RemoteDependency parseRemoteDependency(const VObject& object) {
  PackageUri uri = PackageUri::parse(requireString(property(object, "uri"), "uri"));
  // A checksum may not be part of the URI; it is read from the separate `checksums` property.
  checkHasNoChecksumComponent(uri);
  std::optional<Checksums> checksums;
  // The property must be present, but when its value is no object, or its `sha256` is null, the
  // dependency simply carries no checksums.
  if (const VObject* c = property(object, "checksums").asObject()) {
    if (const ExportedValue* sha = nullableProperty(*c, "sha256")) checksums = Checksums{requireString(*sha, "sha256")};
  }
  return RemoteDependency{std::move(uri), std::move(checksums)};
}

// Used for URI schemes, where `FILE` and `file` mean the same. The casts matter because `tolower`
// is undefined for negative values, which a plain `char` can hold.
bool sameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// The overflow is recognised by the wording of its report, so a change to that message has to be
// made here too; otherwise `load` stops looking for cycles.
bool isStackOverflow(const VylException& e) { return std::string_view(e.what()).find("A stack overflow occurred.") != std::string_view::npos; }

// The local projects read so far by the outermost `parseProject` on this thread, by the object
// that the project file exported for them. A project that several others depend on is one
// object there, so it is read once: reading it per path made a chain of local projects cost
// quadratic time and memory, and a diamond of them twice as much per level.
struct ParseMemo {
  // The keys are addresses, which mean something only while the exported objects are alive.
  // Entries kept longer could match an unrelated object that was later placed at the same address.
  std::unordered_map<const VObject*, std::shared_ptr<const Project>> projects;
  // Kept apart from `projects` because the same object is read in two forms: as a full `Project`
  // and as the `DeclaredDependencies` of its parent.
  std::unordered_map<const VObject*, std::shared_ptr<const DeclaredDependencies>> declared;
  // Counts the open calls of both `parseProject` and `parseDependencies` on this thread, since
  // either can be the outermost.
  int depth = 0;
};
thread_local ParseMemo parseMemo;

struct ParseScope {
  ParseScope() { ++parseMemo.depth; }
  ~ParseScope() {
    // For a project without local dependencies the depth goes 1, 2, 1, 0: the inner
    // `parseDependencies` leaves the memo alone and the end of `parseProject` clears it. As this
    // is a destructor, a parse that throws clears it too.
    if (--parseMemo.depth == 0) {
      parseMemo.projects.clear();
      parseMemo.declared.clear();
    }
  }
};

}  // namespace

// The project is fully built before the evaluator is closed, and the evaluator is closed on
// failure as well as on success.
Project Project::loadFromPath(const fs::path& path, std::shared_ptr<SecurityManager> securityManager,
                              std::optional<std::chrono::nanoseconds> timeout, StackFrameTransformer transformer,
                              const std::map<std::string, std::string>& environmentVariables, bool powerAssertions) {
  namespace F = module::ModuleKeyFactories;
  namespace R = resource::ResourceReaders;
  EvaluatorBuilder builder = EvaluatorBuilder::unconfigured();
  builder.setSecurityManager(std::move(securityManager));
  builder.setTimeout(timeout);
  builder.setStackFrameTransformer(std::move(transformer));
  builder.addModuleKeyFactories({F::standardLibrary(), F::file(), F::pkg()});
  builder.addResourceReaders({R::environmentVariable(), R::file(), R::pkg()});
  builder.setEnvironmentVariables(environmentVariables);
  builder.setPowerAssertionsEnabled(powerAssertions);
  std::unique_ptr<Evaluator> evaluator = builder.build();
  try {
    Project project = load(*evaluator, ModuleSource::ofUri(fileUriOf(path)));
    evaluator->close();
    return project;
  } catch (...) {
    try {
      evaluator->close();
    } catch (...) {  // the loading failure is the one to report
    }
    // The inner handler has ended by now, so this rethrows the loading failure and not an error
    // from closing.
    throw;
  }
}

// The inner `try` translates what parsing throws. Its handlers stand inside the outer `try`, so
// the VylExceptions they throw pass through the last handler below, which lets go of everything
// but a stack overflow.
Project Project::load(Evaluator& evaluator, const ModuleSource& source) {
  try {
    ExportedValue value = evaluator.evaluateOutputValueAs(source, projectModuleClass());
    const VObject* object = value.asObject();
    if (!object) throw VylBugException("Unreachable code.", nullptr);
    try {
      // Local projects nest as deep as their chain of imports, which the evaluation followed
      // on its own large stack; reading them on the caller's stack overflowed it for a chain
      // of a few thousand projects.
      std::optional<Project> project;
      // The optional carries the result out of the lambda. The whole parse runs within this one
      // call, so it sees a single thread-local memo whichever thread the large stack belongs to.
      runtime::StackGuard::runWithLargeStack([&] { project.emplace(parseProject(*object)); });
      return std::move(*project);
    } catch (const InvalidProjectProperty& e) {
      std::rethrow_exception(runtime::VmExceptionBuilder()
                                 .evalError("invalidProjectFile", {runtime::MessageArgument(source.uri.toString()),
                                                                   runtime::MessageArgument(e.name)})
                                 .build()
                                 .toVylException(StackFrameTransformers::defaults(), false));
    } catch (const std::invalid_argument& e) {
      // A local project's URI that does not parse (its own `projectFileUri` set to one, say) is
      // refused strictly as an argument; it is the project file's error, as any URI of it is.
      throw VylException(e.what(), std::current_exception());
    }
  } catch (const UriSyntaxException& e) {
    throw VylException(e.message(), std::current_exception());
  } catch (const VylException& e) {
    if (!isStackOverflow(e)) throw;
    // Local projects that import each other are noticed only by the overflow they cause. The
    // imports are then analysed again to name the cycle; if none is found, the overflow has
    // another cause and is rethrown unchanged.
    auto cycles = findImportCycle(source);
    if (cycles.empty()) throw;
    runtime::VmExceptionBuilder builder;
    if (cycles.size() == 1) {
      builder.evalError("cannotHaveCircularProjectDependenciesSingle", {runtime::MessageArgument(renderCycle(cycles[0]))});
    } else {
      builder.evalError("cannotHaveCircularProjectDependenciesMultiple",
                        {runtime::MessageArgument(renderMultipleCycles(cycles))});
    }
    // The stack overflow behind it says nothing the cycles do not; the report leaves it out.
    std::rethrow_exception(builder.build().toVylException(StackFrameTransformers::defaults(), false));
  }
}

// Walks the dependencies twice: `parseDependencies` records names and URIs for resolving, and the
// loop further down keeps each local project as a complete `Project`.
Project Project::parseProject(const VObject& object) {
  ParseScope scope;
  const ExportedValue* packageValue = nullableProperty(object, "package");
  Uri projectFileUri = Uri::parse(requireString(property(object, "projectFileUri"), "projectFileUri"));
  Project project;
  // No package URI is passed for the project being parsed itself; only its local dependencies get
  // theirs, inside `parseDependencies`.
  project.dependencies = parseDependencies(object, projectFileUri, std::nullopt);
  project.projectBaseUri = util::IoUtils::resolve(projectFileUri, ".");
  if (packageValue) project.package = parsePackage(requireObject(*packageValue, "package"));
  project.evaluatorSettings = settingsProperty(object, "evaluatorSettings");
  project.resolvedEvaluatorSettings = settingsProperty(object, "resolvedEvaluatorSettings");
  for (const std::string& test : stringList(property(object, "tests"), "tests")) {
    project.tests.push_back(project.projectBaseUri.resolve(Uri::parse(Uri::quotePath(test))).normalize());
  }
  for (const auto& [name, value] : dependencyEntries(object)) {
    const VObject* dependency = value.asObject();
    // Remote dependencies are skipped, as `parseDependencies` has already recorded them. It has
    // also refused keys that are no strings and values that are no objects.
    if (dependency && isProjectObject(*dependency)) {
      const std::string& localName = requireString(name, "dependencies");
      auto found = parseMemo.projects.find(dependency);
      if (found == parseMemo.projects.end()) {
        // The nested parse finishes before `emplace` runs and may itself add entries and rehash
        // the map, so `found` is taken from the result of `emplace` and not from the earlier
        // lookup.
        found = parseMemo.projects.emplace(dependency, std::make_shared<const Project>(parseProject(*dependency))).first;
      }
      // The pointer is shared: in a diamond, both parents hold the same `Project`.
      project.localProjectDependencies.emplace_back(localName, found->second);
    }
  }
  if (const ExportedList* annotations = property(object, "annotations").asList()) {
    project.annotations = *annotations;
  } else {
    unexpectedKind("annotations");
  }
  // Moved only now because the dependencies and the base URI above were derived from it.
  project.projectFileUri = std::move(projectFileUri);
  return project;
}

Package Project::parsePackage(const VObject& object) {
  std::vector<fs::path> apiTests;
  for (const std::string& test : stringList(property(object, "apiTests"), "apiTests")) apiTests.emplace_back(test);
  // The values are matched to the fields of `Package` by position. Several neighbours have the
  // same type, such as `license` and `licenseText`, so a swap would still compile. Braced
  // initialisers run from left to right, so the first bad property in this order is the one
  // reported, after `apiTests`, which is read above.
  return Package{
      requireString(property(object, "name"), "name"),
      PackageUri::parse(requireString(property(object, "uri"), "uri")),
      Version::parse(requireString(property(object, "version"), "version")),
      Uri::parse(requireString(property(object, "packageZipUrl"), "packageZipUrl")),
      nullableString(object, "description"),
      stringList(property(object, "authors"), "authors"),
      nullableUri(object, "website"),
      nullableUri(object, "documentation"),
      nullableUri(object, "sourceCode"),
      nullableString(object, "sourceCodeUrlScheme"),
      nullableString(object, "license"),
      nullableString(object, "licenseText"),
      nullableUri(object, "issueTracker"),
      std::move(apiTests),
      stringList(property(object, "exclude"), "exclude"),
  };
}

// Recurses through local projects and gives each its own file URI and package URI. The result for
// `object` itself is not put in the memo here; the caller stores it when it belongs to a
// dependency, since only then does it carry a package URI.
DeclaredDependencies Project::parseDependencies(const VObject& object, const Uri& projectFileUri,
                                                const std::optional<PackageUri>& myPackageUri) {
  ParseScope scope;
  DeclaredDependencies declared;
  declared.projectFileUri = projectFileUri;
  declared.myPackageUri = myPackageUri;
  for (const auto& [key, value] : dependencyEntries(object)) {
    const std::string& name = requireString(key, "dependencies");
    const VObject& dependency = requireObject(value, name);
    if (isProjectObject(dependency)) {
      // The address is enough as a key because both URIs passed to the nested call are read from
      // that same object.
      auto found = parseMemo.declared.find(&dependency);
      if (found == parseMemo.declared.end()) {
        Uri fileUri = Uri::create(requireString(property(dependency, "projectFileUri"), "projectFileUri"));
        // A local dependency must have a `package` section, while the project being loaded may do
        // without one.
        const VObject& package = requireObject(property(dependency, "package"), "package");
        PackageUri packageUri = PackageUri::create(requireString(property(package, "uri"), "uri"));
        auto parsed = std::make_shared<const DeclaredDependencies>(parseDependencies(dependency, fileUri, packageUri));
        found = parseMemo.declared.emplace(&dependency, std::move(parsed)).first;
      }
      declared.localDependencies.emplace_back(name, found->second);
    } else {
      declared.remoteDependencies.emplace_back(name, parseRemoteDependency(dependency));
    }
  }
  return declared;
}

// Stops at the first test that cannot be turned into a path. A project without tests gives an
// empty list whatever its scheme.
std::vector<fs::path> Project::getTests() const {
  std::vector<fs::path> paths;
  for (const Uri& test : tests) {
    if (!test.hasScheme("file")) {
      throw PackageLoadError(
          runtime::ErrorMessages::create("invalidUsageOfProjectFromNonFileUri", {projectFileUri.toString()}));
    }
    try {
      paths.push_back(util::IoUtils::pathOf(test));
    } catch (const std::invalid_argument& e) {
      // a `file:` URI that names no file here (`file://host/t.vyl`, `file:t.vyl`)
      throw PackageLoadError("Test module `" + test.toString() + "` of project `" + projectFileUri.toString() +
                             "` is not a file path: " + e.what() + ".");
    }
  }
  return paths;
}

// Resolves `.` against the file URI just as `parseProject` does for `projectBaseUri`, then asks
// for a path.
fs::path Project::directoryOf(const Uri& projectFileUri) {
  try {
    return util::IoUtils::pathOf(util::IoUtils::resolve(projectFileUri, "."));
  } catch (const std::invalid_argument& e) {
    throw VylException("Project file `" + projectFileUri.toString() + "` is not a file path: " + e.what() + ".");
  }
}

// Follows the imports with an analyzer of its own, built from default settings, and does not use
// the evaluator that failed.
std::vector<std::vector<Uri>> Project::findImportCycle(const ModuleSource& source) {
  namespace F = module::ModuleKeyFactories;
  Analyzer analyzer(StackFrameTransformers::defaults(), false, SecurityManagers::defaultManager(),
                    {F::standardLibrary(), F::file(), F::pkg(), F::classPath()}, util::IoUtils::getDefaultModuleCacheDir(),
                    std::nullopt, http::HttpClientBuilder().buildLazily(), runtime::TraceMode::COMPACT);
  ImportGraph graph = analyzer.importGraph({source.uri});
  util::ImportGraphUtils::Imports imports;
  for (const auto& [uri, set] : graph.imports) {
    // Creates the entry even when the module imports nothing, so each module that the graph lists
    // is present in the map.
    auto& targets = imports[uri];
    for (const auto& import : set) targets.insert(import.uri);
  }
  std::vector<std::vector<Uri>> relevant;
  const std::string scheme = source.uri.scheme().value_or("");
  for (auto& cycle : util::ImportGraphUtils::findImportCycles(imports)) {
    bool keep = false;
    // One module with the source's scheme is enough to keep a cycle. For a `file:` project, a
    // cycle purely among `vyl:` modules is dropped.
    for (const Uri& uri : cycle) keep = keep || (uri.scheme() && sameIgnoringCase(*uri.scheme(), scheme));
    if (keep) relevant.push_back(std::move(cycle));
  }
  return relevant;
}

// For cycle members a and b the lines are `┌─>`, `│  a`, `│`, `│  b` and `└─`. There is no line
// break at the end.
std::string Project::renderCycle(const std::vector<Uri>& cycle) {
  std::string out = "┌─>";
  for (size_t i = 0; i < cycle.size(); ++i) {
    if (i) out += "\n│";
    out += "\n│  " + cycle[i].toString();
  }
  return out + "\n└─";
}

// Each cycle ends with a line break and another is put between two cycles, which leaves a blank
// line there. Numbering starts at 1.
std::string Project::renderMultipleCycles(const std::vector<std::vector<Uri>>& cycles) {
  std::string out;
  for (size_t i = 0; i < cycles.size(); ++i) {
    if (i) out += "\n";
    out += "Cycle " + std::to_string(i + 1) + ":\n" + renderCycle(cycles[i]) + "\n";
  }
  return out;
}

// Local dependencies are held by shared pointers, and the vector's own comparison would compare
// addresses. They are compared by content instead, so two separate loads of the same project can
// be equal. Order counts: the same dependencies listed differently are unequal.
bool DeclaredDependencies::operator==(const DeclaredDependencies& o) const {
  if (!(remoteDependencies == o.remoteDependencies && projectFileUri == o.projectFileUri &&
        myPackageUri == o.myPackageUri && localDependencies.size() == o.localDependencies.size())) {
    return false;
  }
  // The sizes were found equal above, so one index is valid in both vectors.
  for (size_t i = 0; i < localDependencies.size(); ++i) {
    if (localDependencies[i].first != o.localDependencies[i].first ||
        !(*localDependencies[i].second == *o.localDependencies[i].second)) {
      return false;
    }
  }
  return true;
}

std::string Package::toString() const {
  // `apiTests` holds paths and not strings, so the list printer needs this conversion.
  auto path = [](const std::filesystem::path& p) { return p.string(); };
  return "Package[name=" + name + ", uri=" + uri.toString() + ", version=" + version.toString() +
         ", packageZipUrl=" + packageZipUrl.toString() + ", description=" + debug::orNull(description) +
         ", authors=" + debug::list(authors) + ", website=" + debug::orNull(website) +
         ", documentation=" + debug::orNull(documentation) + ", sourceCode=" + debug::orNull(sourceCode) +
         ", sourceCodeUrlScheme=" + debug::orNull(sourceCodeUrlScheme) + ", license=" + debug::orNull(license) +
         ", licenseText=" + debug::orNull(licenseText) + ", issueTracker=" + debug::orNull(issueTracker) +
         ", apiTests=" + debug::list(apiTests, path) + ", exclude=" + debug::list(exclude) + "]";
}

// Each step multiplies by 31 before adding, so the order of fields and of list elements affects
// the result; overflow wraps, as the type is unsigned. An absent optional adds 0 but still takes
// its step. A field may be left out here without breaking hash tables, but nothing may be mixed in
// that `operator==` does not compare.
size_t Package::hash() const {
  size_t h = 17;
  auto mix = [&h](size_t v) { h = h * 31 + v; };
  auto text = [](const std::string& t) { return std::hash<std::string>()(t); };
  auto optionalText = [&](const std::optional<std::string>& t) { return t ? text(*t) : 0; };
  auto optionalUri = [](const std::optional<util::Uri>& u) { return u ? u->hash() : 0; };
  mix(text(name));
  mix(uri.hash());
  // Going through `uint32_t` keeps a negative hash code from being sign-extended into the upper
  // half of a 64-bit `size_t`.
  mix(static_cast<size_t>(static_cast<uint32_t>(version.hashCode())));
  mix(packageZipUrl.hash());
  mix(optionalText(description));
  for (const std::string& a : authors) mix(text(a));
  // The length is mixed in after the elements so that lists of different lengths are told apart
  // from the fields that follow.
  mix(authors.size());
  mix(optionalUri(website));
  mix(optionalUri(documentation));
  mix(optionalUri(sourceCode));
  mix(optionalText(sourceCodeUrlScheme));
  mix(optionalText(license));
  mix(optionalText(licenseText));
  mix(optionalUri(issueTracker));
  for (const std::filesystem::path& t : apiTests) mix(std::filesystem::hash_value(t));
  mix(apiTests.size());
  for (const std::string& e : exclude) mix(text(e));
  mix(exclude.size());
  return h;
}

// Prints local dependencies in full by recursion, so a project shared by several parents appears
// once under each of them.
std::string DeclaredDependencies::toString() const {
  std::string out = "DeclaredDependencies[remoteDependencies=" + debug::remoteDependencies(remoteDependencies) +
                    ", localDependencies={";
  for (size_t i = 0; i < localDependencies.size(); ++i) {
    out += (i ? ", " : "") + localDependencies[i].first + "=" + localDependencies[i].second->toString();
  }
  return out + "}, projectFileUri=" + projectFileUri.toString() +
         ", myPackageUri=" + (myPackageUri ? myPackageUri->toString() : std::string("null")) + "]";
}

}  // namespace vyl::core::packages
