// The nodes of `vyl:reflect`.
#include "core/stdlib/reflect/reflect_nodes.h"

#include "core/runtime/member_key.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_list.h"
#include "core/runtime/vm_type_alias.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"
#include "core/stdlib/reflect/mirror_factories.h"
#include "core/stdlib/vm_object_factory.h"

namespace vyl::core::stdlib::reflect {

using runtime::VmClass;
using runtime::VmTypeAlias;

namespace {

// Serves script calls that ask for mirrors or build new types out of them. A node evaluates its
// receiver, then its arguments, checks their kinds, and passes the values on to `MirrorFactories`
// or, for modules, classes and type aliases, to the declaration that keeps its own mirror. A value
// of the wrong kind goes to `fallback` or `unsupported`, and the code after such a call relies on
// it not returning. Nodes that are given a mirror reach the class or alias behind it through
// `hostOf`, which is how type arguments are counted and superclasses walked.
bool isTyped(const Value& v) { return v.isKind(runtime::HeapKind::Typed); }

// The number of type parameters of the class or type alias a declaration mirror describes.
int64_t typeParameterCount(runtime::HeapObject* host) {
  // `hostOf` gives null for a mirror that has no host. Such a referent counts as having no type
  // parameters.
  if (!host) return 0;
  if (host->heapKind() == runtime::HeapKind::Class)
    return static_cast<int64_t>(static_cast<VmClass*>(host)->getTypeParameters().size());
  if (host->heapKind() == runtime::HeapKind::TypeAlias)
    return static_cast<int64_t>(static_cast<VmTypeAlias*>(host)->getTypeParameters().size());
  return 0;
}

// Reads the property by name, as a script would, because a mirror computes its properties when
// they are first read. The result is itself a mirror, so it can be passed to `hostOf` or used as
// the referent of a new declared type.
Value referentOf(const Value& declaredType) {
  return runtime::VmUtils::readMember(runtime::asObjectLike(declaredType),
                                      runtime::MemberKey(runtime::Identifier::get(std::string_view("referent"))));
}

}  // namespace

Value ReflectNodes::Module::executeGeneric(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  Value mod = arg1Node_->executeGeneric(frame);
  auto* module = mod.dyn<VmTyped>();
  if (!isTyped(receiver) || !module) fallback(receiver, mod);
  // A typed object that is not itself a module is an evaluation error here. The parents are not
  // searched, which is the difference from `moduleOf`.
  if (!module->isModuleObject()) throw exceptionBuilder().evalError("expectedModuleAsArgument").build();
  return Value::ofHeap(module->getModuleMirror());
}

Value ReflectNodes::moduleOf::executeGeneric(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  Value mod = arg1Node_->executeGeneric(frame);
  auto* object = mod.dyn<VmTyped>();
  if (!isTyped(receiver) || !object) fallback(receiver, mod);
  // The walk starts at the object itself, so a module yields its own mirror and an object that
  // amends one yields the mirror of the closest module up the parent chain.
  for (VmTyped* o = object; o; o = o->getParent()) {
    if (o->isModuleObject()) return Value::ofHeap(o->getModuleMirror());
  }
  throw exceptionBuilder().bug("No module found in prototype chain.").build();
}

Value ReflectNodes::Class::executeGeneric(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  Value clazz = arg1Node_->executeGeneric(frame);
  auto* c = clazz.dyn<VmClass>();
  if (!isTyped(receiver) || !c) fallback(receiver, clazz);
  // The class keeps its mirror, so asking twice for the same class gives the same object. The type
  // nodes below make a new mirror for each call instead.
  return Value::ofHeap(c->getMirror());
}

Value ReflectNodes::TypeAlias::executeGeneric(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  Value alias = arg1Node_->executeGeneric(frame);
  auto* a = alias.dyn<VmTypeAlias>();
  if (!isTyped(receiver) || !a) fallback(receiver, alias);
  return Value::ofHeap(a->getMirror());
}

Value ReflectNodes::DeclaredType::executeGeneric(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  Value referent = arg1Node_->executeGeneric(frame);
  if (!isTyped(receiver) || !isTyped(referent)) fallback(receiver, referent);
  // The count comes from the class or alias behind the referent. With two type parameters the list
  // becomes two unknown types; with none, the shared path keeps the empty list and the builder is
  // never made.
  int64_t n = typeParameterCount(MirrorFactories::hostOf(referent));
  Value arguments = Value::ofHeap(runtime::VmList::empty());
  if (n > 0) {
    runtime::VmList::Builder b;
    for (int64_t i = 0; i < n; ++i) b.add(Value::of(MirrorFactories::unknownType()));
    arguments = Value::of(b.buildList());
  }
  return Value::of(MirrorFactories::declaredType(referent, arguments));
}

Value ReflectNodes::FunctionType::executeGeneric(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  Value parameterTypes = arg1Node_->executeGeneric(frame);
  Value returnType = arg2Node_->executeGeneric(frame);
  // Only the list itself is checked, not its elements, which go to the factory as they are.
  // `UnionType` treats its members the same way.
  if (!isTyped(receiver) || !parameterTypes.dyn<runtime::VmList>() || !isTyped(returnType))
    fallback(receiver, parameterTypes, returnType);
  return Value::of(MirrorFactories::functionType(parameterTypes, returnType));
}

Value ReflectNodes::StringLiteralType::executeGeneric(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  Value value = arg1Node_->executeGeneric(frame);
  if (!isTyped(receiver) || !value.isString()) fallback(receiver, value);
  return Value::of(MirrorFactories::stringLiteralType(value));
}

Value ReflectNodes::UnionType::executeGeneric(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  Value members = arg1Node_->executeGeneric(frame);
  if (!isTyped(receiver) || !members.dyn<runtime::VmList>()) fallback(receiver, members);
  return Value::of(MirrorFactories::unionType(members));
}

Value ReflectNodes::TypeVariable::executeGeneric(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  Value referent = arg1Node_->executeGeneric(frame);
  if (!isTyped(receiver) || !isTyped(referent)) fallback(receiver, referent);
  return Value::of(MirrorFactories::typeVariable(referent));
}

// The type is chosen at compile time, so each instantiation contains one factory call. The last
// branch takes every kind not named before it: a new `FixedType` value needs its own branch, or it
// would yield the unknown type.
template <ReflectNodes::FixedType kType>
Value ReflectNodes::FixedTypeNode<kType>::executeGeneric(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  if (!isTyped(receiver)) unsupported(receiver);
  if constexpr (kType == FixedType::Module) return Value::of(MirrorFactories::moduleType());
  else if constexpr (kType == FixedType::Nothing) return Value::of(MirrorFactories::nothingType());
  else return Value::of(MirrorFactories::unknownType());
}
// The template's body is defined only in this source file, so each alias in the header needs its
// explicit instantiation here; without it, code using that alias would not link.
template class ReflectNodes::FixedTypeNode<ReflectNodes::FixedType::Module>;
template class ReflectNodes::FixedTypeNode<ReflectNodes::FixedType::Nothing>;
template class ReflectNodes::FixedTypeNode<ReflectNodes::FixedType::Unknown>;

Value ClassNodes::isSubclassOf::executeGeneric(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  Value other = arg1Node_->executeGeneric(frame);
  if (!isTyped(receiver) || !isTyped(other)) fallback(receiver, other);
  runtime::HeapObject* a = MirrorFactories::hostOf(receiver);
  runtime::HeapObject* b = MirrorFactories::hostOf(other);
  // The null tests come first because `heapKind` is read through the pointers. The casts below are
  // unchecked and depend on both hosts being classes.
  if (!a || !b || a->heapKind() != runtime::HeapKind::Class || b->heapKind() != runtime::HeapKind::Class)
    throw exceptionBuilder().bug("A `Class` mirror without its class.").build();
  auto* sub = static_cast<VmClass*>(a);
  auto* super = static_cast<VmClass*>(b);
  // A closed class can have no other subclass, so comparing pointers settles the answer without a
  // walk.
  if (!super->isAbstract() && !super->isOpen()) return Value::ofBoolean(sub == super);
  // Starting at `sub` makes a class a subclass of itself. If C extends B and B extends the open
  // class A, asking whether C is a subclass of A visits C, B and A, and returns true at the third
  // step.
  for (VmClass* c = sub; c; c = c->getSuperclass())
    if (c == super) return Value::ofBoolean(true);
  return Value::ofBoolean(false);
}

Value TypeNodes::nullable::executeGeneric(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  auto* type = receiver.dyn<VmTyped>();
  if (!type) unsupported(receiver);
  // Compares the exact class, so a type that is already nullable is returned unchanged and
  // nullable types do not nest through this property.
  if (type->getVmClass() == VmObjectFactory::stdlibClass("reflect", "NullableType")) return receiver;
  return Value::of(MirrorFactories::nullableType(receiver));
}

namespace {
// Takes the calling node so that the error is built by that node's own exception builder. The
// message receives the expected count first, then the given one: one argument for a class with two
// parameters reports 2 and 1.
void checkTypeArgumentCount(const ExternalMemberNode& node, const Value& referent, int64_t given) {
  int64_t expected = typeParameterCount(MirrorFactories::hostOf(referent));
  if (expected != given)
    throw node.exceptionBuilder()
        .evalError("wrongTypeArgumentCount", {runtime::MessageArgument::ofInt(expected), runtime::MessageArgument::ofInt(given)})
        .build();
}
}  // namespace

// Builds a new declared type over the same referent and leaves the receiver as it was; type
// arguments the receiver already had are dropped, not extended. The count must be exactly 1, so a
// referent with no type parameters is refused as well.
Value DeclaredTypeNodes::withTypeArgument::executeGeneric(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  Value typeArgument = arg1Node_->executeGeneric(frame);
  if (!isTyped(receiver) || !isTyped(typeArgument)) fallback(receiver, typeArgument);
  Value referent = referentOf(receiver);
  checkTypeArgumentCount(*this, referent, 1);
  return Value::of(MirrorFactories::declaredType(referent, Value::of(runtime::VmList::of(typeArgument))));
}

Value DeclaredTypeNodes::withTypeArguments::executeGeneric(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  Value typeArguments = arg1Node_->executeGeneric(frame);
  auto* list = typeArguments.dyn<runtime::VmList>();
  if (!isTyped(receiver) || !list) fallback(receiver, typeArguments);
  Value referent = referentOf(receiver);
  // An empty list passes when the referent has no type parameters, since 0 equals 0.
  checkTypeArgumentCount(*this, referent, list->getLength());
  return Value::of(MirrorFactories::declaredType(referent, typeArguments));
}

}  // namespace vyl::core::stdlib::reflect
