// Classes, class properties and methods, modifiers, duplicate checks, annotations and the frame
// slots of parameters.
#include "core/ast/builder/abstract_member_nodes.h"
#include "core/ast/builder/ast_builder.h"
#include "core/ast/builder/pending_nodes.h"
#include "core/ast/expression/literal/check_is_annotation_class_node.h"
#include "core/ast/expression/literal/properties_literal_node.h"
#include "core/ast/expression/member/read_local_property_nodes.h"
#include "core/ast/member/class_nodes.h"
#include "core/ast/member/member_body_nodes.h"
#include "core/ast/member/vm_modifier.h"
#include "core/ast/node_arena.h"
#include "core/runtime/base_module.h"
#include "core/vclass_info.h"

namespace vyl::core::ast::builder {

using member::VmModifier;
using runtime::Identifier;
using runtime::MemberKey;
using ModifierValue = syntax::Modifier::ModifierValue;

// Gives one syntax modifier its VmModifier bit, so that doVisitModifiers can combine several with
// OR and test them against masks.
int32_t AstBuilder::toModifier(const syntax::Modifier& modifier) {
  switch (modifier.getValue()) {
    case ModifierValue::EXTERNAL:
      return VmModifier::EXTERNAL;
    case ModifierValue::ABSTRACT:
      return VmModifier::ABSTRACT;
    case ModifierValue::OPEN:
      return VmModifier::OPEN;
    case ModifierValue::LOCAL:
      return VmModifier::LOCAL;
    case ModifierValue::HIDDEN:
      return VmModifier::HIDDEN;
    case ModifierValue::FIXED:
      return VmModifier::FIXED;
    case ModifierValue::CONST:
      return VmModifier::CONST;
  }
  // Zero shares no bit with a mask, so a modifier value that matches no case above fails the
  // allowed test in doVisitModifiers with the caller's own error key.
  return 0;
}

// Reads the raw syntax without validating it, because registerClassScopeNames needs the local flag
// before doVisitModifiers has run on the member.
bool AstBuilder::hasLocalModifier(syntax::NodeList<syntax::Modifier> modifiers) {
  for (const syntax::Modifier* m : modifiers)
    if (m->getValue() == ModifierValue::LOCAL) return true;
  return false;
}

// Folds the modifiers into one bit set. A bit outside `allowed` fails with `key` at that modifier:
// `open` on a method is not in doVisitClassMethod's mask, so it reports invalidMethodModifier.
// Repeating a modifier leaves the set unchanged, and an empty list gives 0.
int32_t AstBuilder::doVisitModifiers(syntax::NodeList<syntax::Modifier> modifiers, int32_t allowed,
                                     const std::string& key) {
  int32_t bits = 0;
  for (const syntax::Modifier* m : modifiers) {
    int32_t bit = toModifier(*m);
    SourceSection section = createSourceSection(m);
    if (!(bit & allowed)) fail(key, {runtime::utf16ToUtf8(section.characters())}, section);
    bits |= bit;
  }
  // The combination checks wait until the loop has seen the whole list, so the order in which
  // modifiers are written makes no difference. Callers may allow EXTERNAL in their mask, but
  // outside the standard library it is still refused here.
  if ((bits & VmModifier::EXTERNAL) && !isStdLibModule_)
    fail("cannotDefineExternalMember", {}, createSourceSection(modifiers, ModifierValue::EXTERNAL));
  // For this and the two checks below, the error is placed on the redundant modifier, not on the
  // one that makes it redundant.
  if ((bits & VmModifier::LOCAL) && (bits & VmModifier::HIDDEN))
    fail("redundantHiddenModifier", {}, createSourceSection(modifiers, ModifierValue::HIDDEN));
  if ((bits & VmModifier::LOCAL) && (bits & VmModifier::FIXED))
    fail("redundantFixedModifier", {}, createSourceSection(modifiers, ModifierValue::FIXED));
  if ((bits & VmModifier::ABSTRACT) && (bits & VmModifier::OPEN))
    fail("redundantOpenModifier", {}, createSourceSection(modifiers, ModifierValue::OPEN));
  return bits;
}

// Inserts and tests in one step: emplace reports false in `second` when the name is already there.
// The caller owns the set and decides which members compete for names by passing the same set for
// them.
void AstBuilder::checkDuplicateMember(const Identifier* name, const SourceSection& headerSection, NameSet& names) {
  if (!names.emplace(name->name()).second) fail("duplicateDefinition", {name}, headerSection);
}

// Tests before putting, so a second member with the same key is reported at its own header and the
// map keeps the first one.
void AstBuilder::addProperty(runtime::MemberMap& members, const Ref<ObjectMember>& member) {
  MemberKey key(member->getName());
  if (members.contains(key)) fail("duplicateDefinition", {member->getName()}, member->getHeaderSection());
  members.put(key, member);
}

// Builds the object member that holds a class. Modifiers and annotations are handled in the
// enclosing scope; then the class scope is entered, its member names are registered, and the
// supertype and members are visited. The finished ClassNode is wrapped as the body of the returned
// member.
Ref<ObjectMember> AstBuilder::doVisitClass(const syntax::Class& clazz) {
  SourceSection section = createSourceSection(&clazz);
  SourceSection headerSection = createSourceSection(clazz.getHeaderSpan());
  std::vector<std::shared_ptr<TypeParameter>> typeParameters = visitTypeParameterList(clazz.getTypeParameterList());
  // CLASS is added after the check, so it never has to pass the allowed mask. HIDDEN, FIXED and
  // CONST are not in the mask and fail with invalidClassModifier.
  int32_t modifiers =
      doVisitModifiers(clazz.getModifiers(),
                       VmModifier::ABSTRACT | VmModifier::OPEN | VmModifier::LOCAL | VmModifier::EXTERNAL,
                       "invalidClassModifier") |
      VmModifier::CLASS;
  bool isLocal = modifiers & VmModifier::LOCAL;
  std::u16string name = identifierName(clazz.getName());
  const Identifier* id = Identifier::property(name, isLocal);
  // Visited before enterClass, so annotations are built in the scope that surrounds the class and
  // not among the class's own members.
  std::vector<ExpressionNode*> annotations = doVisitAnnotations(clazz.getAnnotations(), id);

  // The declaration holds a plain pointer to the class's syntax, so it is made only when the tree
  // outlives the nodes. In other cases null is passed, and both the class body and its external
  // methods are built at once.
  CurrentClassScope classScope(
      *this, treeOutlivesNodes_ && isBaseModule_
                 ? std::make_shared<const ClassDeclaration>(ClassDeclaration{&clazz, id, modifiers, typeParameters})
                 : nullptr);

  // The base module's class bodies are built when each class is first used (most runs use a
  // few of its classes): its tree outlives the nodes, and its declarations are known to build.
  bool deferBody = currentClass_ && !weak_from_this().expired();
  // Deferral also needs a shared owner of this builder, since deferredClassBody calls
  // shared_from_this, which throws when there is none.
  return symbolTable_.enterClass(id, modifiers, typeParameters, [&](SymbolTable::Scope& s) {
    // A deferred body is treated as absent here: both member lists stay empty, no names are
    // registered and no member nodes are built. reenterClass registers the names when the body is
    // built later.
    const syntax::ClassBody* body = deferBody ? nullptr : clazz.getBody();
    std::vector<const syntax::ClassProperty*> properties;
    std::vector<const syntax::ClassMethod*> methods;
    if (body) {
      properties = body->getProperties();
      methods = body->getMethods();
    }
    // Names go in before anything inside the class is visited, so that a member can refer to one
    // declared further down.
    registerClassScopeNames(s, properties, methods);

    UnresolvedTypeNode* supertype = nullptr;
    if (const syntax::Type* superclass = clazz.getSuperClass()) {
      supertype = visitType(*superclass);
      // Only a declared, parameterized or module type can be extended. For another kind the error
      // quotes the type as it is written in the source.
      if (!pending::isDeclaredType(supertype) && !pending::isParameterizedType(supertype) &&
          !pending::isModuleType(supertype)) {
        SourceSection at = createSourceSection(superclass);
        fail("invalidSupertype", {runtime::utf16ToUtf8(at.characters())}, at);
      }
    } else if (!(isBaseModule_ && name == u"Any")) {
      // A class with no superclass clause extends Typed. The section is unavailable because no
      // source text names this type. The base module's own Any is left out by the test above and
      // keeps a null supertype, which ends the chain.
      supertype = pending::declaredType(
          SourceSection::unavailable(),
          resolveBaseModuleClass(Identifier::TYPED, runtime::baseClass(runtime::BaseModule::ClassId::Typed)));
    }

    auto classInfo = VClassInfo::get(moduleInfo_->getModuleName(), runtime::utf16ToUtf8(name), moduleKey_.uri);
    std::vector<SourceSection> docSections = createDocSourceSection(clazz.getDocComment());
    std::vector<member::UnresolvedPropertyNode*> propertyNodes;
    std::vector<member::UnresolvedMethodNode*> methodNodes;
    doVisitClassMembers(properties, methods, propertyNodes, methodNodes);

    auto* classNode = makeNode<member::ClassNode>(
        section, headerSection, std::move(docSections), std::move(annotations), classInfo, typeParameters, nullptr,
        supertype, runtime::MemberMap::create(), std::move(propertyNodes), std::move(methodNodes), modifiers);
    // The closure shares ownership of the declaration, so it stays usable after classScope has
    // ended.
    if (deferBody) classNode->deferMembers(deferredClassBody(currentClass_));
    // The wrapping member has its own modifiers, apart from the class's. For `open local class`
    // the ClassNode gets OPEN, LOCAL and CLASS, while the member gets CLASS, CONST and LOCAL.
    int32_t memberModifiers = VmModifier::CLASS | VmModifier::CONST | (isLocal ? VmModifier::LOCAL : 0);
    Ref<ObjectMember> m = ObjectMember::create(section, headerSection, memberModifiers, id, s.qualifiedName());
    // The member must exist first because its node takes it as an argument, so the node is
    // attached afterwards. The frame descriptor is built this late so that slots added while
    // visiting the class are part of it.
    m->initMemberNode(makeNode<member::UntypedObjectMemberNode>(s.frameDescriptorBuilder().build(), m, classNode));
    return m;
  });
}

// Sets up the class scope again for work that was put off, with the same name, modifiers, type
// parameters and member names that doVisitClass would have used, then runs `build` inside it and
// returns its result. A class without a body passes null to `build`.
template <class Fn>
auto AstBuilder::reenterClass(const ClassDeclaration& declaration, const char* what, Fn&& build) {
  // The class is entered beneath whatever scope is current. Anywhere but at module level, its
  // qualified name and its name lookups would hang from the wrong parent, so this stops with an
  // internal error.
  if (!scope().isModule()) {
    throw exceptionBuilder()
        .bug(std::string("A deferred ") + what + " is built while another declaration is being built.")
        .build();
  }
  return symbolTable_.enterClass(declaration.name, declaration.modifiers, declaration.typeParameters,
                                 [&](SymbolTable::Scope& s) {
                                   const syntax::ClassBody* body = declaration.syntax->getBody();
                                   if (body) registerClassScopeNames(s, body->getProperties(), body->getMethods());
                                   return build(s, body);
                                 });
}

// Returns the function that a deferred ClassNode uses to fill its two member lists. It keeps the
// builder and the declaration alive through shared pointers, but not the syntax tree, which has to
// outlive it.
std::function<void(std::vector<member::UnresolvedPropertyNode*>&, std::vector<member::UnresolvedMethodNode*>&)>
AstBuilder::deferredClassBody(std::shared_ptr<const ClassDeclaration> declaration) {
  return [self = shared_from_this(), declaration = std::move(declaration)](
             std::vector<member::UnresolvedPropertyNode*>& propertyNodes,
             std::vector<member::UnresolvedMethodNode*>& methodNodes) {
    AstBuilder& b = *self;
    CurrentClassScope classScope(b, declaration);  // the class's external methods are deferred in turn
    b.reenterClass(*declaration, "class body", [&](SymbolTable::Scope&, const syntax::ClassBody* body) {
      // When the class has no body, both output lists are left as they were passed in.
      if (body) b.doVisitClassMembers(body->getProperties(), body->getMethods(), propertyNodes, methodNodes);
      // A placeholder: the result of the callback is handed back through enterClass, and here the
      // real output goes to the two vectors.
      return 0;
    });
  };
}

// Shared by the immediate and the deferred path, and needs the class scope to be current with its
// names registered. The set made here serves properties alone; doVisitMethodDefs makes its own, so
// a property and a method may have the same name.
void AstBuilder::doVisitClassMembers(const std::vector<const syntax::ClassProperty*>& properties,
                                     const std::vector<const syntax::ClassMethod*>& methods,
                                     std::vector<member::UnresolvedPropertyNode*>& propertyNodes,
                                     std::vector<member::UnresolvedMethodNode*>& methodNodes) {
  NameSet names;
  // Only a capacity hint to avoid rehashing. Ten properties give 10 / 0.75 + 1 = 14.33, cut to 14.
  names.reserve(static_cast<size_t>(properties.size() / 0.75 + 1));
  propertyNodes = doVisitClassProperties(properties, names);
  methodNodes = doVisitMethodDefs(methods);
}

// Records names and whether they are local, and nothing else. The identifiers are formed just as
// in doVisitClassProperty and doVisitClassMethod, with the same local flag, so that the names
// registered here match those of the nodes built later.
void AstBuilder::registerClassScopeNames(SymbolTable::Scope& s,
                                         const std::vector<const syntax::ClassProperty*>& properties,
                                         const std::vector<const syntax::ClassMethod*>& methods) {
  for (const syntax::ClassProperty* p : properties) {
    bool local = hasLocalModifier(p->getModifiers());
    s.addProperty(Identifier::property(identifierName(p->getName()), local), local ? VmModifier::LOCAL : 0);
  }
  for (const syntax::ClassMethod* m : methods) {
    bool local = hasLocalModifier(m->getModifiers());
    s.addMethod(Identifier::method(identifierName(m->getName()), local), local ? VmModifier::LOCAL : 0);
  }
}

std::vector<member::UnresolvedPropertyNode*> AstBuilder::doVisitClassProperties(
    const std::vector<const syntax::ClassProperty*>& properties, NameSet& names) {
  std::vector<member::UnresolvedPropertyNode*> result;
  result.reserve(properties.size());
  for (const syntax::ClassProperty* p : properties) {
    member::UnresolvedPropertyNode* node = doVisitClassProperty(*p);
    // The key is the plain name without the local flag, so a local and a non-local property of the
    // same name are duplicates. The node is built first because the error needs its header
    // section.
    checkDuplicateMember(Identifier::get(identifierName(p->getName())), node->headerSection(), names);
    result.push_back(node);
  }
  return result;
}

// Names alone decide, not parameters: two methods with the same name clash even when they take
// different numbers of arguments. Nodes keep the order of declaration.
std::vector<member::UnresolvedMethodNode*> AstBuilder::doVisitMethodDefs(
    const std::vector<const syntax::ClassMethod*>& methods) {
  NameSet names;
  names.reserve(static_cast<size_t>(methods.size() / 0.75 + 1));
  std::vector<member::UnresolvedMethodNode*> result;
  result.reserve(methods.size());
  for (const syntax::ClassMethod* m : methods) {
    member::UnresolvedMethodNode* node = doVisitClassMethod(*m);
    checkDuplicateMember(Identifier::get(identifierName(m->getName())), node->headerSection(), names);
    result.push_back(node);
  }
  return result;
}

member::UnresolvedPropertyNode* AstBuilder::doVisitClassProperty(const syntax::ClassProperty& property) {
  const syntax::TypeAnnotation* typeAnnotation = property.getTypeAnnotation();
  std::vector<SourceSection> docSections = createDocSourceSection(property.getDocComment());
  SourceSection section = createSourceSection(&property);
  syntax::NodeList<syntax::Modifier> mods = property.getModifiers();
  // The header runs from the first modifier, or the name if there is none, to the type annotation,
  // or again the name. For `fixed x: Int = 1` it covers `fixed x: Int`; annotations, doc comment
  // and value stay outside.
  parser::Span headerStart = mods.empty() ? property.getName()->span() : mods.front()->span();
  parser::Span headerEnd = typeAnnotation ? typeAnnotation->span() : property.getName()->span();
  SourceSection headerSection = createSourceSection(headerStart.endWith(headerEnd));
  int32_t modifiers =
      doVisitModifiers(mods,
                       VmModifier::ABSTRACT | VmModifier::LOCAL | VmModifier::HIDDEN | VmModifier::EXTERNAL |
                           VmModifier::FIXED | VmModifier::CONST,
                       "invalidPropertyModifier");
  bool isLocal = modifiers & VmModifier::LOCAL;
  const Identifier* id = Identifier::property(identifierName(property.getName()), isLocal);
  std::vector<ExpressionNode*> annotations = doVisitAnnotations(property.getAnnotations(), id);
  // A const property raises the level to ALL; otherwise it inherits the level of the scope around
  // it. This has to be read before enterProperty makes the property's own scope current.
  ConstLevel level = (modifiers & VmModifier::CONST) ? ConstLevel::ALL : scope().constLevel();

  return symbolTable_.enterProperty(id, level, [&](SymbolTable::Scope& s) {
    // Stays null for a property that has just a type, such as `x: Int`, and is passed to the node
    // that way.
    ExpressionNode* body = nullptr;
    if (const syntax::Expr* value = property.getExpr()) {
      if (modifiers & VmModifier::EXTERNAL) fail("externalMemberCannotHaveBody", {}, headerSection);
      if (modifiers & VmModifier::ABSTRACT) fail("abstractMemberCannotHaveBody", {}, headerSection);
      body = visitExpr(*value);
    } else if (!property.getBodyList().empty()) {
      // A property written with braces amends the inherited value, so the parent of the object
      // body is a read of the same property through super. The flag tells that read whether it
      // happens in a fully const scope.
      auto* parent = makeNode<expression::member::ReadSuperPropertyNode>(SourceSection::unavailable(), id,
                                                                        s.constLevel() == ConstLevel::ALL);
      body = doVisitObjectBody(property.getBodyList(), parent);
    } else if (isLocal) {
      // A local property must have a value of its own. This branch comes before the external and
      // abstract ones, so a local property without a value is reported here even if it also has
      // one of those modifiers.
      throw missingLocalPropertyValue(typeAnnotation, property.getName());
    } else if (modifiers & VmModifier::EXTERNAL) {
      body = pending::externalPropertyBody(s.qualifiedName(), headerSection);
    } else if (modifiers & VmModifier::ABSTRACT) {
      // An abstract property gets a body node rather than null, which keeps it distinct from a
      // property that merely has no value.
      body = makeNode<CannotInvokeAbstractPropertyNode>(headerSection, s.qualifiedName());
    }
    // Visited inside the property's scope and ahead of the makeNode call, which builds the frame
    // descriptor. Slots added by the body or the type are therefore included.
    UnresolvedTypeNode* typeNode = visitTypeAnnotation(typeAnnotation);
    return makeNode<member::UnresolvedPropertyNode>(section, headerSection, s.frameDescriptorBuilder().build(),
                                                    std::move(docSections), std::move(annotations), id,
                                                    s.qualifiedName(), modifiers,
                                                    createSourceSection(property.getName()), typeNode, body);
  });
}

member::UnresolvedMethodNode* AstBuilder::doVisitClassMethod(const syntax::ClassMethod& method) {
  SourceSection headerSection = createSourceSection(method.getHeaderSpan());
  std::vector<std::shared_ptr<TypeParameter>> typeParameters = visitTypeParameterList(method.getTypeParameterList());
  int32_t modifiers = doVisitModifiers(
      method.getModifiers(), VmModifier::ABSTRACT | VmModifier::LOCAL | VmModifier::EXTERNAL | VmModifier::CONST,
      "invalidMethodModifier");
  bool isLocal = modifiers & VmModifier::LOCAL;
  const Identifier* id = Identifier::method(identifierName(method.getName()), isLocal);
  // Decided before the frame and annotations are built, since a deferred method leaves those for
  // later. The moves are harmless to the code below because this branch returns.
  if (canDeferMethod(method, modifiers))
    return deferClassMethod(method, std::move(headerSection), std::move(typeParameters), modifiers, id);
  // The parameters are added to a fresh builder, so they take the frame's first slots in order of
  // declaration, ahead of slots the body adds.
  ParameterFrame frame = createFrameDescriptorBuilderAndSlotVariables(method.getParameterList());
  auto parameterCount = static_cast<int32_t>(frame.variables.size());
  std::vector<ExpressionNode*> annotations = doVisitAnnotations(method.getAnnotations(), id);
  ConstLevel level = (modifiers & VmModifier::CONST) ? ConstLevel::ALL : scope().constLevel();

  return symbolTable_.enterMethod(
      id, level, frame.variables, frame.builder, typeParameters, [&](SymbolTable::Scope& s) {
        // Left unset on purpose: each branch below assigns it except the last, which relies on
        // `fail` not returning.
        ExpressionNode* body;
        if (const syntax::Expr* value = method.getExpr()) {
          if (modifiers & VmModifier::EXTERNAL) fail("externalMemberCannotHaveBody", {}, headerSection);
          if (modifiers & VmModifier::ABSTRACT) fail("abstractMemberCannotHaveBody", {}, headerSection);
          body = visitExpr(*value);
        } else if (modifiers & VmModifier::EXTERNAL) {
          // External is tested before abstract, so a method with both modifiers gets the native
          // body.
          body = pending::externalFunctionBody(s.qualifiedName(), headerSection, parameterCount);
        } else if (modifiers & VmModifier::ABSTRACT) {
          body = makeNode<CannotInvokeAbstractFunctionNode>(headerSection, s.qualifiedName());
        } else {
          // Unlike a property, a method without an expression is accepted only if it is external
          // or abstract.
          fail("missingMethodBody", {identifierText(method.getName())}, headerSection);
        }
        SourceSection section = createSourceSection(&method);
        // Built once the body has been visited, so that slots the body adds to this frame are
        // counted.
        FrameDescriptor descriptor = s.frameDescriptorBuilder().build();
        std::vector<SourceSection> docSections = createDocSourceSection(method.getDocComment());
        const syntax::ParameterList* parameters = method.getParameterList();
        std::vector<UnresolvedTypeNode*> parameterTypes =
            parameters ? doVisitParameterTypes(parameters->getParameters()) : std::vector<UnresolvedTypeNode*>{};
        UnresolvedTypeNode* returnType = visitTypeAnnotation(method.getTypeAnnotation());
        return makeNode<member::UnresolvedMethodNode>(section, headerSection, std::move(descriptor),
                                                      std::move(docSections), std::move(annotations), id,
                                                      s.qualifiedName(), modifiers, parameterCount, typeParameters,
                                                      std::move(parameterTypes), returnType, body,
                                                      isMethodReturnTypeChecked_);
      });
}

// The scope test makes sure the method belongs directly to the class described by currentClass_,
// since reenterClass will enter that one. An external method that has an expression is not
// deferred, so doVisitClassMethod still reports the error for it.
bool AstBuilder::canDeferMethod(const syntax::ClassMethod& method, int32_t modifiers) {
  // Only a class's external methods: their bodies are native, so building them later names
  // nothing a run could observe, and the base module's declarations are known to build.
  return currentClass_ && scope().isClass() && scope().name() == currentClass_->name &&
         (modifiers & VmModifier::EXTERNAL) && !(modifiers & VmModifier::ABSTRACT) && !method.getExpr() &&
         !weak_from_this().expired();
}

// Makes the method node at once with what is cheap to know: sections, name, modifiers and
// parameter count. The annotations, frame, body and types are left to a closure that repeats the
// steps of doVisitClassMethod later.
member::UnresolvedMethodNode* AstBuilder::deferClassMethod(const syntax::ClassMethod& method, SourceSection headerSection,
                                                           std::vector<std::shared_ptr<TypeParameter>> typeParameters,
                                                           int32_t modifiers, const Identifier* id) {
  const syntax::ParameterList* parameterList = method.getParameterList();
  // Counted from the syntax because no frame exists yet. It agrees with the immediate path, where
  // getSlotVariables adds one slot for each parameter.
  auto parameterCount = static_cast<int32_t>(parameterList ? parameterList->getParameters().size() : 0);
  // No method scope is entered here, so the symbol table is asked for the name this method has
  // within the current class scope.
  std::string qualifiedName = symbolTable_.qualifiedNameOf(id);
  // The header section and type parameters are captured by copy, because the originals are moved
  // into the node below. The method is captured by reference, so the syntax tree must still exist
  // when the closure runs.
  auto buildParts = [self = shared_from_this(), declaration = currentClass_, &method, headerSection, typeParameters,
                     modifiers, id, parameterCount]() -> member::DeferredMethodParts {
    AstBuilder& b = *self;
    return b.reenterClass(*declaration, "method", [&](SymbolTable::Scope& cs, const syntax::ClassBody*) {
      ParameterFrame frame = b.createFrameDescriptorBuilderAndSlotVariables(method.getParameterList());
      member::DeferredMethodParts parts;
      parts.annotationNodes = b.doVisitAnnotations(method.getAnnotations(), id);
      // `cs` is the class scope entered again, so a method that is not const inherits the same
      // level as it would have on the immediate path.
      ConstLevel level = (modifiers & VmModifier::CONST) ? ConstLevel::ALL : cs.constLevel();
      // The results leave through `parts`, captured by reference; the returned 0 merely gives
      // enterMethod a value.
      b.symbolTable_.enterMethod(id, level, frame.variables, frame.builder, typeParameters, [&](SymbolTable::Scope& s) {
        parts.bodyNode = pending::externalFunctionBody(s.qualifiedName(), headerSection, parameterCount);
        parts.descriptor = s.frameDescriptorBuilder().build();
        if (const syntax::ParameterList* parameters = method.getParameterList())
          parts.parameterTypeNodes = b.doVisitParameterTypes(parameters->getParameters());
        parts.returnTypeNode = b.visitTypeAnnotation(method.getTypeAnnotation());
        return 0;
      });
      return parts;
    });
  };
  return makeNode<member::UnresolvedMethodNode>(createSourceSection(&method), std::move(headerSection),
                                                createDocSourceSection(method.getDocComment()), id,
                                                std::move(qualifiedName), modifiers, parameterCount,
                                                std::move(typeParameters), isMethodReturnTypeChecked_,
                                                std::move(buildParts));
}

// Keeps the annotations in source order. The member's name is passed along so that an annotation
// with a body can open its scope under it.
std::vector<ExpressionNode*> AstBuilder::doVisitAnnotations(syntax::NodeList<syntax::Annotation> annotations,
                                                            const Identifier* memberName) {
  std::vector<ExpressionNode*> result;
  result.reserve(annotations.size());
  for (const syntax::Annotation* a : annotations) result.push_back(visitAnnotation(*a, memberName));
  return result;
}

// An annotation becomes an object whose parent is a node that checks the named type as an
// annotation class. With a body, that parent is amended in a scope of its own; without one, the
// result is a literal with no members.
ExpressionNode* AstBuilder::visitAnnotation(const syntax::Annotation& annotation, const Identifier* memberName) {
  UnresolvedTypeNode* typeNode = visitType(*annotation.getType());
  SourceSection typeSection = createSourceSection(annotation.getType());
  auto* parent = makeNode<expression::literal::CheckIsAnnotationClassNode>(typeSection, typeNode);
  if (const syntax::ObjectBody* body = annotation.getBody()) {
    return symbolTable_.enterAnnotationScope(memberName,
                                             [&](SymbolTable::Scope&) { return doVisitObjectBody(*body, parent); });
  }
  // No annotation scope is entered in this case, so the qualified name and the custom `this` flag
  // come from the scope around the annotation.
  return makeNode<expression::literal::PropertiesLiteralNode>(
      createSourceSection(&annotation), scope().qualifiedName(), scope().isCustomThisScope(), std::nullopt,
      std::vector<UnresolvedTypeNode*>{}, runtime::MemberMap::create(), parent);
}

// A missing parameter list still yields a builder, with no variables, because a method needs a
// frame even when it takes no arguments.
AstBuilder::ParameterFrame AstBuilder::createFrameDescriptorBuilderAndSlotVariables(
    const syntax::ParameterList* parameters) {
  ParameterFrame frame{std::make_shared<FrameDescriptorBuilder>(), {}};
  if (parameters) frame.variables = getSlotVariables(parameters->getParameters(), *frame.builder);
  return frame;
}

// Here the absence of parameters gives nullopt and no builder, so a caller can tell a body that
// needs a parameter frame from one that doesn't.
std::optional<AstBuilder::ParameterFrame> AstBuilder::createFrameDescriptorBuilderAndSlotVariables(
    const syntax::ObjectBody& body) {
  if (body.getParameters().empty()) return std::nullopt;
  ParameterFrame frame{std::make_shared<FrameDescriptorBuilder>(), {}};
  frame.variables = getSlotVariables(body.getParameters(), *frame.builder);
  return frame;
}

// Adds one slot for each parameter in order, so a position in the result is also the position of
// the argument.
AstBuilder::SlotVariables AstBuilder::getSlotVariables(syntax::NodeList<syntax::Parameter> parameters,
                                                       FrameDescriptorBuilder& builder) {
  SlotVariables result;
  result.reserve(parameters.size());
  for (const syntax::Parameter* p : parameters) {
    // A parameter without a typed identifier still takes a slot, or later arguments would shift.
    // `(a, _, b)` gives three slots, the middle one named UNDERSCORE.
    const Identifier* name = Identifier::UNDERSCORE;
    if (auto* typed = p->as<syntax::Parameter::TypedIdentifier>())
      name = Identifier::property(identifierName(typed->getIdentifier()), false);
    result.push_back(builder.addSlot(name));
  }
  return result;
}

// The result is as long as the parameter list, with null for a parameter that is not a typed
// identifier, so that types line up with the slots from getSlotVariables.
std::vector<UnresolvedTypeNode*> AstBuilder::doVisitParameterTypes(syntax::NodeList<syntax::Parameter> parameters) {
  std::vector<UnresolvedTypeNode*> result;
  result.reserve(parameters.size());
  for (const syntax::Parameter* p : parameters) {
    auto* typed = p->as<syntax::Parameter::TypedIdentifier>();
    result.push_back(typed ? visitTypeAnnotation(typed->getTypeAnnotation()) : nullptr);
  }
  return result;
}

// Drops underscores and keeps everything else: `1_000` becomes `1000`. Text made up only of
// underscores gives an empty string.
std::u16string AstBuilder::remove_(std::u16string_view text) {
  std::u16string result;
  result.reserve(text.size());
  for (char16_t c : text)
    if (c != u'_') result += c;
  return result;
}

}  // namespace vyl::core::ast::builder
