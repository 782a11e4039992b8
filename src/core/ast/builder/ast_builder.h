// `AstBuilder`: turns the syntax tree of one module (or one expression, or one REPL input) into
// the evaluator's node tree, resolving names through its `SymbolTable` as it goes.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/ast/builder/abstract_ast_builder.h"
#include "core/ast/builder/symbol_table.h"
#include "core/ast/member/object_member.h"
#include "core/ast/type/type_node.h"
#include "core/ast/vyl_node.h"
#include "core/runtime/member_map.h"
#include "core/runtime/module_info.h"
#include "core/runtime/vm_exception.h"

namespace vyl::core::runtime {
class ModuleLoadingServices;
class VmClass;
}  // namespace vyl::core::runtime

namespace vyl::core::ast {
class ModuleNode;
}
namespace vyl::core::ast::member {
class UnresolvedPropertyNode;
class UnresolvedMethodNode;
}  // namespace vyl::core::ast::member

namespace vyl::core::ast::builder {

namespace syntax = parser::syntax;
using member::ObjectMember;
using runtime::Ref;
using type::UnresolvedTypeNode;

// The identity of the module being built, as the builder needs it.
struct ModuleKeyInfo {
  std::string uri;          // the key's (requested) URI
  std::string resolvedUri;  // the URI it was loaded from
  // Whether the key is the standard library's own (`ModuleKey::isStandardLibrary`): only such a
  // module may declare `external` members and type parameters, and `vyl:base` resolves nothing
  // through the base module. A `vyl:` URI alone grants nothing: a benchmark loads text under any
  // URI it names (its own text as "vyl:json", or a library module again past the cache), and
  // that text is an ordinary module.
  bool standardLibraryKey = false;
  bool isStandardLibrary() const { return standardLibraryKey; }
  bool isBaseModule() const { return standardLibraryKey && uri == "vyl:base"; }
};

class AstBuilder final : public AbstractAstBuilder, public std::enable_shared_from_this<AstBuilder> {
 public:
  // Derives the module's `ModuleInfo` from the tree and makes the builder.
  static std::shared_ptr<AstBuilder> create(Ref<runtime::Source> source, const syntax::Module& module,
                                            ModuleKeyInfo moduleKey, runtime::ModuleLoadingServices* services);
  AstBuilder(Ref<runtime::Source> source, Ref<runtime::ModuleInfo> moduleInfo, ModuleKeyInfo moduleKey,
             runtime::ModuleLoadingServices* services);
  ~AstBuilder() override;

  // The process-wide property `org.vyl.testMode` ("true", in any case, turns it on): with it,
  // standard-library methods check their return types.
  static void setTestModeProperty(const std::string& value);
  // The module name a URI implies (the name of an import without alias): its last path
  // segment without the extension.
  static std::string inferModuleName(const std::string& uri);
  static bool isTestMode();

  ModuleNode* visitModule(const syntax::Module& module);
  ExpressionNode* visitExpr(const syntax::Expr& expr);
  UnresolvedTypeNode* visitType(const syntax::Type& type);
  UnresolvedTypeNode* visitTypeAnnotation(const syntax::TypeAnnotation* annotation);
  // The frame descriptor of the current scope (after `visitModule`, the module scope).
  FrameDescriptor buildModuleFrameDescriptor() const;
  // A builder for a build error, reported in the member of the current scope.
  runtime::VmExceptionBuilder exceptionBuilder() const;

  runtime::ModuleInfo* moduleInfo() const { return moduleInfo_.get(); }
  SymbolTable& symbolTable() { return symbolTable_; }

  // The tree outlives the nodes built from it (the standard library's trees are kept for the
  // process): the base module's external class methods are then built on their first use,
  // the builder kept alive by them until the context's nodes go.
  void setTreeOutlivesNodes(bool outlives) { treeOutlivesNodes_ = outlives; }

  // Declarations, also used one by one by the read-eval-print loop.
  Ref<ObjectMember> doVisitImportClause(const syntax::ImportClause& clause);
  Ref<ObjectMember> doVisitClass(const syntax::Class& clazz);
  Ref<ObjectMember> doVisitTypeAlias(const syntax::TypeAlias& typeAlias);
  member::UnresolvedPropertyNode* doVisitClassProperty(const syntax::ClassProperty& property);
  member::UnresolvedMethodNode* doVisitClassMethod(const syntax::ClassMethod& method);

