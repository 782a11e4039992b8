// The visitor of the syntax tree: one operation per node class, and a base that folds over
// children.
#pragma once

#include <type_traits>

#include "parser/syntax/nodes.h"

namespace vyl::parser::syntax {
// Walks the syntax tree with one operation per node class, returning an `R`. Node::accept reads
// the node's kind, casts to the concrete class and calls the matching operation. In
// BaseParserVisitor that operation defaults to visitChildren, which calls accept on each child, so
// control alternates between the two down to the leaves. Results travel back up through the fold
// operations of VisitorFold, unless `R` is void. A new node class needs an operation here, a
// default in BaseParserVisitor and a case in accept.
template <class R>
class ParserVisitor {
 public:
  // Lets a concrete visitor be destroyed through a pointer to this interface.
  virtual ~ParserVisitor() = default;
  // The operations are pure, so a visitor derived directly from this class has to implement the
  // whole list; deriving from BaseParserVisitor avoids that.
  virtual R visitAmendsExpr(const Expr::AmendsExpr& node) = 0;
  virtual R visitAnnotation(const Annotation& node) = 0;
  virtual R visitArgumentList(const ArgumentList& node) = 0;
  virtual R visitBinaryOperatorExpr(const Expr::BinaryOperatorExpr& node) = 0;
  virtual R visitBoolLiteralExpr(const Expr::BoolLiteralExpr& node) = 0;
  virtual R visitClass(const Class& node) = 0;
  virtual R visitClassBody(const ClassBody& node) = 0;
  virtual R visitClassMethod(const ClassMethod& node) = 0;
  virtual R visitClassProperty(const ClassProperty& node) = 0;
  virtual R visitConstrainedType(const Type::ConstrainedType& node) = 0;
  virtual R visitDeclaredType(const Type::DeclaredType& node) = 0;
  virtual R visitDocComment(const DocComment& node) = 0;
  virtual R visitExtendsOrAmendsClause(const ExtendsOrAmendsClause& node) = 0;
  virtual R visitFloatLiteralExpr(const Expr::FloatLiteralExpr& node) = 0;
  virtual R visitForGenerator(const ObjectMember::ForGenerator& node) = 0;
  virtual R visitFunctionLiteralExpr(const Expr::FunctionLiteralExpr& node) = 0;
  virtual R visitFunctionType(const Type::FunctionType& node) = 0;
  virtual R visitIdentifier(const Identifier& node) = 0;
  virtual R visitIfExpr(const Expr::IfExpr& node) = 0;
  virtual R visitImportClause(const ImportClause& node) = 0;
  virtual R visitImportExpr(const Expr::ImportExpr& node) = 0;
  virtual R visitIntLiteralExpr(const Expr::IntLiteralExpr& node) = 0;
  virtual R visitKeyword(const Keyword& node) = 0;
  virtual R visitLetExpr(const Expr::LetExpr& node) = 0;
  virtual R visitLogicalNotExpr(const Expr::LogicalNotExpr& node) = 0;
  virtual R visitMemberPredicate(const ObjectMember::MemberPredicate& node) = 0;
  virtual R visitModifier(const Modifier& node) = 0;
  virtual R visitModule(const Module& node) = 0;
  virtual R visitModuleDecl(const ModuleDecl& node) = 0;
  virtual R visitModuleExpr(const Expr::ModuleExpr& node) = 0;
  virtual R visitModuleType(const Type::ModuleType& node) = 0;
  // Single-line and multi-line literals have separate operations, and there is none for their
  // common base StringLiteralExpr. A visitor that treats them alike has to override both.
  virtual R visitMultiLineStringLiteralExpr(const Expr::MultiLineStringLiteralExpr& node) = 0;
  virtual R visitNewExpr(const Expr::NewExpr& node) = 0;
  virtual R visitNonNullExpr(const Expr::NonNullExpr& node) = 0;
  virtual R visitNothingType(const Type::NothingType& node) = 0;
  virtual R visitNullLiteralExpr(const Expr::NullLiteralExpr& node) = 0;
  virtual R visitNullableType(const Type::NullableType& node) = 0;
  virtual R visitObjectBody(const ObjectBody& node) = 0;
  virtual R visitObjectElement(const ObjectMember::ObjectElement& node) = 0;
  virtual R visitObjectEntry(const ObjectMember::ObjectEntry& node) = 0;
  virtual R visitObjectMethod(const ObjectMember::ObjectMethod& node) = 0;
  virtual R visitObjectProperty(const ObjectMember::ObjectProperty& node) = 0;
  virtual R visitObjectSpread(const ObjectMember::ObjectSpread& node) = 0;
  virtual R visitOuterExpr(const Expr::OuterExpr& node) = 0;
  // Takes the family base, not a concrete class: typed identifiers and underscores both arrive
  // here. An implementation that needs to tell them apart must check kind() before casting.
  virtual R visitParameter(const Parameter& node) = 0;
  virtual R visitParameterList(const ParameterList& node) = 0;
  virtual R visitParenthesizedExpr(const Expr::ParenthesizedExpr& node) = 0;
  virtual R visitParenthesizedType(const Type::ParenthesizedType& node) = 0;
  virtual R visitQualifiedAccessExpr(const Expr::QualifiedAccessExpr& node) = 0;
  virtual R visitQualifiedIdentifier(const QualifiedIdentifier& node) = 0;
  virtual R visitReadExpr(const Expr::ReadExpr& node) = 0;
  virtual R visitReplInput(const ReplInput& node) = 0;
  virtual R visitSingleLineStringLiteralExpr(const Expr::SingleLineStringLiteralExpr& node) = 0;
  virtual R visitStringConstant(const StringConstant& node) = 0;
  virtual R visitStringConstantType(const Type::StringConstantType& node) = 0;
  // Shared by StringChars and StringInterpolation in the same way, so the kind has to be checked
  // before the node is cast.
  virtual R visitStringPart(const StringPart& node) = 0;
  virtual R visitSubscriptExpr(const Expr::SubscriptExpr& node) = 0;
  virtual R visitSuperAccessExpr(const Expr::SuperAccessExpr& node) = 0;
  virtual R visitSuperSubscriptExpr(const Expr::SuperSubscriptExpr& node) = 0;
  virtual R visitThisExpr(const Expr::ThisExpr& node) = 0;
  virtual R visitThrowExpr(const Expr::ThrowExpr& node) = 0;
  virtual R visitTraceExpr(const Expr::TraceExpr& node) = 0;
  virtual R visitTypeAlias(const TypeAlias& node) = 0;
  virtual R visitTypeAnnotation(const TypeAnnotation& node) = 0;
  virtual R visitTypeArgumentList(const TypeArgumentList& node) = 0;
  virtual R visitTypeCastExpr(const Expr::TypeCastExpr& node) = 0;
  virtual R visitTypeCheckExpr(const Expr::TypeCheckExpr& node) = 0;
  virtual R visitTypeParameter(const TypeParameter& node) = 0;
  virtual R visitTypeParameterList(const TypeParameterList& node) = 0;
  virtual R visitUnaryMinusExpr(const Expr::UnaryMinusExpr& node) = 0;
  virtual R visitUnionType(const Type::UnionType& node) = 0;
  virtual R visitUnknownType(const Type::UnknownType& node) = 0;
  virtual R visitUnqualifiedAccessExpr(const Expr::UnqualifiedAccessExpr& node) = 0;
  virtual R visitWhenGenerator(const ObjectMember::WhenGenerator& node) = 0;
};

// The fold operations of BaseParserVisitor; a visitor with no result (void) has none.
template <class R>
class VisitorFold {
 public:
  // BaseParserVisitor has two bases, and this destructor makes deletion through the fold base work
  // as well.
  virtual ~VisitorFold() = default;
  // The result of a node without children, and the start of every fold.
  virtual R defaultResult() = 0;
  // Folds one child's result into the running result.
  virtual R aggregateResult(R aggregate, R nextResult) = 0;
};

// A parameter of type void cannot be declared, so the primary template would not compile for a
// visitor without a result. This specialisation drops both operations, which means that
// BaseParserVisitor<void> can be used without defining them, while other visitors must supply
// them.
template <>
class VisitorFold<void> {
 public:
  virtual ~VisitorFold() = default;
};

// Every operation defaults to visiting the children (or to defaultResult for leaves); concrete
// visitors override what they need.
template <class R>
class BaseParserVisitor : public ParserVisitor<R>, public VisitorFold<R> {
 public:
  // Visits each non-empty child left to right, folding the results with aggregateResult.
  R visitChildren(const Node& node) {
    // The choice is made at compile time because the second branch declares a variable of type
    // `R`, which is ill-formed for void. The branch not taken is not instantiated.
    if constexpr (std::is_void_v<R>) {
      // children() includes the slots of absent optional parts, such as the type of a NewExpr, so
      // each pointer is tested before use.
      for (const Node* child : node.children()) {
        // Passing *this keeps the dynamic type, so the child is dispatched to the overrides of the
        // concrete visitor and not to the defaults below. `R` is deduced from the ParserVisitor
        // base.
        if (child != nullptr) child->accept(*this);
      }
    } else {
      // Since the fold starts here, defaultResult also takes part in the result of inner nodes.
      // With 0 and addition, children yielding 1 and 3 fold to 4. With 1 and addition, a node with
      // two leaves gives 1+1+1 = 3, which counts the nodes.
      R result = this->defaultResult();
      for (const Node* child : node.children()) {
        // The running result is moved into the call and then replaced by what it returns, so large
        // results are not copied here and move-only types can work. The running result is the
        // first argument and the child's the second, which matters when aggregateResult is not
        // symmetric.
        if (child != nullptr) result = this->aggregateResult(std::move(result), child->accept(*this));
      }
      // With no children, or only empty slots, this is the untouched defaultResult.
      return result;
    }
  }

