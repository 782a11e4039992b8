// `importGraph`: URI checks, the analyzer call, and the factories of `ImportGraph` and `Import`.
#include "core/stdlib/analyze/analyze_nodes.h"

#include "core/runtime/module_loading_services.h"
#include "core/runtime/vm_map.h"
#include "core/runtime/vm_set.h"
#include "core/runtime/vm_string.h"
#include "core/stdlib/vm_object_factory.h"

namespace vyl::core::stdlib::analyze {

using Graph = runtime::ModuleLoadingServices::ImportGraph;
using util::Uri;

namespace {

// Answers `importGraph` by turning a set of module URIs into an `ImportGraph` object. The node
// parses and checks each URI, has the loading services bound to the current thread analyze them,
// and moves the resulting native graph into a host object. The factories then read that host
// whenever a property of `ImportGraph` or `Import` is asked for, so the graph must stay inside the
// host for as long as the object lives.
Value text(const Uri& uri) { return Value::ofString(runtime::VmString::fromUtf8(uri.toString())); }

const Graph& graphOf(HeapObject* host) { return NativeHost<Graph>::of(host); }

// The property lambdas run long after the constructor and reach `import` through the captured
// `this`, so this struct must neither move nor be destroyed once an object has been created.
struct Factories {
  VmObjectFactory* importGraph =
      new VmObjectFactory([] { return VmObjectFactory::stdlibClass("analyze", "ImportGraph"); });
  VmObjectFactory* import = new VmObjectFactory([] { return VmObjectFactory::stdlibClass("analyze", "Import"); });

  Factories() {
    importGraph
        ->addProperty("imports",
                      [this](HeapObject* h) {
                        runtime::VmMap::Builder map;
                        for (const auto& [module, imports] : graphOf(h).imports) {
                          runtime::VmSet::Builder set;
                          // Each imported URI becomes an `Import` object with a host of its own,
                          // while the map keys are plain strings.
                          for (const Uri& uri : imports)
                            set.add(Value::of(import->create(Ref<HeapObject>(new NativeHost<Uri>(uri)))));
                          map.add(text(module), Value::of(set.buildSet()));
                        }
                        return Value::of(map.build());
                      })
        .addProperty("resolvedImports", [](HeapObject* h) {
          runtime::VmMap::Builder map;
          for (const auto& [module, resolved] : graphOf(h).resolvedImports) map.add(text(module), text(resolved));
          return Value::of(map.build());
        });
    import->addProperty("uri", [](HeapObject* h) { return text(NativeHost<Uri>::of(h)); });
  }
};

const Factories& factories() {
  // Allocated once on first use and not deleted, which keeps the `this` captured by the lambdas
  // valid until the process ends.
  static const Factories* f = new Factories();
  return *f;
}

}  // namespace

Value AnalyzeNodes::importGraph::executeGeneric(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  Value moduleUris = arg1Node_->executeGeneric(frame);
  auto* set = moduleUris.dyn<runtime::VmSet>();
  if (!receiver.isKind(runtime::HeapKind::Typed) || !set) fallback(receiver, moduleUris);
  std::vector<Uri> uris;
  uris.reserve(static_cast<size_t>(set->getLength()));
  for (int32_t i = 0; i < set->getLength(); ++i) {
    const Value& element = set->elements().get(i);
    // An element that is not a String is rendered as text first, so it goes through the same
    // syntax check and the errors can quote it.
    std::string uriText = element.isString() ? element.asString()->toUtf8() : runtime::utf16ToUtf8(runtime::valueToString(element));
    Uri uri;
    try {
      uri = Uri::parse(uriText);
    } catch (const util::UriSyntaxException& e) {
      throw exceptionBuilder().evalError("invalidModuleUri", {uriText}).withHint(e.message()).build();
    }
    // Syntax alone is not enough: a relative reference such as `a/b.vyl` can parse, and is turned
    // away here before any analysis starts.
    if (!uri.isAbsolute()) throw exceptionBuilder().evalError("cannotAnalyzeRelativeModuleUri", {uriText}).build();
    uris.push_back(std::move(uri));
  }
  runtime::ModuleLoadingServices* services = runtime::ModuleLoadingServices::current();
  if (!services) throw exceptionBuilder().bug("No evaluation context on this thread.").build();
  Graph graph;
  try {
    graph = services->analyzeImports(uris, this);
  } catch (const runtime::VmException&) {
    // Handlers are tried in order, so evaluation errors and cancellation leave here unchanged
    // instead of being wrapped as the cause of a new error below.
    throw;
  } catch (const runtime::VmCancelledException&) {
    throw;
  } catch (const std::exception& e) {  // reading, security, package and external-reader failures
    throw exceptionBuilder().withCause(std::current_exception(), e.what()).build();
  }
  return Value::of(factories().importGraph->create(Ref<HeapObject>(new NativeHost<Graph>(std::move(graph)))));
}

}  // namespace vyl::core::stdlib::analyze
