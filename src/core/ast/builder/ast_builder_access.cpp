// Names and member access: bare names and calls resolved through the scopes, qualified and
// null-safe accesses, `super` and subscripts, with the const rule of each.
#include "core/ast/builder/ast_builder.h"
#include "core/ast/builder/pending_nodes.h"
#include "core/ast/expression/literal/scalar_literal_nodes.h"
#include "core/ast/expression/member/invoke_method_lexical_nodes.h"
#include "core/ast/expression/member/invoke_method_virtual_node.h"
#include "core/ast/expression/member/null_propagation_nodes.h"
#include "core/ast/expression/member/read_local_property_nodes.h"
#include "core/ast/expression/member/read_property_node.h"
#include "core/ast/expression/primary/custom_this_nodes.h"
#include "core/ast/expression/primary/receiver_nodes.h"
#include "core/ast/frame/enclosing_frame_nodes.h"
#include "core/ast/frame/frame_slot_nodes.h"
#include "core/ast/internal/inspection_nodes.h"
#include "core/ast/member/class_member.h"
#include "core/ast/member/vm_modifier.h"
#include "core/ast/node_arena.h"
#include "core/runtime/base_module.h"
#include "core/runtime/units.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_data_size.h"
#include "core/runtime/vm_typed.h"

namespace vyl::core::ast::builder {

using expression::member::MemberLookupMode;
using member::VmModifier;
using runtime::Identifier;
namespace mem = expression::member;
namespace primary = expression::primary;

namespace {

// `5.min`, `1.5.gb`: a number literal with a unit name is a duration or data size (duration
// units are tried first); absent for any other name.
Value unitValue(std::u16string_view unit, const Value& amount) {
  // Both factories below are given a double, so an integer amount is widened first: `5.min` passes
  // 5.0. An amount that is not an integer must be a float, which the caller ensures by folding
  // number literals only.
  double value = amount.isInt() ? static_cast<double>(amount.asInt()) : amount.asFloat();
  if (auto d = runtime::parseDurationUnit(unit)) return Value::of(runtime::VmDuration::create(value, *d));
  if (auto s = runtime::parseDataSizeUnit(unit)) return Value::of(runtime::VmDataSize::create(value, *s));
  // The absent value is no error: it tells the caller to build an ordinary property read instead.
  return Value();
}

// Gives the node that finds the object `levelsUp` levels out. Zero needs no walk and uses the
// current frame's own receiver, while 2, for example, makes a `GetEnclosingReceiverNode` carrying
// 2.
ExpressionNode* enclosingReceiver(int32_t levelsUp) {
  if (levelsUp == 0) return makeNode<primary::GetReceiverNode>();
  return makeNode<primary::GetEnclosingReceiverNode>(SourceSection::unavailable(), levelsUp);
}

}  // namespace

// Reaches the module object through the class `Any`, so the base module has to be loaded before
// any other module is built. A missing class or module is raised as an internal bug, which leaves
// null with one meaning: the base module itself is being built.
runtime::VmTyped* AstBuilder::baseModuleObject() const {
  if (isBaseModule_) return nullptr;
  runtime::VmClass* any = runtime::baseClass(runtime::BaseModule::ClassId::Any);
  runtime::VmTyped* base = any ? any->getModule() : nullptr;
  if (!base) throw exceptionBuilder().bug("A module is built before the base module is loaded.").build();
  return base;
}

// While the base module is being built, `clazz` is ignored and may be null; the node carries just
// the name. For other modules the class must already exist, and it is embedded in the tree as a
// constant, so no lookup is left for run time.
ExpressionNode* AstBuilder::resolveBaseModuleClass(const Identifier* className, runtime::VmClass* clazz) {
  if (isBaseModule_) return makeNode<internal::GetBaseModuleClassNode>(SourceSection::unavailable(), className);
  if (!clazz) {
    throw exceptionBuilder()
        .bug("The base module's class `" + className->toString() + "` is not loaded.")
        .build();
  }
  return makeNode<ConstantValueNode>(SourceSection::unavailable(), Value::ofHeap(clazz));
}

namespace {

// `outer` is the receiver one frame out. Method, `for` and `let` scopes run in the frame of the
// scope around them, so they are passed over: `outer` in a `let` body or a `for` body is the
// `outer` of the object around it.
bool isOuterLevel(const SymbolTable::Scope* s) {
  return s->isLexical() && !s->isMethod() && !s->isForGenerator() && !s->isLet();
}

}  // namespace

// Works in two steps: it first finds the scope of the object the code is in, then the next such
// scope further out. In a `let` body inside object B inside object A, the first loop passes over
// the `let` and stops at B, and the second returns A. Null means there is no outer object.
const SymbolTable::Scope* AstBuilder::getParentLexicalScope() {
  const SymbolTable::Scope* s = &scope();
  while (s && !isOuterLevel(s)) s = s->parent();
  if (!s) return nullptr;
  for (s = s->parent(); s; s = s->parent())
    if (isOuterLevel(s)) return s;
  return nullptr;
}

// Tells whether the access node being built must demand a const member. Code outside const
// contexts never does; at level MODULE the demand falls only on members found in the module scope,
// so members of nearer objects stay usable.
bool AstBuilder::lexicalNeedsConst(bool isModuleScope, bool declaredInConstValue) {
  switch (scope().constLevel()) {
    case ConstLevel::NONE:
      return false;
    case ConstLevel::MODULE:
      return isModuleScope;
    case ConstLevel::ALL:
      // A member declared inside the const value is part of that value; any other must be
      // const. Comparing the levels up with the const depth cannot tell the two apart: the
      // depth leaves function literals out (they do not change `this`) and counts `for` and
      // `let` scopes, which add no level.
      return !declaredInConstValue;
  }
  return false;
}

// All three conditions must hold. A custom `this` scope is exempt because `implicitThisReceiver`
// gives such a scope a different receiver, so the two methods have to keep testing for it in the
// same way.
bool AstBuilder::implicitThisNeedsConst() {
  return scope().constLevel() == ConstLevel::ALL && scope().getConstDepth() == -1 && !scope().isCustomThisScope();
}

ExpressionNode* AstBuilder::implicitThisReceiver() {
  if (scope().isCustomThisScope()) return makeNode<primary::CustomThisNode>();
  return makeNode<primary::ThisNode>();
}

// The presence of an argument list alone separates a call from a read, so `foo` and `foo()` are
// resolved separately, by `resolveVariable` and `resolveMethod`.
VylNode* AstBuilder::visitUnqualifiedAccessExpr(const syntax::Expr::UnqualifiedAccessExpr& e) {
  if (const syntax::ArgumentList* args = e.getArgumentList()) return resolvedMethodCall(e, *args);
  return resolveReadVariable(e);
}

// The scope classifies the name, and each kind of result maps to its own node. Properties are read
// from a receiver object, whereas parameters, `for` variables and `let` bindings are read from
// frame slots.
ExpressionNode* AstBuilder::resolveReadVariable(const syntax::Expr::UnqualifiedAccessExpr& e) {
  std::u16string name = identifierName(e.getIdentifier());
  SourceSection section = createSourceSection(&e);
  VariableResolution r = scope().resolveVariable(name);
  switch (r.kind) {
    case VariableResolution::Kind::LexicalProperty: {
      bool nc = lexicalNeedsConst(r.isModuleScope, r.declaredInConstValue);
      bool perOwner = (r.modifiers & SymbolTable::DECLARED_IN_WHEN) != 0;
      // This test has to come before the LOCAL test: when the locality is ambiguous, that bit
      // alone must not choose the node. The node receives the non-local identifier.
      if (r.modifiers & SymbolTable::AMBIGUOUS_LOCALITY)
        return makeNode<mem::ReadAmbiguousLocalityPropertyNode>(section, Identifier::property(name, false), r.levelsUp,
                                                                nc, perOwner);
      // The identifier is made with the local flag set, unlike in the branches around it, so the
      // flag here must agree with how a local member's name is made where it is declared.
      if (r.modifiers & VmModifier::LOCAL)
        return makeNode<mem::ReadLocalPropertyNode>(section, Identifier::property(name, true), r.levelsUp, nc,
                                                    perOwner);
      return makeNode<mem::ReadPropertyNode>(section, Identifier::property(name, false),
                                             MemberLookupMode::IMPLICIT_LEXICAL, nc, enclosingReceiver(r.levelsUp));
    }
    case VariableResolution::Kind::ForGeneratorVariableOrLetBinding:
      // The direct slot read is valid only when the variable lives in the very frame being run. At
      // level zero with `needsFrameSkip` set, the general form below is still required.
      if (r.levelsUp == 0 && !r.needsFrameSkip) return makeNode<frame::ReadExactFrameSlotNode>(section, r.slot);
      return makeNode<frame::ReadFrameSlotNode>(section, r.slot, makeNode<frame::GetEnclosingFrameNode>(r.levelsUp));
    case VariableResolution::Kind::Parameter:
      return makeNode<frame::ReadFrameSlotNode>(section, r.slot, makeNode<frame::GetEnclosingFrameNode>(r.levelsUp));
    case VariableResolution::Kind::ImplicitBaseProperty:
      // The receiver is the base module object embedded as a constant, so no levels are walked,
      // and no const check is requested.
      return makeNode<mem::ReadPropertyNode>(
          section, Identifier::property(name, false), MemberLookupMode::IMPLICIT_BASE, false,
          makeNode<ConstantValueNode>(SourceSection::unavailable(), Value::ofHeap(baseModuleObject())));
    // The name was found in no scope and not in the base module, so it is left to be looked up on
    // `this` at run time.
    case VariableResolution::Kind::ImplicitThisProperty:
      return makeNode<mem::ReadPropertyNode>(section, Identifier::property(name, false),
                                             MemberLookupMode::IMPLICIT_THIS, implicitThisNeedsConst(),
                                             implicitThisReceiver());
  }
  unexpected(e);
}

// Follows the same pattern as `resolveReadVariable`, but picks between direct and virtual calls.
// Arguments are built inside each case, because the collection literals must build theirs
// differently.
ExpressionNode* AstBuilder::resolvedMethodCall(const syntax::Expr::UnqualifiedAccessExpr& e,
                                               const syntax::ArgumentList& arguments) {
  std::u16string name = identifierName(e.getIdentifier());
  SourceSection section = createSourceSection(&e);
  MethodResolution r = scope().resolveMethod(name);
  switch (r.kind) {
    case MethodResolution::Kind::LexicalMethod: {
      const Identifier* id = Identifier::method(name, r.modifiers & VmModifier::LOCAL);
      std::vector<ExpressionNode*> args = visitArgumentList(arguments);
      bool nc = lexicalNeedsConst(r.isModuleScope, r.declaredInConstValue);
      // Methods declared in object bodies get their own node. Its last argument is set when the
      // method is redeclared or stands under `when`, the two cases in which the name alone does
      // not settle on one declaration.
      if (r.isObjectMethod) {
        return makeNode<mem::InvokeObjectMethodNode>(
            section, id, std::move(args), r.levelsUp, nc,
            (r.modifiers & (SymbolTable::REDECLARED_METHOD | SymbolTable::DECLARED_IN_WHEN)) != 0);
      }
      // Methods of closed classes and local or external methods skip virtual dispatch. The others
      // go through the receiver's class, since a subclass may override them.
      if (r.isOnClosedClass || (r.modifiers & (VmModifier::LOCAL | VmModifier::EXTERNAL)))
        return makeNode<mem::InvokeClassMethodNode>(section, id, std::move(args), r.levelsUp, nc);
      return makeNode<mem::InvokeMethodVirtualNode>(section, id, std::move(args), MemberLookupMode::IMPLICIT_LEXICAL,
                                                    nc, enclosingReceiver(r.levelsUp),
                                                    makeNode<internal::GetClassNode>());
    }
    case MethodResolution::Kind::ImplicitBaseMethod: {
      // These names are special only once resolution has settled on the base module, so a
      // lexically visible method named `List` is called normally. The number selects the
      // collection kind, and returning here keeps the arguments from being built twice.
      if (name == u"List") return doVisitCollectionLiteral(0, e, arguments);
      if (name == u"Set") return doVisitCollectionLiteral(1, e, arguments);
      if (name == u"Map") return doVisitCollectionLiteral(2, e, arguments);
      if (name == u"Bytes") return doVisitCollectionLiteral(3, e, arguments);
      runtime::VmTyped* base = baseModuleObject();
      // The method is looked up once, at build time, and bound directly to the call. Resolution
      // has already placed the name in the base module, so a failed lookup is reported as an
      // internal bug and not as a user error.
      member::ClassMethod* method = base->getVmClass()->getDeclaredMethod(Identifier::get(name));
      if (!method) throw exceptionBuilder().bug("The base module has no method `" + identifierText(e.getIdentifier()) + "`.").build();
      std::vector<ExpressionNode*> args = visitArgumentList(arguments);
      return makeNode<mem::InvokeMethodDirectNode>(
          section, method, makeNode<ConstantValueNode>(SourceSection::unavailable(), Value::ofHeap(base)),
          std::move(args));
    }
    case MethodResolution::Kind::ImplicitThisMethod: {
      std::vector<ExpressionNode*> args = visitArgumentList(arguments);
      bool nc = implicitThisNeedsConst();
      return makeNode<mem::InvokeMethodVirtualNode>(section, Identifier::get(name), std::move(args),
                                                    MemberLookupMode::IMPLICIT_THIS, nc, implicitThisReceiver(),
                                                    makeNode<internal::GetClassNode>());
    }
  }
  unexpected(e);
}

VylNode* AstBuilder::visitQualifiedAccessExpr(const syntax::Expr::QualifiedAccessExpr& e) {
  if (e.getArgumentList()) return doVisitMethodAccessExpr(e);
  return doVisitPropertyInvocationExpr(e);
}

// The receiver is built first because both the unit folding and the const rule depend on the kind
// of node it turns into.
ExpressionNode* AstBuilder::doVisitPropertyInvocationExpr(const syntax::Expr::QualifiedAccessExpr& e) {
  SourceSection section = createSourceSection(&e);
  std::u16string name = identifierName(e.getIdentifier());
  const Identifier* id = Identifier::get(name);
  ExpressionNode* receiver = visitExpr(*e.getExpr());
  bool isNumberLiteral = dynamic_cast<expression::literal::IntLiteralNode*>(receiver) ||
                         dynamic_cast<expression::literal::FloatLiteralNode*>(receiver);
  if (isNumberLiteral) {
    // For `5.min` the unit is recognised and the whole expression becomes one constant duration of
    // 5.0 minutes. For `5.foo` the result is absent and the code goes on to a normal property
    // read.
    Value folded = unitValue(name, dynamic_cast<ConstantNode*>(receiver)->getValue());
    if (folded.isPresent()) return makeNode<ConstantValueNode>(section, folded);
  }
  // Must look at the receiver itself, before the null-safe branch wraps it in another node.
  bool nc = needsConst(receiver);
  // The null-safe form needs both wrappers: the inner one around the receiver detects null, and
  // the outer one around the whole read turns that into the result of the expression.
  if (e.isNullable()) {
    auto* read = makeNode<mem::ReadPropertyNode>(section, id, MemberLookupMode::EXPLICIT_RECEIVER, nc,
                                                 makeNode<mem::PropagateNullReceiverNode>(receiver));
    return makeNode<mem::NullPropagatingOperationNode>(section, read);
  }
  return makeNode<mem::ReadPropertyNode>(section, id, MemberLookupMode::EXPLICIT_RECEIVER, nc, receiver);
}

// No unit folding happens here, so `5.min()` is built as a method call on the number. The
// null-safe form uses the same pair of wrappers as property reads.
ExpressionNode* AstBuilder::doVisitMethodAccessExpr(const syntax::Expr::QualifiedAccessExpr& e) {
  SourceSection section = createSourceSection(&e);
  const Identifier* id = Identifier::get(identifierName(e.getIdentifier()));
  ExpressionNode* receiver = visitExpr(*e.getExpr());
  bool nc = needsConst(receiver);
  std::vector<ExpressionNode*> args = visitArgumentList(*e.getArgumentList());
  if (e.isNullable()) {
    auto* call = makeNode<mem::InvokeMethodVirtualNode>(section, id, std::move(args),
                                                        MemberLookupMode::EXPLICIT_RECEIVER, nc,
                                                        makeNode<mem::PropagateNullReceiverNode>(receiver),
                                                        makeNode<internal::GetClassNode>());
    return makeNode<mem::NullPropagatingOperationNode>(section, call);
  }
  return makeNode<mem::InvokeMethodVirtualNode>(section, id, std::move(args), MemberLookupMode::EXPLICIT_RECEIVER, nc,
                                                receiver, makeNode<internal::GetClassNode>());
}

VylNode* AstBuilder::visitSuperAccessExpr(const syntax::Expr::SuperAccessExpr& e) {
  SourceSection section = createSourceSection(&e);
  const Identifier* id = Identifier::get(identifierName(e.getIdentifier()));
  // The same rule as `implicitThisNeedsConst`, but without the exemption for custom `this` scopes.
  bool nc = scope().constLevel() == ConstLevel::ALL && scope().getConstDepth() == -1;
  const syntax::ArgumentList* arguments = e.getArgumentList();
  if (!arguments) return makeNode<mem::ReadSuperPropertyNode>(section, id, nc);
  // Only calls are restricted to class members; a `super` property read has already returned
  // above. Checking before the arguments are visited means this error is reported ahead of any
  // error inside them.
  if (!scope().isClassMemberScope()) fail("cannotInvokeSupermethodFromHere", {}, section);
  std::vector<ExpressionNode*> args = visitArgumentList(*arguments);
  return makeNode<mem::InvokeSuperMethodNode>(section, id, std::move(args), nc);
}

// Unlike `super` property reads and calls, this node is given no const flag.
VylNode* AstBuilder::visitSuperSubscriptExpr(const syntax::Expr::SuperSubscriptExpr& e) {
  return makeNode<mem::ReadSuperEntryNode>(createSourceSection(&e), visitExpr(*e.getArg()));
}

VylNode* AstBuilder::visitSubscriptExpr(const syntax::Expr::SubscriptExpr& e) {
  SourceSection section = createSourceSection(&e);
  // Receiver and key are built in separate statements on purpose: C++ does not fix the order in
  // which function arguments are evaluated, and building can raise errors, so nesting both visits
  // in the call could change which one is reported first.
  ExpressionNode* receiver = visitExpr(*e.getExpr());
  ExpressionNode* key = visitExpr(*e.getArg());
  return pending::subscript(section, receiver, key);
}

}  // namespace vyl::core::ast::builder