  // Overriding one of these operations replaces the descent as well: the subtree is skipped unless
  // the override calls visitChildren itself.
  R visitAmendsExpr(const Expr::AmendsExpr& node) override { return visitChildren(node); }
  R visitAnnotation(const Annotation& node) override { return visitChildren(node); }
  R visitArgumentList(const ArgumentList& node) override { return visitChildren(node); }
  // The operands are visited but the operator is not, as it is a field. A visitor that depends on
  // it overrides this and reads it from the node.
  R visitBinaryOperatorExpr(const Expr::BinaryOperatorExpr& node) override { return visitChildren(node); }
  // Leaves ignore the node, so a visitor interested in the literal's value has to override the
  // operation.
  R visitBoolLiteralExpr(const Expr::BoolLiteralExpr& node) override { return leafResult(); }
  R visitClass(const Class& node) override { return visitChildren(node); }
  R visitClassBody(const ClassBody& node) override { return visitChildren(node); }
  R visitClassMethod(const ClassMethod& node) override { return visitChildren(node); }
  R visitClassProperty(const ClassProperty& node) override { return visitChildren(node); }
  R visitConstrainedType(const Type::ConstrainedType& node) override { return visitChildren(node); }
  R visitDeclaredType(const Type::DeclaredType& node) override { return visitChildren(node); }
  // A doc comment holds line spans and no child nodes, so there is nothing to descend into.
  R visitDocComment(const DocComment& node) override { return leafResult(); }
  // Reaches the url only. Whether the clause extends or amends is held in a field of the node.
  R visitExtendsOrAmendsClause(const ExtendsOrAmendsClause& node) override { return visitChildren(node); }
  R visitFloatLiteralExpr(const Expr::FloatLiteralExpr& node) override { return leafResult(); }
  R visitForGenerator(const ObjectMember::ForGenerator& node) override { return visitChildren(node); }
  R visitFunctionLiteralExpr(const Expr::FunctionLiteralExpr& node) override { return visitChildren(node); }
  R visitFunctionType(const Type::FunctionType& node) override { return visitChildren(node); }
  // Names appear as children of many nodes, so this runs for declared names as well as for used
  // ones. An override has to learn the role of a name from its surroundings.
  R visitIdentifier(const Identifier& node) override { return leafResult(); }
  // Visits the condition and both branches one after the other; nothing is evaluated or chosen
  // here.
  R visitIfExpr(const Expr::IfExpr& node) override { return visitChildren(node); }
  R visitImportClause(const ImportClause& node) override { return visitChildren(node); }
  R visitImportExpr(const Expr::ImportExpr& node) override { return visitChildren(node); }
  R visitIntLiteralExpr(const Expr::IntLiteralExpr& node) override { return leafResult(); }
  // Keywords are real children, so in a fold each one adds a defaultResult. That value should be
  // neutral for aggregateResult unless such nodes are meant to count.
  R visitKeyword(const Keyword& node) override { return leafResult(); }
  R visitLetExpr(const Expr::LetExpr& node) override { return visitChildren(node); }
  R visitLogicalNotExpr(const Expr::LogicalNotExpr& node) override { return visitChildren(node); }
  R visitMemberPredicate(const ObjectMember::MemberPredicate& node) override { return visitChildren(node); }
  R visitModifier(const Modifier& node) override { return leafResult(); }
  // Goes through the declaration, the imports and then the members in slot order. A visitor that
  // needs all declarations before looking at bodies has to make a pass of its own first.
  R visitModule(const Module& node) override { return visitChildren(node); }
  R visitModuleDecl(const ModuleDecl& node) override { return visitChildren(node); }
  // Not to be confused with visitModule: this is the expression form and has no children to visit,
  // like the type form below it.
  R visitModuleExpr(const Expr::ModuleExpr& node) override { return leafResult(); }
  R visitModuleType(const Type::ModuleType& node) override { return leafResult(); }
  // Descends into the parts, so expressions inside interpolations are reached by default. The
  // delimiters are only spans and are not visited.
  R visitMultiLineStringLiteralExpr(const Expr::MultiLineStringLiteralExpr& node) override { return visitChildren(node); }
  R visitNewExpr(const Expr::NewExpr& node) override { return visitChildren(node); }
  R visitNonNullExpr(const Expr::NonNullExpr& node) override { return visitChildren(node); }
  R visitNothingType(const Type::NothingType& node) override { return leafResult(); }
  R visitNullLiteralExpr(const Expr::NullLiteralExpr& node) override { return leafResult(); }
  R visitNullableType(const Type::NullableType& node) override { return visitChildren(node); }
  R visitObjectBody(const ObjectBody& node) override { return visitChildren(node); }
  R visitObjectElement(const ObjectMember::ObjectElement& node) override { return visitChildren(node); }
  R visitObjectEntry(const ObjectMember::ObjectEntry& node) override { return visitChildren(node); }
  R visitObjectMethod(const ObjectMember::ObjectMethod& node) override { return visitChildren(node); }
  R visitObjectProperty(const ObjectMember::ObjectProperty& node) override { return visitChildren(node); }
  R visitObjectSpread(const ObjectMember::ObjectSpread& node) override { return visitChildren(node); }
  R visitOuterExpr(const Expr::OuterExpr& node) override { return leafResult(); }
  // For a typed identifier this visits the name and then the annotation if there is one.
  R visitParameter(const Parameter& node) override { return visitChildren(node); }
  R visitParameterList(const ParameterList& node) override { return visitChildren(node); }
  R visitParenthesizedExpr(const Expr::ParenthesizedExpr& node) override { return visitChildren(node); }
  R visitParenthesizedType(const Type::ParenthesizedType& node) override { return visitChildren(node); }
  // Visits the receiver first, then the identifier and the argument list if present. The nullable
  // flag has no influence on the walk.
  R visitQualifiedAccessExpr(const Expr::QualifiedAccessExpr& node) override { return visitChildren(node); }
  R visitQualifiedIdentifier(const QualifiedIdentifier& node) override { return visitChildren(node); }
  R visitReadExpr(const Expr::ReadExpr& node) override { return visitChildren(node); }
  R visitReplInput(const ReplInput& node) override { return visitChildren(node); }
  R visitSingleLineStringLiteralExpr(const Expr::SingleLineStringLiteralExpr& node) override { return visitChildren(node); }
  // Goes through visitChildren although it may look like a leaf. For a node without children the
  // outcome is the same as leafResult.
  R visitStringConstant(const StringConstant& node) override { return visitChildren(node); }
  R visitStringConstantType(const Type::StringConstantType& node) override { return visitChildren(node); }
  // An interpolation leads on to its embedded expression.
  R visitStringPart(const StringPart& node) override { return visitChildren(node); }
  R visitSubscriptExpr(const Expr::SubscriptExpr& node) override { return visitChildren(node); }
  R visitSuperAccessExpr(const Expr::SuperAccessExpr& node) override { return visitChildren(node); }
  R visitSuperSubscriptExpr(const Expr::SuperSubscriptExpr& node) override { return visitChildren(node); }
  R visitThisExpr(const Expr::ThisExpr& node) override { return leafResult(); }
  R visitThrowExpr(const Expr::ThrowExpr& node) override { return visitChildren(node); }
  R visitTraceExpr(const Expr::TraceExpr& node) override { return visitChildren(node); }
  R visitTypeAlias(const TypeAlias& node) override { return visitChildren(node); }
  R visitTypeAnnotation(const TypeAnnotation& node) override { return visitChildren(node); }
  R visitTypeArgumentList(const TypeArgumentList& node) override { return visitChildren(node); }
  R visitTypeCastExpr(const Expr::TypeCastExpr& node) override { return visitChildren(node); }
  R visitTypeCheckExpr(const Expr::TypeCheckExpr& node) override { return visitChildren(node); }
  R visitTypeParameter(const TypeParameter& node) override { return visitChildren(node); }
  R visitTypeParameterList(const TypeParameterList& node) override { return visitChildren(node); }
  R visitUnaryMinusExpr(const Expr::UnaryMinusExpr& node) override { return visitChildren(node); }
  // Visits the alternatives in order without marking the default one; its index must be read from
  // the node.
  R visitUnionType(const Type::UnionType& node) override { return visitChildren(node); }
  R visitUnknownType(const Type::UnknownType& node) override { return leafResult(); }
  R visitUnqualifiedAccessExpr(const Expr::UnqualifiedAccessExpr& node) override { return visitChildren(node); }
  // Visits the predicate and both clauses; a missing else clause is an empty slot and is skipped.
  R visitWhenGenerator(const ObjectMember::WhenGenerator& node) override { return visitChildren(node); }

