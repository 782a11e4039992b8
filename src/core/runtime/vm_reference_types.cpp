// Normal forms of exported types, the types that accesses on references yield, and the subtype
// test of referent types.
#include "core/runtime/vm_reference_types.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "core/ast/member/class_member.h"
#include "core/exported_declarations.h"
#include "core/runtime/base_module.h"
#include "core/runtime/member_key.h"
#include "core/runtime/module_loading_services.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_exception.h"
#include "core/runtime/vm_string.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"
#include "core/vclass_info.h"

namespace vyl::core::runtime {

namespace {

using Kind = VType::Kind;

// None of these three casts checks the kind, so test `kind()` first; a cast to the wrong kind is
// undefined behaviour.
const VType::Class& asClass(const VType& type) { return static_cast<const VType::Class&>(type); }
const VType::Alias& asAlias(const VType& type) { return static_cast<const VType::Alias&>(type); }
const VType::Union& asUnion(const VType& type) { return static_cast<const VType::Union&>(type); }

// Whether `info` is the shared identity of the base class `name`.
bool isBase(const VClassInfo& info, const char* name) { return &info == VClassInfo::baseClass(name).get(); }

// Base classes are recognised by the address of their shared identity object, not by name. A class
// of another module that happens to be called `Any` or `String` is therefore not taken for the
// base one. Subclasses do not count either.
bool isClassOf(const VType& type, const char* baseName) {
  return type.kind() == Kind::Class && isBase(asClass(type).vClass().classInfo(), baseName);
}

// The same class: the same identity object, or one naming the same class of the same module.
bool sameClass(const VClassInfo& a, const VClassInfo& b) {
  return &a == &b || (a == b && a.moduleUri() == b.moduleUri());
}

// Keeps the set free of duplicates under `equals` while preserving the order of first addition.
// The early return leaves the whole function, so a type that is already present changes nothing.
// The scan is linear.
void add(VmReferenceTypes::TypeSet& set, VTypePtr type) {
  for (const VTypePtr& t : set)
    if (t->equals(*type)) return;
  set.push_back(std::move(type));
}

// Being `[[noreturn]]`, it ends the caller's path: code after a call may rely on the refused case
// being gone, as `getCandidatePropertyType` does when it dereferences `found`.
[[noreturn]] void accessError(const VTypePtr& type, VmReferenceAccessErrorType errorType) {
  throw VmReferenceAccessError(type, errorType);
}

// The exported class of a base-module class.
const VClass& exportedBaseClass(BaseModule::ClassId id) {
  // The class pointer is null until the base module has been loaded, so this turns too early a
  // call into an internal error instead of a null dereference.
  VmClass* clazz = baseClass(id);
  if (!clazz) throw VmExceptionBuilder().bug("The base module's classes are not loaded.").build();
  return clazz->exportClass();
}

// The first class of `clazz`'s superclass chain (itself included) that is the base class `name`.
const VClass* baseAncestor(const VClass& clazz, const char* name) {
  // The result is the ancestor itself, not `clazz`. `getCandidatePropertyType` uses this to name
  // the base class in its error when the access was made on a subclass.
  for (const VClass* c = &clazz; c; c = c->superclass())
    if (isBase(c->classInfo(), name)) return c;
  return nullptr;
}

// The runtime class of an exported class of a standard-library module, or null.
VmClass* runtimeStdLibClass(const VClassInfo& info) {
  // Without current loading services the class cannot be looked up. The null result makes
  // `isExternalProperty` answer false, so the property is then treated as an ordinary one.
  ModuleLoadingServices* services = ModuleLoadingServices::current();
  if (!services) return nullptr;
  VmTyped* module = services->loadModule(info.moduleUri(), info.moduleUri(), nullptr);
  if (!module) return nullptr;
  // A module's own class is not a member of the module, so it is taken from the module object.
  // Other classes are read by simple name, and `dyn` gives null if that member is not a class.
  if (info.isModuleClass()) return module->getVmClass();
  return VmUtils::readMember(module, MemberKey(Identifier::get(std::string_view(info.simpleName())))).dyn<VmClass>();
}

// The exported form of a property keeps no `external` modifier, so it is asked of the runtime
// class that declares it; only standard-library modules declare external members.
bool isExternalProperty(const VClass::Property& property) {
  const VClassInfo& owner = property.owner().classInfo();
  // `rfind` with position 0 can only match at the start, which makes this a prefix test. It also
  // spares classes of other modules the module load in `runtimeStdLibClass`.
  if (owner.moduleUri().rfind("vyl:", 0) != 0) return false;
  VmClass* clazz = runtimeStdLibClass(owner);
  if (!clazz) return false;
  ast::member::ClassProperty* p = clazz->getDeclaredProperty(Identifier::get(std::string_view(property.simpleName())));
  return p && p->isExternal();
}

// Type argument `i` of a normal class type; a class type written without arguments stands for
// `unknown` ones.
const VTypePtr& typeArgument(const VType::Class& type, size_t i) {
  // With `Map<String, Int>`, index 1 gives `Int`; with a bare `Map` the argument list is empty and
  // both indexes give `unknown`.
  const auto& args = type.typeArguments();
  return i < args.size() ? args[i] : VType::UNKNOWN();
}

// Text forms compared by UTF-16 code units.
bool textLess(const std::u16string& a, const std::u16string& b) { return a < b; }

// The aliases that an integer alias is also a subtype of, by simple name.
bool intAliasWidens(const std::string& sub, const std::string& sup) {
  // The lookup is a single step and follows no chains, so indirect widenings need their own entry:
  // `Int8` to `Int16` and `Int16` to `Int32` are listed, and so is `Int8` to `Int32`. Equal names
  // are not in the table; `isSubtype` settles those with `sameAlias`.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kWider{{
      {"Int8", "Int16"}, {"Int8", "Int32"}, {"Int16", "Int32"}, {"UInt8", "Int16"}, {"UInt8", "Int32"},
      {"UInt8", "UInt16"}, {"UInt8", "UInt32"}, {"UInt8", "UInt"}, {"UInt16", "Int32"}, {"UInt16", "UInt32"},
      {"UInt16", "UInt"}, {"UInt32", "UInt"},
  }};
  for (const auto& [a, b] : kWider)
    if (a == sub && b == sup) return true;
  return false;
}