  // ---- the visit operation of each expression, type and generator-body member; the syntax
  // tree's visitor dispatch reaches them through `Dispatcher` ----

  VylNode* visitAmendsExpr(const syntax::Expr::AmendsExpr& e);
  VylNode* visitBinaryOperatorExpr(const syntax::Expr::BinaryOperatorExpr& e);
  VylNode* visitBoolLiteralExpr(const syntax::Expr::BoolLiteralExpr& e);
  VylNode* visitFloatLiteralExpr(const syntax::Expr::FloatLiteralExpr& e);
  VylNode* visitFunctionLiteralExpr(const syntax::Expr::FunctionLiteralExpr& e);
  VylNode* visitIfExpr(const syntax::Expr::IfExpr& e);
  VylNode* visitImportExpr(const syntax::Expr::ImportExpr& e);
  VylNode* visitIntLiteralExpr(const syntax::Expr::IntLiteralExpr& e);
  VylNode* visitLetExpr(const syntax::Expr::LetExpr& e);
  VylNode* visitLogicalNotExpr(const syntax::Expr::LogicalNotExpr& e);
  VylNode* visitModuleExpr(const syntax::Expr::ModuleExpr& e);
  VylNode* visitMultiLineStringLiteralExpr(const syntax::Expr::MultiLineStringLiteralExpr& e);
  VylNode* visitNewExpr(const syntax::Expr::NewExpr& e);
  VylNode* visitNonNullExpr(const syntax::Expr::NonNullExpr& e);
  VylNode* visitNullLiteralExpr(const syntax::Expr::NullLiteralExpr& e);
  VylNode* visitOuterExpr(const syntax::Expr::OuterExpr& e);
  VylNode* visitParenthesizedExpr(const syntax::Expr::ParenthesizedExpr& e);
  VylNode* visitQualifiedAccessExpr(const syntax::Expr::QualifiedAccessExpr& e);
  VylNode* visitReadExpr(const syntax::Expr::ReadExpr& e);
  VylNode* visitSingleLineStringLiteralExpr(const syntax::Expr::SingleLineStringLiteralExpr& e);
  VylNode* visitSubscriptExpr(const syntax::Expr::SubscriptExpr& e);
  VylNode* visitSuperAccessExpr(const syntax::Expr::SuperAccessExpr& e);
  VylNode* visitSuperSubscriptExpr(const syntax::Expr::SuperSubscriptExpr& e);
  VylNode* visitThisExpr(const syntax::Expr::ThisExpr& e);
  VylNode* visitThrowExpr(const syntax::Expr::ThrowExpr& e);
  VylNode* visitTraceExpr(const syntax::Expr::TraceExpr& e);
  VylNode* visitTypeCastExpr(const syntax::Expr::TypeCastExpr& e);
  VylNode* visitTypeCheckExpr(const syntax::Expr::TypeCheckExpr& e);
  VylNode* visitUnaryMinusExpr(const syntax::Expr::UnaryMinusExpr& e);
  VylNode* visitUnqualifiedAccessExpr(const syntax::Expr::UnqualifiedAccessExpr& e);

  VylNode* visitConstrainedType(const syntax::Type::ConstrainedType& t);
  VylNode* visitDeclaredType(const syntax::Type::DeclaredType& t);
  VylNode* visitFunctionType(const syntax::Type::FunctionType& t);
  VylNode* visitModuleType(const syntax::Type::ModuleType& t);
  VylNode* visitNothingType(const syntax::Type::NothingType& t);
  VylNode* visitNullableType(const syntax::Type::NullableType& t);
  VylNode* visitParenthesizedType(const syntax::Type::ParenthesizedType& t);
  VylNode* visitStringConstantType(const syntax::Type::StringConstantType& t);
  VylNode* visitUnionType(const syntax::Type::UnionType& t);
  VylNode* visitUnknownType(const syntax::Type::UnknownType& t);

