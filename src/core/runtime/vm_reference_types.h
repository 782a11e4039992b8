// `VmReferenceTypes`: the type computations behind references (normal forms of types, the
// types an access yields, and the subtype test), and `VmReferenceAccessError`.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "core/runtime/value.h"
#include "core/vtype.h"

namespace vyl::core {
class VClass;
class VClassInfo;
class TypeAlias;
}  // namespace vyl::core

namespace vyl::core::runtime {

enum class VmReferenceAccessErrorType : uint8_t {
  CANNOT_FIND_MEMBER,  // no such property, or the subscript is not defined for the type
  EXTERNAL_MEMBER,     // the property is declared `external`
  DEFAULT_MEMBER,      // `default` of `Dynamic`, `Listing` or `Mapping`
  EXTERNAL_CLASS,      // defined inside an external class (`output` of a module type)
};

// An access that the referent type does not allow. Carries no message: the node that made the
// access turns it into its own evaluation error.
class VmReferenceAccessError final : public std::exception {
 public:
  VmReferenceAccessError(VTypePtr type, VmReferenceAccessErrorType errorType)
      : type_(std::move(type)), errorType_(errorType) {}
  // The member of the referent type in which the access failed (or the type that makes it fail).
  const VTypePtr& type() const { return type_; }
  VmReferenceAccessErrorType errorType() const { return errorType_; }
  const char* what() const noexcept override { return "reference access not allowed"; }

 private:
  VTypePtr type_;
  VmReferenceAccessErrorType errorType_;
};

// Every type here is an exported type. A normal form is a set of simple member types: classes
// with all their type arguments (themselves normal), string literals, the sized Int aliases,
// `unknown`, `nothing`, type variables and function types; minimising turns such a set back
// into one type. `moduleClass` is the class of the module in which a type was written: it
// gives `module` its meaning.
class VmReferenceTypes {
 public:
  VmReferenceTypes() = delete;

  // Distinct types in the order they were added.
  using TypeSet = std::vector<VTypePtr>;

  static void normalizeTypes(const VTypePtr& type, const VClass& moduleClass, TypeSet& set);
  static VTypePtr normalizeTypes(const VTypePtr& type, const VClass& moduleClass);
  static VTypePtr minimizeTypes(const TypeSet& set);
  // Whether `set` holds a class type (any type arguments) of `clazz`.
  static bool containsClass(const TypeSet& set, const VClassInfo& clazz);
  // `Int8`, `Int16`, `Int32`, `UInt8`, `UInt16`, `UInt32` and `UInt` of the base module.
  static bool isIntTypeAlias(const TypeAlias& alias);

  // Adds the types that reading property `name` of a value of member type `type` can have;
  // throws `VmReferenceAccessError` when the type does not allow it.
  static void getCandidatePropertyType(const VTypePtr& type, const std::string& name, TypeSet& set);
  // The same for a subscript with `key`.
  static void getCandidateSubscriptType(const VTypePtr& type, const Value& key, TypeSet& set);
  // The class of a runtime value (its shared identity for the base classes).
  static const VClassInfo& getClassInfo(const Value& value);

  // Both types normalised and minimised.
  static bool isSubtype(const VTypePtr& sub, const VTypePtr& sup);
  // Whether a reference with referent type `referent` fits a `Reference` whose referent type
  // argument is `type`, written in the module of class `moduleClass`.
  static bool referentTypeIsSubtypeOf(const VTypePtr& referent, const VTypePtr& type, const VClass& moduleClass);

  // The class type of `clazz` without type arguments.
  static VTypePtr classType(const VClass& clazz);
  // The class of the module that declares `clazz`; `clazz` itself for a module's class.
  static const VClass& moduleClassOf(const VClass& clazz);
};

}  // namespace vyl::core::runtime
