// Output converters: construction from the converter mappings, the class lookups, property
// annotations, and path specs.
#include "core/stdlib/vyl_converter.h"

#include "core/ast/member/class_member.h"
#include "core/runtime/base_module.h"
#include "core/runtime/vm_bytes.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_data_size.h"
#include "core/runtime/vm_dynamic.h"
#include "core/runtime/vm_exception.h"
#include "core/runtime/vm_function.h"
#include "core/runtime/vm_int_seq.h"
#include "core/runtime/vm_list.h"
#include "core/runtime/vm_listing_or_mapping.h"
#include "core/runtime/vm_map.h"
#include "core/runtime/vm_pair.h"
#include "core/runtime/vm_reference.h"
#include "core/runtime/vm_regex.h"
#include "core/runtime/vm_set.h"
#include "core/runtime/vm_type_alias.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"
#include "core/stdlib/renderer_support.h"
#include "core/util/utf8_append.h"

#include <unordered_set>

namespace vyl::core::stdlib {

using namespace vyl::core::runtime;
using Id = BaseModule::ClassId;

// --- path specs ---

PathSpec PathSpecParser::parse(std::u16string_view spec) {
  // The parser reads the spec once from left to right, and each state names what may legally come
  // next. For "a[b].*" it stores name a at '[', key b at ']', passes AfterKey at '.', and stores
  // the wildcard property at '*', giving three components.
  enum class State { Anchored, InName, InKey, AfterKey, AfterWildcard, AfterElementWildcard };
  // The lambda always throws. Its PathSpec return type only lets the call sites write `return
  // invalid()`, which leaves parse at once.
  auto invalid = [&]() -> PathSpec {
    throw VmExceptionBuilder()
        .evalError("invalidConverterPath", {MessageArgument(util::toUtf8(spec))})
        .build();
  };
  PathSpec result;
  // An empty spec yields the same single component as "^". Handling it here also makes the read of
  // spec[0] below valid.
  if (spec.empty()) {
    result.push_back(PathElement::TOP_LEVEL_VALUE);
    return result;
  }
  State state;
  size_t start = 0;  // where the current name or key begins
  auto addName = [&](size_t end) { result.emplace_back(Identifier::get(spec.substr(start, end - start))); };
  auto addKey = [&](size_t end) { result.emplace_back(makeString(spec.substr(start, end - start))); };
  // The first character is handled apart because it alone may be '^'. Each case either sets
  // `state` or leaves the function, so the loop starts at index 1 with a defined state.
  switch (spec[0]) {
    case u'*':
      result.push_back(PathElement::WILDCARD_PROPERTY);
      state = State::AfterWildcard;
      break;
    case u'[':
      state = State::InKey;
      start = 1;
      break;
    case u'^':
      result.push_back(PathElement::TOP_LEVEL_VALUE);
      state = State::Anchored;
      break;
    case u'.':
    case u']':
      return invalid();
    default:
      state = State::InName;
      start = 0;
  }
  for (size_t i = 1; i < spec.size(); ++i) {
    char16_t c = spec[i];
    switch (state) {
      case State::Anchored:
        // A name, '[' or '*' follows '^' directly, without a dot: "^a" gives the top-level marker
        // and name a, while "^.a" is rejected.
        if (c == u'[') {
          state = State::InKey;
          start = i + 1;
        } else if (c == u'*') {
          result.push_back(PathElement::WILDCARD_PROPERTY);
          state = State::AfterWildcard;
        } else if (c == u'.' || c == u']' || c == u'^') {
          return invalid();
        } else {
          state = State::InName;
          // The current character already belongs to the name, so `start` is i here and not i + 1
          // as after a separator.
          start = i;
        }
        break;
      case State::InName:
        if (c == u'.' || c == u'[') {
          // No characters since `start` means an empty name, as in "a..b" or "a.[k]".
          if (i == start) return invalid();
          addName(i);
          state = c == u'.' ? State::InName : State::InKey;
          start = i + 1;
        } else if (c == u'*') {
          // A star must be a whole component. In "a.*" it stands exactly at `start` and is
          // accepted; in "ab*" it comes two characters later and is rejected.
          if (i != start) return invalid();
          result.push_back(PathElement::WILDCARD_PROPERTY);
          state = State::AfterWildcard;
        } else if (c == u']' || c == u'^') {
          return invalid();
        }
        break;
      case State::InKey:
        if (c == u']') {
          // "[]" has no key text and is rejected, so a stored key has at least one character.
          if (i == start) return invalid();
          addKey(i);
          state = State::AfterKey;
        } else if (c == u'*') {
          // As with names, the star must come first after the bracket. The marker is stored now,
          // and the next state insists on the closing bracket.
          if (i != start) return invalid();
          result.push_back(PathElement::WILDCARD_ELEMENT);
          state = State::AfterElementWildcard;
        } else if (c == u'.' || c == u'[' || c == u'^') {
          return invalid();
        }
        break;
      case State::AfterKey:
      case State::AfterWildcard:
        if (c == u'.') {
          state = State::InName;
          start = i + 1;
        } else if (c == u'[') {
          state = State::InKey;
          start = i + 1;
        } else {
          // After a closed bracket or a property wildcard only '.' or '[' may follow, so "[a]b"
          // and "*b" are errors.
          return invalid();
        }
        break;
      case State::AfterElementWildcard:
        if (c != u']') return invalid();
        // From here "[*]" is treated like a closed key, so "[*].name" and "[*][k]" both continue
        // normally.
        state = State::AfterKey;
        break;
    }
  }
  // The last name has no separator to close it and is added here. A spec that ends in a dot ("a.")
  // or inside brackets ("[a", "[*") is refused, while the other states have already stored their
  // component.
  switch (state) {
    case State::InName:
      if (start == spec.size()) return invalid();
      addName(spec.size());
      break;
    case State::InKey:
    case State::AfterElementWildcard:
      return invalid();
    default:
      break;
  }
  return result;
}

// The marker of the spec component picks the rule, and a component without a marker must equal the
// path component. The arguments are not interchangeable, since a wildcard in the spec accepts
// concrete path components.
bool PathConverterSupport::isMatch(const PathElement& pathComponent, const PathElement& specComponent) {
  switch (specComponent.marker()) {
    case PathElement::Marker::WildcardProperty:
      return pathComponent.isProperty() || pathComponent.marker() == PathElement::Marker::WildcardProperty;
    case PathElement::Marker::WildcardElement:
      // This accepts components that are not properties, whatever the kind of their key, so "[*]"
      // covers element indexes as well as String keys. The top-level marker has to be excluded by
      // name because it is no property either.
      return !pathComponent.isProperty() && pathComponent.marker() != PathElement::Marker::TopLevelValue;
    case PathElement::Marker::TopLevelValue:
      return pathComponent.marker() == PathElement::Marker::TopLevelValue;
    case PathElement::Marker::None:
      break;
  }
  // The spec component is a concrete name or key from here on. Markers leave first, so that the
  // code below reads a property or key only from a component that has one.
  if (pathComponent.isMarker()) return false;
  if (specComponent.isProperty()) return pathComponent.property() == specComponent.property();
  // A key matches an equal String key only: never an element index or a key of another kind.
  const Value& key = pathComponent.key();
  return !pathComponent.isProperty() && key.isString() && key.asString()->equals(*specComponent.key().asString());
}

// Components are compared from the innermost outwards. With a spec of two components and a path of
// four, `offset` is 2, so path[3] meets spec[1] first and then path[2] meets spec[0].
bool PathConverterSupport::pathMatches(const PathSpec& spec, const ConverterPath& path) {
  // This check must precede the subtraction, because size_t would wrap around for a spec longer
  // than the path.
  if (spec.size() > path.size()) return false;
  size_t offset = path.size() - spec.size();
  for (size_t i = spec.size(); i-- > 0;) {
    if (!isMatch(path[offset + i], spec[i])) return false;
  }
  return true;
}

// --- construction ---

VylConverter::VylConverter() = default;
// The special members are defaulted here, where the definitions of the runtime classes are
// included; the header only forward-declares classes such as VmFunction that the Ref fields point
// to.
VylConverter::VylConverter(VylConverter&&) noexcept = default;
VylConverter& VylConverter::operator=(VylConverter&&) noexcept = default;
VylConverter::~VylConverter() = default;

// Either mapping may be null, which leaves its list empty. Entries are stored in the order the
// mapping yields them, and that order decides between path converters that match the same path.
VylConverter::VylConverter(VmMapping* converters, VmMapping* transformers, Value renderer)
    : renderer_(std::move(renderer)) {
  if (converters) {
    converters->forceAndIterateMemberValues([&](const MemberKey& key, ObjectMember*, const Value& v) {
      // The iteration can deliver an absent value for a member, in which case the value is read
      // through the mapping by key. `function` keeps the result alive until a Ref to it is stored.
      Value function = v.isAbsent() ? VmUtils::readMember(converters, key) : v;
      VmFunction* f = function.dyn<VmFunction>();
      if (!f) throw VmExceptionBuilder().typeMismatch(function, baseClass(Id::Function1)).build();
      Value k = key.value();
      if (VmClass* c = k.dyn<VmClass>()) {
        typeConverters_.push_back({Ref<VmClass>(c), Ref<VmFunction>(f)});
      } else if (k.isString()) {
        // Parsing happens once per entry here, so that matching a value later only compares
        // components. A syntax error leaves the constructor as an exception.
        pathConverters_.push_back({PathSpecParser::parse(k.asString()->view()), Ref<VmFunction>(f)});
      } else {
        throw VmExceptionBuilder().typeMismatch(k, baseClass(Id::Class), baseClass(Id::String)).build();
      }
      return true;
    });
  }
  if (transformers) {
    transformers->forceAndIterateMemberValues([&](const MemberKey& key, ObjectMember*, const Value& v) {
      Value function = v.isAbsent() ? VmUtils::readMember(transformers, key) : v;
      VmFunction* f = function.dyn<VmFunction>();
      if (!f) throw VmExceptionBuilder().typeMismatch(function, baseClass(Id::Function1)).build();
      Value k = key.value();
      VmClass* c = k.dyn<VmClass>();
      // Transformers are keyed by class only; a String key, which is a path spec among the
      // converters, is a type mismatch here.
      if (!c) throw VmExceptionBuilder().typeMismatch(k, baseClass(Id::Class)).build();
      transformers_.push_back({Ref<VmClass>(c), Ref<VmFunction>(f)});
      return true;
    });
  }
  // Transformers do not count: a renderer with transformers alone still returns values unchanged
  // from the convert methods, while convertProperty works without looking at this flag.
  hasConverters_ = !typeConverters_.empty() || !pathConverters_.empty();
  // Without class converters the slots in `builtin_` stay null, which doConvert reads as "no class
  // converter", so path converters still work.
  if (typeConverters_.empty()) return;
  static constexpr std::pair<Builtin, Id> kIds[] = {
      {kString, Id::String},     {kBoolean, Id::Boolean},   {kInt, Id::Int},           {kFloat, Id::Float},
      {kDuration, Id::Duration}, {kDataSize, Id::DataSize}, {kBytes, Id::Bytes},       {kIntSeq, Id::IntSeq},
      {kRegex, Id::Regex},       {kPair, Id::Pair},         {kList, Id::List},         {kSet, Id::Set},
      {kMap, Id::Map},           {kListing, Id::Listing},   {kMapping, Id::Mapping},   {kDynamic, Id::Dynamic},
      {kNull, Id::Null},         {kClass, Id::Class},       {kTypeAlias, Id::TypeAlias}, {kFunction0, Id::Function0},
      {kFunction1, Id::Function1}, {kFunction2, Id::Function2}, {kFunction3, Id::Function3},
      {kFunction4, Id::Function4}, {kFunction5, Id::Function5},
  };
  // Each slot is filled once, which spares a search of `typeConverters_` per converted value. A
  // class without a converter leaves its slot null.
  for (auto [builtin, id] : kIds) {
    if (VmClass* c = baseClass(id)) builtin_[builtin] = findClassConverter(c);
  }
  // `Reference` belongs to `vyl:ref`, which the base module's handles do not cover.
  for (const ClassConverter& c : typeConverters_) {
    if (c.clazz->getClassInfo().qualifiedName() == "vyl.ref#Reference") builtin_[kReference] = c.function;
  }
}

// Both settings are held in locals, so the mappings stay alive while the constructor walks them.
// The renderer object itself becomes the second argument of the `render` functions.
VylConverter VylConverter::fromRenderer(VmTyped* renderer) {
  Value converters = readSetting(renderer, "converters");
  Value transformers = readSetting(renderer, "convertPropertyTransformers");
  return VylConverter(expectMapping(converters), expectMapping(transformers), renderer->self());
}

VylConverter VylConverter::fromParser(VmTyped* parser) {
  Value converters = readSetting(parser, "converters");
  return VylConverter(expectMapping(converters), nullptr, parser->self());
}

// Classes are compared by pointer and superclasses are not tried; convertTyped does its own walk
// up the chain.
VmFunction* VylConverter::findClassConverter(VmClass* clazz) const {
  for (const ClassConverter& c : typeConverters_)
    if (c.clazz.get() == clazz) return c.function.get();
  return nullptr;
}

// The walk over the class chain is the outer loop, so the nearest class wins over list order. If A
// and its subclass B both have transformers, an annotation of class B gets B's even when A's is
// listed first.
VmFunction* VylConverter::findTransformer(VmClass* annotationClass) const {
  for (VmClass* c = annotationClass; c; c = c->getSuperclass()) {
    for (const ClassConverter& t : transformers_)
      if (t.clazz.get() == c) return t.function.get();
  }
  return nullptr;
}

// --- conversion ---

Value VylConverter::doConvert(const Value& value, const ConverterPath& path, VmFunction* classConverter) {
  // Path converters are tried in stored order, not by how specific they are: with "*" listed
  // before "name", a property called name goes to the converter of "*".
  for (PathConverter& pc : pathConverters_) {
    if (PathConverterSupport::pathMatches(pc.spec, path)) return pc.function->apply(value);
  }
  if (classConverter) return classConverter->apply(value);
  return value;
}

// The simple convert methods wrap their argument as a Value and name its slot; convertWith returns
// it at once when there are no converters. Functions and typed objects choose their class
// converter themselves.
Value VylConverter::convertBoolean(bool value, const ConverterPath& path) {
  return convertWith(Value::ofBoolean(value), path, kBoolean);
}
Value VylConverter::convertBytes(VmBytes* value, const ConverterPath& path) {
  return convertWith(value->self(), path, kBytes);
}
Value VylConverter::convertClass(VmClass* value, const ConverterPath& path) {
  return convertWith(value->self(), path, kClass);
}
Value VylConverter::convertDataSize(VmDataSize* value, const ConverterPath& path) {
  return convertWith(value->self(), path, kDataSize);
}
Value VylConverter::convertDuration(VmDuration* value, const ConverterPath& path) {
  return convertWith(value->self(), path, kDuration);
}
Value VylConverter::convertDynamic(VmDynamic* value, const ConverterPath& path) {
  return convertWith(value->self(), path, kDynamic);
}
Value VylConverter::convertFloat(double value, const ConverterPath& path) {
  return convertWith(Value::ofFloat(value), path, kFloat);
}
Value VylConverter::convertFunction(VmFunction* value, const ConverterPath& path) {
  if (!hasConverters_) return value->self();
  int32_t n = value->getParameterCount();
  // The slot is computed from the parameter count, so kFunction0 to kFunction5 must stay
  // consecutive in the enum: two parameters give kFunction2. Other counts get no class converter
  // but can still match a path converter.
  VmFunction* converter = n >= 0 && n <= 5 ? builtin_[kFunction0 + n].get() : nullptr;
  return doConvert(value->self(), path, converter);
}
Value VylConverter::convertInt(int64_t value, const ConverterPath& path) {
  return convertWith(Value::ofInt(value), path, kInt);
}
Value VylConverter::convertIntSeq(VmIntSeq* value, const ConverterPath& path) {
  return convertWith(value->self(), path, kIntSeq);
}
Value VylConverter::convertList(VmList* value, const ConverterPath& path) {
  return convertWith(value->self(), path, kList);
}
Value VylConverter::convertListing(VmListing* value, const ConverterPath& path) {
  return convertWith(value->self(), path, kListing);
}
Value VylConverter::convertMap(VmMap* value, const ConverterPath& path) {
  return convertWith(value->self(), path, kMap);
}
Value VylConverter::convertMapping(VmMapping* value, const ConverterPath& path) {
  return convertWith(value->self(), path, kMapping);
}
Value VylConverter::convertNull(const Value& value, const ConverterPath& path) { return convertWith(value, path, kNull); }
Value VylConverter::convertPair(VmPair* value, const ConverterPath& path) {
  return convertWith(value->self(), path, kPair);
}
Value VylConverter::convertReference(VmReference* value, const ConverterPath& path) {
  return convertWith(value->self(), path, kReference);
}
Value VylConverter::convertRegex(VmRegex* value, const ConverterPath& path) {
  return convertWith(value->self(), path, kRegex);
}
Value VylConverter::convertSet(VmSet* value, const ConverterPath& path) {
  return convertWith(value->self(), path, kSet);
}
Value VylConverter::convertString(VmString* value, const ConverterPath& path) {
  return convertWith(Value::ofHeap(value), path, kString);
}
Value VylConverter::convertTypeAlias(VmTypeAlias* value, const ConverterPath& path) {
  return convertWith(value->self(), path, kTypeAlias);
}
Value VylConverter::convertTyped(VmTyped* value, const ConverterPath& path) {
  if (!hasConverters_) return value->self();
  VmFunction* converter = nullptr;
  // The search starts at the value's own class and stops at the first hit. With a converter for
  // Animal only, a Dog extending Animal misses on Dog and then takes Animal's.
  for (VmClass* c = value->getVmClass(); c && !converter; c = c->getSuperclass()) converter = findClassConverter(c);
  return doConvert(value->self(), path, converter);
}

// --- property annotations ---

const std::vector<Ref<VmTyped>>& VylConverter::annotationsOf(ast::member::ClassProperty* property) {
  // An empty result is cached too, so a property without relevant annotations is examined once.
  // References into an unordered_map survive later insertions, so the returned one stays valid
  // while other properties are added.
  auto it = annotations_.find(property);
  if (it != annotations_.end()) return it->second;
  std::vector<Ref<VmTyped>> all = property->getAllAnnotations(false);
  VmClass* convertProperty = baseClass(Id::ConvertProperty);
  std::vector<Ref<VmTyped>> relevant;
  for (Ref<VmTyped>& a : all) {
    VmClass* c = a->getVmClass();
    if (convertProperty && c && c->isSubclassOf(convertProperty)) relevant.push_back(std::move(a));
  }
  return annotations_.emplace(property, std::move(relevant)).first->second;
}

bool VylConverter::mayConvertProperties(VmClass* clazz) {
  // Consecutive objects of the same class are answered from this single entry without a map
  // lookup. Its initial state, null and false, is also the right answer for a null class.
  if (clazz == lastClass_) return lastClassAnnotated_;
  auto it = annotatedClasses_.find(clazz);
  bool annotated;
  if (it != annotatedClasses_.end()) {
    annotated = it->second;
  } else {
    // Every declaration along the chain: one that redefines a property without a type
    // annotation may carry annotations where the declaration in the property table has none.
    // A declaration counts when it or one nearer to `clazz` is not local, as the annotations of
    // a property gather those of every declaration of its name above it. Each declaration is
    // looked at once: asking each property for all its annotations walked the rest of the chain
    // per property, quadratic in a long chain of modules that extend one another.
    annotated = false;
    VmClass* convertProperty = baseClass(Id::ConvertProperty);
    std::unordered_set<const Identifier*> nonLocalNames;
    for (VmClass* c = clazz; c && !annotated && convertProperty; c = c->getSuperclass()) {
      for (const auto& entry : c->getDeclaredProperties()) {
        ast::member::ClassProperty* declared = entry.value.get();
        // The name is recorded before the test below, so a non-local declaration counts itself. A
        // local one counts only if a class nearer to `clazz` has already put its name in the set,
        // which is why the walk must go upwards.
        if (!declared->isLocal()) nonLocalNames.insert(declared->getName());
        if (!nonLocalNames.contains(declared->getName())) continue;
        for (const Ref<VmTyped>& a : declared->getAnnotations()) {
          VmClass* ac = a->getVmClass();
          if (ac && ac->isSubclassOf(convertProperty)) {
            annotated = true;
            break;
          }
        }
        if (annotated) break;
      }
    }
    // Negative answers are stored as well, so the chain is walked once per class.
    annotatedClasses_.emplace(clazz, annotated);
  }
  lastClass_ = clazz;
  lastClassAnnotated_ = annotated;
  return annotated;
}

ast::member::ClassProperty* VylConverter::annotatedProperty(VmClass* clazz, const Identifier* name) {
  ast::member::ClassProperty* property = clazz->getProperty(name);
  VmClass* declaring = property && property->getOwner() ? property->getOwner()->getVmClass() : nullptr;
  // If the table's entry is declared by `clazz` itself, nothing can be nearer, and an unknown name
  // returns null.
  if (!property || declaring == clazz) return property;
  // Suppose Base declares x with a type, Mid redefines it without one, and Leaf extends Mid. The
  // table gives Base's x for Leaf; the walk finds nothing in Leaf, then returns Mid's. It stops
  // before Base, whose declaration is the fallback.
  for (VmClass* c = clazz; c && c != declaring; c = c->getSuperclass()) {
    ast::member::ClassProperty* nearer = c->getDeclaredProperty(name);
    if (nearer && !nearer->isLocal()) return nearer;
  }
  return property;
}

std::pair<const Identifier*, Value> VylConverter::convertProperty(ast::member::ClassProperty* property,
                                                                  const Identifier* name, Value value) {
  const std::vector<Ref<VmTyped>>& annotations = annotationsOf(property);
  if (annotations.empty()) return {name, std::move(value)};
  static const Identifier* const kRender = Identifier::get(std::string_view("render"));
  // Name and value travel together as a Pair, the form in which each `render` function receives
  // them.
  Value current = Value::of(VmPair::create(Value::ofString(Ref<VmString>(name->nameString())), std::move(value)));
  for (const Ref<VmTyped>& a : annotations) {
    Value annotation = a->self();
    // The transformer's result replaces the annotation for this call only; the cached list keeps
    // the original. Since a transformer may return anything, the result is checked again before
    // `render` is read from it.
    if (VmFunction* transformer = findTransformer(a->getVmClass())) annotation = transformer->apply(annotation);
    VmObjectLike* annotationObject = asObjectLike(annotation);
    if (!annotationObject) throw VmExceptionBuilder().typeMismatch(annotation, baseClass(Id::ConvertProperty)).build();
    Value render = VmUtils::readMember(annotationObject, MemberKey(kRender));
    VmFunction* f = render.dyn<VmFunction>();
    if (!f) throw VmExceptionBuilder().typeMismatch(render, baseClass(Id::Function2)).build();
    // Each result is the input of the next annotation, so changes add up: if the first renames a
    // to b, the second sees b.
    current = f->apply(current, renderer_);
  }
  // A `render` function must answer a Pair whose first component is the new name.
  VmPair* pair = current.dyn<VmPair>();
  if (!pair) throw VmExceptionBuilder().typeMismatch(current, baseClass(Id::Pair)).build();
  if (!pair->getFirst().isString()) {
    throw VmExceptionBuilder().typeMismatch(pair->getFirst(), baseClass(Id::String)).build();
  }
  return {Identifier::get(pair->getFirst().asString()->view()), pair->getSecond()};
}

}  // namespace vyl::core::stdlib
