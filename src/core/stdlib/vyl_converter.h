// `VylConverter`: the output converters of a renderer or parser object (class and path converters,
// `ConvertProperty` annotations), with the path-spec parser and matcher.
#pragma once

#include <array>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/runtime/vm_value.h"

namespace vyl::core::ast::member {
class ClassProperty;
}

namespace vyl::core::runtime {
class VmFunction;
class VmMapping;
class VmTyped;
}  // namespace vyl::core::runtime

namespace vyl::core::stdlib {

using runtime::ConverterPath;
using runtime::Identifier;
using runtime::PathElement;
using runtime::Ref;
using runtime::Value;

// A path spec's components, outermost first, as written: property names (identifiers), entry
// keys (Strings), and the markers `*` (any property), `[*]` (any element or entry) and `^`
// (the top-level value).
using PathSpec = std::vector<PathElement>;

struct PathSpecParser {
  // The components of `spec`; bad syntax raises `invalidConverterPath` with the spec as written.
  static PathSpec parse(std::u16string_view spec);
};

struct PathConverterSupport {
  // True when the path ends with the spec's components (so "^..." matches only the whole path).
  static bool pathMatches(const PathSpec& spec, const ConverterPath& path);
  static bool isMatch(const PathElement& pathComponent, const PathElement& specComponent);
};

// Applies at most one converter per value: the first path converter whose spec matches the
// value's path, else the class converter of the value's class (the exact class for built-in
// kinds; for typed objects the nearest class of the chain that has one). A converter's result
// is never converted again. One converter serves one render or parse call on the evaluating
// thread; it keeps a cache of the property annotations it has looked up.
class VylConverter final : public runtime::VmValueConverter {
 public:
  // No converters, no transformers, and null as the renderer argument of `render` functions.
  VylConverter();
  // Forces both mappings (every converter is evaluated now) and parses the path specs, so a
  // bad spec fails before anything is written.
  VylConverter(runtime::VmMapping* converters, runtime::VmMapping* transformers, Value renderer);
  VylConverter(VylConverter&&) noexcept;
  VylConverter& operator=(VylConverter&&) noexcept;
  ~VylConverter() override;

  // From a renderer object's `converters` and `convertPropertyTransformers`.
  static VylConverter fromRenderer(runtime::VmTyped* renderer);
  // From a parser object's `converters`; no property transformers.
  static VylConverter fromParser(runtime::VmTyped* parser);

  // True when no class or path converter exists: conversion returns every value unchanged.
  bool hasNoConverters() const { return !hasConverters_; }
  bool hasPathConverters() const { return !pathConverters_.empty(); }

  // Conversion with the class converter already chosen (null for none).
  Value doConvert(const Value& value, const ConverterPath& path, runtime::VmFunction* classConverter);
  // The class converter that `convert` would use for a value of exactly the `Listing` class.
  runtime::VmFunction* listingConverter() const { return builtin_[kListing].get(); }

  // The name and value of a class property after its `ConvertProperty` annotations (the
  // root-most class's first); the name unchanged when it has none.
  std::pair<const Identifier*, Value> convertProperty(ast::member::ClassProperty* property, const Identifier* name,
                                                      Value value);
  // False when no property of the class carries a `ConvertProperty` annotation, so that the
  // walk need not look its properties up (answered once per class and call).
  bool mayConvertProperties(runtime::VmClass* clazz);
  // The declaration of `name` nearest to `clazz` in its class chain, the one whose annotations
  // (with those it overrides) apply to an instance of `clazz`. A redefinition without a type
  // annotation is no entry of the class's property table, yet its annotations count.
  static ast::member::ClassProperty* annotatedProperty(runtime::VmClass* clazz, const Identifier* name);

  Value convertBoolean(bool value, const ConverterPath& path) override;
  Value convertBytes(runtime::VmBytes* value, const ConverterPath& path) override;
  Value convertClass(runtime::VmClass* value, const ConverterPath& path) override;
  Value convertDataSize(runtime::VmDataSize* value, const ConverterPath& path) override;
  Value convertDuration(runtime::VmDuration* value, const ConverterPath& path) override;
  Value convertDynamic(runtime::VmDynamic* value, const ConverterPath& path) override;
  Value convertFloat(double value, const ConverterPath& path) override;
  Value convertFunction(runtime::VmFunction* value, const ConverterPath& path) override;
  Value convertInt(int64_t value, const ConverterPath& path) override;
  Value convertIntSeq(runtime::VmIntSeq* value, const ConverterPath& path) override;
  Value convertList(runtime::VmList* value, const ConverterPath& path) override;
  Value convertListing(runtime::VmListing* value, const ConverterPath& path) override;
  Value convertMap(runtime::VmMap* value, const ConverterPath& path) override;
  Value convertMapping(runtime::VmMapping* value, const ConverterPath& path) override;
  Value convertNull(const Value& value, const ConverterPath& path) override;
  Value convertPair(runtime::VmPair* value, const ConverterPath& path) override;
  Value convertReference(runtime::VmReference* value, const ConverterPath& path) override;
  Value convertRegex(runtime::VmRegex* value, const ConverterPath& path) override;
  Value convertSet(runtime::VmSet* value, const ConverterPath& path) override;
  Value convertString(runtime::VmString* value, const ConverterPath& path) override;
  Value convertTypeAlias(runtime::VmTypeAlias* value, const ConverterPath& path) override;
  Value convertTyped(runtime::VmTyped* value, const ConverterPath& path) override;

 private:
  // The built-in classes whose converter is looked up once, by exact class.
  enum Builtin {
    kString, kBoolean, kInt, kFloat, kDuration, kDataSize, kBytes, kIntSeq, kRegex, kPair, kList, kSet, kMap,
    kListing, kMapping, kDynamic, kNull, kClass, kTypeAlias, kReference,
    kFunction0, kFunction1, kFunction2, kFunction3, kFunction4, kFunction5, kBuiltinCount
  };
  struct PathConverter {
    PathSpec spec;
    Ref<runtime::VmFunction> function;
  };
  struct ClassConverter {
    Ref<runtime::VmClass> clazz;
    Ref<runtime::VmFunction> function;
  };

  Value convertWith(const Value& value, const ConverterPath& path, Builtin builtin) {
    if (!hasConverters_) return value;
    return doConvert(value, path, builtin_[builtin].get());
  }
  runtime::VmFunction* findClassConverter(runtime::VmClass* clazz) const;
  runtime::VmFunction* findTransformer(runtime::VmClass* annotationClass) const;
  const std::vector<Ref<runtime::VmTyped>>& annotationsOf(ast::member::ClassProperty* property);

  std::vector<ClassConverter> typeConverters_;
  std::vector<ClassConverter> transformers_;
  std::vector<PathConverter> pathConverters_;
  std::array<Ref<runtime::VmFunction>, kBuiltinCount> builtin_{};
  Value renderer_ = Value::null();
  bool hasConverters_ = false;
  std::unordered_map<const ast::member::ClassProperty*, std::vector<Ref<runtime::VmTyped>>> annotations_;
  std::unordered_map<const runtime::VmClass*, bool> annotatedClasses_;
  const runtime::VmClass* lastClass_ = nullptr;
  bool lastClassAnnotated_ = false;
};

}  // namespace vyl::core::stdlib
