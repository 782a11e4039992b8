// `ReplServer`: the REPL engine: its own evaluation context and the REPL module that accumulates what the user declares.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/logger.h"
#include "core/module/module_key.h"
#include "core/packages/declared_dependencies.h"
#include "core/repl/repl_messages.h"
#include "core/resource/resource.h"
#include "core/runtime/heap_object.h"
#include "core/runtime/member_map.h"
#include "core/runtime/module_loading_services.h"
#include "core/runtime/stack_trace_renderer.h"
#include "core/runtime/value.h"
#include "core/runtime/vm_exception_renderer.h"
#include "core/security_manager.h"
#include "core/stack_frame_transformer.h"

namespace vyl::core::http {
class HttpClient;
}
namespace vyl::core::packages {
class PackageResolver;
class ProjectDependenciesManager;
}  // namespace vyl::core::packages
namespace vyl::core::runtime {
class ModuleResolver;
class VmContext;
class VmTyped;
}  // namespace vyl::core::runtime
namespace vyl::core::ast {
class FrameDescriptor;
class ExpressionNode;
class VylRootNode;
}  // namespace vyl::core::ast
namespace vyl::core::ast::builder {
class AstBuilder;
}  // namespace vyl::core::ast::builder
namespace vyl::core::ast::member {
class ClassProperty;
class ClassMethod;
class ObjectMember;
class UnresolvedPropertyNode;
class UnresolvedMethodNode;
}  // namespace vyl::core::ast::member
namespace vyl::parser::syntax {
class Node;
}

namespace vyl::core::repl {

// Serves one request at a time on the calling thread, each inside its own context.
class ReplServer {
 public:
  ReplServer(std::shared_ptr<SecurityManager> securityManager, std::shared_ptr<http::HttpClient> httpClient,
             std::shared_ptr<Logger> logger, std::vector<std::shared_ptr<module::ModuleKeyFactory>> moduleKeyFactories,
             std::vector<std::shared_ptr<resource::ResourceReader>> resourceReaders,
             std::map<std::string, std::string> environmentVariables,
             std::map<std::string, std::string> externalProperties,
             std::optional<std::filesystem::path> moduleCacheDir,
             std::optional<packages::DeclaredDependencies> projectDependencies,
             std::optional<std::string> outputFormat, std::filesystem::path workingDir,
             StackFrameTransformer frameTransformer, bool color, runtime::TraceMode traceMode);
  ~ReplServer();
  ReplServer(const ReplServer&) = delete;
  ReplServer& operator=(const ReplServer&) = delete;

  // The responses to one request, in order; a failure outside evaluation errors is one
  // `InternalError`.
  ReplResponses handleRequest(const ReplRequest& request);
  // Releases the context (cancelling an evaluation in progress) and the package resolver.
  void close();
  // The number of the session's values that can be part of a cycle (objects, functions,
  // frames) alive now: for tests and statistics.
  size_t liveCycleTrackedValues() const;

 private:
  // An item of an input's result list: a value still to be rendered, or a ready response.
  struct ResultItem {
    runtime::Value value;
    std::shared_ptr<const ReplResponse> response;
  };

  runtime::Ref<runtime::VmTyped> createReplModule(const std::vector<runtime::Ref<ast::member::ClassProperty>>& properties,
                                                  const std::vector<runtime::Ref<ast::member::ClassMethod>>& methods,
                                                  runtime::Ref<runtime::MemberMap> members, runtime::VmTyped* parent);
  runtime::Ref<runtime::VmTyped> createInitialReplModule();

