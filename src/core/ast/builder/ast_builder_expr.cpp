// Operator and control expressions: binary and unary operators, `if`, `let`, function literals,
// `throw`, `trace`, `read`, `import`, `this`, `outer`, `module`, casts and type tests.
#include "core/ast/builder/ast_builder.h"
#include "core/ast/builder/pending_nodes.h"
#include "core/ast/expression/binary/equality_nodes.h"
#include "core/ast/expression/binary/let_expr_node.h"
#include "core/ast/expression/binary/short_circuiting_nodes.h"
#include "core/ast/expression/literal/function_literal_node.h"
#include "core/ast/expression/member/null_propagation_nodes.h"
#include "core/ast/expression/primary/custom_this_nodes.h"
#include "core/ast/expression/primary/receiver_nodes.h"
#include "core/ast/expression/ternary/if_else_node.h"
#include "core/ast/expression/unary/read_nodes.h"
#include "core/ast/expression/unary/throw_trace_nodes.h"
#include "core/ast/expression/unary/unary_expression_node.h"
#include "core/ast/member/function_nodes.h"
#include "core/ast/node_arena.h"

namespace vyl::core::ast::builder {

using parser::Operator;
using runtime::Identifier;
namespace primary = expression::primary;
namespace unary = expression::unary;
namespace binary = expression::binary;

// Builds both operands first, then picks the node for the operator. The operators in the first
// switch have syntax nodes of their own (`visitTypeCheckExpr`, `visitTypeCastExpr` and
// `visitNonNullExpr` serve three of them), so meeting one here is an internal error. Operators
// without a case in the second switch go to `pending::binaryOperator`.
VylNode* AstBuilder::visitBinaryOperatorExpr(const syntax::Expr::BinaryOperatorExpr& e) {
  Operator op = e.getOp();
  SourceSection section = createSourceSection(&e);
  switch (op) {
    case Operator::IS:
    case Operator::AS:
    case Operator::NON_NULL:
    case Operator::SUBSCRIPT:
    case Operator::DOT:
    case Operator::QDOT:
      throw exceptionBuilder().unreachableCode().withSourceSection(section).build();
    default:
      break;
  }
  ExpressionNode* left;
  ExpressionNode* right;
  if (op == Operator::NULL_COALESCE || op == Operator::OR || op == Operator::AND) {
    right = visitExpr(*e.getRight());  // the right operand first: function literals are numbered in build order
    left = visitExpr(*e.getLeft());
  } else {
    left = visitExpr(*e.getLeft());
    right = visitExpr(*e.getRight());
  }
  switch (op) {
    case Operator::EQ_EQ:
      return makeNode<binary::EqualNode>(section, left, right);
    case Operator::NOT_EQ:
      return makeNode<binary::NotEqualNode>(section, left, right);
    case Operator::AND:
      // The short-circuiting nodes take the right operand before the left, the reverse of the
      // equality nodes above. Both parameters have the same type, so the compiler would accept a
      // swap.
      return makeNode<binary::LogicalAndNode>(section, right, left);
    case Operator::OR:
      return makeNode<binary::LogicalOrNode>(section, right, left);
    case Operator::NULL_COALESCE:
      return makeNode<binary::NullCoalescingNode>(section, right, left);
    default:
      return pending::binaryOperator(op, section, left, right);
  }
}

// The sign of a literal is folded into its number: in `-5` the literal parses itself as -5 and is
// returned as it is. In `-(5)` the operand is a parenthesized expression, so the literal stays 5
// and a `UnaryMinusNode` goes around it. `isNegated` must accept exactly the literals listed here,
// or a sign would be lost or applied twice.
VylNode* AstBuilder::visitUnaryMinusExpr(const syntax::Expr::UnaryMinusExpr& e) {
  ExpressionNode* operand = visitExpr(*e.getExpr());
  syntax::NodeKind kind = e.getExpr()->kind();
  // A literal directly under the minus has negated itself (it looks at its syntax parent).
  if (kind == syntax::NodeKind::IntLiteralExpr || kind == syntax::NodeKind::FloatLiteralExpr) return operand;
  return makeNode<unary::UnaryMinusNode>(createSourceSection(&e), operand);
}

VylNode* AstBuilder::visitLogicalNotExpr(const syntax::Expr::LogicalNotExpr& e) {
  return makeNode<unary::LogicalNotNode>(createSourceSection(&e), visitExpr(*e.getExpr()));
}

VylNode* AstBuilder::visitNonNullExpr(const syntax::Expr::NonNullExpr& e) {
  return makeNode<expression::member::NonNullNode>(createSourceSection(&e), visitExpr(*e.getExpr()));
}

VylNode* AstBuilder::visitThrowExpr(const syntax::Expr::ThrowExpr& e) {
  return makeNode<unary::ThrowNode>(createSourceSection(&e), visitExpr(*e.getExpr()));
}

VylNode* AstBuilder::visitTraceExpr(const syntax::Expr::TraceExpr& e) {
  return makeNode<unary::TraceNode>(createSourceSection(&e), visitExpr(*e.getExpr()));
}

// The three parts are built into locals because C++ leaves the evaluation order of call arguments
// open. Visiting them inside `makeNode` could change the build order, and with it the numbering of
// function literals.
VylNode* AstBuilder::visitIfExpr(const syntax::Expr::IfExpr& e) {
  SourceSection section = createSourceSection(&e);
  ExpressionNode* condition = visitExpr(*e.getCond());
  ExpressionNode* thenNode = visitExpr(*e.getThen());
  ExpressionNode* elseNode = visitExpr(*e.getEls());
  return makeNode<expression::ternary::IfElseNode>(section, condition, thenNode, elseNode);
}

// The operand is finished before the type is visited, so the build order follows the source order.
// `visitTypeCheckExpr` does the same.
VylNode* AstBuilder::visitTypeCastExpr(const syntax::Expr::TypeCastExpr& e) {
  SourceSection section = createSourceSection(&e);
  ExpressionNode* operand = visitExpr(*e.getExpr());
  return pending::typeCast(section, operand, visitType(*e.getType()));
}

VylNode* AstBuilder::visitTypeCheckExpr(const syntax::Expr::TypeCheckExpr& e) {
  SourceSection section = createSourceSection(&e);
  ExpressionNode* operand = visitExpr(*e.getExpr());
  return pending::typeTest(section, operand, visitType(*e.getType()));
}

// Parentheses add no node, but they stay visible in the syntax tree. Checks that look at a syntax
// parent therefore see them: the `this` in `(this).x` does not count as the receiver of the
// access.
VylNode* AstBuilder::visitParenthesizedExpr(const syntax::Expr::ParenthesizedExpr& e) {
  return visitExpr(*e.getExpr());
}

VylNode* AstBuilder::visitImportExpr(const syntax::Expr::ImportExpr& e) {
  return doVisitImport(e.isGlob(), e, *e.getImportStr());
}

// Each of the three read forms gets the URI of the enclosing module along with its operand. The
// switch has no default; a value outside it ends in `unexpected`, which throws, so the method
// needs no final return.
VylNode* AstBuilder::visitReadExpr(const syntax::Expr::ReadExpr& e) {
  SourceSection section = createSourceSection(&e);
  ExpressionNode* operand = visitExpr(*e.getExpr());
  switch (e.getReadType()) {
    case syntax::Expr::ReadType::READ:
      return makeNode<unary::ReadNode>(section, moduleKey_.uri, operand);
    case syntax::Expr::ReadType::NULL_:
      return makeNode<unary::ReadOrNullNode>(section, moduleKey_.uri, operand);
    case syntax::Expr::ReadType::GLOB:
      return makeNode<unary::ReadGlobNode>(section, moduleKey_.uri, operand);
  }
  unexpected(e);
}

VylNode* AstBuilder::visitThisExpr(const syntax::Expr::ThisExpr& e) {
  SourceSection section = createSourceSection(&e);
  bool isReceiverOfAccess = e.parent() && e.parent()->kind() == syntax::NodeKind::QualifiedAccessExpr;
  bool isCustomThis = scope().isCustomThisScope();
  // A bare `this` is refused when everything around it must be const and no const depth has been
  // recorded (-1). As the receiver of an access it passes here, because whether that is allowed
  // depends on the member; `needsConst` applies the same level and depth test to such receivers.
  if (!isReceiverOfAccess && scope().constLevel() == ConstLevel::ALL && scope().getConstDepth() == -1 && !isCustomThis)
    fail("thisIsNotConst", {}, section);
  if (isCustomThis) return makeNode<primary::CustomThisNode>(section);
  return makeNode<primary::ThisNode>(section);
}

VylNode* AstBuilder::visitOuterExpr(const syntax::Expr::OuterExpr& e) {
  SourceSection section = createSourceSection(&e);
  bool isReceiverOfAccess = e.parent() && e.parent()->kind() == syntax::NodeKind::QualifiedAccessExpr;
  if (!isReceiverOfAccess) {
    // A bare `outer` is refused when the enclosing lexical scope is less const than the current
    // one, since its value would then reach const code. Without an enclosing scope there is
    // nothing to compare, and the node is built.
    const SymbolTable::Scope* parent = getParentLexicalScope();
    if (parent && parent->constLevel() < scope().constLevel()) fail("outerIsNotConst", {}, section);
  }
  return makeNode<primary::OuterNode>(section);
}

// Outside const code, or as the receiver of an access, `module` is built at once. Everything below
// only chooses the error for a bare `module` in const code, and each path there throws.
VylNode* AstBuilder::visitModuleExpr(const syntax::Expr::ModuleExpr& e) {
  SourceSection section = createSourceSection(&e);
  if (scope().constLevel() == ConstLevel::NONE) return makeNode<primary::GetModuleNode>(section);
  if (e.parent() && e.parent()->kind() == syntax::NodeKind::QualifiedAccessExpr)
    return makeNode<primary::GetModuleNode>(section);
  // The walk goes from the current scope outwards and the innermost match decides: an annotation
  // inside a class gives the annotation message, not the class one.
  for (const SymbolTable::Scope* s = &scope(); s; s = s->parent()) {
    if (s->isAnnotation()) fail("moduleIsNotConstAnnotation", {}, section);
    if (s->isClass()) fail("moduleIsNotConstClass", {}, section);
  }
  // Element, entry, `for` and function-literal scopes carry no name of their own: the message
  // names the nearest member around them, which is the const property the value belongs to.
  const Identifier* name = nullptr;
  for (const SymbolTable::Scope* s = &scope(); s && !name; s = s->parent()) name = s->name();
  fail("moduleIsNotConst", {name ? runtime::MessageArgument(name) : runtime::MessageArgument("")}, section);
}

// Tells whether a member reached through this receiver has to be const. It recognises the receiver
// by the class of the node already built for it, and other receivers yield false. The result
// depends on the current scope, so ask while the scope of the access is still entered.
bool AstBuilder::needsConst(const ExpressionNode* receiver) {
  if (dynamic_cast<const primary::OuterNode*>(receiver)) {
    const SymbolTable::Scope* parent = getParentLexicalScope();
    if (!parent) return false;
    // With level MODULE only an `outer` that is the module itself matters. With level ALL an
    // enclosing scope that is itself at ALL adds no demand, because its contents are already held
    // to the same rule.
    switch (scope().constLevel()) {
      case ConstLevel::NONE:
        return false;
      case ConstLevel::MODULE:
        return parent->isModule();
      case ConstLevel::ALL:
        return parent->constLevel() != ConstLevel::ALL;
    }
    return false;
  }
  if (dynamic_cast<const primary::GetModuleNode*>(receiver)) return scope().constLevel() != ConstLevel::NONE;
  if (dynamic_cast<const primary::ThisNode*>(receiver))
    return scope().constLevel() == ConstLevel::ALL && scope().getConstDepth() == -1;
  return false;
}

VylNode* AstBuilder::visitLetExpr(const syntax::Expr::LetExpr& e) {
  SourceSection section = createSourceSection(&e);
  UnresolvedTypeNode* typeNode = nullptr;
  std::optional<FrameSlotVariable> binding;
  if (auto* typed = e.getParameter()->as<syntax::Parameter::TypedIdentifier>()) {
    typeNode = visitTypeAnnotation(typed->getTypeAnnotation());
    // The slot is added to the frame of the scope around the `let`, before that frame's descriptor
    // is built. A parameter that is not a typed identifier leaves `binding` empty, and the node
    // then receives slot -1.
    binding = scope().frameDescriptorBuilder().addSlot(Identifier::property(identifierName(typed->getIdentifier()), false));
  }
  // The bound expression is built before the let scope is entered, so the new name is not visible
  // in it: in `let (x = x + 1) x` the second `x` refers to something further out.
  ExpressionNode* bound = visitExpr(*e.getBindingExpr());
  return symbolTable_.enterLetExpression(binding, [&](SymbolTable::Scope& s) {
    ExpressionNode* body = visitExpr(*e.getExpr());
    return makeNode<binary::LetExprNode>(section, s.qualifiedName(), typeNode, body, binding ? binding->slot : -1,
                                         bound);
  });
}

VylNode* AstBuilder::visitFunctionLiteralExpr(const syntax::Expr::FunctionLiteralExpr& e) {
  SourceSection section = createSourceSection(&e);
  ParameterFrame frame = createFrameDescriptorBuilderAndSlotVariables(e.getParameterList());
  if (frame.variables.size() > 5) fail("tooManyFunctionParameters", {}, section);
  // Read before `enterLambda`: inside the callback the current scope is that of the lambda, and
  // the question is whether the literal itself stands in a custom-this scope.
  bool isCustomThis = scope().isCustomThisScope();
  return symbolTable_.enterLambda(frame.variables, frame.builder, [&](SymbolTable::Scope& s) {
    ExpressionNode* body = visitExpr(*e.getExpr());
    // The descriptor is built after the body because a `let` directly in the body adds its slot to
    // this same builder. Built earlier, it would lack that slot.
    FrameDescriptor descriptor = s.frameDescriptorBuilder().build();
    std::vector<UnresolvedTypeNode*> parameterTypes = doVisitParameterTypes(e.getParameterList()->getParameters());
    Ref<member::Lambda> lambda = member::Lambda::create(section, s.qualifiedName());
    auto* function = makeNode<member::UnresolvedFunctionNode>(section, std::move(descriptor), lambda,
                                                              std::move(parameterTypes), nullptr, body,
                                                              static_cast<int32_t>(frame.variables.size()));
    return makeNode<expression::literal::FunctionLiteralNode>(section, function, isCustomThis);
  });
}

// Wraps a finished expression so that it runs with a frame of its own. Call it only after `node`
// has been built in `customThisScope`, since the frame descriptor is built here from the slots
// collected so far.
ExpressionNode* AstBuilder::getExprWithinCustomThis(SymbolTable::Scope& customThisScope, ExpressionNode* node) {
  return makeNode<primary::ExecuteCustomThisWithRootNode>(
      node->getSourceSection(), node, customThisScope.frameDescriptorBuilder().build(),
      customThisScope.qualifiedName(), customThisScope.forGeneratorSlots(), customThisScope.bindingSlots());
}

}  // namespace vyl::core::ast::builder
