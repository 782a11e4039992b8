// The syntax tree's visitor dispatch into the AST builder, and the builder's set-up.
#include "core/ast/builder/ast_builder.h"
#include "core/ast/builder/pending_nodes.h"
#include "parser/syntax/parser_visitor.h"

namespace vyl::core::ast::builder {

// Each node kind the builder builds through `accept` goes to the builder's operation of the same
// name; any other kind reached that way is a fault of the builder.
class AstBuilder::Dispatcher final : public syntax::BaseParserVisitor<VylNode*> {
 public:
  // Runs while the builder's own members are still being initialized, so it may only store the
  // reference and must not call the builder.
  explicit Dispatcher(AstBuilder& builder) : builder_(builder) {}

  // Null means that no node was produced; aggregateResult passes over it.
  VylNode* defaultResult() override { return nullptr; }
  // Keeps the latest node that is not null: after A, a null leaves A in place, and B replaces it.
  VylNode* aggregateResult(VylNode* aggregate, VylNode* next) override { return next ? next : aggregate; }

  // From here to visitMemberPredicate, each override hands the node to the builder unchanged. The
  // result is widened to VylNode*, so code that needs an expression, a type or a member has to
  // know which sort of syntax node it passed in and narrow the result itself. A new syntax kind of
  // these sorts needs an override here to reach its builder operation.
  VylNode* visitAmendsExpr(const syntax::Expr::AmendsExpr& n) override { return builder_.visitAmendsExpr(n); }
  VylNode* visitBinaryOperatorExpr(const syntax::Expr::BinaryOperatorExpr& n) override { return builder_.visitBinaryOperatorExpr(n); }
  VylNode* visitBoolLiteralExpr(const syntax::Expr::BoolLiteralExpr& n) override { return builder_.visitBoolLiteralExpr(n); }
  VylNode* visitFloatLiteralExpr(const syntax::Expr::FloatLiteralExpr& n) override { return builder_.visitFloatLiteralExpr(n); }
  VylNode* visitFunctionLiteralExpr(const syntax::Expr::FunctionLiteralExpr& n) override { return builder_.visitFunctionLiteralExpr(n); }
  VylNode* visitIfExpr(const syntax::Expr::IfExpr& n) override { return builder_.visitIfExpr(n); }
  VylNode* visitImportExpr(const syntax::Expr::ImportExpr& n) override { return builder_.visitImportExpr(n); }
  VylNode* visitIntLiteralExpr(const syntax::Expr::IntLiteralExpr& n) override { return builder_.visitIntLiteralExpr(n); }
  VylNode* visitLetExpr(const syntax::Expr::LetExpr& n) override { return builder_.visitLetExpr(n); }
  VylNode* visitLogicalNotExpr(const syntax::Expr::LogicalNotExpr& n) override { return builder_.visitLogicalNotExpr(n); }
  VylNode* visitModuleExpr(const syntax::Expr::ModuleExpr& n) override { return builder_.visitModuleExpr(n); }
  VylNode* visitMultiLineStringLiteralExpr(const syntax::Expr::MultiLineStringLiteralExpr& n) override { return builder_.visitMultiLineStringLiteralExpr(n); }
  VylNode* visitNewExpr(const syntax::Expr::NewExpr& n) override { return builder_.visitNewExpr(n); }
  VylNode* visitNonNullExpr(const syntax::Expr::NonNullExpr& n) override { return builder_.visitNonNullExpr(n); }
  VylNode* visitNullLiteralExpr(const syntax::Expr::NullLiteralExpr& n) override { return builder_.visitNullLiteralExpr(n); }
  VylNode* visitOuterExpr(const syntax::Expr::OuterExpr& n) override { return builder_.visitOuterExpr(n); }
  VylNode* visitParenthesizedExpr(const syntax::Expr::ParenthesizedExpr& n) override { return builder_.visitParenthesizedExpr(n); }
  VylNode* visitQualifiedAccessExpr(const syntax::Expr::QualifiedAccessExpr& n) override { return builder_.visitQualifiedAccessExpr(n); }
  VylNode* visitReadExpr(const syntax::Expr::ReadExpr& n) override { return builder_.visitReadExpr(n); }
  VylNode* visitSingleLineStringLiteralExpr(const syntax::Expr::SingleLineStringLiteralExpr& n) override { return builder_.visitSingleLineStringLiteralExpr(n); }
  VylNode* visitSubscriptExpr(const syntax::Expr::SubscriptExpr& n) override { return builder_.visitSubscriptExpr(n); }
  VylNode* visitSuperAccessExpr(const syntax::Expr::SuperAccessExpr& n) override { return builder_.visitSuperAccessExpr(n); }
  VylNode* visitSuperSubscriptExpr(const syntax::Expr::SuperSubscriptExpr& n) override { return builder_.visitSuperSubscriptExpr(n); }
  VylNode* visitThisExpr(const syntax::Expr::ThisExpr& n) override { return builder_.visitThisExpr(n); }
  VylNode* visitThrowExpr(const syntax::Expr::ThrowExpr& n) override { return builder_.visitThrowExpr(n); }
  VylNode* visitTraceExpr(const syntax::Expr::TraceExpr& n) override { return builder_.visitTraceExpr(n); }
  VylNode* visitTypeCastExpr(const syntax::Expr::TypeCastExpr& n) override { return builder_.visitTypeCastExpr(n); }
  VylNode* visitTypeCheckExpr(const syntax::Expr::TypeCheckExpr& n) override { return builder_.visitTypeCheckExpr(n); }
  VylNode* visitUnaryMinusExpr(const syntax::Expr::UnaryMinusExpr& n) override { return builder_.visitUnaryMinusExpr(n); }
  VylNode* visitUnqualifiedAccessExpr(const syntax::Expr::UnqualifiedAccessExpr& n) override { return builder_.visitUnqualifiedAccessExpr(n); }
  // Types share this dispatch with expressions, and nothing in the return type tells the two
  // apart.
  VylNode* visitConstrainedType(const syntax::Type::ConstrainedType& n) override { return builder_.visitConstrainedType(n); }
  VylNode* visitDeclaredType(const syntax::Type::DeclaredType& n) override { return builder_.visitDeclaredType(n); }
  VylNode* visitFunctionType(const syntax::Type::FunctionType& n) override { return builder_.visitFunctionType(n); }
  VylNode* visitModuleType(const syntax::Type::ModuleType& n) override { return builder_.visitModuleType(n); }
  VylNode* visitNothingType(const syntax::Type::NothingType& n) override { return builder_.visitNothingType(n); }
  VylNode* visitNullableType(const syntax::Type::NullableType& n) override { return builder_.visitNullableType(n); }
  VylNode* visitParenthesizedType(const syntax::Type::ParenthesizedType& n) override { return builder_.visitParenthesizedType(n); }
  VylNode* visitStringConstantType(const syntax::Type::StringConstantType& n) override { return builder_.visitStringConstantType(n); }
  VylNode* visitUnionType(const syntax::Type::UnionType& n) override { return builder_.visitUnionType(n); }
  VylNode* visitUnknownType(const syntax::Type::UnknownType& n) override { return builder_.visitUnknownType(n); }
  // The members of an object body are dispatched one by one, generators, spreads and predicates
  // included. The body that contains them is not; see visitObjectBody below.
  VylNode* visitObjectProperty(const syntax::ObjectMember::ObjectProperty& n) override { return builder_.visitObjectProperty(n); }
  VylNode* visitObjectMethod(const syntax::ObjectMember::ObjectMethod& n) override { return builder_.visitObjectMethod(n); }
  VylNode* visitObjectElement(const syntax::ObjectMember::ObjectElement& n) override { return builder_.visitObjectElement(n); }
  VylNode* visitObjectEntry(const syntax::ObjectMember::ObjectEntry& n) override { return builder_.visitObjectEntry(n); }
  VylNode* visitForGenerator(const syntax::ObjectMember::ForGenerator& n) override { return builder_.visitForGenerator(n); }
  VylNode* visitWhenGenerator(const syntax::ObjectMember::WhenGenerator& n) override { return builder_.visitWhenGenerator(n); }
  VylNode* visitObjectSpread(const syntax::ObjectMember::ObjectSpread& n) override { return builder_.visitObjectSpread(n); }
  VylNode* visitMemberPredicate(const syntax::ObjectMember::MemberPredicate& n) override { return builder_.visitMemberPredicate(n); }
  // The kinds from here on have no builder operation reachable through `accept`, because they need
  // more than the node or don't yield a node. An annotation, for instance, is built by a direct
  // call to the builder's visitAnnotation, which also wants the name of the annotated member.
  VylNode* visitAnnotation(const syntax::Annotation& n) override { return unexpected(n); }
  VylNode* visitArgumentList(const syntax::ArgumentList& n) override { return unexpected(n); }
  // A class is built by doVisitClass, which returns a Ref<ObjectMember> and not the plain node
  // pointer this visitor deals in.
  VylNode* visitClass(const syntax::Class& n) override { return unexpected(n); }
  VylNode* visitClassBody(const syntax::ClassBody& n) override { return unexpected(n); }
  // Methods and properties are built by doVisitMethodDefs and doVisitClassProperties, which also
  // check for duplicate names. Forwarding them from here would go around that check.
  VylNode* visitClassMethod(const syntax::ClassMethod& n) override { return unexpected(n); }
  VylNode* visitClassProperty(const syntax::ClassProperty& n) override { return unexpected(n); }
  VylNode* visitDocComment(const syntax::DocComment& n) override { return unexpected(n); }
  VylNode* visitExtendsOrAmendsClause(const syntax::ExtendsOrAmendsClause& n) override { return unexpected(n); }
  VylNode* visitIdentifier(const syntax::Identifier& n) override { return unexpected(n); }
  VylNode* visitImportClause(const syntax::ImportClause& n) override { return unexpected(n); }
  VylNode* visitKeyword(const syntax::Keyword& n) override { return unexpected(n); }
  // Modifiers turn into bits in doVisitModifiers, so there is no node to return.
  VylNode* visitModifier(const syntax::Modifier& n) override { return unexpected(n); }
  VylNode* visitModule(const syntax::Module& n) override { return unexpected(n); }
  VylNode* visitModuleDecl(const syntax::ModuleDecl& n) override { return unexpected(n); }
  // An object body can't be built alone: doVisitObjectBody also takes the parent expression that
  // the body amends.
  VylNode* visitObjectBody(const syntax::ObjectBody& n) override { return unexpected(n); }
  // A parameter becomes a frame slot through getSlotVariables and a type through
  // doVisitParameterTypes, both of which walk the list directly.
  VylNode* visitParameter(const syntax::Parameter& n) override { return unexpected(n); }
  VylNode* visitParameterList(const syntax::ParameterList& n) override { return unexpected(n); }
  VylNode* visitQualifiedIdentifier(const syntax::QualifiedIdentifier& n) override { return unexpected(n); }
  VylNode* visitReplInput(const syntax::ReplInput& n) override { return unexpected(n); }
  VylNode* visitStringConstant(const syntax::StringConstant& n) override { return unexpected(n); }
  VylNode* visitStringPart(const syntax::StringPart& n) override { return unexpected(n); }
  VylNode* visitTypeAlias(const syntax::TypeAlias& n) override { return unexpected(n); }
  // The builder's visitTypeAnnotation takes a pointer, since members may have no annotation; a
  // visitor call always has a node.
  VylNode* visitTypeAnnotation(const syntax::TypeAnnotation& n) override { return unexpected(n); }
  VylNode* visitTypeArgumentList(const syntax::TypeArgumentList& n) override { return unexpected(n); }
  // Type parameters become shared TypeParameter objects, made by visitTypeParameterList for a
  // whole list at a time.
  VylNode* visitTypeParameter(const syntax::TypeParameter& n) override { return unexpected(n); }
  VylNode* visitTypeParameterList(const syntax::TypeParameterList& n) override { return unexpected(n); }

