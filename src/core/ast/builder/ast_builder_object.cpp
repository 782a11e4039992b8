// Object bodies and their members, and the generator bodies of `for`, `when`, spreads and
// member predicates.
#include "core/ast/builder/ast_builder.h"
#include "core/ast/builder/pending_nodes.h"
#include "core/ast/expression/literal/elements_literal_node.h"
#include "core/ast/expression/literal/empty_object_literal_node.h"
#include "core/ast/expression/literal/entries_literal_nodes.h"
#include "core/ast/expression/literal/properties_literal_node.h"
#include "core/ast/expression/member/read_local_property_nodes.h"
#include "core/ast/expression/primary/receiver_nodes.h"
#include "core/ast/frame/frame_slot_nodes.h"
#include "core/ast/member/element_or_entry_nodes.h"
#include "core/ast/member/function_nodes.h"
#include "core/ast/member/vm_modifier.h"
#include "core/ast/node_arena.h"
#include "core/runtime/stack_guard.h"
#include "core/runtime/vm_utils_build.h"

namespace vyl::core::ast::builder {

using member::VmModifier;
using runtime::Identifier;
using runtime::MemberKey;
using ModifierValue = syntax::Modifier::ModifierValue;
namespace literal = expression::literal;

namespace {

// Tests the node that was built, not the syntax it came from, so whether a key or value counts as
// constant depends on what visitExpr returned for it. Entries and elements use the answer to store
// a value at build time instead of a node to evaluate later.
bool isConstantNode(const ExpressionNode* node) { return dynamic_cast<const ConstantNode*>(node) != nullptr; }

// Call this only after isConstantNode has returned true for the same node: the result of the cast
// is dereferenced directly.
Value constantValue(const ExpressionNode* node) { return dynamic_cast<const ConstantNode*>(node)->getValue(); }

// A `for`, `when`, spread or member predicate: a member whose effect is known only when the body
// is evaluated.
bool isGeneratorMember(const syntax::ObjectMember& member) {
  switch (member.kind()) {
    case syntax::NodeKind::ObjectProperty:
    case syntax::NodeKind::ObjectEntry:
    case syntax::NodeKind::ObjectElement:
    case syntax::NodeKind::ObjectMethod:
      return false;
    // Any kind not listed above counts as a generator, so a member kind added to the syntax later
    // sends its whole body down the generator path until it gets a case here.
    default:
      return true;
  }
}

}  // namespace

// Folds a chain of bodies from left to right, each amending the result of the one before: for
// parent p and bodies A and B, the node for A has p as its parent and the node for B has A's. An
// empty list gives back parentNode itself.
ExpressionNode* AstBuilder::doVisitObjectBody(syntax::NodeList<syntax::ObjectBody> bodies, ExpressionNode* parentNode) {
  ExpressionNode* result = parentNode;
  for (const syntax::ObjectBody* body : bodies) result = doVisitObjectBody(*body, result);
  return result;
}

// Builds one body in its own object scope. A body with no members becomes an empty literal, one
// with a generator goes to doVisitGeneratorObjectBody, and a plain one is sorted into properties
// and methods, elements and entries, whose mix then picks the literal node. Members come from the
// doVisitObject methods, which call back here for nested bodies.
ExpressionNode* AstBuilder::doVisitObjectBody(const syntax::ObjectBody& body, ExpressionNode* parentNode) {
  // Nested bodies recurse through here by way of property, entry and expression visits, so the
  // nesting of the source becomes native stack depth. The check has to come before going deeper.
  runtime::StackGuard::check();
  std::optional<ParameterFrame> parameters = createFrameDescriptorBuilderAndSlotVariables(body);
  // Without parameters the scope gets no variables and a null builder, and that null later keeps
  // parametersDescriptor unset.
  SlotVariables variables = parameters ? parameters->variables : SlotVariables{};
  std::shared_ptr<FrameDescriptorBuilder> parametersBuilder = parameters ? parameters->builder : nullptr;
  return symbolTable_.enterObjectScope(variables, parametersBuilder, [&](SymbolTable::Scope& s) -> ExpressionNode* {
    // Names are registered before any member is visited, so an expression in one member can find a
    // property or method declared further down the same body.
    addObjectNamesToScope(s, body);
    SourceSection section = createSourceSection(body.parent());
    // Returns before the parameter types are visited and the separators are checked, so everything
    // below can count on at least one member.
    if (body.getMembers().empty()) return makeNode<literal::EmptyObjectLiteralNode>(section, parentNode);
    // The parameters' types are checked in the frame that receives the arguments, where the
    // body's keys, conditions and loops run too: names in their constraints are read from there.
    std::vector<UnresolvedTypeNode*> parameterTypes = symbolTable_.enterEagerGenerator(
        [&](SymbolTable::Scope&) { return doVisitParameterTypes(body.getParameters()); });
    checkSpaceSeparatedObjectMembers(body);

    // A body with a generator among its members is built as a generator body straight away, and
    // so only once: building its plain members first as a plain body and then again would make
    // each level of nested such bodies cost twice the level inside it.
    syntax::NodeList<syntax::ObjectMember> bodyMembers = body.getMembers();
    // The index of the first generator is passed on because the members before it are still
    // checked for duplicate names at build time. In a body of a property, an element and a `for`,
    // that index is 2.
    for (size_t i = 0; i < bodyMembers.size(); ++i) {
      if (isGeneratorMember(*bodyMembers[i]))
        return doVisitGeneratorObjectBody(body, parentNode, std::move(parameterTypes), i);
    }

    Ref<runtime::MemberMap> members = runtime::MemberMap::create(body.getMembers().size());
    std::vector<Ref<ObjectMember>> elements;
    std::vector<ExpressionNode*> keyNodes;
    std::vector<Ref<ObjectMember>> values;
    // Starts true and stays true when there are no entries at all, so a body of elements alone
    // takes the constant branch below, where addConstantEntries has nothing to loop over.
    bool allConstantKeys = true;
    for (const syntax::ObjectMember* m : body.getMembers()) {
      switch (m->kind()) {
        case syntax::NodeKind::ObjectProperty:
          addProperty(*members, doVisitObjectProperty(*static_cast<const syntax::ObjectMember::ObjectProperty*>(m)));
          break;
        case syntax::NodeKind::ObjectEntry: {
          auto [key, member] = doVisitObjectEntry(*static_cast<const syntax::ObjectMember::ObjectEntry*>(m));
          // A single key that is not constant turns the flag off for the whole body. With keys
          // "a", "b" and x, all three entries stay as nodes, the two constant ones included.
          allConstantKeys = allConstantKeys && isConstantNode(key);
          // keyNodes and values are parallel: index i in both belongs to the same entry, so they
          // must be pushed together.
          keyNodes.push_back(key);
          values.push_back(member);
          break;
        }
        case syntax::NodeKind::ObjectElement:
          elements.push_back(doVisitObjectElement(*static_cast<const syntax::ObjectMember::ObjectElement*>(m)));
          break;
        case syntax::NodeKind::ObjectMethod:
          addProperty(*members, doVisitObjectMethod(*static_cast<const syntax::ObjectMember::ObjectMethod*>(m)));
          break;
        default:
          unexpected(*m);  // generator members were sent to the generator body above
      }
    }
    // Built once the members are: the frame of an amended function also holds the slots that
    // the body's keys use, after the parameters.
    std::optional<FrameDescriptor> parametersDescriptor;
    if (parametersBuilder) parametersDescriptor = parametersBuilder->build();
    std::string scopeName = s.qualifiedName();
    bool isCustomThis = s.isCustomThisScope();
    // The literal node depends on two questions: are there elements, and are all keys constant?
    // One element with entries keyed "a" and x gives ElementsEntriesLiteralNode. With "a" alone it
    // gives ElementsLiteralNode, and the entry moves into the member map.
    if (!elements.empty()) {
      if (allConstantKeys) {
        addConstantEntries(*members, keyNodes, values);
        return makeNode<literal::ElementsLiteralNode>(section, scopeName, isCustomThis, parametersDescriptor,
                                                      std::move(parameterTypes), members, std::move(elements),
                                                      parentNode);
      }
      // Here the member map holds only properties and methods. Every entry travels in keyNodes and
      // values, since some of the keys have no value until they are evaluated.
      return makeNode<literal::ElementsEntriesLiteralNode>(section, scopeName, isCustomThis, parametersDescriptor,
                                                           std::move(parameterTypes), members, std::move(elements),
                                                           std::move(keyNodes), std::move(values), parentNode);
    }
    if (!keyNodes.empty()) {
      if (allConstantKeys) {
        addConstantEntries(*members, keyNodes, values);
        return makeNode<literal::ConstantEntriesLiteralNode>(section, scopeName, isCustomThis, parametersDescriptor,
                                                             std::move(parameterTypes), members, parentNode);
      }
      return makeNode<literal::EntriesLiteralNode>(section, scopeName, isCustomThis, parametersDescriptor,
                                                   std::move(parameterTypes), members, std::move(keyNodes),
                                                   std::move(values), parentNode);
    }
    // Reached only without elements and entries. As the body is not empty and has no generators,
    // it consists of properties and methods alone.
    return makeNode<literal::PropertiesLiteralNode>(section, scopeName, isCustomThis, parametersDescriptor,
                                                    std::move(parameterTypes), members, parentNode);
  });
}

// Moves entries whose keys are known at build time into the map that already holds the properties
// and methods, so the literal node needs no key nodes. Each key node must be constant, which the
// callers ensure through allConstantKeys.
void AstBuilder::addConstantEntries(runtime::MemberMap& members, const std::vector<ExpressionNode*>& keyNodes,
                                    const std::vector<Ref<ObjectMember>>& values) {
  for (size_t i = 0; i < keyNodes.size(); ++i) {
    Value key = constantValue(keyNodes[i]);
    MemberKey memberKey = MemberKey::entry(key);
    // The lookup must come before the put, so that the error points at the later entry of a pair.
    // With keys "a", "b", "a" the loop fails at i = 2, and the error is placed on the third
    // entry's key.
    if (members.contains(memberKey))
      fail("duplicateDefinition", {runtime::MessageArgument::program("", key)}, values[i]->getHeaderSection());
    members.put(memberKey, values[i]);
  }
}

// Records the names of properties and methods with their local flag before the members are built.
// Entries and elements have no name to record. `for` bodies are not searched, because
// checkNotInsideForGenerator refuses properties and methods there.
void AstBuilder::addObjectNamesToScope(SymbolTable::Scope& s, const syntax::ObjectBody& body) {
  // `marks` is `DECLARED_IN_WHEN` inside the branches of a `when`.
  auto addNames = [&](auto& self, const syntax::ObjectBody& b, int32_t marks) -> void {
    for (const syntax::ObjectMember* m : b.getMembers()) {
      if (auto* p = m->as<syntax::ObjectMember::ObjectProperty>()) {
        // Locality goes into the identifier as well as the modifier bits, just as the property
        // builder later creates its identifier, so both sides must derive it from the same
        // modifiers.
        bool local = hasLocalModifier(p->getModifiers());
        s.addProperty(Identifier::property(identifierName(p->getIdentifier()), local),
                      (local ? VmModifier::LOCAL : 0) | marks);
      } else if (auto* method = m->as<syntax::ObjectMember::ObjectMethod>()) {
        bool local = hasLocalModifier(method->getModifiers());
        s.addMethod(Identifier::method(identifierName(method->getIdentifier()), local),
                    (local ? VmModifier::LOCAL : 0) | marks);
      } else if (auto* when = m->as<syntax::ObjectMember::WhenGenerator>()) {
        // Both branches are registered, because which one applies is known only on evaluation. The
        // mark is passed again at each level, so names in nested `when`s carry it too. The lambda
        // receives itself as an argument because it cannot refer to itself by name.
        self(self, *when->getThenClause(), SymbolTable::DECLARED_IN_WHEN);
        if (when->getElseClause()) self(self, *when->getElseClause(), SymbolTable::DECLARED_IN_WHEN);
      }
    }
  };
  addNames(addNames, body, 0);
}

// Refuses two neighbouring members with nothing between them. If the first stops at index 10 and
// the next starts at 10, the second is reported; a start at 11 passes. The loop begins at 1, so a
// body with a single member cannot fail.
void AstBuilder::checkSpaceSeparatedObjectMembers(const syntax::ObjectBody& body) {
  syntax::NodeList<syntax::ObjectMember> members = body.getMembers();
  for (size_t i = 1; i < members.size(); ++i) {
    if (members[i - 1]->span().stopIndex() == members[i]->span().charIndex)
      fail("unseparatedObjectMembers", {}, createSourceSection(members[i]));
  }
}

// Returns the exception instead of throwing it, and callers write the throw themselves. The
// section is empty and sits where the value would have followed: right after the type annotation
// if there is one, otherwise right after the name. An annotation ending at index 12 gives a
// section at 12 of length 0.
runtime::VmException AstBuilder::missingLocalPropertyValue(const syntax::TypeAnnotation* typeAnnotation,
                                                           const syntax::Identifier* name) {
  parser::Span after = typeAnnotation ? typeAnnotation->span() : name->span();
  return exceptionBuilder()
      .evalError("missingLocalPropertyValue")
      .withSourceSection(SourceSection(source(), after.stopIndex(), 0))
      .build();
}

// Takes the syntax node apart for the overload below, which needs only the pieces and uses the
// node itself just for the source section.
Ref<ObjectMember> AstBuilder::doVisitObjectProperty(const syntax::ObjectMember::ObjectProperty& property) {
  return doVisitObjectProperty(property, property.getModifiers(), property.getIdentifier(),
                               property.getTypeAnnotation(), property.getExpr(), property.getBodyList());
}

// The value comes either from an expression or from bodies that amend the parent's property of the
// same name. The checks on type annotation, locality and missing value run inside the property's
// scope, before the member is created.
Ref<ObjectMember> AstBuilder::doVisitObjectProperty(const syntax::Node& node,
                                                    syntax::NodeList<syntax::Modifier> modifierList,
                                                    const syntax::Identifier* identifier,
                                                    const syntax::TypeAnnotation* typeAnnotation,
                                                    const syntax::Expr* value,
                                                    syntax::NodeList<syntax::ObjectBody> bodies) {
  int32_t modifiers =
      doVisitModifiers(modifierList, VmModifier::LOCAL | VmModifier::CONST, "invalidObjectMemberModifier");
  bool isLocal = modifiers & VmModifier::LOCAL;
  // `const` is accepted only together with `local`: `local const` passes, `const` alone fails with
  // the error placed on that modifier.
  if ((modifiers & VmModifier::CONST) && !isLocal)
    fail("invalidConstObjectMemberModifier", {}, createSourceSection(modifierList, ModifierValue::CONST));
  SourceSection section = createSourceSection(&node);
  SourceSection headerSection = createSourceSection(identifier);
  const Identifier* id = Identifier::property(identifierName(identifier), isLocal);
  // Read before the property's scope is entered, so a property without `const` takes the level of
  // the scope around it.
  ConstLevel level = (modifiers & VmModifier::CONST) ? ConstLevel::ALL : scope().constLevel();

  return symbolTable_.enterProperty(id, level, [&](SymbolTable::Scope& s) {
    if (!isLocal && typeAnnotation)
      fail("nonLocalObjectPropertyCannotHaveTypeAnnotation", {}, createSourceSection(typeAnnotation->getType()));
    // Non-local properties with an annotation have already failed, so an annotation seen from here
    // on belongs to a local property, which must then have a value.
    if (isLocal && typeAnnotation && !value) throw missingLocalPropertyValue(typeAnnotation, identifier);
    ExpressionNode* valueNode;
    if (!bodies.empty()) {
      if (isLocal) fail("cannotAmendLocalPropertyDefinition", {}, createSourceSection(bodies.front()));
      // The body amends whatever the parent object holds under this name, so its parent node is a
      // read of the super property. That read has no text of its own in the source, hence the
      // unavailable section.
      auto* parent = makeNode<expression::member::ReadSuperPropertyNode>(SourceSection::unavailable(), id, false);
      valueNode = doVisitObjectBody(bodies, parent);
    } else if (value) {
      valueNode = visitExpr(*value);
    } else {
      throw missingLocalPropertyValue(typeAnnotation, identifier);
    }
    // Visiting the value can add slots to this scope's frame, for instance for a `let`, so the
    // descriptor may be built only after the value node exists.
    FrameDescriptor descriptor = s.frameDescriptorBuilder().build();
    if (isLocal) {
      return runtime::createLocalObjectProperty(section, headerSection, id, s.qualifiedName(), descriptor, modifiers,
                                                valueNode, visitTypeAnnotation(typeAnnotation));
    }
    // The last argument is null because an annotation on a non-local property was refused above.
    return runtime::createObjectProperty(section, headerSection, id, s.qualifiedName(), descriptor, modifiers,
                                         valueNode, nullptr);
  });
}

Ref<ObjectMember> AstBuilder::doVisitObjectMethod(const syntax::ObjectMember::ObjectMethod& method) {
  return doVisitObjectMethod(method, method.getModifiers(), method.headerSpan(), method.getIdentifier(),
                             method.getParamList(), method.getTypeParameterList(), method.getExpr(),
                             method.getTypeAnnotation(), false);
}

// Shared by methods in object bodies and those of amending modules; isModuleMethod only chooses
// the error key for a method that is not local. The parameter slots are laid out first, then the
// method's scope is entered, then the body and types are built against that frame.
Ref<ObjectMember> AstBuilder::doVisitObjectMethod(const syntax::Node& node,
                                                  syntax::NodeList<syntax::Modifier> modifierList,
                                                  parser::Span headerSpan, const syntax::Identifier* identifier,
                                                  const syntax::ParameterList* parameters,
                                                  const syntax::TypeParameterList* typeParameters,
                                                  const syntax::Expr* body, const syntax::TypeAnnotation* returnType,
                                                  bool isModuleMethod) {
  int32_t modifiers =
      doVisitModifiers(modifierList, VmModifier::LOCAL | VmModifier::CONST, "invalidObjectMemberModifier");
  SourceSection headerSection = createSourceSection(headerSpan);
  // Past this check the method is known to be local, which is why its identifier is created with a
  // fixed true for locality.
  if (!(modifiers & VmModifier::LOCAL))
    fail(isModuleMethod ? "moduleMethodMustBeLocal" : "objectMethodMustBeLocal", {}, headerSection);
  const Identifier* id = Identifier::method(identifierName(identifier), true);
  ParameterFrame frame = createFrameDescriptorBuilderAndSlotVariables(parameters);
  ConstLevel level = (modifiers & VmModifier::CONST) ? ConstLevel::ALL : scope().constLevel();
  SourceSection section = createSourceSection(&node);

  return symbolTable_.enterMethod(id, level, frame.variables, frame.builder, {}, [&](SymbolTable::Scope& s) {
    if (typeParameters) fail("cannotDeclareTypeParameter", {}, createSourceSection(typeParameters));
    // An object method always has a body, but the method of an amending module is parsed as a
    // module method, where `= body` may be left out.
    if (body == nullptr) fail("missingMethodBody", {identifierText(identifier)}, headerSection);
    ExpressionNode* bodyNode = visitExpr(*body);
    // Counted from the slot variables of the frame, not from the parameter syntax, so it matches
    // the variables with which the scope was entered.
    auto parameterCount = static_cast<int32_t>(frame.variables.size());
    std::vector<UnresolvedTypeNode*> parameterTypes =
        parameters ? doVisitParameterTypes(parameters->getParameters()) : std::vector<UnresolvedTypeNode*>{};
    UnresolvedTypeNode* returnTypeNode = visitTypeAnnotation(returnType);
    Ref<ObjectMember> m = ObjectMember::create(section, headerSection, modifiers, id, s.qualifiedName());
    // Done in two steps because member and node refer to each other: the node takes the member as
    // an argument, so the member has to exist first. The descriptor is built last, after the body
    // and types have had the chance to add slots.
    m->initMemberNode(makeNode<member::ObjectMethodNode>(s.frameDescriptorBuilder().build(), m, parameterCount,
                                                         std::move(parameterTypes), returnTypeNode, bodyNode));
    return m;
  });
}

Ref<ObjectMember> AstBuilder::doVisitObjectElement(const syntax::ObjectMember::ObjectElement& element) {
  // Must be read before enterEntryOrElement, since inside the callback scope() is the element's
  // own scope and no longer the surrounding one.
  bool isForGenerator = scope().isForGenerator();
  SourceSection section = createSourceSection(&element);
  return symbolTable_.enterEntryOrElement(nullptr, [&](SymbolTable::Scope& s) {
    ExpressionNode* valueNode = visitExpr(*element.getExpr());
    Ref<ObjectMember> m = ObjectMember::create(section, createSourceSection(element.getExpr()), VmModifier::ELEMENT,
                                               nullptr, s.qualifiedName());
    // A constant value is stored in the member itself, with no member node and no frame. It reads
    // no loop variables, so it needs no restored bindings either, even inside a `for`.
    if (isConstantNode(valueNode)) {
      m->initConstantValue(constantValue(valueNode));
    } else {
      // In a `for`, the value is wrapped with the scope's binding slots and loop slots, because it
      // may read loop variables when the member is evaluated. Outside a loop the value node is
      // used as it is.
      ExpressionNode* bodyNode =
          isForGenerator ? pending::restoreForBindings(valueNode, s.bindingSlots(), s.forGeneratorSlots()) : valueNode;
      m->initMemberNode(makeNode<member::ElementOrEntryNode>(s.frameDescriptorBuilder().build(), m, bodyNode));
    }
    return m;
  });
}

std::pair<ExpressionNode*, Ref<ObjectMember>> AstBuilder::doVisitObjectEntry(
    const syntax::ObjectMember::ObjectEntry& entry) {
  // The key is visited first and in an eager generator scope, as it is evaluated while the object
  // is being built; the scope of the entry's value is then opened with the finished key node.
  ExpressionNode* keyNode =
      symbolTable_.enterEagerGenerator([&](SymbolTable::Scope&) { return visitExpr(*entry.getKey()); });
  Ref<ObjectMember> m = doVisitObjectEntryBody(createSourceSection(&entry), keyNode, entry.getValue(),
                                               entry.getBodyList());
  return {keyNode, m};
}

// Builds the member for an entry and also for a member predicate, in which case keyNode is the
// predicate. The member's header section is that of keyNode, so errors about the header point at
// the key or the predicate.
Ref<ObjectMember> AstBuilder::doVisitObjectEntryBody(const SourceSection& section, ExpressionNode* keyNode,
                                                     const syntax::Expr* value,
                                                     syntax::NodeList<syntax::ObjectBody> bodies) {
  bool isForGenerator = scope().isForGenerator();
  return symbolTable_.enterEntryOrElement(keyNode, [&](SymbolTable::Scope& s) {
    Ref<ObjectMember> m =
        ObjectMember::create(section, keyNode->getSourceSection(), VmModifier::ENTRY, nullptr, s.qualifiedName());
    ExpressionNode* valueNode;
    if (value) {
      valueNode = visitExpr(*value);
      if (isConstantNode(valueNode)) {
        // Returning here leaves the member without a node, and hasConstantValue() is what tells
        // callers so when they decide on isFrameStored.
        m->initConstantValue(constantValue(valueNode));
        return m;
      }
    } else {
      // With bodies instead of a value, the entry amends the parent's entry. The key is read
      // through GetMemberKeyNode, not by reusing keyNode, which for a member predicate is a
      // condition and not a key.
      auto* parent = makeNode<expression::member::ReadSuperEntryNode>(
          SourceSection::unavailable(), makeNode<expression::primary::GetMemberKeyNode>());
      valueNode = doVisitObjectBody(bodies, parent);
    }
    ExpressionNode* bodyNode =
        isForGenerator ? pending::restoreForBindings(valueNode, s.bindingSlots(), s.forGeneratorSlots()) : valueNode;
    m->initMemberNode(makeNode<member::ElementOrEntryNode>(s.frameDescriptorBuilder().build(), m, bodyNode));
    return m;
  });
}

// ---- members of generator bodies -----------------------------------------------------------

VylNode* AstBuilder::visitObjectMember(const syntax::ObjectMember& member) {
  // Bodies nested through `for` and `when` recurse here without passing through doVisitObjectBody,
  // so this path needs a stack check of its own.
  runtime::StackGuard::check();
  VylNode* node = dispatch(member);
  // A null result from dispatch means that no visitor produced a node for this kind of member.
  // Stopping here keeps null pointers out of the child lists.
  if (!node) unexpected(member);
  return node;
}

VylNode* AstBuilder::visitObjectProperty(const syntax::ObjectMember::ObjectProperty& m) {
  // The check comes first, so a property inside a `for` is reported as such before any error in
  // its own value. It also applies to a property in a `when` that sits inside a `for`.
  checkNotInsideForGenerator(m, "forGeneratorCannotGenerateProperties");
  return pending::generatorPropertyNode(doVisitObjectProperty(m));
}

VylNode* AstBuilder::visitObjectMethod(const syntax::ObjectMember::ObjectMethod& m) {
  checkNotInsideForGenerator(m, "forGeneratorCannotGenerateMethods");
  return pending::generatorPropertyNode(doVisitObjectMethod(m));
}

VylNode* AstBuilder::visitObjectElement(const syntax::ObjectMember::ObjectElement& m) {
  Ref<ObjectMember> element = doVisitObjectElement(m);
  // True under the same conditions in which doVisitObjectElement wraps the value with the loop
  // bindings: the surrounding scope is a `for` and the value is not constant. The two decisions
  // must stay in step.
  bool isFrameStored = !element->hasConstantValue() && scope().isForGenerator();
  return pending::generatorElementNode(element, isFrameStored);
}

VylNode* AstBuilder::visitObjectEntry(const syntax::ObjectMember::ObjectEntry& m) {
  auto [key, entry] = doVisitObjectEntry(m);
  // The entry's scope has been left by now, so scope() is again the surrounding one, the same
  // scope that doVisitObjectEntryBody asked.
  bool isFrameStored = !entry->hasConstantValue() && scope().isForGenerator();
  return pending::generatorEntryNode(key, entry, isFrameStored);
}

ExpressionNode* AstBuilder::doVisitGeneratorObjectBody(const syntax::ObjectBody& body, ExpressionNode* parentNode,
                                                       std::vector<UnresolvedTypeNode*> parameterTypes,
                                                       size_t firstGenerator) {
  // The properties and methods before the first generator are refused at build time when two of
  // them share a name, as in a body without generators; from the first generator on, which
  // members the body holds is known only when it is evaluated, and a duplicate is found then.
  syntax::NodeList<syntax::ObjectMember> members = body.getMembers();
  // Serves only to detect duplicates and is dropped at the end; the literal gets its members from
  // memberNodes. With members a, b, a `when` and c, firstGenerator is 2, so a and b are checked
  // against each other here and c is not.
  Ref<runtime::MemberMap> leading = runtime::MemberMap::create(firstGenerator);
  std::vector<VylNode*> memberNodes;
  memberNodes.reserve(members.size());
  for (size_t i = 0; i < members.size(); ++i) {
    const syntax::ObjectMember& m = *members[i];
    if (i < firstGenerator && m.kind() == syntax::NodeKind::ObjectProperty) {
      Ref<ObjectMember> property = doVisitObjectProperty(static_cast<const syntax::ObjectMember::ObjectProperty&>(m));
      addProperty(*leading, property);
      memberNodes.push_back(pending::generatorPropertyNode(property));
    } else if (i < firstGenerator && m.kind() == syntax::NodeKind::ObjectMethod) {
      Ref<ObjectMember> method = doVisitObjectMethod(static_cast<const syntax::ObjectMember::ObjectMethod&>(m));
      addProperty(*leading, method);
      memberNodes.push_back(pending::generatorPropertyNode(method));
    } else {
      // Takes everything from the first generator on, and also the elements and entries before it.
      // Each member yields one node, so memberNodes keeps the order of the source.
      memberNodes.push_back(visitObjectMember(m));
    }
  }
  // The object scope of a body with parameters allocates from the parameters' builder; its
  // descriptor, built after the members, also holds the slots of the loops and keys that run in
  // the amended function's frame.
  std::optional<FrameDescriptor> parametersDescriptor;
  if (scope().isFunctionAmendingObject()) parametersDescriptor = scope().frameDescriptorBuilder().build();
  return pending::generatorObjectLiteral(createSourceSection(body.parent()), scope().qualifiedName(),
                                         std::move(parametersDescriptor), std::move(parameterTypes),
                                         scope().isCustomThisScope(), std::move(memberNodes), parentNode);
}

std::vector<VylNode*> AstBuilder::doVisitGeneratorMemberNodes(syntax::NodeList<syntax::ObjectMember> members) {
  std::vector<VylNode*> result;
  result.reserve(members.size());
  for (const syntax::ObjectMember* m : members) result.push_back(visitObjectMember(*m));
  return result;
}

// Opens no object scope, unlike doVisitObjectBody, because the members of a `for` or `when` belong
// to the object around it. For the same reason such a body cannot declare parameters.
std::vector<VylNode*> AstBuilder::doVisitForWhenBody(const syntax::ObjectBody& body) {
  if (!body.getParameters().empty())
    fail("forWhenBodyCannotHaveParameters", {}, createSourceSection(body.getParameters().front()));
  return doVisitGeneratorMemberNodes(body.getMembers());
}

void AstBuilder::checkNotInsideForGenerator(const syntax::Node& member, const std::string& errorKey) {
  if (!scope().isForGenerator()) return;
  for (const syntax::Node* n = member.parent(); n; n = n->parent()) {
    // Walks outwards from the member, so the innermost `for` is the one reported, however many
    // `when`s lie between. For a `for` starting at index 40, the section covers only the keyword,
    // from 40 with length 3.
    if (n->kind() == syntax::NodeKind::ForGenerator) {
      parser::Span keyword(n->span().charIndex, 3);  // `for`
      fail(errorKey, {}, createSourceSection(keyword));
    }
  }
  // The scope and the syntax tree disagree at this point, which is an internal error and not a
  // mistake in the user's source.
  throw exceptionBuilder().bug("A for-generator scope outside any `for`.").build();
}

// Gives a loop variable its slot in the frame of the current scope. A missing parameter, or one
// that is not a typed identifier, gets no slot and yields nullopt, which visitForGenerator later
// turns into -1.
std::optional<FrameSlotVariable> AstBuilder::makeBinding(const syntax::Parameter* parameter) {
  auto* typed = parameter ? parameter->as<syntax::Parameter::TypedIdentifier>() : nullptr;
  if (!typed) return std::nullopt;
  return scope().frameDescriptorBuilder().addSlot(Identifier::property(identifierName(typed->getIdentifier()), false));
}

VylNode* AstBuilder::visitForGenerator(const syntax::ObjectMember::ForGenerator& g) {
  // With one loop variable, P1 is the value and there is no key. With two, P1 is the key and P2
  // the value.
  const syntax::Parameter* keyParameter = g.getP2() ? g.getP1() : nullptr;
  const syntax::Parameter* valueParameter = g.getP2() ? g.getP2() : g.getP1();
  auto* keyTyped = keyParameter ? keyParameter->as<syntax::Parameter::TypedIdentifier>() : nullptr;
  auto* valueTyped = valueParameter ? valueParameter->as<syntax::Parameter::TypedIdentifier>() : nullptr;
  // Only two named variables can clash. A parameter that is not a typed identifier introduces no
  // name and is left out of the comparison.
  if (keyTyped && valueTyped && identifierName(keyTyped->getIdentifier()) == identifierName(valueTyped->getIdentifier()))
    fail("duplicateDefinition", {identifierText(valueTyped->getIdentifier())}, createSourceSection(valueParameter));

  // The loop resolves and checks its variables' types in the frame it runs in, where the object
  // is being built, as it evaluates the iterable: names in their constraints are read from there.
  auto visitLoopType = [&](const syntax::Parameter::TypedIdentifier* typed) -> UnresolvedTypeNode* {
    if (!typed) return nullptr;
    return symbolTable_.enterEagerGenerator(
        [&](SymbolTable::Scope&) { return visitTypeAnnotation(typed->getTypeAnnotation()); });
  };
  UnresolvedTypeNode* unresolvedKeyType = visitLoopType(keyTyped);
  UnresolvedTypeNode* unresolvedValueType = visitLoopType(valueTyped);
  // The iterable runs in the frame around the body, so any slot it takes (a `let`) is that
  // frame's and is taken before the loop's own.
  ExpressionNode* iterable = symbolTable_.enterEagerGenerator([&](SymbolTable::Scope&) { return visitExpr(*g.getExpr()); });

  // Every slot from here on lives only in the loop's iteration frames and the frames of the
  // members it generates, which copy their descriptors when they are built; so the next loop of
  // the body takes the same slots again. Otherwise each of N sibling loops would describe the
  // slots of all loops before it, and the body would cost memory and time quadratic in N.
  FrameDescriptorBuilder& slots = scope().frameDescriptorBuilder();
  // Marks where this loop's slots begin. If the count is 3, the key takes slot 3 and the value
  // slot 4; the release at the end goes back to 3, and the next sibling loop starts there again.
  int32_t firstLoopSlot = slots.slotCount();
  std::optional<FrameSlotVariable> keyBinding = makeBinding(keyParameter);
  std::optional<FrameSlotVariable> valueBinding = makeBinding(valueParameter);
  auto unknownWriting = [](const std::optional<FrameSlotVariable>& binding,
                           const UnresolvedTypeNode* unresolved) -> type::TypeNode* {
    // A variable without a written type gets an unknown-type node that writes straight to its
    // slot. With a written type this returns null and the unresolved type node is handed to the
    // loop instead, so at most one of the two is set for each variable.
    if (!binding || unresolved) return nullptr;
    auto* t = makeNode<type::UnknownTypeNode>(SourceSection::unavailable());
    t->initWriteSlotNode(binding->slot);
    return t;
  };
  type::TypeNode* keyTypeNode = unknownWriting(keyBinding, unresolvedKeyType);
  type::TypeNode* valueTypeNode = unknownWriting(valueBinding, unresolvedValueType);

  // Copied before the loop's scope is entered, so it lists the slots of the loops around this one
  // and not those this loop adds.
  std::vector<int32_t> outerForSlots = scope().forGeneratorSlots();
  VylNode* node = symbolTable_.enterForGenerator(
      keyBinding, valueBinding, scope().sharedFrameDescriptorBuilder(), [&](SymbolTable::Scope& s) -> VylNode* {
        std::vector<VylNode*> children = doVisitForWhenBody(*g.getBody());
        // The children are visited before the descriptor is built, so slots added while visiting
        // them are included.
        return pending::generatorForNode(createSourceSection(&g), s.frameDescriptorBuilder().build(), iterable,
                                         unresolvedKeyType, unresolvedValueType, std::move(children), keyTypeNode,
                                         valueTypeNode, keyBinding ? keyBinding->slot : -1,
                                         valueBinding ? valueBinding->slot : -1, outerForSlots, s.bindingSlots());
      });
  // Must come after the loop's descriptor has been built, since that copy still has to describe
  // the slots given back here.
  slots.releaseSlotsFrom(firstLoopSlot);
  return node;
}

VylNode* AstBuilder::visitWhenGenerator(const syntax::ObjectMember::WhenGenerator& g) {
  // Both branches are built in the scope around the `when`, so a `when` inside a `for` still
  // counts as part of that loop. Without an `else` the second list stays empty, the same as for an
  // empty `else` body.
  std::vector<VylNode*> thenNodes = doVisitForWhenBody(*g.getThenClause());
  std::vector<VylNode*> elseNodes;
  if (g.getElseClause()) elseNodes = doVisitForWhenBody(*g.getElseClause());
  ExpressionNode* condition =
      symbolTable_.enterEagerGenerator([&](SymbolTable::Scope&) { return visitExpr(*g.getPredicate()); });
  return pending::generatorWhenNode(createSourceSection(&g), condition, std::move(thenNodes), std::move(elseNodes));
}

// Only the expression is built here; which members the spread adds is settled on evaluation.
// Whether the spread was written as nullable is passed along for that step.
VylNode* AstBuilder::visitObjectSpread(const syntax::ObjectMember::ObjectSpread& g) {
  ExpressionNode* iterable =
      symbolTable_.enterEagerGenerator([&](SymbolTable::Scope&) { return visitExpr(*g.getExpr()); });
  return pending::generatorSpreadNode(createSourceSection(&g), iterable, g.isNullable());
}

VylNode* AstBuilder::visitMemberPredicate(const syntax::ObjectMember::MemberPredicate& p) {
  ExpressionNode* predicate = symbolTable_.enterEagerGenerator([&](SymbolTable::Scope&) {
    // The predicate is evaluated while the object is being built but with a `this` of its own,
    // hence a custom-this scope nested in the eager generator scope.
    return symbolTable_.enterCustomThisScope([&](SymbolTable::Scope& customThis) {
      int32_t slotsBefore = customThis.frameDescriptorBuilder().slotCount();
      ExpressionNode* node = visitExpr(*p.getPred());
      // The wrapper is added only if visiting the predicate took new slots. With a count of 2
      // before and 3 after, the node is wrapped; if the count is unchanged, the bare node is
      // enough.
      if (customThis.frameDescriptorBuilder().slotCount() > slotsBefore)
        node = getExprWithinCustomThis(customThis, node);
      return node;
    });
  });
  SourceSection section = createSourceSection(&p);
  bool isForGenerator = scope().isForGenerator();
  // The predicate takes the place of the key, so the member is built by the same steps as an
  // entry, with either a value or amending bodies.
  Ref<ObjectMember> m = doVisitObjectEntryBody(section, predicate, p.getExpr(), p.getBodyList());
  bool isFrameStored = !m->hasConstantValue() && isForGenerator;
  return pending::generatorPredicateMemberNode(section, predicate, m, isFrameStored);
}

}  // namespace vyl::core::ast::builder