 private:
  // Gives leaves one expression that works for any `R`. For void the return is compiled out and
  // control runs off the end, which is allowed in a void function.
  R leafResult() {
    if constexpr (!std::is_void_v<R>) return this->defaultResult();
  }
};

// A member template cannot be virtual, so the dispatch is a switch on the stored kind. The
// definition needs the complete node classes for its casts, which is why it stands here and not
// beside Node. Code that calls accept has to include this header to have the template
// instantiated.
template <class R>
R Node::accept(ParserVisitor<R>& visitor) const {
  // There is no default label, so a compiler that checks switches over enums can warn when a kind
  // has no case.
  switch (kind_) {
    // The casts are unchecked and trust the kind given to the constructor, so a node built with
    // another class's kind would be read as the wrong type. Returning the call's value is also
    // valid when `R` is void.
    case NodeKind::Annotation:
      return visitor.visitAnnotation(static_cast<const Annotation&>(*this));
    case NodeKind::ArgumentList:
      return visitor.visitArgumentList(static_cast<const ArgumentList&>(*this));
    case NodeKind::Class:
      return visitor.visitClass(static_cast<const Class&>(*this));
    case NodeKind::ClassBody:
      return visitor.visitClassBody(static_cast<const ClassBody&>(*this));
    case NodeKind::ClassMethod:
      return visitor.visitClassMethod(static_cast<const ClassMethod&>(*this));
    case NodeKind::ClassProperty:
      return visitor.visitClassProperty(static_cast<const ClassProperty&>(*this));
    case NodeKind::DocComment:
      return visitor.visitDocComment(static_cast<const DocComment&>(*this));
    case NodeKind::ExtendsOrAmendsClause:
      return visitor.visitExtendsOrAmendsClause(static_cast<const ExtendsOrAmendsClause&>(*this));
    case NodeKind::Identifier:
      return visitor.visitIdentifier(static_cast<const Identifier&>(*this));
    case NodeKind::ImportClause:
      return visitor.visitImportClause(static_cast<const ImportClause&>(*this));
    case NodeKind::Keyword:
      return visitor.visitKeyword(static_cast<const Keyword&>(*this));
    case NodeKind::Modifier:
      return visitor.visitModifier(static_cast<const Modifier&>(*this));
    case NodeKind::Module:
      return visitor.visitModule(static_cast<const Module&>(*this));
    case NodeKind::ModuleDecl:
      return visitor.visitModuleDecl(static_cast<const ModuleDecl&>(*this));
    case NodeKind::ObjectBody:
      return visitor.visitObjectBody(static_cast<const ObjectBody&>(*this));
    case NodeKind::ParameterList:
      return visitor.visitParameterList(static_cast<const ParameterList&>(*this));
    case NodeKind::QualifiedIdentifier:
      return visitor.visitQualifiedIdentifier(static_cast<const QualifiedIdentifier&>(*this));
    case NodeKind::ReplInput:
      return visitor.visitReplInput(static_cast<const ReplInput&>(*this));
    case NodeKind::StringConstant:
      return visitor.visitStringConstant(static_cast<const StringConstant&>(*this));
    case NodeKind::TypeAlias:
      return visitor.visitTypeAlias(static_cast<const TypeAlias&>(*this));
    case NodeKind::TypeAnnotation:
      return visitor.visitTypeAnnotation(static_cast<const TypeAnnotation&>(*this));
    case NodeKind::TypeArgumentList:
      return visitor.visitTypeArgumentList(static_cast<const TypeArgumentList&>(*this));
    case NodeKind::TypeParameter:
      return visitor.visitTypeParameter(static_cast<const TypeParameter&>(*this));
    case NodeKind::TypeParameterList:
      return visitor.visitTypeParameterList(static_cast<const TypeParameterList&>(*this));
    // The expression classes are nested in Expr, hence the qualified names in the casts from here
    // on.
    case NodeKind::AmendsExpr:
      return visitor.visitAmendsExpr(static_cast<const Expr::AmendsExpr&>(*this));
    case NodeKind::BinaryOperatorExpr:
      return visitor.visitBinaryOperatorExpr(static_cast<const Expr::BinaryOperatorExpr&>(*this));
    case NodeKind::BoolLiteralExpr:
      return visitor.visitBoolLiteralExpr(static_cast<const Expr::BoolLiteralExpr&>(*this));
    case NodeKind::FloatLiteralExpr:
      return visitor.visitFloatLiteralExpr(static_cast<const Expr::FloatLiteralExpr&>(*this));
    case NodeKind::FunctionLiteralExpr:
      return visitor.visitFunctionLiteralExpr(static_cast<const Expr::FunctionLiteralExpr&>(*this));
    case NodeKind::IfExpr:
      return visitor.visitIfExpr(static_cast<const Expr::IfExpr&>(*this));
    case NodeKind::ImportExpr:
      return visitor.visitImportExpr(static_cast<const Expr::ImportExpr&>(*this));
    case NodeKind::IntLiteralExpr:
      return visitor.visitIntLiteralExpr(static_cast<const Expr::IntLiteralExpr&>(*this));
    case NodeKind::LetExpr:
      return visitor.visitLetExpr(static_cast<const Expr::LetExpr&>(*this));
    case NodeKind::LogicalNotExpr:
      return visitor.visitLogicalNotExpr(static_cast<const Expr::LogicalNotExpr&>(*this));
    case NodeKind::ModuleExpr:
      return visitor.visitModuleExpr(static_cast<const Expr::ModuleExpr&>(*this));
    case NodeKind::NewExpr:
      return visitor.visitNewExpr(static_cast<const Expr::NewExpr&>(*this));
    case NodeKind::NonNullExpr:
      return visitor.visitNonNullExpr(static_cast<const Expr::NonNullExpr&>(*this));
    case NodeKind::NullLiteralExpr:
      return visitor.visitNullLiteralExpr(static_cast<const Expr::NullLiteralExpr&>(*this));
    case NodeKind::OuterExpr:
      return visitor.visitOuterExpr(static_cast<const Expr::OuterExpr&>(*this));
    case NodeKind::ParenthesizedExpr:
      return visitor.visitParenthesizedExpr(static_cast<const Expr::ParenthesizedExpr&>(*this));
    case NodeKind::QualifiedAccessExpr:
      return visitor.visitQualifiedAccessExpr(static_cast<const Expr::QualifiedAccessExpr&>(*this));
    case NodeKind::ReadExpr:
      return visitor.visitReadExpr(static_cast<const Expr::ReadExpr&>(*this));
    case NodeKind::SubscriptExpr:
      return visitor.visitSubscriptExpr(static_cast<const Expr::SubscriptExpr&>(*this));
    case NodeKind::SuperAccessExpr:
      return visitor.visitSuperAccessExpr(static_cast<const Expr::SuperAccessExpr&>(*this));
    case NodeKind::SuperSubscriptExpr:
      return visitor.visitSuperSubscriptExpr(static_cast<const Expr::SuperSubscriptExpr&>(*this));
    case NodeKind::ThisExpr:
      return visitor.visitThisExpr(static_cast<const Expr::ThisExpr&>(*this));
    case NodeKind::ThrowExpr:
      return visitor.visitThrowExpr(static_cast<const Expr::ThrowExpr&>(*this));
    case NodeKind::TraceExpr:
      return visitor.visitTraceExpr(static_cast<const Expr::TraceExpr&>(*this));
    case NodeKind::TypeCastExpr:
      return visitor.visitTypeCastExpr(static_cast<const Expr::TypeCastExpr&>(*this));
    case NodeKind::TypeCheckExpr:
      return visitor.visitTypeCheckExpr(static_cast<const Expr::TypeCheckExpr&>(*this));
    case NodeKind::UnaryMinusExpr:
      return visitor.visitUnaryMinusExpr(static_cast<const Expr::UnaryMinusExpr&>(*this));
    case NodeKind::UnqualifiedAccessExpr:
      return visitor.visitUnqualifiedAccessExpr(static_cast<const Expr::UnqualifiedAccessExpr&>(*this));
    // The kinds of the two string literals lead to their own operations even though both classes
    // share one constructor.
    case NodeKind::SingleLineStringLiteralExpr:
      return visitor.visitSingleLineStringLiteralExpr(static_cast<const Expr::SingleLineStringLiteralExpr&>(*this));
    case NodeKind::MultiLineStringLiteralExpr:
      return visitor.visitMultiLineStringLiteralExpr(static_cast<const Expr::MultiLineStringLiteralExpr&>(*this));
    case NodeKind::ConstrainedType:
      return visitor.visitConstrainedType(static_cast<const Type::ConstrainedType&>(*this));
    case NodeKind::DeclaredType:
      return visitor.visitDeclaredType(static_cast<const Type::DeclaredType&>(*this));
    case NodeKind::FunctionType:
      return visitor.visitFunctionType(static_cast<const Type::FunctionType&>(*this));
    case NodeKind::ModuleType:
      return visitor.visitModuleType(static_cast<const Type::ModuleType&>(*this));
    case NodeKind::NothingType:
      return visitor.visitNothingType(static_cast<const Type::NothingType&>(*this));
    case NodeKind::NullableType:
      return visitor.visitNullableType(static_cast<const Type::NullableType&>(*this));
    case NodeKind::ParenthesizedType:
      return visitor.visitParenthesizedType(static_cast<const Type::ParenthesizedType&>(*this));
    case NodeKind::StringConstantType:
      return visitor.visitStringConstantType(static_cast<const Type::StringConstantType&>(*this));
    case NodeKind::UnionType:
      return visitor.visitUnionType(static_cast<const Type::UnionType&>(*this));
    case NodeKind::UnknownType:
      return visitor.visitUnknownType(static_cast<const Type::UnknownType&>(*this));
    case NodeKind::ForGenerator:
      return visitor.visitForGenerator(static_cast<const ObjectMember::ForGenerator&>(*this));
    case NodeKind::MemberPredicate:
      return visitor.visitMemberPredicate(static_cast<const ObjectMember::MemberPredicate&>(*this));
    case NodeKind::ObjectElement:
      return visitor.visitObjectElement(static_cast<const ObjectMember::ObjectElement&>(*this));
    case NodeKind::ObjectEntry:
      return visitor.visitObjectEntry(static_cast<const ObjectMember::ObjectEntry&>(*this));
    case NodeKind::ObjectMethod:
      return visitor.visitObjectMethod(static_cast<const ObjectMember::ObjectMethod&>(*this));
    case NodeKind::ObjectProperty:
      return visitor.visitObjectProperty(static_cast<const ObjectMember::ObjectProperty&>(*this));
    case NodeKind::ObjectSpread:
      return visitor.visitObjectSpread(static_cast<const ObjectMember::ObjectSpread&>(*this));
    case NodeKind::WhenGenerator:
      return visitor.visitWhenGenerator(static_cast<const ObjectMember::WhenGenerator&>(*this));
    // Both parameter kinds go to one operation, so the cast stops at the family base Parameter.
    case NodeKind::TypedIdentifier:
      return visitor.visitParameter(static_cast<const Parameter&>(*this));
    case NodeKind::Underscore:
      return visitor.visitParameter(static_cast<const Parameter&>(*this));
    // String parts are merged in the same way, with the node handed on as a StringPart.
    case NodeKind::StringChars:
      return visitor.visitStringPart(static_cast<const StringPart&>(*this));
    case NodeKind::StringInterpolation:
      return visitor.visitStringPart(static_cast<const StringPart&>(*this));
  }
  // Tells the compiler that the cases above cover each possible kind, so no return value is needed
  // after the switch. Reaching it is undefined behaviour, not an error report, so a new NodeKind
  // must get its case before such a node is visited.
  __builtin_unreachable();
}

}  // namespace vyl::parser::syntax
