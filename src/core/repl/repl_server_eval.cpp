// The REPL server's `Eval` path: each top-level node of an input is built against the REPL module, then installed or evaluated.
#include "core/ast/builder/ast_builder.h"
#include "core/ast/builder/symbol_table.h"
#include "core/ast/member/class_member.h"
#include "core/ast/member/class_nodes.h"
#include "core/ast/member/vm_modifier.h"
#include "core/ast/node_arena.h"
#include "core/ast/repl/resolve_class_member_node.h"
#include "core/ast/vyl_root_node.h"
#include "core/repl/repl_server.h"
#include "core/runtime/module_info.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_context.h"
#include "core/runtime/vm_string.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"
#include "core/runtime/vm_value.h"
#include "core/runtime/vm_value_renderer.h"
#include "core/util/ansi_string_builder.h"
#include "core/util/syntax_highlighter.h"
#include "parser/parser.h"
#include "parser/parser_error.h"

namespace vyl::core::repl {

namespace syntax = parser::syntax;
using runtime::MemberKey;
using runtime::Ref;
using runtime::Value;
using runtime::VmExceptionBuilder;
using runtime::VmClass;
using runtime::VmTyped;
using runtime::VmUtils;

namespace {

// The name of the module member a declaration defines: an import, class, type alias or
// property; empty for anything else.
std::u16string declaredPropertyName(const syntax::Node& node) {
  const syntax::Identifier* name = nullptr;
  if (const auto* clause = node.as<syntax::ImportClause>()) {
    if (!clause->getAlias()) {
      std::string uri = runtime::utf16ToUtf8(clause->getImportStr()->getString());
      try {
        return runtime::utf8ToUtf16(ast::builder::AstBuilder::inferModuleName(uri));
      } catch (const util::UriSyntaxException&) {
        // A text that is no URI as it stands: a relative path such as "a b.vyl", which the REPL
        // module cannot import, or "x:a b". Building the import reports it.
        return {};
      } catch (const std::invalid_argument&) {
        return {};  // and a `jar:` URI that names no entry
      }
    }
    name = clause->getAlias();
  } else if (const auto* clazz = node.as<syntax::Class>()) {
    name = clazz->getName();
  } else if (const auto* alias = node.as<syntax::TypeAlias>()) {
    name = alias->getName();
  } else if (const auto* property = node.as<syntax::ClassProperty>()) {
    name = property->getName();
  }
  return name ? std::u16string(syntax::Identifier::removeBackticks(name->getValue())) : std::u16string();
}

}  // namespace

ReplResponses ReplServer::handleEval(const ReplRequest::Eval& request) {
  std::vector<ResultItem> results =
      evaluate(request.id(), runtime::utf8ToUtf16(request.text()), request.evalDefinitions(), request.forceResults());
  ReplResponses responses;
  responses.reserve(results.size());
  for (ResultItem& item : results) {
    if (item.response) {
      responses.push_back(std::move(item.response));
      continue;
    }
    // Rendering reads members on demand, so a member that fails does so here: that is an
    // error in the user's input, reported like any other, not a failure of the server.
    try {
      responses.push_back(std::make_shared<ReplResponse::EvalSuccess>(render(item.value)));
    } catch (runtime::VmException& e) {
      responses.push_back(std::make_shared<ReplResponse::EvalError>(renderError(e)));
    }
  }
  // The results are rendered: nothing of this request reads the layers it left any more.
  results.clear();
  dropValuesOfLayersLeft();
  return responses;
}

std::vector<ReplServer::ResultItem> ReplServer::evaluate(const std::string& requestId, const std::u16string& text,
                                                         bool evalDefinitions, bool forceResults) {
  std::string uriText = "repl:" + requestId;
  util::Uri syntheticUri = util::Uri::parse(uriText);
  std::optional<syntax::SyntaxTree<syntax::ReplInput>> input;
  try {
    input.emplace(parser::Parser::parseReplInput(text));
  } catch (const parser::ParserError& e) {
    runtime::VmException error = VmUtils::toVmException(e, text, uriText, uriText);
    return {ResultItem{Value(), std::make_shared<ReplResponse::EvalError>(errorRenderer_.render(error))}};
  }
  std::vector<ResultItem> results;
  for (const syntax::Node* node : input->root().children()) {
    handleNode(results, syntheticUri, *node, text, evalDefinitions, forceResults);
  }
  return results;
}

void ReplServer::handleNode(std::vector<ResultItem>& results, const util::Uri& syntheticUri, const syntax::Node& node,
                            const std::u16string& text, bool evalDefinitions, bool forceResults) {
  const std::string uriText = syntheticUri.toString();
  localsRead_.clear();
  localMethodsRead_.clear();
  try {
    VmUtils::SyntheticModuleText synthetic;
    const std::u16string declaredName = declaredPropertyName(node);
    try {
      // No placeholders for the earlier locals: a session may hold thousands, and the input
      // reads a few. They are declared to the builder by name instead, as it asks for them.
      synthetic = VmUtils::buildSyntheticModuleText(node, nullptr, text, declaredName);
    } catch (const parser::ParserError& e) {
      throw VmUtils::toVmException(e, text, uriText, uriText);
    }
    // The nodes built belong to the REPL module, so they share its record. Building the whole
    // synthetic module declares the earlier locals and reports its errors.
    VmTyped* module = replModule_.get();
    VmUtils::SyntheticModuleBuild build = VmUtils::buildSyntheticModule(
        syntheticUri, *synthetic.text, Ref<runtime::ModuleInfo>(module->getModuleInfo()), *securityManager_,
        [&](ast::builder::AstBuilder& builder) {
          if (synthetic.tree) {
            VmUtils::declareModuleLocals(builder, module, synthetic.declaredName, &hiddenLocals_,
                                         [this](const runtime::Identifier* local) { reachLocal(local); });
          }
        });
    ast::builder::AstBuilder& builder = *build.builder;
    declareEarlierNames(builder);

    // The node to build comes from the synthetic module's own parse when there is one.
    const syntax::Node& built = *synthetic.node;
    if (built.is<syntax::Expr>()) {
      ast::ExpressionNode* expression = builder.visitExpr(static_cast<const syntax::Expr&>(built));
      // The expression's own slots (a `let` binding, for one) live in the frame of its root.
      evaluateExpr(expression, builder.buildModuleFrameDescriptor(), forceResults, results);
    } else if (built.is<syntax::ImportClause>()) {
      addStaticModuleProperty(builder.doVisitImportClause(static_cast<const syntax::ImportClause&>(built)));
    } else if (built.is<syntax::ClassProperty>()) {
      ast::member::ObjectMember* initializer =
          addModuleProperty(builder.doVisitClassProperty(static_cast<const syntax::ClassProperty&>(built)));
      if (evalDefinitions) evaluateMemberDef(initializer, forceResults, results);
    } else if (built.is<syntax::Class>()) {
      addStaticModuleProperty(builder.doVisitClass(static_cast<const syntax::Class&>(built)));
    } else if (built.is<syntax::TypeAlias>()) {
      addStaticModuleProperty(builder.doVisitTypeAlias(static_cast<const syntax::TypeAlias&>(built)));
    } else if (built.is<syntax::ClassMethod>()) {
      addModuleMethodDef(builder.doVisitClassMethod(static_cast<const syntax::ClassMethod&>(built)));
    } else if (!built.is<syntax::ModuleDecl>()) {
      results.push_back(ResultItem{
          Value(), std::make_shared<ReplResponse::InternalError>(
                       std::make_exception_ptr(std::logic_error("Unexpected parse result")))});
    }
  } catch (runtime::VmException& e) {
    results.push_back(ResultItem{Value(), std::make_shared<ReplResponse::EvalError>(renderError(e))});
  }
}


void ReplServer::declareEarlierNames(ast::builder::AstBuilder& builder) {
  // Each layer's names, the latest first, as a module's own body declares its members; a local
  // method is called on the class that declares it, so only this layer's are reached. Every
  // layer is extended by the next, so a module method is found by name in whichever layer
  // defines it.
  VmUtils::declareModuleNames(
      builder, replModule_.get(),
      [this](const runtime::Identifier* name, bool method) {
        return method ? methodsBelow_.contains(name) : propertiesBelow_.contains(name);
      },
      [this](const runtime::Identifier* local) { reachLocalMethod(local); });
}

Value ReplServer::callWithReplModule(ast::VylRootNode* root) {
  Value args[2] = {Value::ofHeap(replModule_.get()), Value::ofHeap(replModule_.get())};
  return ast::callRoot(root, args, 2, nullptr);
}

void ReplServer::evaluateExpr(ast::ExpressionNode* expression, ast::FrameDescriptor frame, bool forceResults,
                              std::vector<ResultItem>& results) {
  auto* root = ast::makeNode<ast::SimpleRootNode>(std::move(frame), expression->getSourceSection(), "", expression);
  Value value = callWithReplModule(root);
  if (forceResults) runtime::forceValue(value, false);
  results.push_back(ResultItem{std::move(value), nullptr});
}

void ReplServer::evaluateMemberDef(ast::member::ObjectMember* initializer, bool forceResults,
                                   std::vector<ResultItem>& results) {
  Value value;
  if (initializer->getConstantValue().isPresent()) {
    // A constant still meets the property's type (its own or the one it overrides), as when it
    // is read: `x: Int = "s"` must not answer "s".
    VmTyped* module = replModule_.get();
    value = VmUtils::doReadMember(module, module, MemberKey(initializer->getName()), initializer, true, nullptr);
  } else {
    value = callWithReplModule(initializer->getCallTarget());
  }
  if (forceResults) runtime::forceValue(value, false);
  results.push_back(ResultItem{std::move(value), nullptr});
}

Ref<ast::member::ClassMethod> ReplServer::pushLayer(const runtime::Identifier* droppedLocalMethod) {
  // The locals stay reachable: later inputs declare only the locals of the current layer, so the
  // earlier ones would otherwise become unreachable. That holds for local methods too, which a
  // call finds only in the class of the layer it runs in. Each is brought into a later layer
  // when an input reads it there (each layer costs its own members, not the session's locals).
  // The names of the layer's regular members are noted as well, so that an input finds a name
  // of a layer far below without walking the layers.
  for (const auto& entry : *replModule_->getMembers()) {
    if (!entry.key.isProperty()) continue;
    if (entry.value->isLocal()) {
      earlierLocals_[entry.key.identifier()] = entry.value;
    } else {
      propertiesBelow_.insert(entry.key.identifier());
    }
  }
  for (const auto& entry : replModule_->getVmClass()->getDeclaredMethods()) {
    if (entry.value->isLocal()) {
      earlierLocalMethods_[entry.value->getName()] = entry.value;
    } else {
      methodsBelow_.insert(entry.value->getName());
    }
  }
  Ref<ast::member::ClassMethod> dropped;
  if (droppedLocalMethod) {
    auto found = earlierLocalMethods_.find(droppedLocalMethod);
    if (found != earlierLocalMethods_.end()) {
      dropped = std::move(found->second);
      earlierLocalMethods_.erase(found);
    }
  }
  if (!typesDeclared_) layersLeft_.push_back(replModule_);
  replModule_ = createReplModule({}, {}, runtime::MemberMap::create(), replModule_.get());
  // The input that started this layer was built against the layer under it: what it read there
  // is read from this one when the definition runs.
  for (const runtime::Identifier* local : localsRead_) putEarlierLocal(local);
  for (const runtime::Identifier* local : localMethodsRead_) putEarlierLocalMethod(local);
  return dropped;
}

void ReplServer::dropValuesOfLayersLeft() {
  // Later inputs read every member with the current layer as receiver, computed for and cached
  // there, so what a layer left behind cached for itself is read from it no more: a session that
  // redefines an object amended in every layer kept each layer's chain of amended objects, as
  // long as the session, until it ended. Such values are dropped (what still holds one keeps
  // it), except those of `const` members, which later layers read from the layer that declares
  // them, and those of members the layer's class does not name.
  std::vector<std::pair<MemberKey, Value>> kept;
  for (const Ref<VmTyped>& layer : layersLeft_) {
    VmClass* clazz = layer->getVmClass();
    kept.clear();
    for (const auto& entry : layer->getCachedValues()) {
      ast::member::ClassProperty* property = entry.key.isProperty() ? clazz->getProperty(entry.key.identifier()) : nullptr;
      if (!property || property->isConst()) kept.emplace_back(entry.key, entry.value);
    }
    if (kept.size() == layer->getCachedValues().size()) continue;
    layer->clearCachedValues();
    for (auto& [key, value] : kept) layer->setCachedValue(key, std::move(value));
    layer->resetForceLevel();
  }
  layersLeft_.clear();
}

void ReplServer::reachLocal(const runtime::Identifier* local) {
  localsRead_.push_back(local);
  putEarlierLocal(local);
}

void ReplServer::reachLocalMethod(const runtime::Identifier* local) {
  localMethodsRead_.push_back(local);
  putEarlierLocalMethod(local);
}

void ReplServer::putEarlierLocal(const runtime::Identifier* local) { putEarlierLocals(local, false); }

void ReplServer::putEarlierLocalMethod(const runtime::Identifier* local) { putEarlierLocals(local, true); }

void ReplServer::putEarlierLocals(const runtime::Identifier* first, bool firstIsMethod) {
  // A worklist rather than recursion: a session may chain thousands of locals, each reading the
  // one before. A local already in this layer brought what it read when it came.
  std::vector<std::pair<const runtime::Identifier*, bool>> pending{{first, firstIsMethod}};
  runtime::MemberMap* members = replModule_->getMembers();
  VmClass* clazz = replModule_->getVmClass();
  bool loadedBrought = false;
  while (!pending.empty()) {
    auto [local, method] = pending.back();
    pending.pop_back();
    if (method) {
      if (clazz->getDeclaredMethod(local)) continue;
      auto earlier = earlierLocalMethods_.find(local);
      if (earlier == earlierLocalMethods_.end()) continue;
      clazz->addMethod(earlier->second);
    } else {
      MemberKey key(local);
      if (members->contains(key)) continue;
      auto earlier = earlierLocals_.find(local);
      if (earlier == earlierLocals_.end()) continue;
      members->put(key, earlier->second);
    }
    if (!loadedBrought && (method ? loadedLocalMethods_ : loadedLocals_).contains(local)) {
      loadedBrought = true;
      for (const runtime::Identifier* loaded : loadedLocals_) pending.emplace_back(loaded, false);
      for (const runtime::Identifier* loaded : loadedLocalMethods_) pending.emplace_back(loaded, true);
    }
    const auto& reads = method ? readsOfLocalMethods_ : readsOfLocals_;
    auto found = reads.find(local);
    if (found == reads.end()) continue;
    for (const runtime::Identifier* read : found->second.locals) pending.emplace_back(read, false);
    for (const runtime::Identifier* read : found->second.localMethods) pending.emplace_back(read, true);
  }
}

void ReplServer::noteReadsOf(const runtime::Identifier* local, bool method) {
  LocalReads& reads = (method ? readsOfLocalMethods_ : readsOfLocals_)[local];
  reads.locals = localsRead_;
  reads.localMethods = localMethodsRead_;
}

void ReplServer::keepReplaced(const MemberKey& key) {
  if (ast::member::ObjectMember* old = replModule_->getMembers()->get(key)) {
    replacedDefinitions_.emplace_back(old);
    if (const runtime::Identifier* name = key.identifier()) {
      if (ast::member::ClassProperty* property = replModule_->getVmClass()->getDeclaredProperty(name)) {
        replacedDefinitions_.emplace_back(property);
      }
    }
  }
}

void ReplServer::takeName(const runtime::Identifier* name, bool isLocal) {
  // Values read through the local keep what they read; what later inputs name is the declaration.
  const runtime::Identifier* local = runtime::Identifier::property(name->name(), true);
  if (isLocal) {
    hiddenLocals_.erase(local);
  } else if (replModule_->getMembers()->contains(MemberKey(local)) || earlierLocals_.contains(local)) {
    hiddenLocals_.insert(local);
  }
}

ast::member::ObjectMember* ReplServer::addModuleProperty(ast::member::UnresolvedPropertyNode* property) {
  const runtime::Identifier* name = property->name();
  // A value of the name already cached here (read from an earlier layer) would hide the new
  // definition, and so would everything computed from it: such a name starts a layer too.
  MemberKey key(name);
  if (!property->isLocal() && (replModule_->getMembers()->contains(key) || replModule_->hasCachedValue(key))) {
    pushLayer();
  }
  auto* resolve = ast::makeNode<ast::repl::ResolveClassMemberNode>(property, Ref<runtime::VmClass>(replModule_->getVmClass()));
  Value resolved = callWithReplModule(resolve);
  // Only a definition that stands takes the name: one refused (a const overridden without
  // `const`) leaves a local of the name as later inputs read it.
  takeName(name, property->isLocal());
  Ref<ast::member::ClassProperty> classProperty(static_cast<ast::member::ClassProperty*>(resolved.heap()));
  ast::member::ObjectMember* initializer = classProperty->getInitializer();
  if (property->isLocal()) noteReadsOf(initializer->getName(), false);
  keepReplaced(MemberKey(initializer->getName()));
  replModule_->getVmClass()->addProperty(std::move(classProperty));
  // A module forced before has not forced this member.
  replModule_->resetForceLevel();
  return initializer;
}

void ReplServer::addModuleMethodDef(ast::member::UnresolvedMethodNode* method) {
  // An inherited method of the name starts a layer as well: values cached in this layer may have
  // called the old one.
  // A local method of the name gives way to the new one: it stays in the layer it was declared
  // in, for what was built on it, but later inputs call the new one.
  VmClass* clazz = replModule_->getVmClass();
  const runtime::Identifier* localOfName = runtime::Identifier::method(method->name()->name(), true);
  bool takesOverALocal =
      !method->isLocal() && (clazz->getDeclaredMethod(localOfName) || earlierLocalMethods_.contains(localOfName));
  Ref<ast::member::ClassMethod> droppedLocal;
  if (takesOverALocal || (!method->isLocal() && clazz->getMethod(method->name()))) {
    droppedLocal = pushLayer(takesOverALocal ? localOfName : nullptr);
  }
  auto* resolve = ast::makeNode<ast::repl::ResolveClassMemberNode>(method, Ref<runtime::VmClass>(replModule_->getVmClass()));
  Value resolved;
  try {
    resolved = callWithReplModule(resolve);
  } catch (...) {
    // A definition refused when it is resolved (a type not found) takes no name over: the local
    // method it was to replace stays what later inputs call, as a local property does.
    if (droppedLocal) earlierLocalMethods_[localOfName] = std::move(droppedLocal);
    throw;
  }
  Ref<ast::member::ClassMethod> resolvedMethod(static_cast<ast::member::ClassMethod*>(resolved.heap()));
  if (method->isLocal()) noteReadsOf(resolvedMethod->getName(), true);
  replModule_->getVmClass()->addMethod(std::move(resolvedMethod));
}

void ReplServer::addStaticModuleProperty(const Ref<ast::member::ObjectMember>& member) {
  MemberKey key(member->getName());
  // An import is a local: it takes its name back from a declaration that had taken it over.
  if (member->isLocal() && member->getName()) takeName(member->getName(), true);
  if (member->isClass() || member->isTypeAlias()) typesDeclared_ = true;
  runtime::MemberMap* members = replModule_->getVmClass()->prototype()->getMembers();
  keepReplaced(key);
  // A replaced import, class or type alias must not keep answering its old value, which this
  // layer may have cached also when the old definition stood in an earlier layer.
  if (replModule_->hasCachedValue(key)) replModule_->clearCachedValues();
  members->put(key, member);
  replModule_->resetForceLevel();
}

std::string ReplServer::render(const Value& value) {
  util::AnsiStringBuilder out(color_);
  std::u16string text = runtime::VmValueRenderer::multiLine(runtime::VmValueRenderer::kNoLimit).render(value);
  // A result reaches a terminal: a string's controls (an escape sequence read from a file)
  // show as visible characters instead of acting on it, as in error reports.
  runtime::VmValueRenderer::showControls(text, true);
  util::SyntaxHighlighter::writeTo(out, text);
  return out.toString();
}

std::string ReplServer::renderError(runtime::VmException& error) {
  error.setForExpressionInput();
  return errorRenderer_.render(error);
}

}  // namespace vyl::core::repl