bool sameAlias(const TypeAlias& a, const TypeAlias& b) { return &a == &b || a.qualifiedName() == b.qualifiedName(); }

}  // namespace

VTypePtr VmReferenceTypes::classType(const VClass& clazz) { return std::make_shared<VType::Class>(clazz, std::vector<VTypePtr>{}); }

const VClass& VmReferenceTypes::moduleClassOf(const VClass& clazz) {
  return clazz.moduleClass() ? *clazz.moduleClass() : clazz;
}

// Flattens `type` into `set` by recursion: unions and nullables contribute several members,
// constraints are dropped and aliases are replaced by what they stand for. Types already in `set`
// stay, which lets callers gather the results of several accesses in one set.
void VmReferenceTypes::normalizeTypes(const VTypePtr& type, const VClass& moduleClass, TypeSet& set) {
  switch (type->kind()) {
    case Kind::Class: {
      const auto& c = asClass(*type);
      const auto& args = c.typeArguments();
      if (args.empty()) {
        // A generic class written without arguments gets one `unknown` for each type parameter, so
        // a class with two parameters becomes one with two `unknown` arguments. This makes the
        // bare and the spelled-out form equal, and gives `isSubtype` argument lists of the same
        // length to compare.
        size_t n = c.vClass().typeParameters().size();
        if (n == 0) return add(set, type);
        return add(set, std::make_shared<VType::Class>(c.vClass(), std::vector<VTypePtr>(n, VType::UNKNOWN())));
      }
      std::vector<VTypePtr> normal;
      normal.reserve(args.size());
      // Each argument must remain a single type, so it goes through the overload that minimises.
      // `String?` at the top level adds two members to `set`, while `Listing<String?>` adds one
      // class type whose argument is a union of `String` and `Null`.
      for (const VTypePtr& arg : args) normal.push_back(normalizeTypes(arg, moduleClass));
      return add(set, std::make_shared<VType::Class>(c.vClass(), std::move(normal)));
    }
    case Kind::Nullable:
      normalizeTypes(static_cast<const VType::Nullable&>(*type).baseTypePtr(), moduleClass, set);
      return add(set, classType(exportedBaseClass(BaseModule::ClassId::Null)));
    case Kind::Constrained:
      return normalizeTypes(static_cast<const VType::Constrained&>(*type).baseTypePtr(), moduleClass, set);
    case Kind::Alias: {
      const auto& alias = asAlias(*type);
      // The sized integer aliases are kept as they are. Unfolding them would go through the
      // constrained case, lose the constraint and leave plain `Int`, and `isSubtype` could no
      // longer tell `Int8` from `Int16`.
      if (isIntTypeAlias(alias.typeAlias())) return add(set, type);
      // Inside an alias's body, `module` means the module that declares the alias, not the one
      // that uses it. The current module class serves only when the alias has none.
      const VClass* aliasModule = alias.typeAlias().moduleClass();
      return normalizeTypes(alias.aliasedTypePtr(), aliasModule ? *aliasModule : moduleClass, set);
    }
    case Kind::Union:
      for (const VTypePtr& element : asUnion(*type).elementTypes()) normalizeTypes(element, moduleClass, set);
      return;
    case Kind::Module:
      return add(set, classType(moduleClass));
    case Kind::Unknown:
    case Kind::Nothing:
    case Kind::StringLiteral:
    case Kind::TypeVariable:
    case Kind::Function:
      return add(set, type);
  }
}

