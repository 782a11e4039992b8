// Normalising declared property types for the Protocol Buffers renderer, and matching a value
// against the alternatives of a union.
#include "core/stdlib/protobuf/declared_types.h"

#include "core/ast/frame/vm_frame.h"
#include "core/ast/member/class_member.h"
#include "core/ast/member/typed_property_nodes.h"
#include "core/ast/type/class_type_nodes.h"
#include "core/ast/type/collection_type_nodes.h"
#include "core/ast/type/listing_type_nodes.h"
#include "core/ast/type/scalar_type_nodes.h"
#include "core/ast/type/type_alias_type_node.h"
#include "core/ast/type/type_node.h"
#include "core/ast/type/union_type_nodes.h"
#include "core/ast/type/vm_type_mismatch_exception.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_exception.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"
#include "core/stdlib/protobuf/renderer_nodes.h"

namespace vyl::core::stdlib::protobuf {

using namespace vyl::core::runtime;
using namespace vyl::core::ast::type;
using Kind = ProtobufType::Kind;

namespace {

// Turns declared type nodes into `ProtobufType` records and finds the union alternative a value
// belongs to. `ofProperty` looks up the property's type node and hands it to `resolve`, which sees
// through nullables and aliases and normalises recursively; nodes it does not recognise go to
// `asDeclared`, which copies the structure without merging or reordering. Both remember their
// results by node address, so the nodes must outlive the `DeclaredTypes` object that owns the
// records. `matchAlternative` then works on finished records alone.
template <class T>
T* as(TypeNode* node) {
  return dynamic_cast<T*>(node);
}

bool isScalarKey(const ProtobufType* t) {
  return t->kind == Kind::Int || t->kind == Kind::String || t->kind == Kind::Boolean;
}

// The class an alternative names for the subclass ordering: object types that name a class.
VmClass* orderingClass(const ProtobufType* t) {
  // Null means the alternative takes no part in the ordering and stays where it was declared; a
  // merged `String`, which has no node, is such a case.
  if (!t->node || !as<ObjectSlotTypeNode>(t->node)) return nullptr;
  return t->node->getVmClass();
}

// Whether the value passes the alternative's check; a type mismatch is no match, any other
// error propagates.
bool conforms(const ProtobufType* t, const Value& value) {
  // These kinds are decided from the value alone. That keeps a merged `String`, whose node is
  // null, away from the `t->node` calls below.
  switch (t->kind) {
    case Kind::Int: return value.isInt();
    case Kind::String: return value.isString();
    case Kind::Boolean: return value.isBoolean();
    default: break;
  }
  // Just an undecided quick answer pays for a frame and a full check, which reports a mismatch by
  // throwing.
  switch (t->node->quickCheck(value)) {
    case TypeNode::QuickAnswer::Pass: return true;
    case TypeNode::QuickAnswer::Fail: return false;
    case TypeNode::QuickAnswer::Unknown: break;
  }
  Ref<ast::VmFrame> frame = ast::VmFrame::createEmpty();
  try {
    t->node->execute(*frame, value);
    return true;
  } catch (const VmTypeMismatchException&) {
    return false;
  }
}

// Scalars are named by kind because a merged `String` has no node to ask, and a sized integer
// alias has to come out as `Int`. For the rest, `renderType` ignores the empty value since a node
// is given.
std::string alternativeName(const ProtobufType* t) {
  switch (t->kind) {
    case Kind::Int: return "Int";
    case Kind::String: return "String";
    case Kind::Boolean: return "Boolean";
    default: return RendererNodes::renderType(Value(), t->node);
  }
}

}  // namespace

ProtobufType& DeclaredTypes::make(Kind kind, TypeNode* node) {
  // Growing a deque at its end leaves references to existing elements valid. `resolve` and
  // `asDeclared` rely on this: they hold a record while recursion adds more.
  ProtobufType& t = types_.emplace_back();
  t.kind = kind;
  t.node = node;
  return t;
}

const ProtobufType* DeclaredTypes::ofProperty(VmTyped* object, const Identifier* name) {
  VmClass* c = object->getVmClass();
  ast::member::ClassProperty* property = c ? c->getProperty(name) : nullptr;
  if (!property || !property->hasTypeNode()) return nullptr;
  TypeNode* node = property->typeNode()->typeNode();
  if (!node) return nullptr;
  // Set before resolving so that a bad mapping key is reported under this property. A failed type
  // is not remembered, so the next property using it raises the error again under its own name.
  property_ = property;
  return resolve(node);
}

const ProtobufType* DeclaredTypes::resolve(TypeNode* node) {
  if (auto it = resolved_.find(node); it != resolved_.end()) return it->second;
  const ProtobufType* result;
  // `Int` and its sized aliases are the Int-slot checks.
  if (as<IntSlotTypeNode>(node)) {
    result = &make(Kind::Int, node);
  } else if (as<StringTypeNode>(node) || as<StringLiteralTypeNode>(node) || as<UnionOfStringLiteralsTypeNode>(node)) {
    result = &make(Kind::String, node);
  } else if (as<BooleanTypeNode>(node)) {
    result = &make(Kind::Boolean, node);
  } else if (auto* nullable = as<NullableTypeNode>(node)) {
    // The nullable node gets the same record as its inner type, so `Int?` and `Int` are treated
    // alike.
    result = resolve(nullable->elementTypeNode());
  } else if (auto* alias = as<TypeAliasTypeNode>(node)) {
    result = resolve(alias->aliasedTypeNode());
  } else if (auto* listing = as<ListingTypeNode>(node)) {
    ProtobufType& t = make(Kind::Listing, node);
    // A listing without a value type has a null element, which the renderer takes as "no union
    // here".
    t.element = listing->valueTypeNode() ? resolve(listing->valueTypeNode()) : nullptr;
    result = &t;
  } else if (auto* mapping = as<MappingTypeNode>(node)) {
    // The key is normalised before it is tested, so an alias of `String` or a union of string
    // literals is accepted as a key type.
    const ProtobufType* key = mapping->keyTypeNode() ? resolve(mapping->keyTypeNode()) : nullptr;
    if (!key || !isScalarKey(key)) {
      VmExceptionBuilder b;
      b.evalError("cannotRenderProtobufMapKeyType").withSourceSection(mapping->getSourceSection());
      // The report shows the type where the property declares it, under the property's name.
      if (property_) b.withMemberName(property_->getQualifiedName());
      throw b.build();
    }
    ProtobufType& t = make(Kind::Mapping, node);
    t.element = mapping->valueTypeNode() ? resolve(mapping->valueTypeNode()) : nullptr;
    result = &t;
  } else if (auto* u = as<UnionTypeNode>(node)) {
    std::vector<const ProtobufType*> alternatives;
    bool metString = false;
    for (TypeNode* a : u->elementTypeNodes()) {
      const ProtobufType* r = resolve(a);
      if (r->kind == Kind::String) {
        // Later string alternatives are dropped and the first one keeps its place: `"a" | Int |
        // String` becomes `String`, `Int`.
        if (metString) continue;
        metString = true;
        if (!string_) string_ = &make(Kind::String, nullptr);
        r = string_;
      }
      // A subclass goes before the first earlier alternative that is one of its superclasses.
      auto place = alternatives.end();
      if (VmClass* cls = orderingClass(r)) {
        // Matching takes the first alternative that fits, so a superclass standing earlier would
        // claim its subclass's values. With `Dog` a subclass of `Animal`, `Animal | Dog` becomes
        // `Dog`, `Animal`.
        for (auto it = alternatives.begin(); it != alternatives.end(); ++it) {
          VmClass* other = orderingClass(*it);
          if (other && other != cls && cls->isSubclassOf(other)) {
            place = it;
            break;
          }
        }
      }
      alternatives.insert(place, r);
    }
    // A union of nothing but strings, such as `"a" | "b"`, collapses to plain `String`, so its
    // values get no alternative field.
    if (metString && alternatives.size() == 1) {
      result = alternatives[0];
    } else {
      ProtobufType& t = make(Kind::Union, node);
      t.alternatives = std::move(alternatives);
      result = &t;
    }
  } else {
    result = asDeclared(node);
  }
  resolved_.emplace(node, result);
  return result;
}

const ProtobufType* DeclaredTypes::asDeclared(TypeNode* node) {
  if (!node) return nullptr;
  if (auto it = declared_.find(node); it != declared_.end()) return it->second;
  ProtobufType& t = make(Kind::Other, node);
  // Registered before its parts are filled in, so a nested lookup of the same node finds this
  // record instead of starting another.
  declared_.emplace(node, &t);
  if (auto* list = as<ListTypeNode>(node)) {
    t.kind = Kind::List;
    t.element = asDeclared(list->elementTypeNode());
  } else if (auto* set = as<SetTypeNode>(node)) {
    t.kind = Kind::Set;
    t.element = asDeclared(set->elementTypeNode());
  } else if (auto* map = as<MapTypeNode>(node)) {
    t.kind = Kind::Map;
    t.element = asDeclared(map->valueTypeNode());
  } else if (auto* listing = as<ListingTypeNode>(node)) {
    t.kind = Kind::Listing;
    t.element = asDeclared(listing->valueTypeNode());
  } else if (auto* mapping = as<MappingTypeNode>(node)) {
    t.kind = Kind::Mapping;
    t.element = asDeclared(mapping->valueTypeNode());
  } else if (auto* u = as<UnionTypeNode>(node)) {
    t.kind = Kind::Union;
    // Alternatives keep their declared order here and strings are not merged; an `Int` alternative
    // has kind `Other` and is matched through its node's check.
    for (TypeNode* a : u->elementTypeNodes()) t.alternatives.push_back(asDeclared(a));
  } else if (as<NonFinalClassTypeNode>(node)) {
    t.kind = Kind::OpenClass;
  }
  return &t;
}

bool DeclaredTypes::isCollection(const ProtobufType* type) {
  switch (type->kind) {
    case Kind::Listing:
    case Kind::Mapping:
    case Kind::List:
    case Kind::Set:
    case Kind::Map: return true;
    default: return false;
  }
}

// Anything but a union, null included, gives false, and `name` is left untouched whenever the
// result is false.
bool DeclaredTypes::matchAlternative(const ProtobufType* type, const Value& value, std::string& name) {
  if (!type || type->kind != Kind::Union) return false;
  VmClass* valueClass = VmUtils::getClass(value);
  for (const ProtobufType* a : type->alternatives) {
    // A nested union is searched in place, so the name is that of the inner alternative, not of
    // the union.
    if (a->kind == Kind::Union) {
      if (matchAlternative(a, value, name)) return true;
      continue;
    }
    // The exact class is compared first. A value of a subclass goes on to the type check, and if
    // it passes there it is named after the declared class.
    if (a->kind == Kind::OpenClass && a->node->getVmClass() == valueClass) {
      name = valueClass->getClassInfo().simpleName();
      return true;
    }
    if (conforms(a, value)) {
      name = alternativeName(a);
      return true;
    }
  }
  return false;
}

}  // namespace vyl::core::stdlib::protobuf
