// Types, type aliases and type-parameter lists; and `new` expressions with an explicit or an
// inferred parent.
#include "core/ast/builder/ast_builder.h"
#include "core/ast/builder/pending_nodes.h"
#include "core/ast/expression/member/infer_parent_nodes.h"
#include "core/ast/expression/member/read_property_node.h"
#include "core/ast/expression/primary/receiver_nodes.h"
#include "core/ast/lambda/apply_vm_function_nodes.h"
#include "core/ast/member/class_nodes.h"
#include "core/ast/member/member_body_nodes.h"
#include "core/ast/member/vm_modifier.h"
#include "core/ast/node_arena.h"
#include "core/runtime/stack_guard.h"

namespace vyl::core::ast::builder {

using member::VmModifier;
using runtime::Identifier;
namespace primary = expression::primary;
namespace mem = expression::member;

// Nested types are converted through here too, so the stack check runs once for each nesting level
// of a type such as `((A?) -> B)?`. The visitors return a plain VylNode*, and the cast back is
// unchecked: a visitor for a type must return an UnresolvedTypeNode.
UnresolvedTypeNode* AstBuilder::visitType(const syntax::Type& type) {
  runtime::StackGuard::check();
  VylNode* node = dispatch(type);
  // Null has to be caught before the cast, which would pass it on to callers that store the child
  // without testing it.
  if (!node) unexpected(type);
  return static_cast<UnresolvedTypeNode*>(node);
}

// A missing annotation gives null rather than an unknown-type node, so callers can tell "no type
// written" from a written type and must test for it.
UnresolvedTypeNode* AstBuilder::visitTypeAnnotation(const syntax::TypeAnnotation* annotation) {
  return annotation ? visitType(*annotation->getType()) : nullptr;
}

VylNode* AstBuilder::visitUnknownType(const syntax::Type::UnknownType& t) {
  return pending::unknownType(createSourceSection(&t));
}

VylNode* AstBuilder::visitNothingType(const syntax::Type::NothingType& t) {
  return pending::nothingType(createSourceSection(&t));
}

VylNode* AstBuilder::visitModuleType(const syntax::Type::ModuleType& t) {
  return pending::moduleType(createSourceSection(&t));
}

VylNode* AstBuilder::visitStringConstantType(const syntax::Type::StringConstantType& t) {
  return pending::stringLiteralType(createSourceSection(&t), std::u16string(t.getStr()->getString()));
}

// Parentheses leave no node of their own. The result is the inner type's node and keeps the inner
// section, so `(A)` is reported at `A`.
VylNode* AstBuilder::visitParenthesizedType(const syntax::Type::ParenthesizedType& t) {
  return visitType(*t.getType());
}

VylNode* AstBuilder::visitNullableType(const syntax::Type::NullableType& t) {
  SourceSection section = createSourceSection(&t);
  return pending::nullableType(section, visitType(*t.getType()));
}

// The section spans the whole function type, while each parameter and the return type keep their
// own. `(A, B) -> C` gives two parameter nodes in source order and a separate return node; no
// parameters gives an empty vector.
VylNode* AstBuilder::visitFunctionType(const syntax::Type::FunctionType& t) {
  SourceSection section = createSourceSection(&t);
  std::vector<UnresolvedTypeNode*> parameters;
  for (const syntax::Type* p : t.getArgs()) parameters.push_back(visitType(*p));
  return pending::functionType(section, std::move(parameters), visitType(*t.getRet()));
}

// Chooses among three forms: a name with type arguments, a type parameter in scope, and any other
// declared name. The type parameter is tried before the declared name, so inside an alias with
// parameter `T`, a plain `T` means the parameter even if a class has that name.
VylNode* AstBuilder::visitDeclaredType(const syntax::Type::DeclaredType& t) {
  SourceSection section = createSourceSection(&t);
  const syntax::QualifiedIdentifier& name = *t.getName();
  // Type arguments settle the form at once: in `T<A>` the name `T` is resolved as a declared type
  // and is not looked up among the type parameters.
  if (const syntax::TypeArgumentList* args = t.getArgs()) {
    std::vector<UnresolvedTypeNode*> arguments;
    for (const syntax::Type* a : args->getTypes()) arguments.push_back(visitType(*a));
    return pending::parameterizedType(section, doVisitTypeName(name), std::move(arguments));
  }
  syntax::NodeList<syntax::Identifier> ids = name.getIdentifiers();
  // Type parameters have no module qualifier, so a two-part name such as `m.T` skips the lookup.
  if (ids.size() == 1) {
    // The lookup gives a pointer to the scope's shared_ptr. The type variable node takes a copy of
    // it, so the parameter stays alive after the scope is left.
    if (const std::shared_ptr<TypeParameter>* p = symbolTable_.findTypeParameter(identifierName(ids.front())))
      return pending::typeVariable(section, *p);
  }
  return pending::declaredType(section, doVisitTypeName(name));
}

// Builds the expression that will resolve the name, without resolving it here. One identifier, as
// in `Foo`, is looked up as a simple name; two, as in `m.Foo`, are a module and a type inside it.
ExpressionNode* AstBuilder::doVisitTypeName(const syntax::QualifiedIdentifier& name) {
  SourceSection section = createSourceSection(&name);
  syntax::NodeList<syntax::Identifier> ids = name.getIdentifiers();
  if (ids.size() == 1)
    return pending::resolveSimpleDeclaredType(section, Identifier::get(identifierName(ids[0])), isBaseModule_);
  if (ids.size() == 2) {
    // The `true` is the argument that doVisitTypeAlias fills with its isLocal flag, so the module
    // part is made as a local property name while the type part is a plain identifier. Swapping
    // the two kinds would make the lookup use a different key.
    return pending::resolveQualifiedDeclaredType(section, createSourceSection(ids[0]), createSourceSection(ids[1]),
                                                 Identifier::property(identifierName(ids[0]), true),
                                                 Identifier::get(identifierName(ids[1])));
  }
  // Reached when the name has neither one nor two parts, such as `a.b.C`. The error covers the
  // whole name, and fail must not return, since the function has no result to give here.
  fail("invalidTypeName", {runtime::utf16ToUtf8(name.text())}, section);
}

// The base type is converted before the custom-this scope is entered, so only the constraint
// expressions are built with the changed meaning of `this`.
VylNode* AstBuilder::visitConstrainedType(const syntax::Type::ConstrainedType& t) {
  SourceSection section = createSourceSection(&t);
  UnresolvedTypeNode* child = visitType(*t.getType());
  std::vector<ExpressionNode*> constraints = symbolTable_.enterCustomThisScope([&](SymbolTable::Scope& s) {
    std::vector<ExpressionNode*> result;
    for (const syntax::Expr* e : t.getExprs()) {
      // The constraints share one scope and its slot count keeps growing, so the count is taken
      // again before each expression. If the first constraint raises it from 0 to 1 and the second
      // adds none, the second compares 1 with 1 and stays unwrapped.
      int32_t slotsBefore = s.frameDescriptorBuilder().slotCount();
      ExpressionNode* node = visitExpr(*e);
      // An expression that added frame slots is wrapped by getExprWithinCustomThis; one that added
      // none is used directly.
      if (s.frameDescriptorBuilder().slotCount() > slotsBefore) node = getExprWithinCustomThis(s, node);
      result.push_back(pending::typeConstraint(node->getSourceSection(), node));
    }
    return result;
  });
  return pending::constrainedType(section, child, std::move(constraints));
}

// Picks between two forms. `"a" | "b"` becomes a list of strings with no child nodes, while `"a" |
// B` becomes one type node per member, the literal included.
VylNode* AstBuilder::visitUnionType(const syntax::Type::UnionType& t) {
  SourceSection section = createSourceSection(&t);
  syntax::NodeList<syntax::Type> members = t.getTypes();
  bool allStrings = true;
  // Looks only at the kind of the direct members, so a parenthesized literal, as in `("a") | "b"`,
  // selects the general form.
  for (const syntax::Type* m : members) allStrings = allStrings && m->kind() == syntax::NodeKind::StringConstantType;
  if (allStrings) {
    // As written, repeats included: the default marker's index counts every member.
    std::vector<std::u16string> strings;
    // The unchecked cast relies on the loop above having seen StringConstantType for each member.
    for (const syntax::Type* m : members)
      strings.emplace_back(static_cast<const syntax::Type::StringConstantType*>(m)->getStr()->getString());
    return pending::unionOfStringLiterals(section, std::move(strings), t.getDefaultIndex());
  }
  std::vector<UnresolvedTypeNode*> elements;
  // One node is added per member, in source order, which keeps the default index valid for this
  // form as well.
  for (const syntax::Type* m : members) elements.push_back(visitType(*m));
  return pending::unionType(section, std::move(elements), t.getDefaultIndex());
}

// Turns the list into TypeParameter objects in declaration order. A null list means that none were
// written and gives an empty vector.
std::vector<std::shared_ptr<TypeParameter>> AstBuilder::visitTypeParameterList(const syntax::TypeParameterList* list) {
  std::vector<std::shared_ptr<TypeParameter>> result;
  if (!list) return result;
  syntax::NodeList<syntax::TypeParameter> parameters = list->getParameters();
  // The list itself doesn't say what it belongs to, so its parent node decides. Outside a type
  // alias, type parameters are accepted only in standard library modules, and the error points at
  // the first one.
  bool isTypeAlias = list->parent() && list->parent()->kind() == syntax::NodeKind::TypeAlias;
  if (!isTypeAlias && !isStdLibModule_ && !parameters.empty())
    fail("cannotDeclareTypeParameter", {}, createSourceSection(parameters.front()));
  int32_t index = 0;
  for (const syntax::TypeParameter* p : parameters) {
    // Without a modifier a parameter is invariant; IN makes it contravariant and the remaining
    // modifier covariant.
    TypeParameter::Variance variance = TypeParameter::Variance::INVARIANT;
    if (auto v = p->getVariance())
      variance = *v == syntax::TypeParameter::Variance::IN ? TypeParameter::Variance::CONTRAVARIANT
                                                           : TypeParameter::Variance::COVARIANT;
    std::string name = identifierText(p->getIdentifier());
    // Compares with the parameters already accepted, so the error lands on the repetition: `<A, B,
    // A>` fails at the third parameter, not the first.
    for (const auto& earlier : result)
      if (earlier->getName() == name) fail("duplicateTypeParameter", {name}, createSourceSection(p));
    // The index is the zero-based position: in `<K, V>`, K gets 0 and V gets 1.
    result.push_back(std::make_shared<TypeParameter>(variance, name, index++));
  }
  return result;
}

// Makes an object member whose body holds the alias node. The type parameters are built first
// because enterTypeAlias needs them: visitDeclaredType finds them through the symbol table while
// the aliased type is converted. The annotations are converted before the scope is entered, so
// they don't see those parameters.
Ref<ObjectMember> AstBuilder::doVisitTypeAlias(const syntax::TypeAlias& typeAlias) {
  SourceSection section = createSourceSection(&typeAlias);
  SourceSection headerSection = createSourceSection(typeAlias.getHeaderSpan());
  int32_t modifiers = doVisitModifiers(typeAlias.getModifiers(), VmModifier::LOCAL | VmModifier::EXTERNAL,
                                       "invalidTypeAliasModifier");
  bool isLocal = modifiers & VmModifier::LOCAL;
  std::u16string name = identifierName(typeAlias.getName());
  const Identifier* id = Identifier::property(name, isLocal);
  std::vector<std::shared_ptr<TypeParameter>> typeParameters = visitTypeParameterList(typeAlias.getTypeParameterList());
  std::vector<ExpressionNode*> annotations = doVisitAnnotations(typeAlias.getAnnotations(), id);
  return symbolTable_.enterTypeAlias(id, typeParameters, [&](SymbolTable::Scope& s) {
    std::vector<SourceSection> docSections = createDocSourceSection(typeAlias.getDocComment());
    UnresolvedTypeNode* aliased = visitType(*typeAlias.getType());
    // Built after the aliased type has been converted, so that slots added to this builder on the
    // way are part of the descriptor.
    FrameDescriptor descriptor = s.frameDescriptorBuilder().build();
    // The alias node gets the modifiers as written, EXTERNAL included, plus TYPE_ALIAS. The member
    // around it gets a narrower set.
    auto* aliasNode = makeNode<member::TypeAliasNode>(section, headerSection, std::move(docSections),
                                                      std::move(annotations), runtime::utf16ToUtf8(name),
                                                      s.qualifiedName(), typeParameters, aliased,
                                                      modifiers | VmModifier::TYPE_ALIAS);
    // The member is CONST although `const` is not among the modifiers accepted above. LOCAL is
    // carried over because it also decided how the identifier was made.
    int32_t memberModifiers = VmModifier::CONST | VmModifier::TYPE_ALIAS | (isLocal ? VmModifier::LOCAL : 0);
    Ref<ObjectMember> m = ObjectMember::create(section, headerSection, memberModifiers, id, s.qualifiedName());
    // The body node refers back to its member, so the member has to be created first and given its
    // body afterwards.
    m->initMemberNode(makeNode<member::UntypedObjectMemberNode>(std::move(descriptor), m, aliasNode));
    return m;
  });
}

// ---- new -------------------------------------------------------------------------------------

VylNode* AstBuilder::visitNewExpr(const syntax::Expr::NewExpr& e) {
  // `new Foo {}` names its parent; `new {}` has to find one from the place where it stands.
  if (const syntax::Type* type = e.getType()) return doVisitNewExprWithExplicitParent(e, *type);
  return doVisitNewExprWithInferredParent(e);
}

// The type yields the parent object and the body is built on top of it. The scope's qualified
// name, not the type's, goes to the parent lookup.
ExpressionNode* AstBuilder::doVisitNewExprWithExplicitParent(const syntax::Expr::NewExpr& e, const syntax::Type& type) {
  UnresolvedTypeNode* typeNode = visitType(type);
  ExpressionNode* parent = pending::getParentForType(createSourceSection(&e), typeNode, scope().qualifiedName());
  ExpressionNode* object = doVisitObjectBody(*e.getBody(), parent);
  // Only a declared type written with type arguments adds a cast: `new Foo<A> {}` is wrapped, `new
  // Foo {}` is not. The cast reuses the type node already given to the parent lookup and reports
  // at the type's section.
  auto* declared = type.as<syntax::Type::DeclaredType>();
  if (declared && declared->getArgs()) return pending::typeCast(typeNode->getSourceSection(), object, typeNode);
  return object;
}

// Finds the member that the `new` supplies a value for and builds a parent expression suited to
// its kind. Where no rule applies, parentNode stays null and the error near the end is raised.
ExpressionNode* AstBuilder::doVisitNewExprWithInferredParent(const syntax::Expr::NewExpr& e) {
  const syntax::Node* node = &e;
  const syntax::Node* parent = node->parent();
  // Climbs through expressions that hand on the value of `new`. For `x = if (c) new {} else y` it
  // passes the `if` and stops at the property. A `let` is passed only from its body, so `new` as
  // the bound value stops there. Afterwards `node` is the outermost expression reached and
  // `parent` is what holds it.
  while (parent) {
    syntax::NodeKind k = parent->kind();
    bool passes = k == syntax::NodeKind::IfExpr || k == syntax::NodeKind::TraceExpr ||
                  (k == syntax::NodeKind::LetExpr && static_cast<const syntax::Expr::LetExpr*>(parent)->getExpr() == node);
    if (!passes) break;
    node = parent;
    parent = parent->parent();
  }
  // Three characters is the length of `new`, so errors mark the keyword and not the whole object
  // body.
  SourceSection keyword = createSourceSection(parser::Span(e.span().charIndex, 3));
  const Identifier* name = scope().name();
  ExpressionNode* parentNode = nullptr;
  // Running out of parents is treated as Module, which has no case below and therefore ends in the
  // error.
  syntax::NodeKind kind = parent ? parent->kind() : syntax::NodeKind::Module;
  switch (kind) {
    case syntax::NodeKind::ClassProperty:
    case syntax::NodeKind::ObjectProperty:
      if (name) parentNode = makeNode<mem::InferParentWithinPropertyNode>(keyword, name, makeNode<primary::GetOwnerNode>());
      break;
    case syntax::NodeKind::ObjectElement:
      parentNode = nullptr;
      break;
    case syntax::NodeKind::ObjectEntry:
      // In `[new {}] = x` the expression is the key, not the value. Changing the kind to Module
      // keeps the element and entry branch after the switch from applying.
      if (static_cast<const syntax::ObjectMember::ObjectEntry*>(parent)->getValue() != node) kind = syntax::NodeKind::Module;
      break;
    case syntax::NodeKind::ObjectMethod:
      if (name)
        parentNode = makeNode<mem::InferParentWithinObjectMethodNode>(keyword, name, makeNode<primary::GetOwnerNode>());
      break;
    case syntax::NodeKind::ClassMethod: {
      // A method directly under an amending module is handled like an object method. The parent
      // check leaves out methods of classes declared inside such a module.
      bool inAmendingModule = parent->parent() && parent->parent()->kind() == syntax::NodeKind::Module &&
                              moduleInfo_->isAmend();
      if (name && inAmendingModule) {
        parentNode = makeNode<mem::InferParentWithinObjectMethodNode>(keyword, name, makeNode<primary::GetOwnerNode>());
      } else if (name) {
        parentNode = makeNode<mem::InferParentWithinMethodNode>(keyword, name, makeNode<primary::GetOwnerNode>());
      }
      break;
    }
    default:
      break;
  }
  // Elements and entries take their parent from the receiver's `default` property, applied as a
  // function to the member key: `["a"] = new {}` amends the result of `default` for "a".
  if ((kind == syntax::NodeKind::ObjectElement || kind == syntax::NodeKind::ObjectEntry) && parent) {
    auto* defaultFunction = makeNode<mem::ReadPropertyNode>(keyword, Identifier::DEFAULT,
                                                            mem::MemberLookupMode::EXPLICIT_RECEIVER, false,
                                                            makeNode<primary::GetReceiverNode>());
    parentNode = makeNode<lambda::ApplyVmFunction1Node>(SourceSection::unavailable(), defaultFunction,
                                                        makeNode<primary::GetMemberKeyNode>());
  }
  // Shared exit for the cases that left the parent null, such as a scope without a name or `new`
  // used as an entry key.
  if (!parentNode) fail("cannotInferParent", {}, keyword);
  return doVisitObjectBody(*e.getBody(), parentNode);
}

}  // namespace vyl::core::ast::builder