VTypePtr VmReferenceTypes::normalizeTypes(const VTypePtr& type, const VClass& moduleClass) {
  TypeSet set;
  normalizeTypes(type, moduleClass, set);
  return minimizeTypes(set);
}

// An empty set is an internal error, and a single member is returned as it stands. Otherwise
// `unknown` absorbs everything, then `Any` does, and only what remains becomes a union. A union
// built here therefore has neither of them as a direct member, which `referentTypeIsSubtypeOf`
// relies on.
VTypePtr VmReferenceTypes::minimizeTypes(const TypeSet& set) {
  if (set.empty()) throw VmExceptionBuilder().bug("Cannot minimise an empty set of types.").build();
  if (set.size() == 1) return set.front();
  for (const VTypePtr& t : set)
    if (t->kind() == Kind::Unknown) return VType::UNKNOWN();
  for (const VTypePtr& t : set)
    if (isClassOf(*t, "Any")) return classType(asClass(*t).vClass());
  std::vector<std::pair<std::u16string, VTypePtr>> keyed;
  keyed.reserve(set.size());
  for (const VTypePtr& t : set) keyed.emplace_back(utf8ToUtf16(t->toString()), t);
  // Sorting by text makes the union independent of the order in which its members were collected:
  // adding `String` then `Int`, or `Int` then `String`, gives the same element order. Members with
  // equal texts keep their order of addition.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return textLess(a.first, b.first); });
  std::vector<VTypePtr> elements;
  elements.reserve(keyed.size());
  // The moves empty the copies held in `keyed`; the caller's `set` is untouched.
  for (auto& [text, t] : keyed) elements.push_back(std::move(t));
  return std::make_shared<VType::Union>(std::move(elements));
}

bool VmReferenceTypes::containsClass(const TypeSet& set, const VClassInfo& clazz) {
  for (const VTypePtr& t : set)
    if (t->kind() == Kind::Class && &asClass(*t).vClass().classInfo() == &clazz) return true;
  return false;
}

bool VmReferenceTypes::isIntTypeAlias(const TypeAlias& alias) {
  // The module is checked first, so an alias called `Int8` in another module is unfolded like any
  // other alias.
  if (alias.moduleName() != "vyl.base") return false;
  const std::string& name = alias.simpleName();
  return name == "Int8" || name == "Int16" || name == "Int32" || name == "UInt8" || name == "UInt16" ||
         name == "UInt32" || name == "UInt";
}

