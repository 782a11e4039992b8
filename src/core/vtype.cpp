// Equality, hashes and text forms of the exported types.
#include "core/vtype.h"

#include "core/exported_declarations.h"
#include "core/runtime/vm_string.h"
#include "core/value_formatter.h"

namespace vyl::core {

namespace {

// The three shared types: equal only to themselves.
class SharedType final : public VType {
 public:
  // The pointer is kept, not the characters, so the text must outlive the type; the three callers
  // below pass string literals, which last for the whole run.
  SharedType(Kind kind, const char* text) : VType(kind), text_(text) {}
  int32_t hashCode() const override { return identityHash(this); }
  std::string toString() const override { return text_; }

 private:
  const char* text_;
};

// The separator goes before each element but the first, so an empty list gives an empty text and a
// single element gets no separator.
std::string joined(const std::vector<VTypePtr>& types, const char* separator) {
  std::string out;
  for (size_t i = 0; i < types.size(); ++i) {
    if (i) out += separator;
    out += types[i]->toString();
  }
  return out;
}

// Without arguments the name stays bare, with no empty `<>`. A name `Map` with the arguments `A`
// and `B` becomes `Map<A, B>`.
std::string withTypeArguments(std::string name, const std::vector<VTypePtr>& typeArguments) {
  if (typeArguments.empty()) return name;
  return name + "<" + joined(typeArguments, ", ") + ">";
}

// Function and union types are parenthesised where a suffix follows them.
bool needsParentheses(const VType& type) {
  // Without the parentheses a suffix would read as part of the last piece: `A | B?` makes only `B`
  // nullable, while `(A | B)?` makes the whole union so.
  return type.kind() == VType::Kind::Function || type.kind() == VType::Kind::Union;
}

// The result is used only for its ownership, hence the `void` type. A `Held` link needs a graph
// that a shared pointer already owns, since `shared_from_this` cannot give a share before that;
// types built while the graph is being made must use `InGraph`.
std::shared_ptr<const void> anchorOf(const Member& declaration, TypeLink link) {
  if (link == TypeLink::InGraph) return nullptr;
  return declaration.graph().shared_from_this();
}

}  // namespace

int32_t identityHash(const void* object) {
  auto bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(object));
  // Folds the upper half of the address into the lower, so 64-bit addresses that differ only in
  // their upper half still hash differently. The value depends on the address and so can change
  // from run to run.
  return static_cast<int32_t>(bits ^ (bits >> 32));
}

int32_t stringHash(const std::string& text) {
  uint32_t h = 0;
  // The arithmetic is unsigned because signed overflow would be undefined. For "ab" h goes from 0
  // to 97, then to 31 × 97 + 98 = 3105. A character beyond U+FFFF adds two units.
  for (char16_t unit : runtime::utf8ToUtf16(text)) h = 31u * h + unit;
  return static_cast<int32_t>(h);
}

int32_t VType::hashCode() const { return identityHash(this); }

// Made once and never destroyed, so that types held by static objects stay valid.
const VTypePtr& VType::UNKNOWN() {
  // The static initialisation runs once even when several threads arrive together, so every caller
  // gets the same object, which identity equality depends on.
  static const auto* type = new VTypePtr(std::make_shared<SharedType>(Kind::Unknown, "unknown"));
  return *type;
}

const VTypePtr& VType::NOTHING() {
  static const auto* type = new VTypePtr(std::make_shared<SharedType>(Kind::Nothing, "nothing"));
  return *type;
}

const VTypePtr& VType::MODULE() {
  static const auto* type = new VTypePtr(std::make_shared<SharedType>(Kind::Module, "module"));
  return *type;
}

// Order counts, and an empty list hashes to 1.
int32_t VType::hashList(const std::vector<VTypePtr>& types) {
  int32_t h = 1;
  for (const VTypePtr& t : types) h = hashCombine(h, t->hashCode());
  return h;
}

bool VType::equalLists(const std::vector<VTypePtr>& a, const std::vector<VTypePtr>& b) {
  // The sizes must match before the loop, which indexes both lists by the length of the first.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!a[i]->equals(*b[i])) return false;
  return true;
}

// ---- Class ----

VType::Class::Class(const VClass& vClass, std::vector<VTypePtr> typeArguments, TypeLink link)
    : VType(Kind::Class), vClass_(&vClass), anchor_(anchorOf(vClass, link)), typeArguments_(std::move(typeArguments)) {}

// The anchor takes no part in the hash or in equality, so a `Held` and an `InGraph` type of the
// same class and arguments are interchangeable as keys.
int32_t VType::Class::hashCode() const { return hashCombine(identityHash(vClass_), hashList(typeArguments_)); }

std::string VType::Class::toString() const {
  return withTypeArguments(vClass_->classInfo().getDisplayName(), typeArguments_);
}

bool VType::Class::equalFields(const VType& other) const {
  // The cast relies on `equals` having compared the kinds first; the other `equalFields` overrides
  // rely on it too.
  const auto& o = static_cast<const Class&>(other);
  return vClass_ == o.vClass_ && equalLists(typeArguments_, o.typeArguments_);
}

// ---- Alias ----

