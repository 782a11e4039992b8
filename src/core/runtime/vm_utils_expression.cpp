// Evaluating expression text against a module: the synthetic module that declares the module's locals, and the evaluation.
#include "core/ast/builder/ast_builder.h"
#include "core/ast/builder/symbol_table.h"
#include "core/ast/member/class_member.h"
#include "core/ast/member/vm_modifier.h"
#include "core/ast/node_arena.h"
#include "core/ast/vyl_root_node.h"
#include "core/module/module_keys.h"
#include "core/runtime/context_services.h"
#include "core/runtime/module_info.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_context.h"
#include "core/runtime/vm_string.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"
#include "core/security_manager.h"
#include "parser/lexer.h"
#include "parser/parser.h"

namespace vyl::core::runtime {

namespace syntax = parser::syntax;

namespace {

constexpr std::u16string_view kExpressionName = u"THE REPL TEXT EXPR";
constexpr std::u16string_view kExpressionProperty = u"`THE REPL TEXT EXPR` = ";
constexpr std::string_view kSyntheticUri = "repl:text";

// Whether the module's local property `local` is declared to an input's synthetic module (by a
// placeholder or to its builder): not when a later declaration has taken its name over
// (`hiddenLocals`), when its name cannot be written, or when the input declares that name itself.
bool declaresLocal(const Identifier* local, std::u16string_view declaredName,
                   const std::unordered_set<const Identifier*>* hiddenLocals) {
  if (hiddenLocals && hiddenLocals->contains(local)) return false;
  std::u16string_view name = local->name();
  return parser::Lexer::isQuotableIdentifier(name) && (declaredName.empty() || name != declaredName);
}

// The node of the parsed first part that stands for the input.
const syntax::Node* inputNode(const syntax::Node& given, const syntax::Module& parsed) {
  auto first = [](const auto& list) -> const syntax::Node* { return list.empty() ? nullptr : list.front(); };
  if (given.is<syntax::Expr>()) {
    auto properties = parsed.getProperties();
    return properties.empty() ? nullptr : properties.front()->getExpr();
  }
  if (given.is<syntax::ImportClause>()) return first(parsed.getImports());
  if (given.is<syntax::ClassProperty>()) return first(parsed.getProperties());
  if (given.is<syntax::Class>()) return first(parsed.getClasses());
  if (given.is<syntax::TypeAlias>()) return first(parsed.getTypeAliases());
  if (given.is<syntax::ClassMethod>()) return first(parsed.getMethods());
  return &given;
}

}  // namespace

VmUtils::SyntheticModuleText VmUtils::buildSyntheticModuleText(const syntax::Node& node, VmTyped* module,
                                                                std::u16string_view text,
                                                                std::u16string_view declaredName,
                                                                const std::unordered_set<const Identifier*>* hiddenLocals) {
  SyntheticModuleText result;
  if (node.is<syntax::ModuleDecl>()) {  // a module header needs no wrapping
    result.text = std::make_unique<std::u16string>(text);
    result.node = &node;
    return result;
  }
  auto synthetic = std::make_unique<std::u16string>();
  if (node.is<syntax::Expr>()) synthetic->append(kExpressionProperty);
  synthetic->append(node.Node::text(text));
  *synthetic += u'\n';
  size_t firstPartLength = synthetic->size();
  // Only the names matter, so every local member becomes an `Undefined()` placeholder; names
  // that need backquotes (an import of "my-lib.vyl" is the local `my-lib`) get them, and a
  // name that cannot be written at all could not be referenced either.
  // An expression declares the synthetic property, so a local of that name gets no placeholder
  // either: the two would clash and fail every expression.
  if (node.is<syntax::Expr>()) declaredName = kExpressionName;
  result.declaredName = declaredName;
  MemberMap* members = module ? module->getMembers() : nullptr;
  if (members && members->mayHaveLocals()) {
    for (const auto& entry : *members) {
      if (!entry.value->isLocal() || !entry.key.isProperty()) continue;
      if (!declaresLocal(entry.key.identifier(), declaredName, hiddenLocals)) continue;
      synthetic->append(u"local ");
      synthetic->append(parser::Lexer::maybeQuoteIdentifier(entry.key.identifier()->name()));
      synthetic->append(u" = Undefined()\n\n");
    }
  }
  // The first part alone is parsed; its spans index the whole text, which only grows after it.
  auto tree = std::make_unique<syntax::SyntaxTree<syntax::Module>>(
      parser::Parser::parseModule(std::u16string_view(*synthetic).substr(0, firstPartLength)));
  result.node = inputNode(node, tree->root());
  if (!result.node) throw VmExceptionBuilder().bug("The synthetic module lost its input.").build();
  result.text = std::move(synthetic);
  result.tree = std::move(tree);
  return result;
}

void VmUtils::declareModuleLocals(ast::builder::AstBuilder& builder, VmTyped* module,
                                  std::u16string_view declaredName,
                                  const std::unordered_set<const Identifier*>* hiddenLocals,
                                  std::function<void(const Identifier*)> reachLocal) {
  using Member = ast::builder::SymbolTable::Member;
  builder.symbolTable().currentScope().addPropertySource(
      [module, declaredName = std::u16string(declaredName), hiddenLocals,
       reachLocal = std::move(reachLocal)](std::u16string_view name) -> Member {
        MemberMap* members = module->getMembers();
        if (!members || (!reachLocal && !members->mayHaveLocals())) return {};
        const Identifier* local = Identifier::property(name, true);
        if (!declaresLocal(local, declaredName, hiddenLocals)) return {};
        if (reachLocal) reachLocal(local);
        ast::member::ObjectMember* member = members->get(MemberKey(local));
        if (!member || !member->isLocal()) return {};
        return {local, ast::member::VmModifier::LOCAL};
      });
}

VmUtils::SyntheticModuleBuild VmUtils::buildSyntheticModule(
    const util::Uri& uri, const std::u16string& text, Ref<ModuleInfo> moduleInfo, SecurityManager& securityManager,
    const std::function<void(ast::builder::AstBuilder&)>& beforeVisit) {
  std::string uriText = uri.toString();
  auto key = std::make_shared<module::ModuleKeys::Synthetic>(uri, utf16ToUtf8(text));
  std::shared_ptr<module::ResolvedModuleKey> resolvedKey;
  try {
    resolvedKey = key->resolve(securityManager);
  } catch (const SecurityManagerException& e) {
    throw VmExceptionBuilder().withCause(std::current_exception(), e.what()).build();
  }
  SyntheticModuleBuild build;
  build.source = loadSource(*resolvedKey);
  ContextServices& services = VmContext::get().getServices();
  services.registerModule(key, resolvedKey);
  if (!moduleInfo) {
    SourceSection whole(build.source.get(), 0, static_cast<int32_t>(build.source->text().size()));
    moduleInfo = makeRef<ModuleInfo>(SourceSection::unavailable(), whole, std::vector<SourceSection>{}, uriText,
                                     uriText, false);
    moduleInfo->initModuleKeys(key, resolvedKey);
  }
  build.builder = std::make_unique<ast::builder::AstBuilder>(
      build.source, std::move(moduleInfo), ast::builder::ModuleKeyInfo{uriText, uriText}, &services);
  try {
    build.tree = std::make_unique<parser::syntax::SyntaxTree<parser::syntax::Module>>(
        parser::Parser::parseModule(build.source->text()));
  } catch (const parser::ParserError& e) {
    throw toVmException(e, build.source, uriText);
  }
  if (beforeVisit) beforeVisit(*build.builder);
  // Entering the whole module declares its members (an expression's placeholders for the
  // locals around it) in the builder's scope.
  build.builder->visitModule(build.tree->root());
  return build;
}

void VmUtils::declareModuleNames(ast::builder::AstBuilder& builder, VmTyped* module,
                                 std::function<bool(const Identifier*, bool)> declaredBelow,
                                 std::function<void(const Identifier*)> reachLocalMethod) {
  using Member = ast::builder::SymbolTable::Member;
  ast::builder::SymbolTable::Scope& scope = builder.symbolTable().currentScope();
  // The module's regular properties and its methods are found by name when the input reads
  // one: declaring each of them here would cost every input the whole table, which grows with
  // each definition.
  scope.addPropertySource([module, declaredBelow](std::u16string_view name) -> Member {
    const Identifier* shared = Identifier::find(name);
    if (!shared) return {};
    MemberMap* members = module->getMembers();
    ast::member::ObjectMember* member = members ? members->get(MemberKey(shared)) : nullptr;
    if ((member && !member->isLocal()) || (declaredBelow && declaredBelow(shared, false))) return {shared, 0};
    return {};
  });
  scope.addMethodSource([module, declaredBelow, reachLocalMethod = std::move(reachLocalMethod)](
                            std::u16string_view name) -> Member {
    const Identifier* shared = Identifier::find(name);
    if (VmClass* clazz = module->getVmClass()) {
      // A local method is called on the class that declares it, so only the module's own are
      // reached. A module does not declare a local and a regular method of one name, except a
      // REPL layer whose regular method a local declared after it has taken over.
      const Identifier* localName = Identifier::method(name, true);
      if (reachLocalMethod) reachLocalMethod(localName);
      const VmClass::MethodTable& methods = clazz->getDeclaredMethods();
      int64_t regular = shared ? methods.indexOf(MemberKey(shared)) : -1;
      int64_t local = methods.indexOf(MemberKey(localName));
      int64_t first = local >= 0 ? local : regular;
      if (first >= 0) {
        const ast::member::ClassMethod& method = *methods.at(static_cast<size_t>(first)).value;
        return {method.getName(), method.isLocal() ? ast::member::VmModifier::LOCAL : 0};
      }
    }
    if (shared && declaredBelow && declaredBelow(shared, true)) return {shared, 0};
    return {};
  });
  scope.setClosed(false);
}

Value VmUtils::evaluateExpression(VmTyped* module, std::u16string_view expression, SecurityManager& securityManager,
                                  ModuleResolver& moduleResolver, ast::NodeArena* nodes) {
  static const util::Uri syntheticUri = util::Uri::parse(kSyntheticUri);
  std::optional<syntax::SyntaxTree<syntax::Expr>> expressionTree;
  try {
    expressionTree.emplace(parser::Parser::parseExpressionInput(expression));
  } catch (const parser::ParserError& e) {
    throw toVmException(e, expression, std::string(kSyntheticUri), "");
  }
  SyntheticModuleText synthetic = buildSyntheticModuleText(expressionTree->root(), module, expression);

  VmContext& context = VmContext::get();
  // The builder resolves the expression's imports through the context's services, which use the
  // context's resolver; another resolver would silently go unused.
  if (&moduleResolver != &context.getHolder().getModuleResolver()) {
    throw VmExceptionBuilder()
        .bug("evaluateExpression: a module resolver other than the current context's is not supported.")
        .build();
  }
  try {
    ast::SimpleRootNode* root = nullptr;
    {
      std::optional<ast::NodeArena::Scope> ownNodes;
      if (nodes) ownNodes.emplace(nodes);
      SyntheticModuleBuild build = buildSyntheticModule(syntheticUri, *synthetic.text, nullptr, securityManager);
      ast::builder::AstBuilder& builder = *build.builder;
      declareModuleNames(builder, module);
      ast::ExpressionNode* body = builder.visitExpr(*static_cast<const syntax::Expr*>(synthetic.node));
      root = ast::makeNode<ast::SimpleRootNode>(builder.buildModuleFrameDescriptor(), body->getSourceSection(), "",
                                                body);
    }
    Value args[2] = {Value::ofHeap(module), Value::ofHeap(module)};
    return ast::callRoot(root, args, 2, nullptr);
  } catch (VmException& e) {
    // The report shows the expression as written, not as the property that wraps it, as the
    // REPL's reports do; that holds for errors of building it (a relative import, a duplicate
    // member) as well as for errors of running it.
    e.setForExpressionInput();
    throw;
  }
}

}  // namespace vyl::core::runtime
