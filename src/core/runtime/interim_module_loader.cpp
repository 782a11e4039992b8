// The interim module loader: finding module sources, parsing and building them, running their
// module node, and caching the result (or the failure) by URI.
#include "core/runtime/interim_module_loader.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/ast/builder/ast_builder.h"
#include "core/ast/expression/unary/read_nodes.h"
#include "core/ast/module_node.h"
#include "core/runtime/member_key.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_utils.h"
#include "core/stdlib/stdlib_sources.h"
#include "parser/parser.h"

namespace vyl::core::runtime {

namespace {

// The base module's classes by `BaseModule::ClassId`, in the enumeration's order.
constexpr const char* kBaseClassNames[] = {
    "Annotation", "Any",       "Boolean",   "Bytes",   "Class",      "Collection", "ConvertProperty",
    "DataSize",   "Deprecated", "Duration", "Dynamic", "Float",      "Function",   "Function0",
    "Function1",  "Function2", "Function3", "Function4", "Function5", "Int",        "IntSeq",
    "List",       "Listing",   "Map",       "Mapping", "Module",     "ModuleInfo", "ModuleOutput",
    "Null",       "Number",    "Pair",      "Regex",   "RegexMatch", "RenderDirective", "Resource",
    "Set",        "String",    "TypeAlias", "Typed",   "VarArgs"};
// Only the number of names is checked here. Two names in the wrong order would still compile, and
// `loadBaseModule` would then look up the wrong class for an id.
static_assert(sizeof(kBaseClassNames) / sizeof(kBaseClassNames[0]) ==
              static_cast<size_t>(BaseModule::ClassId::Count));

std::string schemeOf(const std::string& uri) {
  size_t colon = uri.find(':');
  return colon == std::string::npos ? std::string() : uri.substr(0, colon);
}

// Removes "." and ".." segments from a path.
std::string removeDotSegments(const std::string& path) {
  // Segments act as a stack: `/a/b/../c` pushes a and b, drops b at the `..`, then pushes c and
  // gives `/a/c`. A `..` with nothing left to drop is ignored, so `/../x` gives `/x`.
  std::vector<std::string> out;
  size_t i = 0;
  bool absolute = !path.empty() && path[0] == '/';
  // The bound is inclusive so that a path ending in a slash yields one last empty segment. That
  // segment is kept, and `/a/` stays `/a/`, while empty segments elsewhere are dropped.
  while (i <= path.size()) {
    size_t end = path.find('/', i);
    if (end == std::string::npos) end = path.size();
    std::string segment = path.substr(i, end - i);
    if (segment == "..") {
      if (!out.empty()) out.pop_back();
    } else if (segment != "." && !(segment.empty() && end != path.size())) {
      out.push_back(segment);
    }
    i = end + 1;
  }
  std::string result = absolute ? "/" : "";
  for (size_t k = 0; k < out.size(); ++k) {
    if (k) result += '/';
    result += out[k];
  }
  return result;
}

}  // namespace

InterimModuleLoader::InterimModuleLoader() = default;

// The cached modules go first, then the class handles, and the context is closed last, while all
// three members still exist.
InterimModuleLoader::~InterimModuleLoader() {
  cache_.clear();
  baseModule_.clear();
  context_.close();
}

InterimModuleLoader::Session::Session(InterimModuleLoader& loader)
    : context_(loader.context_), base_(&loader.baseModule_), services_(&loader) {}

// A second text for the same URI replaces the first. It has no effect on a module already loaded
// or already failed, because `loadModule` asks `cache_` before it looks for a source.
void InterimModuleLoader::addSource(const std::string& uri, std::string text) { sources_[uri] = std::move(text); }

std::optional<std::string> InterimModuleLoader::findSource(const std::string& uri) const {
  auto it = sources_.find(uri);
  if (it != sources_.end()) return it->second;
  if (uri.rfind("vyl:", 0) == 0) {
    if (auto text = stdlib::stdlibSource(uri.substr(4))) return std::string(*text);
    return std::nullopt;
  }
  if (uri.rfind("file://", 0) == 0) {
    std::ifstream in(uri.substr(7), std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  return std::nullopt;
}

// Judges the scheme alone for `vyl:` and `file:`, so a URI can pass here and still have no source;
// `loadModule` reports that case.
bool InterimModuleLoader::hasLoader(const std::string& uri) const {
  std::string scheme = schemeOf(uri);
  return scheme == "vyl" || scheme == "file" || sources_.count(uri) != 0;
}

std::string InterimModuleLoader::resolveUri(const std::string& moduleUri, std::u16string_view text) {
  std::string reference = utf16ToUtf8(text);
  if (ast::expression::unary::hasUriScheme(reference)) return reference;
  if (reference.rfind("...", 0) == 0 || reference.rfind("@", 0) == 0) {
    throw UriResolutionError(UriResolutionError::Kind::Io,
                             "Triple-dot and dependency URIs are not implemented yet: `" + reference + "`");
  }
  std::string scheme = schemeOf(moduleUri);
  std::string rest = moduleUri.substr(scheme.size() + 1);
  if (scheme.empty() || rest.empty() || rest[0] != '/') return reference;  // an opaque base resolves nothing
  std::string authority;
  std::string path = rest;
  if (rest.rfind("//", 0) == 0) {
    size_t slash = rest.find('/', 2);
    authority = rest.substr(0, slash == std::string::npos ? rest.size() : slash);
    path = slash == std::string::npos ? "/" : rest.substr(slash);
  }
  if (reference.empty()) return moduleUri;
  std::string merged;
  if (reference[0] == '/') {
    merged = reference;
  } else {
    merged = path.substr(0, path.find_last_of('/') + 1) + reference;
  }
  return scheme + ":" + authority + removeDotSegments(merged);
}

void InterimModuleLoader::checkModuleUri(const std::string& uri, const ast::VylNode* node) {
  if (hasLoader(uri)) return;
  VmExceptionBuilder b = node ? node->exceptionBuilder() : VmExceptionBuilder();
  throw b.evalError("noModuleLoaderRegistered", {uri}).build();
}

VmTyped* InterimModuleLoader::loadBaseModule() {
  if (baseLoaded_) return cache_.at("vyl:base").module.get();
  // Set before the build, so that a load made while the base module initialises doesn't start
  // building it again.
  baseLoaded_ = true;
  auto module = VmUtils::createEmptyModule();
  cache_["vyl:base"] = CachedModule{module, nullptr};
  // While the base module is built and initialised, its classes are found among its members.
  baseModule_.setClassResolver([raw = module.get()](BaseModule::ClassId id) -> VmClass* {
    // The resolver holds a bare pointer to the module and is meant for this build only, which is
    // why both the normal and the failing path take it away again.
    Value v = VmUtils::readMemberOrNull(raw, MemberKey(Identifier::get(std::string_view(
                                                  kBaseClassNames[static_cast<size_t>(id)]))));
    return v.dyn<VmClass>();
  });
  try {
    std::optional<std::string> text = findSource("vyl:base");
    if (!text) throw VmExceptionBuilder().bug("The embedded standard library has no `vyl:base`.").build();
    initialize(module.get(), "vyl:base", *text, nullptr);
    // Has to run before the resolver is removed below, since later lookups can rely only on the
    // handles filled here.
    for (size_t i = 0; i < static_cast<size_t>(BaseModule::ClassId::Count); ++i)
      baseModule_.getClass(static_cast<BaseModule::ClassId>(i));  // fills every handle
  } catch (...) {
    cache_["vyl:base"].failure = std::current_exception();
    baseModule_.setClassResolver(nullptr);
    throw;
  }
  baseModule_.setClassResolver(nullptr);
  return module.get();
}

// Parses the text, builds the module node and runs it to fill the given empty module. The caller
// must have put that module in `cache_` already and records any exception that leaves here.
void InterimModuleLoader::initialize(VmTyped* module, const std::string& uri, const std::string& text,
                                     const ast::VylNode* node) {
  bool isStdLib = uri.rfind("vyl:", 0) == 0;
  auto source = makeRef<Source>(uri, uri, utf8ToUtf16(text), isStdLib);
  std::u16string_view sourceText = source->text();
  ast::ModuleNode* moduleNode;
  try {
    auto tree = parser::Parser::parseModule(sourceText);
    auto builder = ast::builder::AstBuilder::create(source, tree.root(), ast::builder::ModuleKeyInfo{uri, uri}, this);
    moduleNode = builder->visitModule(tree.root());
  } catch (const parser::ParserError& e) {
    // Turns a syntax error into the same kind of exception as an evaluation error, with the
    // error's span as its source section.
    throw VmExceptionBuilder()
        .withMessage(utf16ToUtf8(e.message()))
        .withSourceSection(SourceSection(source.get(), e.span().charIndex, e.span().length))
        .build();
  }
  // A module body has no enclosing object, so the module stands both as receiver and as owner, the
  // argument from which enclosing scopes are found.
  Value args[2] = {module->self(), module->self()};
  ast::callRoot(moduleNode, args, 2, node);
}

VmTyped* InterimModuleLoader::loadModule(const std::string& importingModuleUri, const std::string& uri,
                                         const ast::VylNode* importingNode) {
  (void)importingModuleUri;  // every module is trusted alike until the security manager exists
  // Imports made by the base module itself find `baseLoaded_` already set and go on to the
  // ordinary path, so this doesn't recurse.
  if (!baseLoaded_ || uri == "vyl:base") {
    VmTyped* base = loadBaseModule();
    if (uri == "vyl:base") return base;
  }
  auto cached = cache_.find(uri);
  if (cached != cache_.end()) {
    // A module that failed once isn't run again: each later import gets the stored exception. An
    // entry without a failure may still be initialising, which is how two modules that import each
    // other both get an object.
    if (cached->second.failure) std::rethrow_exception(cached->second.failure);
    return cached->second.module.get();
  }
  std::optional<std::string> text = findSource(uri);
  if (!text) {
    VmExceptionBuilder b = importingNode ? importingNode->exceptionBuilder() : VmExceptionBuilder();
    if (uri.rfind("vyl:", 0) == 0) {
      b.evalError("cannotFindStdLibModule", {uri.substr(4)});
    } else {
      b.evalError("cannotFindModule", {uri});
    }
    try {
      // Thrown and caught on the spot because `std::current_exception` needs an exception in
      // flight; the stored copy makes later imports fail the same way without another search.
      throw b.build();
    } catch (...) {
      cache_[uri] = CachedModule{nullptr, std::current_exception()};
      throw;
    }
  }
  Ref<VmTyped> module = VmUtils::createEmptyModule();
  // Entered before the module runs, so a circular import finds this object instead of loading the
  // URI again. The entry also keeps the module alive behind the raw pointer returned below.
  cache_[uri] = CachedModule{module, nullptr};
  try {
    initialize(module.get(), uri, *text, importingNode);
  } catch (...) {
    cache_[uri].failure = std::current_exception();
    throw;
  }
  return module.get();
}

std::vector<std::pair<std::string, std::string>> InterimModuleLoader::resolveGlob(const std::string&,
                                                                                  const std::string&,
                                                                                  std::u16string_view, bool isModule,
                                                                                  const ast::VylNode* node) {
  VmExceptionBuilder b = node ? node->exceptionBuilder() : VmExceptionBuilder();
  throw b.bug(std::string(isModule ? "`import*`" : "`read*`") + " glob expansion is not implemented yet.").build();
}

Value InterimModuleLoader::readResource(const std::string& uri, const ast::VylNode* node) {
  if (uri.rfind("env:", 0) == 0) {
    const char* value = std::getenv(uri.substr(4).c_str());
    // An unset variable gives an empty `Value`, while one set to nothing still gives a string.
    return value ? makeStringUtf8(value) : Value();
  }
  if (uri.rfind("prop:", 0) == 0) return Value();
  VmExceptionBuilder b = node ? node->exceptionBuilder() : VmExceptionBuilder();
  throw b.bug("Reading resources of scheme `" + schemeOf(uri) + "` is not implemented yet.").build();
}

void InterimModuleLoader::trace(const std::string& message, const StackFrame& frame) {
  // Without a logger the message is dropped, since calling an empty `std::function` would throw.
  if (logger_) logger_("TRACE", message, frame);
}

void InterimModuleLoader::warn(const std::string& message, const StackFrame& frame) {
  if (logger_) logger_("WARN", message, frame);
}

}  // namespace vyl::core::runtime
