// `VType`: the host-side description of a declared type (class, alias, union, nullable, constrained, string literal, type variable, function, and the shared unknown, nothing and module types).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vyl::core {

class VClass;
class TypeAlias;
class TypeParameter;
class VType;

using VTypePtr = std::shared_ptr<const VType>;

// How a type refers to the declarations it names (classes, aliases, type parameters).
// `Held` keeps their declaration graph alive, for types that live on their own; `InGraph` is
// for types stored inside that same graph (a property's type, a supertype), which would
// otherwise keep their own graph alive for ever.
enum class TypeLink : uint8_t { Held, InGraph };

// Immutable. Variants compare structurally (never equal to another variant); classes, aliases
// and type parameters inside them compare by identity. Hashes are 32-bit with wrap-around.
class VType {
 public:
  enum class Kind : uint8_t {
    Class, Alias, Constrained, Function, Nullable, StringLiteral, TypeVariable, Union, Unknown, Nothing, Module
  };

  class Class;
  class Alias;
  class Constrained;
  class Function;
  class Nullable;
  class StringLiteral;
  class TypeVariable;
  class Union;

  virtual ~VType() = default;
  VType(const VType&) = delete;
  VType& operator=(const VType&) = delete;

  Kind kind() const { return kind_; }
  // Same object, or the same variant with equal fields.
  bool equals(const VType& other) const { return this == &other || (other.kind_ == kind_ && equalFields(other)); }
  bool operator==(const VType& other) const { return equals(other); }
  virtual int32_t hashCode() const;
  // The type as it is written in source.
  virtual std::string toString() const = 0;

  // The three shared types: "unknown" (no declared type), "nothing" and "module".
  static const VTypePtr& UNKNOWN();
  static const VTypePtr& NOTHING();
  static const VTypePtr& MODULE();

  // The ordered list hash (start 1, 31 × h + element hash) and element-wise list equality.
  static int32_t hashList(const std::vector<VTypePtr>& types);
  static bool equalLists(const std::vector<VTypePtr>& a, const std::vector<VTypePtr>& b);

 protected:
  explicit VType(Kind kind) : kind_(kind) {}
  // Called only with another value of the same kind.
  virtual bool equalFields(const VType&) const { return false; }

 private:
  Kind kind_;
};

// A class with the type arguments written at the use site (empty when none).
class VType::Class final : public VType {
 public:
  Class(const VClass& vClass, std::vector<VTypePtr> typeArguments, TypeLink link = TypeLink::Held);
  const VClass& vClass() const { return *vClass_; }
  const std::vector<VTypePtr>& typeArguments() const { return typeArguments_; }
  int32_t hashCode() const override;
  std::string toString() const override;

 protected:
  bool equalFields(const VType& other) const override;

 private:
  const VClass* vClass_;
  std::shared_ptr<const void> anchor_;
  std::vector<VTypePtr> typeArguments_;
};

// A use of a type alias: its type arguments and the aliased type with them applied. The
// aliased type takes no part in equality.
class VType::Alias final : public VType {
 public:
  Alias(const TypeAlias& typeAlias, std::vector<VTypePtr> typeArguments, VTypePtr aliasedType,
        TypeLink link = TypeLink::Held);
  const TypeAlias& typeAlias() const { return *typeAlias_; }
  const std::vector<VTypePtr>& typeArguments() const { return typeArguments_; }
  const VType& aliasedType() const { return *aliasedType_; }
  const VTypePtr& aliasedTypePtr() const { return aliasedType_; }
  int32_t hashCode() const override;
  std::string toString() const override;

 protected:
  bool equalFields(const VType& other) const override;

 private:
  const TypeAlias* typeAlias_;
  std::shared_ptr<const void> anchor_;
  std::vector<VTypePtr> typeArguments_;
  VTypePtr aliasedType_;
};

// A base type with constraints, each kept as its source text.
class VType::Constrained final : public VType {
 public:
  Constrained(VTypePtr baseType, std::vector<std::string> constraints);
  const VType& baseType() const { return *baseType_; }
  const VTypePtr& baseTypePtr() const { return baseType_; }
  const std::vector<std::string>& constraints() const { return constraints_; }
  int32_t hashCode() const override;
  std::string toString() const override;

 protected:
  bool equalFields(const VType& other) const override;

 private:
  VTypePtr baseType_;
  std::vector<std::string> constraints_;
};

class VType::Function final : public VType {
 public:
  Function(std::vector<VTypePtr> parameterTypes, VTypePtr returnType);
  const std::vector<VTypePtr>& parameterTypes() const { return parameterTypes_; }
  const VType& returnType() const { return *returnType_; }
  const VTypePtr& returnTypePtr() const { return returnType_; }
  int32_t hashCode() const override;
  std::string toString() const override;

 protected:
  bool equalFields(const VType& other) const override;

 private:
  std::vector<VTypePtr> parameterTypes_;
  VTypePtr returnType_;
};

class VType::Nullable final : public VType {
 public:
  explicit Nullable(VTypePtr baseType);
  const VType& baseType() const { return *baseType_; }
  const VTypePtr& baseTypePtr() const { return baseType_; }
  int32_t hashCode() const override { return baseType_->hashCode(); }
  std::string toString() const override;

 protected:
  bool equalFields(const VType& other) const override;

 private:
  VTypePtr baseType_;
};

class VType::StringLiteral final : public VType {
 public:
  explicit StringLiteral(std::string literal) : VType(Kind::StringLiteral), literal_(std::move(literal)) {}
  const std::string& literal() const { return literal_; }
  int32_t hashCode() const override;
  // The literal as a single-line string literal: "foo", with the language's escapes.
  std::string toString() const override;

 protected:
  bool equalFields(const VType& other) const override;

 private:
  std::string literal_;
};

// A reference to a type parameter of the enclosing class, alias or method (by identity).
class VType::TypeVariable final : public VType {
 public:
  explicit TypeVariable(std::shared_ptr<const TypeParameter> typeParameter, TypeLink link = TypeLink::Held);
  const TypeParameter& typeParameter() const { return *typeParameter_; }
  int32_t hashCode() const override;
  std::string toString() const override;

 protected:
  bool equalFields(const VType& other) const override;

 private:
  std::shared_ptr<const TypeParameter> typeParameter_;
  std::shared_ptr<const void> anchor_;  // the owner's graph
};

class VType::Union final : public VType {
 public:
  explicit Union(std::vector<VTypePtr> elementTypes);
  const std::vector<VTypePtr>& elementTypes() const { return elementTypes_; }
  int32_t hashCode() const override { return hashList(elementTypes_); }
  std::string toString() const override;

 protected:
  bool equalFields(const VType& other) const override;

 private:
  std::vector<VTypePtr> elementTypes_;
};

// The identity hash the exported declarations and the shared types use.
int32_t identityHash(const void* object);
// The polynomial hash (start 0, 31 × h + unit) over the UTF-16 units of UTF-8 text.
int32_t stringHash(const std::string& text);
// 31 × h + element, wrapping.
inline int32_t hashCombine(int32_t h, int32_t element) {
  return static_cast<int32_t>(31u * static_cast<uint32_t>(h) + static_cast<uint32_t>(element));
}

}  // namespace vyl::core
