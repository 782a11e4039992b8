// Resolving annotations: looking type names up and choosing the type node for what they denote.
#include "core/ast/type/unresolved_type_nodes.h"

#include "core/ast/node_arena.h"
#include "core/ast/type/class_type_nodes.h"
#include "core/ast/type/collection_type_nodes.h"
#include "core/ast/type/constrained_type_node.h"
#include "core/ast/type/function_type_nodes.h"
#include "core/ast/type/listing_type_nodes.h"
#include "core/ast/type/reference_type_node.h"
#include "core/ast/type/scalar_type_nodes.h"
#include "core/ast/type/trivial_type_nodes.h"
#include "core/ast/type/type_alias_type_node.h"
#include "core/ast/type/union_type_nodes.h"
#include "core/runtime/base_module.h"
#include "core/runtime/module_info.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_type_alias.h"
#include "core/runtime/vm_typed.h"

namespace vyl::core::ast::type {

using Id = runtime::BaseModule::ClassId;
using runtime::Identifier;
using runtime::MemberKey;
using runtime::MessageArgument;
using runtime::Ref;
using runtime::VmExceptionBuilder;
using runtime::VmTyped;

namespace {

// `Function::execute` checks this limit before it resolves any parameter type: five parameters are
// accepted, six raise an error.
constexpr int32_t kMaxFunctionParameters = 5;

// Gives the text for error messages. A null module or one without module info yields an empty
// string, so building a report cannot fail on it.
std::string moduleName(VmTyped* module) {
  runtime::ModuleInfo* info = module ? module->getModuleInfo() : nullptr;
  return info ? info->getModuleName() : std::string();
}

// The base module is reached through its `Any` class. The result is null while that class or its
// module is not available yet, and callers must then do without the base module.
VmTyped* baseModuleObject() {
  VmClass* any = runtime::baseClass(Id::Any);
  return any ? any->getModule() : nullptr;
}

// Used together with the simple name to recognise built-in classes. Testing the module as well
// keeps a class called `String` in some other module from getting the built-in node.
bool isBaseModuleClass(const VmClass& clazz) { return clazz.getClassInfo().moduleName() == "vyl.base"; }

// An alias hands out its module object, so the module's name is read from that object's class. An
// alias without a module, or whose module has no class, does not count as one of the base module.
bool isBaseModuleAlias(const VmTypeAlias& alias) {
  VmTyped* module = alias.getModule();
  VmClass* moduleClass = module ? module->getVmClass() : nullptr;
  return moduleClass && moduleClass->getClassInfo().moduleName() == "vyl.base";
}

// The class or final/non-final class node of a class without type arguments.
TypeNode* classNode(const SourceSection& section, VmClass* clazz) {
  // Base-module classes not named in this list fall through to the open or final choice below,
  // like the classes of any other module.
  if (isBaseModuleClass(*clazz)) {
    const std::string& name = clazz->getClassInfo().simpleName();
    if (name == "String") return makeNode<StringTypeNode>(section);
    if (name == "Boolean") return makeNode<BooleanTypeNode>(section);
    if (name == "Int") return makeNode<IntTypeNode>(section);
    if (name == "Float") return makeNode<FloatTypeNode>(section);
    if (name == "Number") return makeNode<NumberTypeNode>(section);
    if (name == "Any") return makeNode<AnyTypeNode>(section);
    if (name == "Typed") return makeNode<TypedTypeNode>(section);
    if (name == "Dynamic") return makeNode<DynamicTypeNode>(section);
  }
  // An open or abstract class can have subclasses, so the class of a matching value need not be
  // `clazz` itself. Only the remaining classes can be checked by the value's class alone.
  if (clazz->isOpen() || clazz->isAbstract()) return makeNode<NonFinalClassTypeNode>(section, Ref<VmClass>(clazz));
  return makeNode<FinalClassTypeNode>(section, Ref<VmClass>(clazz));
}

// The dedicated node of a base-module alias, or null for any other alias. The node takes the
// annotation's section, which names the type where a report quotes it (a union's explanation,
// `new`); its errors are located in the alias's declaration.
TypeNode* baseAliasNode(VmTypeAlias* alias, const SourceSection& section) {
  if (!isBaseModuleAlias(*alias)) return nullptr;
  const std::string& name = alias->getSimpleName();
  Ref<VmTypeAlias> ref(alias);
  if (name == "NonNull") return makeNode<NonNullTypeAliasTypeNode>(ref, section);
  if (name == "Int8") return makeNode<Int8TypeAliasTypeNode>(ref, section);
  if (name == "Int16") return makeNode<Int16TypeAliasTypeNode>(ref, section);
  if (name == "Int32") return makeNode<Int32TypeAliasTypeNode>(ref, section);
  // The unsigned aliases share one node class and differ only in the mask they pass, so the mask
  // must match the alias name tested on the same line.
  if (name == "UInt8") return makeNode<UIntTypeAliasTypeNode>(ref, UIntTypeAliasTypeNode::kUInt8Mask, section);
  if (name == "UInt16") return makeNode<UIntTypeAliasTypeNode>(ref, UIntTypeAliasTypeNode::kUInt16Mask, section);
  if (name == "UInt32") return makeNode<UIntTypeAliasTypeNode>(ref, UIntTypeAliasTypeNode::kUInt32Mask, section);
  if (name == "UInt") return makeNode<UIntTypeAliasTypeNode>(ref, UIntTypeAliasTypeNode::kUIntMask, section);
  // A base-module alias without a dedicated node is no error: null sends `Declared::execute` on to
  // the general `TypeAliasTypeNode`.
  return nullptr;
}

}  // namespace

// ---- name lookup ----

VmTyped* ResolveDeclaredTypeNode::getEnclosingModule(runtime::VmObjectLike* owner) const {
  // Every annotation is expected to sit inside a module, so a missing one is reported as an
  // internal bug and not as an error in the user's program. Callers can use the result without a
  // null test.
  VmTyped* module = enclosingModule(owner);
  if (!module) throw exceptionBuilder().bug("A type annotation outside any module.").build();
  return module;
}

// Reads a member through the module's cache: a cached value wins, then a constant, and only then
// is the member's body called. The result is stored after the call returns, so a body that throws
// leaves nothing cached and runs again on the next lookup.
Value ResolveDeclaredTypeNode::memberValue(VmTyped* module, const MemberKey& key, member::ObjectMember* m) {
  Value value = module->getCachedValue(key);
  if (value.isPresent()) return value;
  if (m->hasConstantValue()) {
    value = m->getConstantValue();
  } else {
    Value args[3] = {Value::ofHeap(module), Value::ofHeap(module), key.toValue()};
    value = callRoot(m->getCallTarget(), args, 3, this);
  }
  module->setCachedValue(key, value);
  return value;
}

// Finds the module that a qualified name such as `foo.Bar` refers to by `foo`. Every user error is
// located at the module name, not at the whole type. `fail` always throws, so after the null
// branch `m` can be dereferenced.
VmTyped* ResolveDeclaredTypeNode::getImport(VmTyped* module, const Identifier* importName,
                                            const SourceSection& moduleNameSection) {
  MemberKey key(importName);
  member::ObjectMember* m = module->getMember(key);
  auto fail = [&](const char* messageKey) {
    throw exceptionBuilder().evalError(messageKey, {MessageArgument(importName)}).withSourceSection(moduleNameSection).build();
  };
  if (!m) {
    // Imports are local members; a member of the ordinary name is something else.
    if (module->getMember(MemberKey(Identifier::get(importName->name())))) fail("notAModuleImport");
    fail("cannotFindModuleImport");
  }
  if (!m->isImport()) fail("notAModuleImport");
  // A glob import also passes the `isImport` test above, so it needs its own check. This one comes
  // before `memberValue`, so the glob is rejected without being evaluated.
  if (m->isGlob()) fail("notAType");
  Value value = memberValue(module, key, m);
  auto* imported = value.dyn<VmTyped>();
  if (!imported) throw exceptionBuilder().bug("An import whose value is no module.").build();
  return imported;
}

// An absent result means that the module has no member of this name and the caller may search
// further. A member of the wrong kind throws instead and ends the search: if the enclosing module
// has an ordinary property `Pair`, the annotation `Pair` reports `notAType` and never reaches the
// base module's class.
Value ResolveDeclaredTypeNode::getType(VmTyped* module, const Identifier* typeName, const SourceSection& section) {
  MemberKey key(typeName);
  member::ObjectMember* m = module->getMember(key);
  if (!m) return Value();
  // A plain import is accepted next to classes and aliases because a module can itself be used as
  // a type. `Declared::execute` decides later whether this particular module can.
  if (!(m->isImport() || m->isClass() || m->isTypeAlias()) || m->isGlob()) {
    throw exceptionBuilder().evalError("notAType", {MessageArgument(typeName)}).withSourceSection(section).build();
  }
  return memberValue(module, key, m);
}

// Searches the enclosing module, then the base module, and the parent modules last. The order
// decides which declaration a name denotes: a base-module class takes precedence over one of the
// same name that only the loop over the parents would find.
Value ResolveSimpleDeclaredTypeNode::executeGeneric(VmFrame& frame) {
  VmTyped* module = getEnclosingModule(runtime::asObjectLike(frame.owner()));
  const SourceSection& section = getSourceSection();
  // Local members are keyed by a different identifier than ordinary ones of the same text, so one
  // name takes two lookups. The local one goes first and wins.
  Value found = getType(module, Identifier::property(typeName_->name(), true), section);
  if (found.isPresent()) return found;
  found = getType(module, typeName_, section);
  if (found.isPresent()) return found;
  // The base module's own annotations skip this step, as do all annotations while
  // `baseModuleObject` still gives null. In both cases the search goes on with the parents.
  if (!isBaseModule_) {
    if (VmTyped* base = baseModuleObject()) {
      found = getType(base, typeName_, section);
      if (found.isPresent()) return found;
    }
  }
  for (VmTyped* parent = module->getParent(); parent; parent = parent->getParent()) {
    found = getType(parent, typeName_, section);
    if (found.isPresent()) return found;
  }
  throw exceptionBuilder()
      .evalError("cannotFindSimpleType", {MessageArgument(typeName_), MessageArgument(moduleName(module))})
      .build();
}

// The import is looked up in the enclosing module only, while the type is looked up in the
// imported module and then along its parents. Unlike a simple name, a qualified one has no
// fallback to the base module and no separate lookup for local members.
Value ResolveQualifiedDeclaredTypeNode::executeGeneric(VmFrame& frame) {
  VmTyped* module = getEnclosingModule(runtime::asObjectLike(frame.owner()));
  VmTyped* imported = getImport(module, moduleName_, moduleNameSection_);
  for (VmTyped* m = imported; m; m = m->getParent()) {
    Value found = getType(m, typeName_, getSourceSection());
    if (found.isPresent()) return found;
  }
  // The message names the module that was imported, not the last parent searched, and points at
  // the type name alone.
  throw exceptionBuilder()
      .evalError("cannotFindQualifiedType", {MessageArgument(typeName_), MessageArgument(moduleName(imported))})
      .withSourceSection(typeNameSection_)
      .build();
}

// ---- declared ----

TypeNode* UnresolvedTypeNode::Declared::execute(VmFrame& frame) {
  Value value = resolveTypeNode_->executeGeneric(frame);
  const SourceSection& section = getSourceSection();
  if (auto* clazz = value.dyn<VmClass>()) return classNode(section, clazz);
  if (auto* alias = value.dyn<VmTypeAlias>()) {
    // The dedicated node must be tried first, since the general alias node would accept these
    // aliases too.
    if (TypeNode* dedicated = baseAliasNode(alias, section)) return dedicated;
    return TypeAliasTypeNode::create(section, Ref<VmTypeAlias>(alias), {});
  }
  if (auto* module = value.dyn<VmTyped>()) {
    VmClass* clazz = module->getVmClass();
    // A module serves as a type only if it is the prototype of its own class. A module object that
    // merely has another module's class defines no type, so naming it is a user error.
    if (clazz && clazz->prototype() == module) return classNode(section, clazz);
    throw exceptionBuilder().evalError("notAModuleType", {MessageArgument(moduleName(module))}).build();
  }
  throw exceptionBuilder().bug("A type name that denotes no class, type alias or module.").build();
}

// ---- parameterized ----

UnresolvedTypeNode::Parameterized::Parameterized(SourceSection section, ExpressionNode* resolveTypeNode,
                                                 std::vector<UnresolvedTypeNode*> typeArgumentNodes)
    : UnresolvedTypeNode(std::move(section)),
      resolveTypeNode_(adopt(resolveTypeNode)),
      typeArgumentNodes_(std::move(typeArgumentNodes)) {
  // The loop goes over the field because the constructor's parameter has already been moved from
  // and no longer holds the nodes. The other constructors below that take a vector do the same.
  for (UnresolvedTypeNode* n : typeArgumentNodes_) adopt(n);
}

// Compares the counts before any argument is resolved, so a wrong count is reported ahead of
// errors inside the arguments. For `Map<String>` the message carries 2 as expected and 1 as given.
void UnresolvedTypeNode::Parameterized::checkNumberOfTypeArguments(VmClass* clazz) const {
  size_t expected = clazz->getTypeParameters().size();
  if (expected == typeArgumentNodes_.size()) return;
  throw exceptionBuilder()
      .evalError("wrongTypeArgumentCount", {MessageArgument::ofInt(static_cast<int64_t>(expected)),
                                            MessageArgument::ofInt(static_cast<int64_t>(typeArgumentNodes_.size()))})
      .build();
}

// Resolves the name first, then picks the node by what it denotes. Classes have their argument
// count checked here; for an alias, all arguments are resolved in source order and handed to
// `TypeAliasTypeNode::create`.
TypeNode* UnresolvedTypeNode::Parameterized::execute(VmFrame& frame) {
  Value value = resolveTypeNode_->executeGeneric(frame);
  const SourceSection& section = getSourceSection();
  // Always throws, so control does not run on after a call. The error is placed at the first type
  // argument, which means the list must not be empty.
  auto notParameterizable = [&](std::string name) {
    throw exceptionBuilder()
        .evalError("notAParameterizableClass", {MessageArgument(std::move(name))})
        .withSourceSection(typeArgumentNodes_.front()->getSourceSection())
        .build();
  };
  if (auto* clazz = value.dyn<VmClass>()) {
    checkNumberOfTypeArguments(clazz);
    // By name: while the base module is being built its class handles are not all filled.
    auto is = [&](const char* name) { return isBaseModuleClass(*clazz) && clazz->getClassInfo().simpleName() == name; };
    if (is("Collection")) return makeNode<CollectionTypeNode>(section, argument(frame, 0));
    if (is("List")) return makeNode<ListTypeNode>(section, argument(frame, 0));
    if (is("Set")) return makeNode<SetTypeNode>(section, argument(frame, 0));
    if (is("Map")) {
      // The key is resolved into a variable first because C++ does not fix the order in which call
      // arguments are evaluated. With both calls inside `makeNode`, the value type could be
      // resolved, and its errors raised, before the key type. `Mapping`, `Pair` and `Reference`
      // follow the same pattern.
      TypeNode* key = argument(frame, 0);
      return makeNode<MapTypeNode>(section, key, argument(frame, 1));
    }
    if (is("Listing")) return makeNode<ListingTypeNode>(section, argument(frame, 0));
    if (is("Mapping")) {
      TypeNode* key = argument(frame, 0);
      return makeNode<MappingTypeNode>(section, key, argument(frame, 1));
    }
    if (is("Pair")) {
      TypeNode* first = argument(frame, 0);
      return makeNode<PairTypeNode>(section, first, argument(frame, 1));
    }
    if (is("Function")) return makeNode<FunctionClassTypeNode>(section, argument(frame, 0));
    // The numbered function classes are recognised by their direct superclass `Function`, so one
    // branch serves every arity. The arguments are passed on in source order.
    if (VmClass* super = clazz->getSuperclass();
        super && isBaseModuleClass(*super) && super->getClassInfo().simpleName() == "Function") {
      std::vector<TypeNode*> arguments;
      for (size_t i = 0; i < typeArgumentNodes_.size(); ++i) arguments.push_back(argument(frame, i));
      return makeNode<FunctionNClassTypeNode>(section, std::move(arguments));
    }
    if (is("Class")) return makeNode<FinalClassTypeNode>(section, Ref<VmClass>(clazz));  // the argument is dropped
    if (is("VarArgs")) return makeNode<VarArgsTypeNode>(section, argument(frame, 0));
    // This class lives outside the base module, so `is` cannot match it and the qualified name is
    // compared instead. `validate` runs once both arguments are in the node and before anyone else
    // receives it.
    if (clazz->getClassInfo().qualifiedName() == "vyl.ref#Reference") {
      TypeNode* domain = argument(frame, 0);
      auto* reference = makeNode<ReferenceTypeNode>(section, domain, argument(frame, 1), Ref<VmClass>(clazz));
      reference->validate();
      return reference;
    }
    // Reached by a class whose argument count is right but for which no branch above builds a
    // node.
    notParameterizable(clazz->getClassInfo().getDisplayName());
  }
  if (auto* alias = value.dyn<VmTypeAlias>()) {
    std::vector<TypeNode*> arguments;
    for (size_t i = 0; i < typeArgumentNodes_.size(); ++i) arguments.push_back(argument(frame, i));
    return TypeAliasTypeNode::create(section, Ref<VmTypeAlias>(alias), std::move(arguments));
  }
  // A module never takes type arguments, even one that would be valid as a plain type.
  if (auto* module = value.dyn<VmTyped>()) notParameterizable(moduleName(module));
  throw exceptionBuilder().bug("A type name that denotes no class, type alias or module.").build();
}

// ---- the other forms ----

TypeNode* UnresolvedTypeNode::TypeVariable::execute(VmFrame&) {
  // The parameter is not substituted here. The node stands in for it until a copy of the type has
  // its type variables replaced.
  return makeNode<TypeVariableNode>(getSourceSection(), typeParameter_);
}

TypeNode* UnresolvedTypeNode::Nullable::execute(VmFrame& frame) {
  return makeNode<NullableTypeNode>(getSourceSection(), elementTypeNode_->execute(frame));
}

UnresolvedTypeNode::Union::Union(SourceSection section, std::vector<UnresolvedTypeNode*> elementTypeNodes,
                                 int32_t defaultIndex)
    : UnresolvedTypeNode(std::move(section)), elementTypeNodes_(std::move(elementTypeNodes)), defaultIndex_(defaultIndex) {
  for (UnresolvedTypeNode* n : elementTypeNodes_) adopt(n);
}

// Members are resolved in source order and none is dropped or merged. `defaultIndex_` depends on
// this: in `A | B | C` with `B` marked it is 1 and must still find `B` in `members`. The order
// also decides which member wins when several accept a value.
TypeNode* UnresolvedTypeNode::Union::execute(VmFrame& frame) {
  std::vector<TypeNode*> members;
  members.reserve(elementTypeNodes_.size());
  for (UnresolvedTypeNode* n : elementTypeNodes_) members.push_back(n->execute(frame));
  return makeNode<UnionTypeNode>(getSourceSection(), defaultIndex_, std::move(members));
}

// The literals are passed with their repeats because the default index counts them as written. For
// `"a" | "a" | "b"` with `"b"` marked the index is 2; removing the repeat here would leave two
// literals and an index past the end.
TypeNode* UnresolvedTypeNode::UnionOfStringLiterals::execute(VmFrame&) {
  return makeNode<UnionOfStringLiteralsTypeNode>(getSourceSection(), defaultIndex_, stringLiterals_);
}

TypeNode* UnresolvedTypeNode::StringLiteral::execute(VmFrame&) {
  return makeNode<StringLiteralTypeNode>(getSourceSection(), literal_);
}

UnresolvedTypeNode::Function::Function(SourceSection section, std::vector<UnresolvedTypeNode*> parameterTypeNodes,
                                       UnresolvedTypeNode* returnTypeNode)
    : UnresolvedTypeNode(std::move(section)),
      parameterTypeNodes_(std::move(parameterTypeNodes)),
      returnTypeNode_(adopt(returnTypeNode)) {
  for (UnresolvedTypeNode* n : parameterTypeNodes_) adopt(n);
}

TypeNode* UnresolvedTypeNode::Function::execute(VmFrame& frame) {
  // The count is tested before any parameter is resolved, so an overlong function type gets this
  // error even if one of its types is unknown. The message quotes the annotation's source text and
  // the number of parameters found.
  if (parameterTypeNodes_.size() > static_cast<size_t>(kMaxFunctionParameters)) {
    throw exceptionBuilder()
        .evalError("functionTypeTooManyParameters",
                   {MessageArgument(runtime::utf16ToUtf8(getSourceSection().characters())),
                    MessageArgument::ofInt(static_cast<int64_t>(parameterTypeNodes_.size()))})
        .build();
  }
  std::vector<TypeNode*> parameters;
  parameters.reserve(parameterTypeNodes_.size());
  for (UnresolvedTypeNode* n : parameterTypeNodes_) parameters.push_back(n->execute(frame));
  // Resolved after the parameters, so errors appear in the order in which the types are written.
  TypeNode* returnType = returnTypeNode_->execute(frame);
  return makeNode<FunctionTypeNode>(getSourceSection(), std::move(parameters), returnType);
}

TypeNode* UnresolvedTypeNode::Module::execute(VmFrame& frame) {
  // The kind of node follows the module whose code holds the annotation, not the module the
  // first check happens to run for: a method of an open module first called through a final
  // module that extends it would otherwise fix `module` to that module's class for every later
  // call, also on the open module itself. A non-final node finds the module of each check.
  VmTyped* module = currentModule(*this, frame);
  VmClass* clazz = module->getVmClass();
  if (!clazz) throw exceptionBuilder().bug("A module object without its class.").build();
  if (clazz->isOpen() || clazz->isAbstract()) {
    return makeNode<NonFinalModuleTypeNode>(getSourceSection(), Ref<VmClass>(clazz));
  }
  return makeNode<FinalModuleTypeNode>(getSourceSection(), Ref<VmClass>(clazz));
}

UnresolvedTypeNode::Constrained::Constrained(SourceSection section, UnresolvedTypeNode* childNode,
                                             std::vector<TypeConstraintNode*> constraintNodes)
    : UnresolvedTypeNode(std::move(section)), childNode_(adopt(childNode)), constraintNodes_(std::move(constraintNodes)) {
  for (TypeConstraintNode* n : constraintNodes_) adopt(n);
}

TypeNode* UnresolvedTypeNode::Constrained::execute(VmFrame& frame) {
  // Only the underlying type is resolved here. The constraints are handed over unevaluated, since
  // they apply to a value and none exists yet.
  return makeNode<ConstrainedTypeNode>(getSourceSection(), childNode_->execute(frame), constraintNodes_);
}

TypeNode* UnresolvedTypeNode::Nothing::execute(VmFrame&) { return makeNode<NothingTypeNode>(getSourceSection()); }

TypeNode* UnresolvedTypeNode::Unknown::execute(VmFrame&) { return makeNode<UnknownTypeNode>(getSourceSection()); }

}  // namespace vyl::core::ast::type
