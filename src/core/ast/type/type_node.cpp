// The shared behaviour of type nodes: eager or lazy dispatch, slot writes, class defaults,
// finality, copies and the constraint violations of the built-in aliases.
#include "core/ast/type/type_node.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

#include "core/ast/frame/frame_slot_nodes.h"
#include "core/ast/internal/inspection_nodes.h"
#include "core/ast/node_arena.h"
#include "core/ast/type/class_type_nodes.h"
#include "core/ast/type/trivial_type_nodes.h"
#include "core/ast/type/type_alias_type_node.h"
#include "core/exported_declarations.h"
#include "core/runtime/base_module.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_list.h"
#include "core/runtime/vm_listing_or_mapping.h"
#include "core/runtime/vm_local_context.h"
#include "core/runtime/vm_map.h"
#include "core/runtime/vm_set.h"
#include "core/runtime/vm_type_alias.h"
#include "core/runtime/vm_typed.h"
#include "core/stdlib/reflect/mirror_factories.h"

namespace vyl::core::ast::type {

using runtime::BaseModule;
using stdlib::reflect::MirrorFactories;

namespace {
// The node's class as its source names it.
std::string className(const VylNode& node) {
  // `__cxa_demangle` returns a buffer from `malloc`, which must go back through `free`; after a
  // failure it's null, which `free` accepts, and the mangled name is used instead.
  int status = 0;
  char* demangled = abi::__cxa_demangle(typeid(node).name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : typeid(node).name();
  std::free(demangled);
  // Keeps what follows the last `::`, so `vyl::core::ast::type::UnionTypeNode` becomes
  // `UnionTypeNode`.
  size_t colon = name.rfind("::");
  return colon == std::string::npos ? name : name.substr(colon + 2);
}

}  // namespace

// The flag is read from the current local context at each check, so one node may check eagerly in
// one call and lazily in the next.
Value TypeNode::execute(VmFrame& frame, const Value& value) {
  if (runtime::VmLocalContext::current().shouldEagerTypecheck()) return executeEagerly(frame, value);
  return executeLazily(frame, value);
}

// Reached only when a node type leaves out its own lazy check, hence a bug error and not a type
// mismatch.
Value TypeNode::executeLazily(VmFrame&, const Value&) {
  throw exceptionBuilder().bug("`" + className(*this) + "` must override `executeLazily`.").build();
}

// Records the slot and builds a new write node for it. Binding again replaces both, so `slot_` and
// the write node keep naming the same slot.
void TypeNode::bindSlot(int32_t slot, bool withSection) {
  slot_ = slot;
  writeSlotNode_ = adopt(makeNode<WriteFrameSlotNode>(withSection ? getSourceSection() : SourceSection::unavailable(),
                                                      slot));
}

void TypeNode::unboundSlot() const {
  throw exceptionBuilder().bug("Type node is not bound to a frame slot.").build();
}

TypeNode* TypeNode::initWriteSlotNode(int32_t slot) {
  bindSlot(slot, false);
  return this;
}

// Stores what the check returns, not `value`: a lazy check may hand back a different value, such
// as a checked view of the one it was given.
void TypeNode::executeAndSet(VmFrame& frame, const Value& value) { writeSlotValue(frame, execute(frame, value)); }

void ObjectSlotTypeNode::executeAndSet(VmFrame& frame, const Value& value) { writeSlotValue(frame, execute(frame, value)); }

// The check's result is dropped and `value` itself is stored. The check must still come first, so
// that a mismatch raises before the slot is changed.
void IntSlotTypeNode::executeAndSet(VmFrame& frame, const Value& value) {
  execute(frame, value);
  writeSlotValue(frame, value);
}

void WriteFrameSlotTypeNode::executeAndSet(VmFrame& frame, const Value& value) {
  writeSlotValue(frame, executeLazily(frame, value));  // always lazy, whatever the thread's flag
}

// Walks the whole type, type arguments included, and stops at the first node that depends on where
// it runs. An alias use passes the visitor on to its body, so a `module` type inside an alias
// counts too. The `typeid` test matches that exact node type and no subclass.
bool TypeNode::isFinalType() const {
  bool isFinal = true;
  // Also a `Mixin` whose default checks in the frame it is made in: each default is made anew.
  TypeNodeVisitor visitor([&](const TypeNode* node) {
    auto* alias = dynamic_cast<const TypeAliasTypeNode*>(node);
    if (typeid(*node) == typeid(NonFinalModuleTypeNode) || (alias && alias->mixinDefaultReadsFrame())) {
      isFinal = false;
      return false;
    }
    return true;
  });
  acceptTypeNode(true, visitor);
  return isFinal;
}

// Works for a node that names a class. One with type arguments must also override
// `getTypeArgumentMirrors`, or its mirror shows none.
Value TypeNode::getMirror() const {
  VmClass* clazz = getVmClass();
  if (!clazz) throw exceptionBuilder().bug("`" + className(*this) + "` names no class and must override `getMirror()`.").build();
  return Value::of(MirrorFactories::declaredType(Value::ofHeap(clazz->getMirror()), getTypeArgumentMirrors()));
}

Value TypeNode::aliasMirror(VmTypeAlias* alias) const {
  return Value::of(MirrorFactories::declaredType(Value::ofHeap(alias->getMirror()), getTypeArgumentMirrors()));
}

Value TypeNode::getTypeArgumentMirrors() const { return Value::ofHeap(runtime::VmList::empty()); }

// The alias is tried before the class: a node that has both would otherwise be exported as the
// bare class and lose the alias.
VTypePtr TypeNode::exportAs(TypeLink link) const {
  if (VmTypeAlias* alias = getVmTypeAlias()) {
    // The base module's dedicated alias nodes: no type arguments, so the alias's own type.
    const TypeAlias& exported = alias->exportTypeAlias();
    return std::make_shared<VType::Alias>(exported, exportTypes(useSiteTypeArguments(), link),
                                          exportType(alias->getTypeNode(), link), link);
  }
  VmClass* clazz = getVmClass();
  if (!clazz) throw exceptionBuilder().bug("`" + className(*this) + "` names no class and must override `exportAs`.").build();
  const VClass& exported = clazz->exportClass();
  return std::make_shared<VType::Class>(exported, exportTypes(useSiteTypeArguments(), link), link);
}

// A null node stands for the unknown type. `exportTypes` relies on this to keep positions: a key
// type followed by null gives two entries, the second unknown.
VTypePtr TypeNode::exportType(const TypeNode* typeNode, TypeLink link) {
  return typeNode ? typeNode->exportAs(link) : VType::UNKNOWN();
}

std::vector<VTypePtr> TypeNode::exportTypes(const std::vector<const TypeNode*>& typeNodes, TypeLink link) {
  std::vector<VTypePtr> result;
  result.reserve(typeNodes.size());
  for (const TypeNode* node : typeNodes) result.push_back(exportType(node, link));
  return result;
}

Value TypeNode::getMirror(const TypeNode* typeNode) {
  return typeNode ? typeNode->getMirror() : Value::of(MirrorFactories::unknownType());
}

// Unlike `getMirror(typeNode)`, this doesn't read null as unknown: each entry must be a node.
Value TypeNode::getMirrors(const std::vector<TypeNode*>& typeNodes) {
  if (typeNodes.empty()) return Value::ofHeap(runtime::VmList::empty());
  runtime::VmList::Builder b;
  for (const TypeNode* node : typeNodes) b.add(node->getMirror());
  return Value::of(b.buildList());
}

// Gives one unknown mirror per type parameter, so the list's length fits the class: two parameters
// give two entries. A null class or one without parameters gives the empty list.
Value TypeNode::createUnknownTypeArgumentMirrors(VmClass* clazz) {
  if (!clazz || clazz->getTypeParameters().empty()) return Value::ofHeap(runtime::VmList::empty());
  runtime::VmList::Builder b;
  for (size_t i = 0; i < clazz->getTypeParameters().size(); ++i) b.add(Value::of(MirrorFactories::unknownType()));
  return Value::of(b.buildList());
}

TypeNode* TypeNode::deepCopy() const {
  throw exceptionBuilder().bug("`" + className(*this) + "` cannot be copied.").build();
}

// Rewrites the tree in place: `forEachTypeChild` passes each child by reference, so the assignment
// changes the parent's own field. Only children are looked at; a caller whose root is itself a
// type variable must replace that one. For a list of `T`, the element node is swapped for the node
// that `substitute` returns.
void TypeNode::replaceTypeVariables(const std::function<TypeNode*(const TypeVariableNode&)>& substitute) {
  forEachTypeChild([&](TypeNode*& child) {
    if (!child) return;
    if (typeid(*child) == typeid(TypeVariableNode)) {
      // The replacement isn't walked in turn, so type variables inside a substituted argument stay
      // as they are.
      child = adopt(substitute(static_cast<const TypeVariableNode&>(*child)));
    } else {
      child->replaceTypeVariables(substitute);
    }
  });
}

void TypeNode::constraintException(const Value& value, const SourceSection& constraintSection) const {
  // The diagram shows the whole constraint as false; its one node lives with the values.
  struct Recorded {
    explicit Recorded(const SourceSection& section) : node(section) {}
    internal::SyntheticNode node;
    VmTypeMismatchException::TrackedValues values;
  };
  auto recorded = std::make_shared<Recorded>(constraintSection);
  recorded->values.record(&recorded->node, Value::ofBoolean(false));
  // Points at `values` but shares ownership of the whole `Recorded`, which keeps the node alive as
  // long as the exception holds the values that refer to it.
  std::shared_ptr<const VmTypeMismatchException::TrackedValues> tracked(recorded, &recorded->values);
  throw VmTypeMismatchException::Constraint(constraintSection, value, constraintSection, std::move(tracked));
}

// Returns an absent value when the type has no default, including for a null class.
Value TypeNode::createDefaultValue(VmClass* clazz) {
  if (!clazz) return Value();
  // By name: while the base module is being built its class handles are not all filled.
  bool isBase = clazz->getClassInfo().moduleName() == "vyl.base";
  const std::string& name = clazz->getClassInfo().simpleName();
  auto is = [&](const char* simpleName) { return isBase && name == simpleName; };
  // An abstract or external class gets a default only if it is one of these base module classes; a
  // class named `List` in another module gets none.
  if (clazz->isAbstract() || clazz->isExternal()) {
    if (is("List") || is("Collection")) return Value::ofHeap(runtime::VmList::empty());
    if (is("Set")) return Value::ofHeap(runtime::VmSet::empty());
    if (is("Map")) return Value::ofHeap(runtime::VmMap::empty());
    if (is("Null")) return Value::null();
    return Value();
  }
  // Without a current base module, `Listing` and `Mapping` fall through to their prototypes like
  // other concrete classes.
  BaseModule* base = BaseModule::current();
  if (is("Listing") && base) return Value::ofHeap(base->getEmptyListing());
  if (is("Mapping") && base) return Value::ofHeap(base->getEmptyMapping());
  return Value::ofHeap(clazz->prototype());
}

Value UnknownTypeNode::getMirror() const { return Value::of(MirrorFactories::unknownType()); }

VTypePtr UnknownTypeNode::exportAs(TypeLink) const { return VType::UNKNOWN(); }

TypeNode* UnknownTypeNode::deepCopy() const { return makeNode<UnknownTypeNode>(getSourceSection()); }

}  // namespace vyl::core::ast::type