VType::Alias::Alias(const TypeAlias& typeAlias, std::vector<VTypePtr> typeArguments, VTypePtr aliasedType,
                    TypeLink link)
    : VType(Kind::Alias),
      typeAlias_(&typeAlias),
      anchor_(anchorOf(typeAlias, link)),
      typeArguments_(std::move(typeArguments)),
      aliasedType_(aliasedType ? std::move(aliasedType) : UNKNOWN()) {}

// The aliased type is left out here because equality ignores it; equal aliases must have equal
// hashes.
int32_t VType::Alias::hashCode() const { return hashCombine(identityHash(typeAlias_), hashList(typeArguments_)); }

std::string VType::Alias::toString() const { return withTypeArguments(typeAlias_->getDisplayName(), typeArguments_); }

bool VType::Alias::equalFields(const VType& other) const {
  const auto& o = static_cast<const Alias&>(other);
  return typeAlias_ == o.typeAlias_ && equalLists(typeArguments_, o.typeArguments_);
}

// ---- Constrained ----

VType::Constrained::Constrained(VTypePtr baseType, std::vector<std::string> constraints)
    : VType(Kind::Constrained), baseType_(std::move(baseType)), constraints_(std::move(constraints)) {}

// The constraints are hashed as `hashList` does its elements, starting from 1, and then combined
// with the base type's hash.
int32_t VType::Constrained::hashCode() const {
  int32_t h = 1;
  for (const std::string& c : constraints_) h = hashCombine(h, stringHash(c));
  return hashCombine(baseType_->hashCode(), h);
}

std::string VType::Constrained::toString() const {
  std::string base = baseType_->toString();
  // A union base with two constraints gives `(A | B)(c1, c2)`, a class base `A(c1, c2)`.
  std::string out = needsParentheses(*baseType_) ? "(" + base + ")" : base;
  out += "(";
  for (size_t i = 0; i < constraints_.size(); ++i) {
    if (i) out += ", ";
    out += constraints_[i];
  }
  return out + ")";
}

bool VType::Constrained::equalFields(const VType& other) const {
  const auto& o = static_cast<const Constrained&>(other);
  // Constraints compare as source text and in order, so `x>0` and `x > 0` make different types.
  return baseType_->equals(*o.baseType_) && constraints_ == o.constraints_;
}

// ---- Function ----

VType::Function::Function(std::vector<VTypePtr> parameterTypes, VTypePtr returnType)
    : VType(Kind::Function), parameterTypes_(std::move(parameterTypes)), returnType_(std::move(returnType)) {}

int32_t VType::Function::hashCode() const { return hashCombine(hashList(parameterTypes_), returnType_->hashCode()); }

std::string VType::Function::toString() const {
  // The parameter list keeps its parentheses even when empty: `() -> A`.
  return "(" + joined(parameterTypes_, ", ") + ") -> " + returnType_->toString();
}

bool VType::Function::equalFields(const VType& other) const {
  const auto& o = static_cast<const Function&>(other);
  return equalLists(parameterTypes_, o.parameterTypes_) && returnType_->equals(*o.returnType_);
}

// ---- Nullable ----

VType::Nullable::Nullable(VTypePtr baseType) : VType(Kind::Nullable), baseType_(std::move(baseType)) {}

std::string VType::Nullable::toString() const {
  if (needsParentheses(*baseType_)) return "(" + baseType_->toString() + ")?";
  return baseType_->toString() + "?";
}

bool VType::Nullable::equalFields(const VType& other) const {
  return baseType_->equals(*static_cast<const Nullable&>(other).baseType_);
}

// ---- StringLiteral ----

int32_t VType::StringLiteral::hashCode() const { return stringHash(literal_); }

std::string VType::StringLiteral::toString() const {
  std::string out;
  // The literal is stored as UTF-8 while the formatter takes UTF-16, hence the conversion.
  ValueFormatter::basic().formatStringValue(runtime::utf8ToUtf16(literal_), "", out);
  return out;
}

bool VType::StringLiteral::equalFields(const VType& other) const {
  return literal_ == static_cast<const StringLiteral&>(other).literal_;
}

// ---- TypeVariable ----

VType::TypeVariable::TypeVariable(std::shared_ptr<const TypeParameter> typeParameter, TypeLink link)
    : VType(Kind::TypeVariable), typeParameter_(std::move(typeParameter)) {
  const Member* owner = typeParameter_->getOwner();
  // A parameter without an owner leaves the anchor empty, and the type then keeps only the
  // parameter itself alive.
  if (owner) anchor_ = anchorOf(*owner, link);
}

int32_t VType::TypeVariable::hashCode() const { return identityHash(typeParameter_.get()); }

std::string VType::TypeVariable::toString() const { return typeParameter_->getName(); }

bool VType::TypeVariable::equalFields(const VType& other) const {
  // This compares pointers, so two parameters both named `T` but declared separately are different
  // variables.
  return typeParameter_ == static_cast<const TypeVariable&>(other).typeParameter_;
}

// ---- Union ----

VType::Union::Union(std::vector<VTypePtr> elementTypes) : VType(Kind::Union), elementTypes_(std::move(elementTypes)) {}

std::string VType::Union::toString() const { return joined(elementTypes_, " | "); }

bool VType::Union::equalFields(const VType& other) const {
  // Elements compare in order, so `A | B` and `B | A` are not equal.
  return equalLists(elementTypes_, static_cast<const Union&>(other).elementTypes_);
}

}  // namespace vyl::core