  // The members of generator bodies: each gives its generator member node.
  VylNode* visitObjectProperty(const syntax::ObjectMember::ObjectProperty& m);
  VylNode* visitObjectMethod(const syntax::ObjectMember::ObjectMethod& m);
  VylNode* visitObjectElement(const syntax::ObjectMember::ObjectElement& m);
  VylNode* visitObjectEntry(const syntax::ObjectMember::ObjectEntry& m);
  VylNode* visitForGenerator(const syntax::ObjectMember::ForGenerator& m);
  VylNode* visitWhenGenerator(const syntax::ObjectMember::WhenGenerator& m);
  VylNode* visitObjectSpread(const syntax::ObjectMember::ObjectSpread& m);
  VylNode* visitMemberPredicate(const syntax::ObjectMember::MemberPredicate& m);

 private:
  class Dispatcher;

  using NameSet = std::unordered_set<std::u16string>;
  using SlotVariables = std::vector<FrameSlotVariable>;
  struct ParameterFrame {
    std::shared_ptr<FrameDescriptorBuilder> builder;
    SlotVariables variables;
  };

  [[noreturn]] VylNode* unexpected(const syntax::Node& node) const;
  VylNode* dispatch(const syntax::Node& node);
  [[noreturn]] void fail(const std::string& key, std::vector<runtime::MessageArgument> args,
                         const SourceSection& section) const;
  SymbolTable::Scope& scope() { return symbolTable_.currentScope(); }
  std::string identifierText(const syntax::Identifier* identifier) const;
  std::u16string identifierName(const syntax::Identifier* identifier) const;
  ExpressionNode* expr(const syntax::Expr* e) { return visitExpr(*e); }

  // Module building.
  void registerModuleScopeNames(const syntax::Module& module, const std::vector<Ref<ObjectMember>>& imports);
  Ref<runtime::MemberMap> doVisitModuleProperties(const std::vector<Ref<ObjectMember>>& imports,
                                                  const std::vector<const syntax::Class*>& classes,
                                                  const std::vector<const syntax::TypeAlias*>& typeAliases,
                                                  const std::vector<const syntax::ClassProperty*>& properties,
                                                  NameSet& names);
  ExpressionNode* doVisitImport(bool isGlob, const syntax::Node& node, const syntax::StringConstant& importString);
  std::string resolveImport(std::u16string_view text, const syntax::StringConstant& importString);

  // Name resolution and member access.
  ExpressionNode* resolveReadVariable(const syntax::Expr::UnqualifiedAccessExpr& e);
  ExpressionNode* resolvedMethodCall(const syntax::Expr::UnqualifiedAccessExpr& e, const syntax::ArgumentList& args);
  ExpressionNode* doVisitPropertyInvocationExpr(const syntax::Expr::QualifiedAccessExpr& e);
  ExpressionNode* doVisitMethodAccessExpr(const syntax::Expr::QualifiedAccessExpr& e);
  bool lexicalNeedsConst(bool isModuleScope, bool declaredInConstValue);
  bool implicitThisNeedsConst();
  ExpressionNode* implicitThisReceiver();
  ExpressionNode* resolveBaseModuleClass(const runtime::Identifier* className, runtime::VmClass* clazz);
  // The base module's object (null while the base module itself is built).
  runtime::VmTyped* baseModuleObject() const;
  const SymbolTable::Scope* getParentLexicalScope();

