// The REPL server: its context, the REPL module, and the `Load` and `Reset` requests.
#include "core/repl/repl_server.h"
#include "core/vyl_exception.h"

#include "core/ast/member/class_member.h"
#include "core/ast/node_arena.h"
#include "core/ast/type/class_type_nodes.h"
#include "core/module/external_reader.h"
#include "core/module/module_keys.h"
#include "core/packages/package_services.h"
#include "core/packages/project_dependencies.h"
#include "core/runtime/base_module.h"
#include "core/runtime/module_info.h"
#include "core/runtime/module_resolver.h"
#include "core/runtime/resource_manager.h"
#include "core/runtime/stack_guard.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_context.h"
#include "core/runtime/vm_language.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"
#include "core/util/io_errors.h"
#include "core/util/io_utils.h"
#include "core/file_uris.h"
#include "core/vclass_info.h"

namespace vyl::core::repl {

using runtime::Ref;
using runtime::SourceSection;
using runtime::VmClass;
using runtime::VmTyped;

namespace {

constexpr const char* kReplModuleUri = "repl:repl";

// The failure a refusal or an I/O failure becomes while a REPL module is built. A refusal comes
// from the user's own allow-list, so it is reported by its message, as an evaluation's would be.
class ReplModuleError : public VylException {
 public:
  explicit ReplModuleError(const std::string& message) : VylException(message) {}
};

}  // namespace

ReplServer::ReplServer(std::shared_ptr<SecurityManager> securityManager, std::shared_ptr<http::HttpClient> httpClient,
                       std::shared_ptr<Logger> logger,
                       std::vector<std::shared_ptr<module::ModuleKeyFactory>> moduleKeyFactories,
                       std::vector<std::shared_ptr<resource::ResourceReader>> resourceReaders,
                       std::map<std::string, std::string> environmentVariables,
                       std::map<std::string, std::string> externalProperties,
                       std::optional<std::filesystem::path> moduleCacheDir,
                       std::optional<packages::DeclaredDependencies> projectDependencies,
                       std::optional<std::string> outputFormat, std::filesystem::path workingDir,
                       StackFrameTransformer frameTransformer, bool color, runtime::TraceMode traceMode)
    : workingDir_(std::move(workingDir)),
      securityManager_(std::move(securityManager)),
      moduleResolver_(std::make_shared<runtime::ModuleResolver>(std::move(moduleKeyFactories))),
      stackTraceRenderer_(frameTransformer),
      errorRenderer_(&stackTraceRenderer_, color, true),
      color_(color) {
  packageResolver_ = packages::PackageResolver::getInstance(securityManager_, httpClient, moduleCacheDir);
  if (projectDependencies) {
    projectDependenciesManager_ = std::make_shared<packages::ProjectDependencies>(
        std::move(*projectDependencies), moduleResolver_.get(), securityManager_.get(), packageResolver_.get());
  }
  auto resourceManager = std::make_shared<runtime::ResourceManager>(securityManager_, std::move(resourceReaders));
  context_ = runtime::VmUtils::createContext([&] {
    runtime::VmContext::get().initialize(std::make_unique<runtime::VmContext::Holder>(
        frameTransformer, securityManager_, std::move(httpClient), moduleResolver_, resourceManager, std::move(logger),
        std::move(environmentVariables), externalProperties, std::move(moduleCacheDir), std::move(outputFormat),
        packageResolver_, projectDependenciesManager_, traceMode, true));
  });
  // The REPL module's class extends `Module`, whose class exists only inside the context.
  runtime::VmContext::Enter enter(*context_);
  replModule_ = createInitialReplModule();
}

ReplServer::~ReplServer() { close(); }

void ReplServer::close() {
  if (closed_) return;
  closed_ = true;
  context_->cancel();
  {
    runtime::VmContext::Enter enter(*context_);
    replModule_.reset();
  }
  context_->close();
  try {
    packageResolver_->close();
  } catch (const std::exception&) {  // releasing cached archives loses nothing
  }
}

Ref<VmTyped> ReplServer::createInitialReplModule() {
  static const util::Uri baseUri = util::Uri::parse("vyl:base");
  // The module class comes from this context's own base module, loaded once.
  if (!runtime::VmContext::get().isBaseModuleLoaded()) {
    runtime::VmLanguage::get().loadModule(moduleResolver_->resolve(baseUri));
  }
  VmClass* moduleClass = runtime::baseClass(runtime::BaseModule::ClassId::Module);
  if (!moduleClass) throw std::logic_error("The base module's `Module` class is not available.");
  return createReplModule({}, {}, runtime::MemberMap::create(), moduleClass->prototype());
}

Ref<VmTyped> ReplServer::createReplModule(const std::vector<Ref<ast::member::ClassProperty>>& properties,
                                          const std::vector<Ref<ast::member::ClassMethod>>& methods,
                                          Ref<runtime::MemberMap> members, VmTyped* parent) {
  static const util::Uri uri = util::Uri::parse(kReplModuleUri);
  auto classInfo = VClassInfo::get("repl", "module", kReplModuleUri);
  std::shared_ptr<module::ModuleKey> key;
  std::shared_ptr<module::ResolvedModuleKey> resolvedKey;
  try {
    securityManager_->checkResolveModule(uri);
    key = std::make_shared<module::ModuleKeys::Synthetic>(uri, std::string(), false);
    resolvedKey = key->resolve(*securityManager_);
  } catch (const SecurityManagerException& e) {
    throw ReplModuleError(e.what());
  } catch (const util::IoError& e) {
    throw ReplModuleError(e.message());
  }
  Ref<VmTyped> module = VmTyped::create(runtime::VmUtils::createEmptyMaterializedFrame(), nullptr, nullptr,
                                        std::move(members));
  auto info = runtime::makeRef<runtime::ModuleInfo>(SourceSection::unavailable(), SourceSection::unavailable(),
                                                    std::vector<SourceSection>{}, "repl", kReplModuleUri, false);
  info->initModuleKeys(std::move(key), std::move(resolvedKey));
  module->setExtraStorage(std::move(info));
  Ref<VmClass> clazz = VmClass::create(SourceSection::unavailable(), SourceSection::unavailable(), {}, {}, 0,
                                       std::move(classInfo), {}, module);
  if (parent) {
    Ref<VmClass> superclass(parent->getVmClass());
    ast::type::TypeNode* supertypeNode;
    if (superclass->isAbstract() || superclass->isOpen()) {
      supertypeNode = ast::makeNode<ast::type::NonFinalClassTypeNode>(SourceSection::unavailable(), superclass);
    } else {
      supertypeNode = ast::makeNode<ast::type::FinalClassTypeNode>(SourceSection::unavailable(), superclass);
    }
    clazz->initSupertype(supertypeNode, superclass);  // the module's parent becomes the superclass's prototype
    // A module that amends an amending module shares the class of the first module of the chain,
    // whose prototype lacks the values of the modules in between: keep the parent given.
    if (superclass->prototype() != parent) module->lateInitParent(Ref<runtime::VmObject>(parent));
  }
  clazz->addProperties(properties);
  clazz->addMethods(methods);
  clazz->setInitialized();
  return module;
}

size_t ReplServer::liveCycleTrackedValues() const { return context_->cycleRegistry().size(); }

ReplResponses ReplServer::handleRequest(const ReplRequest& request) {
  if (closed_) throw std::logic_error("The REPL server has been closed.");
  ReplResponses responses;
  std::exception_ptr failure;
  // Deep recursion in an input must end in the language's stack-overflow error.
  runtime::StackGuard::runWithLargeStack([&] {
    runtime::VmContext::Enter enter(*context_);
    try {
      switch (request.kind()) {
        case ReplRequest::Kind::Eval:
          responses = handleEval(static_cast<const ReplRequest::Eval&>(request));
          break;
        case ReplRequest::Kind::Load:
          responses = handleLoad(static_cast<const ReplRequest::Load&>(request));
          break;
        case ReplRequest::Kind::Reset:
          replModule_ = createInitialReplModule();
          layersLeft_.clear();
          typesDeclared_ = false;
          hiddenLocals_.clear();
          earlierLocals_.clear();
          earlierLocalMethods_.clear();
          propertiesBelow_.clear();
          methodsBelow_.clear();
          loadedLocals_.clear();
          loadedLocalMethods_.clear();
          break;
      }
    } catch (const std::bad_alloc&) {
      throw;
    } catch (...) {
      failure = std::current_exception();
    }
  });
  if (failure) return {std::make_shared<ReplResponse::InternalError>(failure)};
  return responses;
}

ReplResponses ReplServer::handleLoad(const ReplRequest::Load& request) {
  Ref<VmTyped> loaded;
  try {
    util::Uri uri = util::IoUtils::resolve(fileUriOf(workingDir_ / ""), request.url());
    loaded = runtime::VmLanguage::get().loadModule(moduleResolver_->resolve(uri));
  } catch (runtime::VmException& e) {
    return {std::make_shared<ReplResponse::EvalError>(errorRenderer_.render(e))};
  }
  std::vector<Ref<ast::member::ClassProperty>> properties;
  std::vector<Ref<ast::member::ClassMethod>> methods;
  // An amending module has no class of its own: the class it shares is the amended module's,
  // whose initializers would override the amended values in the member table.
  VmClass* clazz = loaded->getVmClass();
  if (clazz && clazz->prototype() == loaded.get()) {
    for (const auto& entry : clazz->getDeclaredProperties()) properties.push_back(entry.value);
    for (const auto& entry : clazz->getDeclaredMethods()) methods.push_back(entry.value);
  }
  // A copy: declarations made at the prompt later must not reach the cached module, which a
  // second load or an import of the same URI reuses.
  Ref<runtime::MemberMap> members = runtime::MemberMap::create(loaded->getMembers()->size());
  members->putAll(*loaded->getMembers());
  loadedLocals_.clear();
  loadedLocalMethods_.clear();
  for (const auto& entry : *members) {
    if (entry.key.isProperty() && entry.value->isLocal()) loadedLocals_.insert(entry.key.identifier());
  }
  for (const auto& method : methods) {
    if (method->isLocal()) loadedLocalMethods_.insert(method->getName());
  }
  replModule_ = createReplModule(properties, methods, std::move(members), loaded->getParent());
  // The loaded module and those it amends may hold classes and type aliases.
  layersLeft_.clear();
  typesDeclared_ = true;
  hiddenLocals_.clear();
  earlierLocals_.clear();
  earlierLocalMethods_.clear();
  propertiesBelow_.clear();
  methodsBelow_.clear();
  return {};
}

}  // namespace vyl::core::repl
