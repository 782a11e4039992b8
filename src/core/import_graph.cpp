// The import graph record and the host-side analyzer.
#include "core/import_graph.h"

#include "core/http/http_client.h"
#include "core/loggers.h"
#include "core/packages/package_services.h"
#include "core/packages/project_dependencies.h"
#include "core/runtime/context_services.h"
#include "core/runtime/module_resolver.h"
#include "core/runtime/resource_manager.h"
#include "core/runtime/stack_guard.h"
#include "core/runtime/vm_context.h"
#include "core/runtime/vm_exception.h"
#include "core/runtime/vm_utils.h"
#include "core/util/io_errors.h"
#include "core/vyl_exception.h"

namespace vyl::core {

// Prints an import graph, and computes one by running the import analysis in a context made for
// that call. `importGraph` sets up the resolvers and the context, runs the analysis inside
// `runWithLargeStack`, copies what it found into the public graph type, then closes the context
// and the package resolver. A failure of the analysis is stored as an exception pointer and
// rethrown only after that cleanup, so callers get either a complete graph or an exception.
std::string ImportGraph::toString() const {
  std::string out = "ImportGraph[imports={";
  bool first = true;
  for (const auto& [uri, set] : imports) {
    // A module `a` that imports `b` prints as `a=[Import[uri=b]]`, and one with an empty import
    // set as `a=[]`.
    out += (first ? "" : ", ") + uri.toString() + "=[";
    bool firstImport = true;
    for (const Import& i : set) {
      out += (firstImport ? "" : ", ") + i.toString();
      firstImport = false;
    }
    out += "]";
    first = false;
  }
  out += "}, resolvedImports={";
  // The flag is shared with the loop above, which leaves it false after any entry; without the
  // reset this map would start with a stray comma.
  first = true;
  for (const auto& [uri, resolved] : resolvedImports) {
    out += (first ? "" : ", ") + uri.toString() + "=" + resolved.toString();
    first = false;
  }
  return out + "}]";
}

Analyzer::Analyzer(StackFrameTransformer frameTransformer, bool color, std::shared_ptr<SecurityManager> securityManager,
                   std::vector<std::shared_ptr<module::ModuleKeyFactory>> moduleKeyFactories,
                   std::optional<std::filesystem::path> moduleCacheDir,
                   std::optional<DeclaredDependencies> projectDependencies,
                   std::shared_ptr<http::HttpClient> httpClient, runtime::TraceMode traceMode)
    : frameTransformer_(std::move(frameTransformer)),
      color_(color),
      securityManager_(std::move(securityManager)),
      moduleKeyFactories_(std::move(moduleKeyFactories)),
      moduleCacheDir_(std::move(moduleCacheDir)),
      projectDependencies_(std::move(projectDependencies)),
      httpClient_(std::move(httpClient)),
      traceMode_(traceMode) {}

ImportGraph Analyzer::importGraph(const std::vector<util::Uri>& moduleUris) {
  auto resolver = std::make_shared<runtime::ModuleResolver>(moduleKeyFactories_);
  auto resources = std::make_shared<runtime::ResourceManager>(securityManager_,
                                                              std::vector<std::shared_ptr<resource::ResourceReader>>{});
  auto packageResolver = packages::PackageResolver::getInstance(securityManager_, httpClient_, moduleCacheDir_);
  std::shared_ptr<packages::ProjectDependencies> projectManager;
  // Without declared dependencies the manager stays null, and the context is set up with no
  // project.
  if (projectDependencies_) {
    projectManager = std::make_shared<packages::ProjectDependencies>(*projectDependencies_, resolver.get(),
                                                                     securityManager_.get(), packageResolver.get());
  }
  std::unique_ptr<runtime::VmContext> context = runtime::VmUtils::createContext([&] {
    runtime::VmContext::get().initialize(std::make_unique<runtime::VmContext::Holder>(
        frameTransformer_, securityManager_, httpClient_, resolver, resources, Loggers::stream(stderr),
        std::map<std::string, std::string>{}, std::map<std::string, std::string>{}, moduleCacheDir_, std::nullopt,
        packageResolver, projectManager, traceMode_, false));
  });
  ImportGraph graph;
  // Filled inside the lambda, so that a caught exception does not have to cross
  // `runWithLargeStack` and the two closes below still run.
  std::exception_ptr failure;
  runtime::StackGuard::runWithLargeStack([&] {
    runtime::VmContext::Enter enter(*context);
    try {
      runtime::ModuleLoadingServices::ImportGraph found =
          runtime::VmContext::get().getServices().analyzeImports(moduleUris, nullptr);
      for (const auto& [uri, set] : found.imports) {
        // Indexing creates the entry even for an empty set, so modules without imports stay in the
        // graph.
        auto& imports = graph.imports[uri];
        for (const util::Uri& imported : set) imports.insert(ImportGraph::Import{imported});
      }
      for (const auto& [uri, resolved] : found.resolvedImports) graph.resolvedImports.emplace(uri, resolved);
    } catch (const SecurityManagerException& e) {
      // The first matching handler wins, so the specific ones must stand before the
      // `std::exception` one, which would report what it matches as a bug. The new exception keeps
      // the message and takes the caught one along.
      failure = std::make_exception_ptr(VylException(e.what(), std::current_exception()));
    } catch (const util::IoError& e) {
      failure = std::make_exception_ptr(VylException(e.what(), std::current_exception()));
    } catch (const packages::PackageLoadError& e) {
      failure = std::make_exception_ptr(VylException(e.what(), std::current_exception()));
    } catch (const http::HttpClientException& e) {
      failure = std::make_exception_ptr(VylException(e.what(), std::current_exception()));
    } catch (const VylException&) {
      failure = std::current_exception();
    } catch (const runtime::VmException& e) {
      failure = e.toVylException(frameTransformer_, color_);
    } catch (const std::exception&) {
      failure = std::make_exception_ptr(VylBugException(std::current_exception()));
    }
  });
  // The `Enter` scope ended with the lambda, so the context is no longer entered when it closes;
  // the package resolver it was given closes after it.
  context->close();
  try {
    packageResolver->close();
  } catch (const std::exception&) {  // releasing cached archives loses nothing
  }
  if (failure) std::rethrow_exception(failure);
  return graph;
}

}  // namespace vyl::core