  // Classes, members, modifiers, annotations and parameters.
  int32_t doVisitModifiers(syntax::NodeList<syntax::Modifier> modifiers, int32_t allowed, const std::string& key);
  static int32_t toModifier(const syntax::Modifier& modifier);
  static bool hasLocalModifier(syntax::NodeList<syntax::Modifier> modifiers);
  void registerClassScopeNames(SymbolTable::Scope& scope, const std::vector<const syntax::ClassProperty*>& properties,
                               const std::vector<const syntax::ClassMethod*>& methods);
  std::vector<member::UnresolvedPropertyNode*> doVisitClassProperties(
      const std::vector<const syntax::ClassProperty*>& properties, NameSet& names);
  std::vector<member::UnresolvedMethodNode*> doVisitMethodDefs(const std::vector<const syntax::ClassMethod*>& methods);
  // A class body's property and method nodes, its names already in the class scope.
  void doVisitClassMembers(const std::vector<const syntax::ClassProperty*>& properties,
                           const std::vector<const syntax::ClassMethod*>& methods,
                           std::vector<member::UnresolvedPropertyNode*>& propertyNodes,
                           std::vector<member::UnresolvedMethodNode*>& methodNodes);
  void checkDuplicateMember(const runtime::Identifier* name, const SourceSection& headerSection, NameSet& names);
  void addProperty(runtime::MemberMap& members, const Ref<ObjectMember>& member);
  std::vector<ExpressionNode*> doVisitAnnotations(syntax::NodeList<syntax::Annotation> annotations,
                                                  const runtime::Identifier* memberName);
  ExpressionNode* visitAnnotation(const syntax::Annotation& annotation, const runtime::Identifier* memberName);
  ParameterFrame createFrameDescriptorBuilderAndSlotVariables(const syntax::ParameterList* parameters);
  std::optional<ParameterFrame> createFrameDescriptorBuilderAndSlotVariables(const syntax::ObjectBody& body);
  SlotVariables getSlotVariables(syntax::NodeList<syntax::Parameter> parameters, FrameDescriptorBuilder& builder);
  std::vector<UnresolvedTypeNode*> doVisitParameterTypes(syntax::NodeList<syntax::Parameter> parameters);
  static std::u16string remove_(std::u16string_view text);

  // Object bodies and members.
  ExpressionNode* doVisitObjectBody(syntax::NodeList<syntax::ObjectBody> bodies, ExpressionNode* parentNode);
  ExpressionNode* doVisitObjectBody(const syntax::ObjectBody& body, ExpressionNode* parentNode);
  Ref<ObjectMember> doVisitObjectProperty(const syntax::ObjectMember::ObjectProperty& property);
  Ref<ObjectMember> doVisitObjectProperty(const syntax::Node& node, syntax::NodeList<syntax::Modifier> modifiers,
                                          const syntax::Identifier* identifier,
                                          const syntax::TypeAnnotation* typeAnnotation, const syntax::Expr* value,
                                          syntax::NodeList<syntax::ObjectBody> bodies);
  Ref<ObjectMember> doVisitObjectMethod(const syntax::ObjectMember::ObjectMethod& method);
  Ref<ObjectMember> doVisitObjectMethod(const syntax::Node& node, syntax::NodeList<syntax::Modifier> modifiers,
                                        parser::Span headerSpan, const syntax::Identifier* identifier,
                                        const syntax::ParameterList* parameters,
                                        const syntax::TypeParameterList* typeParameters, const syntax::Expr* body,
                                        const syntax::TypeAnnotation* returnType, bool isModuleMethod);
  Ref<ObjectMember> doVisitObjectElement(const syntax::ObjectMember::ObjectElement& element);
  std::pair<ExpressionNode*, Ref<ObjectMember>> doVisitObjectEntry(const syntax::ObjectMember::ObjectEntry& entry);
  Ref<ObjectMember> doVisitObjectEntryBody(const SourceSection& section, ExpressionNode* keyNode,
                                           const syntax::Expr* value, syntax::NodeList<syntax::ObjectBody> bodies);
  void addConstantEntries(runtime::MemberMap& members, const std::vector<ExpressionNode*>& keyNodes,
                          const std::vector<Ref<ObjectMember>>& values);
  void addObjectNamesToScope(SymbolTable::Scope& scope, const syntax::ObjectBody& body);
  void checkSpaceSeparatedObjectMembers(const syntax::ObjectBody& body);
  runtime::VmException missingLocalPropertyValue(const syntax::TypeAnnotation* typeAnnotation,
                                                 const syntax::Identifier* name);
  // The generator member node of any member of a generator body.
  VylNode* visitObjectMember(const syntax::ObjectMember& member);

  // Generators and member predicates.
  // `firstGenerator`: the index of the body's first `for`, `when`, spread or member predicate.
  ExpressionNode* doVisitGeneratorObjectBody(const syntax::ObjectBody& body, ExpressionNode* parentNode,
                                             std::vector<UnresolvedTypeNode*> parameterTypes, size_t firstGenerator);
  std::vector<VylNode*> doVisitGeneratorMemberNodes(syntax::NodeList<syntax::ObjectMember> members);
  std::vector<VylNode*> doVisitForWhenBody(const syntax::ObjectBody& body);
  void checkNotInsideForGenerator(const syntax::Node& member, const std::string& errorKey);