// Expects one member of a normal form, not a union: a union would end in `CANNOT_FIND_MEMBER`. A
// referent type with several members has to be passed member by member, with the same `set`
// collecting the results.
void VmReferenceTypes::getCandidatePropertyType(const VTypePtr& type, const std::string& name, TypeSet& set) {
  if (type->kind() == Kind::Unknown) return add(set, VType::UNKNOWN());
  if (type->kind() != Kind::Class) accessError(type, VmReferenceAccessErrorType::CANNOT_FIND_MEMBER);
  const VClass& clazz = asClass(*type).vClass();
  const VClassInfo& info = clazz.classInfo();
  // `Dynamic` declares no types for its members, so a name other than `default` may yield
  // anything. This has to come before the property lookup, which would refuse undeclared names.
  if (isBase(info, "Dynamic")) {
    if (name == "default") accessError(type, VmReferenceAccessErrorType::DEFAULT_MEMBER);
    return add(set, VType::UNKNOWN());
  }
  if (isBase(info, "Listing") || isBase(info, "Mapping")) {
    accessError(type, name == "default" ? VmReferenceAccessErrorType::DEFAULT_MEMBER
                                        : VmReferenceAccessErrorType::CANNOT_FIND_MEMBER);
  }
  if (name == "output") {
    // The error carries the base `Module` type, not the accessed subclass, because that is the
    // class to which `output` belongs.
    if (const VClass* module = baseAncestor(clazz, "Module"))
      accessError(classType(*module), VmReferenceAccessErrorType::EXTERNAL_CLASS);
  }
  // An access on `Null` yields `Null` again instead of failing, so reading a property of a
  // nullable type gives a nullable result.
  if (isBase(info, "Null")) return add(set, type);
  const VClass::Property* const* found = clazz.getAllProperties().find(name);
  if (!found) accessError(type, VmReferenceAccessErrorType::CANNOT_FIND_MEMBER);
  if (isExternalProperty(**found)) accessError(type, VmReferenceAccessErrorType::EXTERNAL_MEMBER);
  normalizeTypes((*found)->typePtr(), moduleClassOf(clazz), set);
}

void VmReferenceTypes::getCandidateSubscriptType(const VTypePtr& type, const Value& key, TypeSet& set) {
  if (type->kind() == Kind::Unknown) return add(set, VType::UNKNOWN());
  if (type->kind() != Kind::Class) accessError(type, VmReferenceAccessErrorType::CANNOT_FIND_MEMBER);
  const auto& classType = asClass(*type);
  const VClass& clazz = classType.vClass();
  const VClassInfo& info = clazz.classInfo();
  if (isBase(info, "Dynamic")) return add(set, VType::UNKNOWN());
  if (isBase(info, "Listing") || isBase(info, "List")) {
    // Only the kind of the key matters here. Its value is not checked against any length, since
    // every index gives the same element type.
    if (!key.isInt()) accessError(type, VmReferenceAccessErrorType::CANNOT_FIND_MEMBER);
    return normalizeTypes(typeArgument(classType, 0), moduleClassOf(clazz), set);
  }
  if (isBase(info, "Mapping") || isBase(info, "Map")) {
    // The key type is minimised to one type, so it is either a union, whose elements are tried in
    // turn, or a single member. For a map with keys `Int|"a"`, the string key "a" fails on `Int`,
    // matches the literal and yields the value type; the string key "b" matches neither and ends
    // in the error below.
    VTypePtr keyType = normalizeTypes(typeArgument(classType, 0), moduleClassOf(clazz));
    const VClassInfo& keyClass = getClassInfo(key);
    auto matches = [&](const VType& member) {
      switch (member.kind()) {
        case Kind::Unknown:
          return true;
        case Kind::Class:
          return sameClass(asClass(member).vClass().classInfo(), keyClass);
        case Kind::StringLiteral:
          return key.isString() &&
                 key.asString()->toUtf8() == static_cast<const VType::StringLiteral&>(member).literal();
        default:
          return false;
      }
    };
    bool matched = false;
    if (keyType->kind() == Kind::Union) {
      for (const VTypePtr& member : asUnion(*keyType).elementTypes())
        if ((matched = matches(*member))) break;
    } else {
      matched = matches(*keyType);
    }
    if (matched) return normalizeTypes(typeArgument(classType, 1), moduleClassOf(clazz), set);
  }
  if (isBase(info, "Null")) return add(set, type);
  accessError(type, VmReferenceAccessErrorType::CANNOT_FIND_MEMBER);
}

const VClassInfo& VmReferenceTypes::getClassInfo(const Value& value) {
  // A null class marks something that is no value of the language. That is a mistake in the
  // calling code, hence an internal error and not a `VmReferenceAccessError`.
  VmClass* clazz = VmUtils::getClass(value);
  if (!clazz) {
    const char* kind = value.isAbsent() ? "absent value" : "internal object";
    throw VmExceptionBuilder().bug("Not a Vyl value: %s", {kind}).build();
  }
  return clazz->getClassInfo();
}

