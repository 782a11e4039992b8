// The exported declarations: construction checks, all-properties tables, subclass tests and text forms.
#include "core/exported_declarations.h"

#include <algorithm>
#include <stdexcept>

#include "core/exported_values.h"

namespace vyl::core {

// Builds the declaration objects of a graph and answers queries on them. Constructors take over
// the names, types and modifiers passed in and check or replace unusable ones, while links between
// declarations stay plain pointers. A class is made first and then completed through
// `initSupertype`, `addProperty` and `addMethod`; this must be done for it and its superclasses
// before `getAllProperties` is first called, since that table is built once and kept. Handles for
// the host come from `shared`, which goes through the owning graph.
const char* toString(Modifier modifier) {
  switch (modifier) {
    case Modifier::ABSTRACT:
      return "abstract";
    case Modifier::OPEN:
      return "open";
    case Modifier::HIDDEN:
      return "hidden";
    case Modifier::EXTERNAL:
      return "external";
  }
  // Reached only for a value outside the enumerators, which gives an empty text.
  return "";
}

std::string SourceLocation::toString() const {
  return "SourceLocation[startLine=" + std::to_string(startLine) + ", endLine=" + std::to_string(endLine) + "]";
}

int32_t TypeParameter::hashCode() const { return identityHash(this); }

// ---- Member ----

Member::Member(DeclarationGraph& graph, std::optional<std::string> docComment, SourceLocation sourceLocation,
               std::vector<Modifier> modifiers, std::string simpleName)
    : graph_(&graph),
      docComment_(std::move(docComment)),
      sourceLocation_(sourceLocation),
      modifiers_(std::move(modifiers)),
      simpleName_(std::move(simpleName)) {
  // Tests the field, because the parameter of nearly the same name has already been moved from.
  if (simpleName_.empty()) throw std::invalid_argument("simpleName");
  // Sorting must come first: `std::unique` drops only adjacent repeats. OPEN, ABSTRACT, OPEN sorts
  // to ABSTRACT, OPEN, OPEN and ends as ABSTRACT, OPEN.
  std::sort(modifiers_.begin(), modifiers_.end());
  modifiers_.erase(std::unique(modifiers_.begin(), modifiers_.end()), modifiers_.end());
}

// Virtual, because the graph and `ownedMembers_` delete declarations through `Member` pointers.
Member::~Member() = default;

bool Member::hasModifier(Modifier modifier) const {
  return std::find(modifiers_.begin(), modifiers_.end(), modifier) != modifiers_.end();
}

// ---- VClass ----

VClass::ClassMember::ClassMember(const VClass& owner, std::optional<std::string> docComment,
                                 SourceLocation sourceLocation, std::vector<Modifier> modifiers,
                                 std::string simpleName)
    : Member(owner.graph(), std::move(docComment), sourceLocation, std::move(modifiers), std::move(simpleName)),
      owner_(&owner) {}

// A null `type` becomes the unknown type, so `type()` can dereference without a check.
VClass::Property::Property(const VClass& owner, std::optional<std::string> docComment, SourceLocation sourceLocation,
                           std::vector<Modifier> modifiers, std::string simpleName, VTypePtr type)
    : ClassMember(owner, std::move(docComment), sourceLocation, std::move(modifiers), std::move(simpleName)),
      type_(type ? std::move(type) : VType::UNKNOWN()) {}

// Only a null return type is replaced by the unknown type; parameter types are kept as passed.
VClass::Method::Method(const VClass& owner, std::optional<std::string> docComment, SourceLocation sourceLocation,
                       std::vector<Modifier> modifiers, std::string simpleName,
                       std::vector<std::shared_ptr<TypeParameter>> typeParameters, Parameters parameters,
                       VTypePtr returnType)
    : ClassMember(owner, std::move(docComment), sourceLocation, std::move(modifiers), std::move(simpleName)),
      typeParameters_(std::move(typeParameters)),
      parameters_(std::move(parameters)),
      returnType_(returnType ? std::move(returnType) : VType::UNKNOWN()) {}

namespace {

// Rejects a null class info before `VClass` reads the name from it.
const std::string& nameOf(const std::shared_ptr<const VClassInfo>& classInfo) {
  if (!classInfo) throw std::invalid_argument("classInfo");
  return classInfo->simpleName();
}

}  // namespace

// The base is initialised before the fields, so `nameOf` reads `classInfo` before it is moved into
// `classInfo_`.
VClass::VClass(DeclarationGraph& graph, std::optional<std::string> docComment, SourceLocation sourceLocation,
               std::vector<Modifier> modifiers, std::shared_ptr<const VClassInfo> classInfo,
               std::vector<std::shared_ptr<TypeParameter>> typeParameters, const VClass* moduleClass)
    : Member(graph, std::move(docComment), sourceLocation, std::move(modifiers), nameOf(classInfo)),
      classInfo_(std::move(classInfo)),
      typeParameters_(std::move(typeParameters)),
      moduleClass_(moduleClass) {}

// The superclass is not owned here and must live as long as this class; the chain must end in
// null, as the walks below stop only there.
void VClass::initSupertype(VTypePtr supertype, const VClass* superclass) {
  supertype_ = std::move(supertype);
  superclass_ = superclass;
}

void VClass::addProperty(std::unique_ptr<Property> property) {
  if (&property->owner() != this) throw std::invalid_argument("property of another class");
  // The map holds a plain pointer, taken before ownership moves to `ownedMembers_`. If a name is
  // added twice, the later property takes the map entry and the earlier object stays owned, so
  // pointers to it remain valid.
  properties_.put(property->simpleName(), property.get());
  ownedMembers_.push_back(std::move(property));
}

void VClass::addMethod(std::unique_ptr<Method> method) {
  if (&method->owner() != this) throw std::invalid_argument("method of another class");
  methods_.put(method->simpleName(), method.get());
  ownedMembers_.push_back(std::move(method));
}

const VClass::PropertyMap& VClass::getAllProperties() const {
  // Concurrent first callers wait for one build; if it throws, the next call tries again.
  std::call_once(allPropertiesOnce_, [this] {
    std::vector<const VClass*> chain;
    for (const VClass* c = this; c; c = c->superclass_) chain.push_back(c);
    auto all = std::make_unique<PropertyMap>();
    // Walks from the topmost class down. With a and b in the superclass and b and c here, the
    // result is a, b, c, where b is this class's definition.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
      for (const auto& [name, property] : (*it)->properties_) all->put(name, property);
    allProperties_ = std::move(all);
  });
  return *allProperties_;
}

bool VClass::isSubclassOf(const VClass& other) const {
  for (const VClass* c = this; c; c = c->superclass_)
    if (c == &other) return true;
  return false;
}

// The pointer shares the graph's ownership count, not one of its own for the class.
std::shared_ptr<const VClass> VClass::shared() const { return graph().share(*this); }

// ---- TypeAlias ----

TypeAlias::TypeAlias(DeclarationGraph& graph, std::optional<std::string> docComment, SourceLocation sourceLocation,
                     std::vector<Modifier> modifiers, std::string simpleName, std::string moduleName,
                     std::string qualifiedName, std::vector<std::shared_ptr<TypeParameter>> typeParameters,
                     const VClass* moduleClass)
    : Member(graph, std::move(docComment), sourceLocation, std::move(modifiers), std::move(simpleName)),
      moduleName_(std::move(moduleName)),
      qualifiedName_(std::move(qualifiedName)),
      typeParameters_(std::move(typeParameters)),
      moduleClass_(moduleClass),
      aliasedType_(VType::UNKNOWN()) {}

std::string TypeAlias::getDisplayName() const { return moduleName_ == "vyl.base" ? simpleName() : qualifiedName_; }

std::shared_ptr<const TypeAlias> TypeAlias::shared() const { return graph().share(*this); }

// ---- DeclarationGraph ----

std::shared_ptr<DeclarationGraph> DeclarationGraph::create() {
  // `std::make_shared` could not reach the private constructor. Ownership by a `shared_ptr` is
  // what lets `share` call `shared_from_this`.
  return std::shared_ptr<DeclarationGraph>(new DeclarationGraph());
}

}  // namespace vyl::core