  // Operators and control expressions.
  bool needsConst(const ExpressionNode* receiver);
  std::optional<FrameSlotVariable> makeBinding(const syntax::Parameter* parameter);
  ExpressionNode* getExprWithinCustomThis(SymbolTable::Scope& customThisScope, ExpressionNode* node);

  // Literals.
  ExpressionNode* doVisitStringPart(const syntax::StringPart& part, parser::Span span);
  std::vector<ExpressionNode*> visitArgumentList(const syntax::ArgumentList& arguments);
  std::pair<std::vector<ExpressionNode*>, bool> createCollectionArgumentNodes(const syntax::ArgumentList& arguments);
  std::pair<std::vector<ExpressionNode*>, bool> createCollectionArgumentBytesNodes(
      const syntax::ArgumentList& arguments);
  ExpressionNode* doVisitCollectionLiteral(int kind, const syntax::Node& call, const syntax::ArgumentList& arguments);

  // The class whose body is being built, as a deferred method needs it to enter its scope again.
  struct ClassDeclaration {
    const syntax::Class* syntax;
    const runtime::Identifier* name;
    int32_t modifiers;
    std::vector<std::shared_ptr<TypeParameter>> typeParameters;
  };
  // Makes `declaration` (null: none) the class being built until the guard ends.
  class CurrentClassScope {
   public:
    CurrentClassScope(AstBuilder& builder, std::shared_ptr<const ClassDeclaration> declaration)
        : builder_(builder), outer_(std::move(builder.currentClass_)) {
      builder.currentClass_ = std::move(declaration);
    }
    ~CurrentClassScope() { builder_.currentClass_ = std::move(outer_); }
    CurrentClassScope(const CurrentClassScope&) = delete;
    CurrentClassScope& operator=(const CurrentClassScope&) = delete;

   private:
    AstBuilder& builder_;
    std::shared_ptr<const ClassDeclaration> outer_;
  };
  // Runs `build` in `declaration`'s class scope again, as its body had it (its members' names
  // declared), for a part of the base module built after the module; `what` names that part in
  // the error raised when another declaration is being built at the time.
  template <class Fn>
  auto reenterClass(const ClassDeclaration& declaration, const char* what, Fn&& build);
  bool canDeferMethod(const syntax::ClassMethod& method, int32_t modifiers);
  // Builds a base-module class body's member nodes when the class is first used.
  std::function<void(std::vector<member::UnresolvedPropertyNode*>&, std::vector<member::UnresolvedMethodNode*>&)>
  deferredClassBody(std::shared_ptr<const ClassDeclaration> declaration);
  member::UnresolvedMethodNode* deferClassMethod(const syntax::ClassMethod& method, SourceSection headerSection,
                                                 std::vector<std::shared_ptr<TypeParameter>> typeParameters,
                                                 int32_t modifiers, const runtime::Identifier* id);

  // Types.
  ExpressionNode* doVisitTypeName(const syntax::QualifiedIdentifier& name);
  std::vector<std::shared_ptr<TypeParameter>> visitTypeParameterList(const syntax::TypeParameterList* list);

  // `new`.
  ExpressionNode* doVisitNewExprWithExplicitParent(const syntax::Expr::NewExpr& e, const syntax::Type& type);
  ExpressionNode* doVisitNewExprWithInferredParent(const syntax::Expr::NewExpr& e);

  std::unique_ptr<Dispatcher> dispatcher_;
  Ref<runtime::ModuleInfo> moduleInfo_;
  ModuleKeyInfo moduleKey_;
  runtime::ModuleLoadingServices* services_;
  bool isBaseModule_;
  bool isStdLibModule_;
  SymbolTable symbolTable_;
  bool isMethodReturnTypeChecked_;
  bool treeOutlivesNodes_ = false;
  std::shared_ptr<const ClassDeclaration> currentClass_;  // while a class body is built
};

}  // namespace vyl::core::ast::builder
