// Loading a module into the current context: the base module first, then parse, build, run and check.
#include "core/runtime/vm_language.h"

#include <cstring>

#include "core/ast/builder/ast_builder.h"
#include "core/ast/module_node.h"
#include "core/module/module_keys.h"
#include "core/runtime/base_module.h"
#include "core/runtime/context_services.h"
#include "core/runtime/member_key.h"
#include "core/runtime/min_vyl_version_checker.h"
#include "core/runtime/module_cache.h"
#include "core/runtime/module_info.h"
#include "core/runtime/module_resolver.h"
#include "core/runtime/standard_library_sources.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_context.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"
#include "core/util/io_utils.h"
#include "parser/parser.h"

namespace vyl::core::runtime {

namespace {

// The base module's classes by `BaseModule::ClassId`, in the enumeration's order.
constexpr const char* kBaseClassNames[] = {
    "Annotation", "Any",        "Boolean",   "Bytes",     "Class",     "Collection", "ConvertProperty",
    "DataSize",   "Deprecated", "Duration",  "Dynamic",   "Float",     "Function",   "Function0",
    "Function1",  "Function2",  "Function3", "Function4", "Function5", "Int",        "IntSeq",
    "List",       "Listing",    "Map",       "Mapping",   "Module",    "ModuleInfo", "ModuleOutput",
    "Null",       "Number",     "Pair",      "Regex",     "RegexMatch", "RenderDirective", "Resource",
    "Set",        "String",     "TypeAlias", "Typed",     "VarArgs"};
static_assert(std::size(kBaseClassNames) == static_cast<size_t>(BaseModule::ClassId::Count));

class LanguageInitializer final : public ModuleCache::ModuleInitializer {
 public:
  explicit LanguageInitializer(VmLanguage& language) : language_(language) {}
  void initialize(const std::shared_ptr<module::ModuleKey>& moduleKey,
                  const std::shared_ptr<module::ResolvedModuleKey>& resolvedKey, ModuleResolver& resolver,
                  const Ref<Source>& source, VmTyped* emptyModule, const ast::VylNode* importNode) override {
    language_.initializeModule(moduleKey, resolvedKey, resolver, source, emptyModule, importNode);
  }

 private:
  VmLanguage& language_;
};

const std::shared_ptr<module::ModuleKey>& baseModuleKey() {
  static const std::shared_ptr<module::ModuleKey> key =
      std::make_shared<module::ModuleKeys::StandardLibrary>(util::Uri::parse("vyl:base"));
  return key;
}

// While the base module is built its classes exist only as members of its module object, so
// the context's handles are read from there until the module is complete; then every handle
// is filled.
class BaseModuleBuild {
 public:
  BaseModuleBuild(BaseModule& handles, VmTyped* module) : handles_(handles) {
    handles_.setClassResolver([module](BaseModule::ClassId id) -> VmClass* {
      Value v = VmUtils::readMemberOrNull(
          module, MemberKey(Identifier::get(std::string_view(kBaseClassNames[static_cast<size_t>(id)]))));
      return v.dyn<VmClass>();
    });
  }
  void complete() {
    for (size_t i = 0; i < static_cast<size_t>(BaseModule::ClassId::Count); ++i) {
      auto id = static_cast<BaseModule::ClassId>(i);
      if (!handles_.getClass(id))
        throw VmExceptionBuilder().bug(std::string("The base module has no class `") + kBaseClassNames[i] + "`.").build();
    }
  }
  ~BaseModuleBuild() { handles_.setClassResolver(nullptr); }