bool VmReferenceTypes::isSubtype(const VTypePtr& sub, const VTypePtr& sup) {
  // Besides being a shortcut, this settles kinds without a case below, such as a type variable
  // compared with itself.
  if (sub.get() == sup.get()) return true;
  switch (sub->kind()) {
    case Kind::StringLiteral:
      if (sup->kind() == Kind::StringLiteral)
        return static_cast<const VType::StringLiteral&>(*sub).literal() ==
               static_cast<const VType::StringLiteral&>(*sup).literal();
      if (sup->kind() == Kind::Class) return isClassOf(*sup, "String");
      break;  // a union target is asked member by member below
    case Kind::Alias: {
      const TypeAlias& alias = asAlias(*sub).typeAlias();
      if (!isIntTypeAlias(alias)) return false;
      if (sup->kind() == Kind::Class) {
        // Every sized Int alias is a constrained `Int`: its values belong to `Int` and to the
        // superclasses of `Int`.
        const VClassInfo& target = asClass(*sup).vClass().classInfo();
        return isBase(target, "Int") || isBase(target, "Number") || isBase(target, "Any");
      }
      if (sup->kind() == Kind::Alias) {
        const TypeAlias& other = asAlias(*sup).typeAlias();
        // `UInt8` fits `Int32` through the table, while `Int8` does not fit `UInt8`, as that pair
        // is not listed.
        return sameAlias(alias, other) || (isIntTypeAlias(other) && intAliasWidens(alias.simpleName(), other.simpleName()));
      }
      break;
    }
    case Kind::Class:
      if (sup->kind() == Kind::Class) {
        const auto& a = asClass(*sub);
        const auto& b = asClass(*sup);
        if (!a.vClass().isSubclassOf(b.vClass())) return false;
        const auto& aArgs = a.typeArguments();
        const auto& bArgs = b.typeArguments();
        if (aArgs.size() != bArgs.size()) return false;
        const auto& parameters = b.vClass().typeParameters();
        for (size_t i = 0; i < aArgs.size(); ++i) {
          auto variance = i < parameters.size() ? parameters[i]->getVariance() : TypeParameter::Variance::INVARIANT;
          // Covariant arguments are compared in the same direction as the classes, contravariant
          // ones with the sides swapped, and invariant ones must be equal. An argument without a
          // matching parameter counts as invariant, the strictest choice.
          bool holds = variance == TypeParameter::Variance::COVARIANT       ? isSubtype(aArgs[i], bArgs[i])
                       : variance == TypeParameter::Variance::CONTRAVARIANT ? isSubtype(bArgs[i], aArgs[i])
                                                                            : aArgs[i]->equals(*bArgs[i]);
          if (!holds) return false;
        }
        return true;
      }
      break;
    default:
      break;
  }
  // Each member of `sub` needs some target that accepts it, and different members may use
  // different targets. `Int8|String` fits `Int|Null|String`, but `Int|Null` does not fit
  // `Int|String` because nothing there accepts `Null`.
  if (sup->kind() == Kind::Union) {
    const auto& targets = asUnion(*sup).elementTypes();
    auto inTargets = [&](const VTypePtr& t) {
      return std::any_of(targets.begin(), targets.end(), [&](const VTypePtr& target) { return isSubtype(t, target); });
    };
    if (sub->kind() == Kind::Union) {
      const auto& elements = asUnion(*sub).elementTypes();
      return std::all_of(elements.begin(), elements.end(), inTargets);
    }
    return inTargets(sub);
  }
  // A union fits a single type when each of its members does.
  if (sub->kind() == Kind::Union) {
    const auto& elements = asUnion(*sub).elementTypes();
    return std::all_of(elements.begin(), elements.end(), [&](const VTypePtr& t) { return isSubtype(t, sup); });
  }
  return false;
}

bool VmReferenceTypes::referentTypeIsSubtypeOf(const VTypePtr& referent, const VTypePtr& type,
                                               const VClass& moduleClass) {
  // Only `type` is normalised here, so `referent` must already be in normal form. An `unknown`
  // referent is accepted for every type, even `nothing`, because this test comes first.
  if (referent->kind() == Kind::Unknown) return true;
  VTypePtr target = normalizeTypes(type, moduleClass);
  // Looking at the top level is enough: `minimizeTypes` has already reduced a union containing
  // `unknown` or `Any` to that type alone.
  if (target->kind() == Kind::Unknown || isClassOf(*target, "Any")) return true;
  // Must precede `isSubtype`, whose identity shortcut would accept `nothing` for `nothing` when
  // both are the same object.
  if (target->kind() == Kind::Nothing) return false;
  return isSubtype(referent, target);
}

}  // namespace vyl::core::runtime