  ReplResponses handleEval(const ReplRequest::Eval& request);
  ReplResponses handleLoad(const ReplRequest::Load& request);
  std::vector<ResultItem> evaluate(const std::string& requestId, const std::u16string& text, bool evalDefinitions,
                                   bool forceResults);
  void handleNode(std::vector<ResultItem>& results, const util::Uri& syntheticUri, const parser::syntax::Node& node,
                  const std::u16string& text, bool evalDefinitions, bool forceResults);
  void evaluateExpr(ast::ExpressionNode* expression, ast::FrameDescriptor frame, bool forceResults,
                    std::vector<ResultItem>& results);
  void evaluateMemberDef(ast::member::ObjectMember* initializer, bool forceResults, std::vector<ResultItem>& results);
  ast::member::ObjectMember* addModuleProperty(ast::member::UnresolvedPropertyNode* property);
  void addModuleMethodDef(ast::member::UnresolvedMethodNode* method);
  void addStaticModuleProperty(const runtime::Ref<ast::member::ObjectMember>& member);
  // Starts a new layer over the current REPL module, so that a redefinition overrides; the
  // current one's locals stay reachable from it, except the local method `droppedLocalMethod`,
  // which is answered (none when no layer held it).
  runtime::Ref<ast::member::ClassMethod> pushLayer(const runtime::Identifier* droppedLocalMethod = nullptr);
  // Puts the latest local property (or local method) of a local identifier that the layers under
  // the current one hold into the current layer, unless it holds one of its own already: an
  // input reads it there, as a local of the module's own body.
  void reachLocal(const runtime::Identifier* local);
  void reachLocalMethod(const runtime::Identifier* local);
  // The same without noting the read: what a new layer is given of what the input read. A
  // local brought in brings the locals and local methods its own definition read, and theirs in
  // turn: its body reads them in the layer it is brought into.
  void putEarlierLocal(const runtime::Identifier* local);
  void putEarlierLocalMethod(const runtime::Identifier* local);
  void putEarlierLocals(const runtime::Identifier* first, bool firstIsMethod);
  // Notes what the input that defines the local (or local method) `local` read.
  void noteReadsOf(const runtime::Identifier* local, bool method);
  // A declaration of `name` (local or not) decides what later inputs read by that name: a local
  // of the name stays in the table for what was built on it, but is declared to later inputs
  // only while no other declaration has taken the name over.
  void takeName(const runtime::Identifier* name, bool isLocal);
  // Declares to the builder of an input the REPL module's names that its synthetic text leaves out.
  void declareEarlierNames(ast::builder::AstBuilder& builder);
  runtime::Value callWithReplModule(ast::VylRootNode* root);
  std::string render(const runtime::Value& value);
  std::string renderError(runtime::VmException& error);

  // Definitions replaced in place at the prompt (a local declared again, an import, class or
  // type alias of a name declared before). A node that read one keeps a plain pointer to it, so
  // each is kept for the server's life rather than freed under such a node.
  std::vector<runtime::Ref<runtime::HeapObject>> replacedDefinitions_;
  // Locals (their local identifiers) whose names later non-local declarations have taken over.
  std::unordered_set<const runtime::Identifier*> hiddenLocals_;
  // The latest local properties and local methods of the layers under the current one, by local
  // identifier. A new layer used to take a copy of every local, so that a session of L locals
  // and then R redefinitions cost L × R; a layer now holds those its inputs read.
  std::unordered_map<const runtime::Identifier*, runtime::Ref<ast::member::ObjectMember>> earlierLocals_;
  std::unordered_map<const runtime::Identifier*, runtime::Ref<ast::member::ClassMethod>> earlierLocalMethods_;
  // The locals and local methods the input being handled reads. Its names are resolved before
  // its definition may start a layer, so that new layer is given them too: the definition is
  // read there, and a layer holds only the locals its inputs read.
  std::vector<const runtime::Identifier*> localsRead_;
  std::vector<const runtime::Identifier*> localMethodsRead_;
  // What the latest definition of each local and local method read, by its local identifier.
  struct LocalReads {
    std::vector<const runtime::Identifier*> locals;
    std::vector<const runtime::Identifier*> localMethods;
  };
  std::unordered_map<const runtime::Identifier*, LocalReads> readsOfLocals_;
  std::unordered_map<const runtime::Identifier*, LocalReads> readsOfLocalMethods_;
  // The locals and local methods of the module loaded last. What each of them reads was never
  // noted, so one brought into a layer brings all of them.
  std::unordered_set<const runtime::Identifier*> loadedLocals_;
  std::unordered_set<const runtime::Identifier*> loadedLocalMethods_;
  // The names of the regular properties and methods of the layers under the current one (a layer
  // under it takes no more members).
  std::unordered_set<const runtime::Identifier*> propertiesBelow_;
  std::unordered_set<const runtime::Identifier*> methodsBelow_;
  // Keeps what `key` names in the current layer's table (and the class property behind it) alive.
  void keepReplaced(const runtime::MemberKey& key);
  // The layers left behind by the current request, whose own values are dropped once its
  // answers are rendered (`dropValuesOfLayersLeft`).
  std::vector<runtime::Ref<runtime::VmTyped>> layersLeft_;
  // Whether the session declared (or loaded) a class or type alias: a class is built in the
  // frame of the layer that first reads it, and reads that layer's members for good.
  bool typesDeclared_ = false;
  void dropValuesOfLayersLeft();

  std::filesystem::path workingDir_;
  std::shared_ptr<SecurityManager> securityManager_;
  std::shared_ptr<runtime::ModuleResolver> moduleResolver_;
  runtime::StackTraceRenderer stackTraceRenderer_;
  runtime::VmExceptionRenderer errorRenderer_;
  bool color_;
  std::shared_ptr<packages::PackageResolver> packageResolver_;
  std::shared_ptr<packages::ProjectDependenciesManager> projectDependenciesManager_;
  std::unique_ptr<runtime::VmContext> context_;
  runtime::Ref<runtime::VmTyped> replModule_;  // the REPL state: only this module is ever replaced
  bool closed_ = false;
};

}  // namespace vyl::core::repl