 private:
  BaseModule& handles_;
};

}  // namespace

VmLanguage& VmLanguage::get(const ast::VylNode*) {
  static VmLanguage language;
  return language;
}

std::unique_ptr<VmContext> VmLanguage::createContext() { return std::make_unique<VmContext>(); }

Ref<VmTyped> VmLanguage::loadModule(const std::shared_ptr<module::ModuleKey>& moduleKey, const ast::VylNode* importNode) {
  VmContext& context = VmContext::get();
  VmContext::Holder& holder = context.getHolder();
  LanguageInitializer initializer(*this);
  auto supplier = [] { return VmUtils::createEmptyModule(); };
  // Every module is built against its context's own base module.
  if (!context.isBaseModuleLoaded() && !module::ModuleKeys::isBaseModule(moduleKey.get())) {
    holder.getModuleCache().getOrLoad(baseModuleKey(), holder.getSecurityManager(), holder.getModuleResolver(),
                                      supplier, initializer, nullptr);
  }
  return holder.getModuleCache().getOrLoad(moduleKey, holder.getSecurityManager(), holder.getModuleResolver(),
                                           supplier, initializer, importNode);
}

void VmLanguage::initializeModule(const std::shared_ptr<module::ModuleKey>& moduleKey,
                                  const std::shared_ptr<module::ResolvedModuleKey>& resolvedModuleKey, ModuleResolver&, const Ref<Source>& source, VmTyped* emptyModule,
                                  const ast::VylNode* importNode) {
  VmContext& context = VmContext::get();
  ContextServices& services = context.getServices();
  services.registerModule(moduleKey, resolvedModuleKey);
  bool isBase = module::ModuleKeys::isBaseModule(moduleKey.get());
  std::optional<BaseModuleBuild> baseBuild;
  if (isBase) baseBuild.emplace(context.baseModule(), emptyModule);

  std::u16string_view text = source->text();
  ast::ModuleNode* moduleNode;
  try {
    // A standard-library module's tree is parsed once per process and shared; any other
    // module is parsed for this load.
    std::optional<parser::syntax::SyntaxTree<parser::syntax::Module>> ownTree;
    const parser::syntax::Module* root;
    const StandardLibrarySources::Module* shared = nullptr;
    if (dynamic_cast<module::ModuleKeys::StandardLibrary*>(moduleKey.get()))
      shared = StandardLibrarySources::get(moduleKey->getUri().schemeSpecificPart());
    // Compared as bytes: the text is long, and this runs on every load of a standard module.
    if (shared && shared->text.size() == text.size() &&
        (shared->text.data() == text.data() ||
         std::memcmp(shared->text.data(), text.data(), text.size() * sizeof(char16_t)) == 0)) {
      if (shared->parseError) std::rethrow_exception(shared->parseError);
      root = &shared->tree->root();
    } else {
      ownTree.emplace(parser::Parser::parseModule(text));
      root = &ownTree->root();
    }
    auto builder = ast::builder::AstBuilder::create(
        source, *root,
        ast::builder::ModuleKeyInfo{moduleKey->getUri().toString(), resolvedModuleKey->getUri().toString(),
                                    moduleKey->isStandardLibrary()},
        &services);
    builder->moduleInfo()->initModuleKeys(moduleKey, resolvedModuleKey);
    builder->setTreeOutlivesNodes(!ownTree);
    moduleNode = builder->visitModule(*root);
  } catch (const parser::ParserError& e) {
    std::string moduleName = util::IoUtils::inferModuleName(*moduleKey);
    MinVylVersionChecker::check(moduleName, e.partialModule(), importNode, text);
    throw VmUtils::toVmException(e, source, moduleName);
  }
  Value args[2] = {Value::ofHeap(emptyModule), Value::ofHeap(emptyModule)};
  ast::callRoot(moduleNode, args, 2, importNode);
  if (baseBuild) {
    baseBuild->complete();
    context.setBaseModuleLoaded();
  }
  // The standard library ships with the program, so it always meets the running version;
  // checking it would only cost every context the evaluation of its annotations.
  if (!moduleKey->getUri().hasScheme("vyl")) MinVylVersionChecker::check(emptyModule, importNode);
}

}  // namespace vyl::core::runtime