 private:
  // Gives the refused kinds a single way out, so that they are all handled alike by the builder.
  VylNode* unexpected(const syntax::Node& n) { return builder_.unexpected(n); }
  // Not owning: the builder holds this dispatcher in a unique_ptr, so the reference stays valid
  // for as long as the dispatcher exists.
  AstBuilder& builder_;
};

// The arguments are moved into moduleInfo_ and moduleKey_, so later initializers read those
// members and not the emptied parameters. C++ initializes in the order of declaration in the
// class, whatever the order here, so the header must declare both ahead of the flags and
// symbolTable_, and isStdLibModule_ ahead of isMethodReturnTypeChecked_. `services` is kept as a
// plain pointer and is not owned. Return types are checked for modules outside the standard
// library, and for standard library modules only in test mode.
AstBuilder::AstBuilder(Ref<runtime::Source> source, Ref<runtime::ModuleInfo> moduleInfo, ModuleKeyInfo moduleKey,
                       runtime::ModuleLoadingServices* services)
    : AbstractAstBuilder(std::move(source)),
      dispatcher_(std::make_unique<Dispatcher>(*this)),
      moduleInfo_(std::move(moduleInfo)),
      moduleKey_(std::move(moduleKey)),
      services_(services),
      isBaseModule_(moduleKey_.isBaseModule()),
      isStdLibModule_(moduleKey_.isStandardLibrary()),
      symbolTable_(moduleInfo_.get(), moduleInfo_->getModuleName(), moduleInfo_->isAmend(), isBaseModule_),
      isMethodReturnTypeChecked_(!isStdLibModule_ || isTestMode()) {}

// Defaulted here and not in the header because destroying the unique_ptr needs the complete
// Dispatcher type, which is defined only in this source file.
AstBuilder::~AstBuilder() = default;

// The node's `accept` picks the visit method for its concrete kind, and the dispatcher forwards to
// the builder. An operation may dispatch child nodes in turn; that nests without trouble because
// the dispatcher keeps no state besides its reference to the builder.
VylNode* AstBuilder::dispatch(const syntax::Node& node) { return node.accept(*dispatcher_); }

}  // namespace vyl::core::ast::builder
