// Import analysis: each module's source is pre-scanned once for its imports, amends and extends targets, then its dependencies in turn.
#include "core/runtime/vm_import_analyzer.h"

#include <algorithm>
#include <functional>
#include <set>
#include <unordered_set>

#include "core/ast/builder/imports_and_reads_parser.h"
#include "core/module/external_reader.h"
#include "core/packages/package_services.h"
#include "core/runtime/glob_errors.h"
#include "core/runtime/module_resolver.h"
#include "core/runtime/vm_context.h"
#include "core/runtime/vm_exception.h"
#include "core/runtime/vm_string.h"
#include "core/security_manager.h"
#include "core/util/glob_resolver.h"
#include "core/util/io_errors.h"
#include "core/util/io_utils.h"

namespace vyl::core::runtime {

bool VmImportAnalyzer::ImportEntry::operator==(const ImportEntry& other) const {
  if (!(moduleUri == other.moduleUri)) return false;
  if (resolvedModuleKey == other.resolvedModuleKey) return true;
  return resolvedModuleKey && other.resolvedModuleKey &&
         resolvedModuleKey->getUri() == other.resolvedModuleKey->getUri();
}

size_t VmImportAnalyzer::ImportEntry::hash() const {
  std::hash<std::string> h;
  size_t keyHash = resolvedModuleKey ? h(resolvedModuleKey->getUri().toString()) : 0;
  return 31 * h(moduleUri.toString()) + keyHash;
}

std::string VmImportAnalyzer::ImportEntry::toString() const {
  return "ImportEntry[moduleUri=" + moduleUri.toString() +
         ", resolvedModuleKey=" + (resolvedModuleKey ? resolvedModuleKey->getUri().toString() : "null") + "]";
}

util::Uri VmImportAnalyzer::ImportEntry::toImport() const { return resolvedModuleKey->getOriginal()->getUri(); }

VmImportAnalyzer::ImportGraph VmImportAnalyzer::analyze(const std::vector<util::Uri>& uris, VmContext& context) {
  ImportGraph graph;
  VmContext::Holder& holder = context.getHolder();
  for (const util::Uri& uri : uris) {
    auto key = holder.getModuleResolver().resolve(uri);
    std::shared_ptr<module::ResolvedModuleKey> resolvedKey;
    // A given module that does not exist is named as the evaluation of that module names it;
    // the file system's own error holds a bare path, or no text at all for the module path.
    try {
      resolvedKey = key->resolve(holder.getSecurityManager());
    } catch (const util::FileNotFoundError&) {
      throw VmExceptionBuilder().evalError("cannotFindModule", {uri.toString()}).build();
    } catch (const util::NoSuchFileError&) {
      throw VmExceptionBuilder().evalError("cannotFindModule", {uri.toString()}).build();
    }
    analyzeSingle(uri, resolvedKey, context, graph);
  }
  return graph;
}

void VmImportAnalyzer::analyzeSingle(const util::Uri& uri,
                                     const std::shared_ptr<module::ResolvedModuleKey>& resolvedKey,
                                     VmContext& context, ImportGraph& graph) {
  VmContext::Holder& holder = context.getHolder();
  // The walk is depth-first, but keeps its path on the heap: an import chain is as long as the
  // modules that form it, and the native stack of one level per module ran out on long ones.
  struct Level {
    std::vector<ImportEntry> entries;
    size_t next = 0;
  };
  std::vector<Level> path;
  auto enter = [&](const util::Uri& moduleUri, module::ResolvedModuleKey& key) {
    std::vector<ImportEntry> entries = collectImports(key, holder.getModuleResolver(), holder.getSecurityManager());
    std::set<util::Uri> imports;
    for (const ImportEntry& entry : entries) imports.insert(entry.toImport());
    // Entered before any dependency is analysed: the map is also the visited set, so a cycle ends here.
    graph.imports[moduleUri] = std::move(imports);
    graph.resolvedImports[moduleUri] = key.getUri();
    path.push_back(Level{std::move(entries)});
  };
  enter(uri, *resolvedKey);
  while (!path.empty()) {
    Level& level = path.back();
    if (level.next == level.entries.size()) {
      path.pop_back();
      continue;
    }
    // Copied: entering the dependency may move the level that holds the entry.
    std::shared_ptr<module::ResolvedModuleKey> key = level.entries[level.next].resolvedModuleKey;
    // A dependency is analysed under the URI that the importer lists, its module key's, so that
    // every listed import is a module of the graph: an absolute import text such as
    // "file:///a/x/../b.vyl" is not normalised by resolution, but its key's URI is.
    util::Uri listed = level.entries[level.next].toImport();
    ++level.next;
    if (graph.imports.count(listed)) continue;
    enter(listed, *key);
  }
}

namespace {

using Entry = ast::builder::ImportsAndReadsEntry;

struct EntryHash {
  size_t operator()(const VmImportAnalyzer::ImportEntry& entry) const { return entry.hash(); }
};

// The dependencies of one module in source order, each once. A module may name thousands of
// dependencies (one glob over a large directory), so a repeat is found by hash, not by search.
struct CollectedEntries {
  std::vector<VmImportAnalyzer::ImportEntry> inOrder;
  std::unordered_set<VmImportAnalyzer::ImportEntry, EntryHash> seen;
};

void add(CollectedEntries& entries, VmImportAnalyzer::ImportEntry entry) {
  if (entries.seen.insert(entry).second) entries.inOrder.push_back(std::move(entry));
}

std::shared_ptr<module::ResolvedModuleKey> resolveKey(const util::Uri& uri, ModuleResolver& moduleResolver,
                                                      SecurityManager& securityManager) {
  return moduleResolver.resolve(uri)->resolve(securityManager);
}

// Adds the dependencies that one pre-scanned entry names.
void collectEntry(const Entry& entry, module::ModuleKey& moduleKey, ModuleResolver& moduleResolver,
                  SecurityManager& securityManager, CollectedEntries& entries) {
  std::string text = utf16ToUtf8(entry.stringValue);
  // The evaluation refuses such a glob before it resolves anything; resolved here, the pattern
  // would be searched for upward as one file name.
  if (entry.isGlob && text.starts_with("...")) {
    VmExceptionBuilder b;
    b.withSourceSection(entry.sourceSection);
    throw b.evalError("cannotGlobTripleDots").build();
  }
  util::Uri importUri = util::IoUtils::toUri(text);
  if (!entry.isGlob) {
    util::Uri resolved = util::IoUtils::resolve(securityManager, moduleKey, importUri);
    add(entries, {resolved, resolveKey(resolved, moduleResolver, securityManager)});
    return;
  }
  // Resolved as a plain import is, so that a pattern in dependency notation ("@dep/*.vyl") finds
  // the key of the dependency's scheme, as the evaluation of the same import does; the key of the
  // importing module's own scheme could not list the dependency's elements.
  util::Uri patternUri = util::IoUtils::resolve(securityManager, moduleKey, importUri);
  auto patternKey = moduleResolver.resolve(patternUri);
  // Only a scheme that can list its elements can expand a pattern; the others say so, as the
  // evaluation of the same import does.
  if (!patternKey->isGlobbable()) {
    VmExceptionBuilder b;
    b.withSourceSection(entry.sourceSection);
    throw cannotGlobUri(b, patternUri.toString(), patternUri);
  }
  auto matches =
      util::GlobResolver::resolveGlob(securityManager, *patternKey, &moduleKey, moduleKey.getUri(), text);
  for (const auto& element : matches.elements()) {
    add(entries, {element.uri, resolveKey(element.uri, moduleResolver, securityManager)});
  }
}

}  // namespace

std::vector<VmImportAnalyzer::ImportEntry> VmImportAnalyzer::collectImports(module::ResolvedModuleKey& resolvedKey,
                                                                            ModuleResolver& moduleResolver,
                                                                            SecurityManager& securityManager) {
  std::shared_ptr<module::ModuleKey> moduleKey = resolvedKey.getOriginal();
  std::string moduleUri = moduleKey->getUri().toString();
  std::vector<Entry> scanned;
  try {
    scanned = ast::builder::ImportsAndReadsParser::parse(*moduleKey, resolvedKey);
  } catch (const VmException& e) {
    throw VmExceptionBuilder()
        .evalError("cannotAnalyzeBecauseSyntaxError", {moduleUri})
        .withWrappedException(e)
        .build();
  } catch (const util::IoError&) {
    throw VmExceptionBuilder().evalError("ioErrorLoadingModule", {moduleUri}).withCause(std::current_exception()).build();
  }
  CollectedEntries entries;
  // The patterns of this module already expanded. Expanding an equal pattern again from the same
  // module lists the same directories and adds only dependencies already collected, so a module
  // that repeats one glob in many places pays for one expansion, not one per use.
  std::unordered_set<std::u16string> expandedGlobs;
  for (const Entry& entry : scanned) {
    if (!entry.isModule) continue;
    if (entry.isGlob && expandedGlobs.count(entry.stringValue)) continue;
    std::string text = utf16ToUtf8(entry.stringValue);
    auto located = [&]() -> VmExceptionBuilder {
      VmExceptionBuilder b;
      b.withSourceSection(entry.sourceSection);
      return b;
    };
    try {
      collectEntry(entry, *moduleKey, moduleResolver, securityManager, entries);
      if (entry.isGlob) expandedGlobs.insert(entry.stringValue);
    } catch (const util::InvalidGlobPatternException&) {
      throw located().evalError("invalidGlobPattern", {text}).build();
    } catch (const util::FileNotFoundError&) {
      throw located().evalError("cannotFindModule", {text}).build();
    } catch (const util::NoSuchFileError&) {
      throw located().evalError("cannotFindModule", {text}).build();
    } catch (const util::UriSyntaxException& e) {
      VmExceptionBuilder b = located();
      b.evalError("invalidModuleUri", {text});
      if (!e.reason().empty()) b.withHint(e.reason());
      throw b.build();
    } catch (const std::invalid_argument&) {  // a URI-like glob pattern that does not parse
      throw located().evalError("invalidModuleUri", {text}).build();
    } catch (const util::IoError&) {
      throw located().evalError("ioErrorLoadingModule", {text}).withCause(std::current_exception()).build();
    } catch (const util::UncheckedIoError&) {
      throw located().evalError("ioErrorLoadingModule", {text}).withCause(std::current_exception()).build();
    } catch (const SecurityManagerException& e) {
      throw located().withCause(std::current_exception(), e.what()).build();
    } catch (const packages::PackageLoadError& e) {
      throw located().withCause(std::current_exception(), e.what()).build();
    } catch (const module::ExternalReaderProcessException& e) {
      throw located().evalError("externalReaderFailure").withCause(std::current_exception(), e.what()).build();
    }
  }
  return std::move(entries.inOrder);
}

}  // namespace vyl::core::runtime
