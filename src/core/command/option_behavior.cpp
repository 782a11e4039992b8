// Option behaviours: the type dispatch, the built-in value parsers and combiners, and the wrappers of user functions.
#include "core/command/option_behavior.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

#include "core/ast/member/class_member.h"
#include "core/ast/type/class_type_nodes.h"
#include "core/ast/type/collection_type_nodes.h"
#include "core/ast/type/listing_type_nodes.h"
#include "core/ast/type/scalar_type_nodes.h"
#include "core/ast/type/type_alias_type_node.h"
#include "core/ast/type/type_node.h"
#include "core/ast/type/union_type_nodes.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_exception.h"
#include "core/runtime/vm_function.h"
#include "core/runtime/vm_list.h"
#include "core/runtime/vm_listing_or_mapping.h"
#include "core/runtime/vm_map.h"
#include "core/runtime/vm_null.h"
#include "core/runtime/vm_value_renderer.h"
#include "core/runtime/vm_object_builder.h"
#include "core/runtime/vm_pair.h"
#include "core/runtime/vm_set.h"
#include "core/runtime/vm_string.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_type_alias.h"
#include "core/runtime/vm_utils.h"
#include "core/util/decimal_int.h"
#include "core/util/float_parse.h"

namespace vyl::core::command {

using namespace vyl::core::ast::type;
using runtime::Identifier;
using runtime::MemberKey;
using runtime::Ref;
using runtime::Value;
using runtime::VmExceptionBuilder;
using runtime::VmUtils;
using BadValue = CommandSpec::Option::BadValue;
using Behavior = CommandSpecParser::OptionBehavior;

namespace {

// The result is null when the node is of another type, and also when `node` itself is null, so
// callers use it directly as a condition. A subclass of `T` matches too, which matters wherever
// several types are tested in a row.
template <class T>
T* as(TypeNode* node) {
  return dynamic_cast<T*>(node);
}

// The function sits behind a shared pointer to const, so behaviours, child behaviours and wrapping
// lambdas can hold the same parser without copying its captured state.
CommandSpec::TransformEach makeEach(std::function<Value(const std::string&, const util::Uri&)> f) {
  return std::make_shared<const std::function<Value(const std::string&, const util::Uri&)>>(std::move(f));
}

CommandSpec::TransformAll makeAll(std::function<Value(const std::vector<Value>&, const util::Uri&)> f) {
  return std::make_shared<const std::function<Value(const std::vector<Value>&, const util::Uri&)>>(std::move(f));
}

// An optional sign and one or more decimal digits of any script; nothing else, and within 64 bits.
std::optional<int64_t> parseIntegerSyntax(const std::string& raw) { return util::parseDecimalInt(runtime::utf8ToUtf16(raw)); }

// Decimal-to-double as the standard conversion reads it: surrounding blanks, a sign, NaN,
// Infinity, decimal or hexadecimal forms, an optional f/F/d/D type letter.
std::optional<double> parseFloatingSyntax(const std::string& raw) { return util::parseFloat(raw); }

// The cast to `unsigned char` is required: `std::tolower` is undefined for negative values, which
// the bytes of a non-ASCII UTF-8 character would be where `char` is signed.
std::string lowerAscii(const std::string& s) {
  std::string out = s;
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Takes the type as written in the module's source, so an error message shows the user their own
// spelling.
std::string typeText(TypeNode* node) { return runtime::utf16ToUtf8(node->getSourceSection().characters()); }

// Both the module name and the simple name must match, so a user's own class called `List` is not
// mistaken for the base one. A null class matches nothing.
bool isBaseClass(VmClass* clazz, const char* name) {
  return clazz && clazz->getClassInfo().moduleName() == "vyl.base" && clazz->getClassInfo().simpleName() == name;
}

// `Char` is told apart by the qualified name of its alias, while the sized integer aliases are
// recognised by node types of their own.
bool isCharAlias(TypeNode* node) {
  auto* alias = as<TypeAliasTypeNode>(node);
  return alias && alias->getVmTypeAlias() && alias->getVmTypeAlias()->getQualifiedName() == "vyl.base#Char";
}

// The parser is created on first use and then shared; it captures nothing, so one instance serves
// any number of options.
const CommandSpec::TransformEach& identityParser() {
  static const CommandSpec::TransformEach parser =
      makeEach([](const std::string& raw, const util::Uri&) { return runtime::makeStringUtf8(raw); });
  return parser;
}

// Gives the key (`first` true) or the value half of one converted entry. `combiner` only names the
// collection type in the error, which is a `BadValue` because the user's function produced the
// wrong thing for this input.
const Value& pairHalf(const Value& value, bool first, const char* combiner) {
  auto* pair = value.dyn<runtime::VmPair>();
  // Only a user `convert` feeding the default combiner can hand over something else.
  if (!pair) {
    throw BadValue(std::string("the ") + combiner + " option's `convert` must return a `Pair`, but returned " +
                   runtime::utf16ToUtf8(runtime::VmValueRenderer::singleLine(100).render(value)));
  }
  return first ? pair->getFirst() : pair->getSecond();
}

}  // namespace

// With no annotation every field stays unset and the declared type alone decides. The lambdas
// capture the parser pointer and not `this`, so they keep working after this behaviour is gone,
// but the parser must outlive them.
Behavior::OptionBehavior(const CommandSpecParser& parser, runtime::VmTyped* annotation, bool isFlag)
    : parser_(&parser) {
  if (!annotation) return;
  const CommandSpecParser* p = parser_;
  Value convert = VmUtils::readMember(annotation, MemberKey(Identifier::get(std::string_view("convert"))));
  // A `convert` that is not a function, such as null, leaves `transformEach` unset, and the type
  // dispatch then supplies a built-in parser.
  if (auto* f = convert.dyn<runtime::VmFunction>()) {
    Ref<runtime::VmFunction> function(f);
    transformEach = makeEach([p, function](const std::string& raw, const util::Uri& base) {
      // `handleImports` runs inside the `handleBadValue` callback, so a failure while treating the
      // function's result takes the same route as a failure of the function itself. `base` is
      // passed along for the result, not for the raw text.
      return p->handleBadValue([&] { return p->handleImports(function->apply(runtime::makeStringUtf8(raw)), base); });
    });
  }
  Value all = VmUtils::readMember(annotation, MemberKey(Identifier::get(std::string_view("transformAll"))));
  if (auto* f = all.dyn<runtime::VmFunction>()) {
    Ref<runtime::VmFunction> function(f);
    transformAll = makeAll([p, function](const std::vector<Value>& values, const util::Uri& base) {
      return p->handleBadValue([&] {
        // The user function receives a `List` whatever collection the property declares, and an
        // empty `List` when called without values; the built-in collection combiners return no
        // value in that case.
        Value list = Value::of(runtime::VmList::create(std::span<const Value>(values.data(), values.size())));
        return p->handleImports(function->apply(list), base);
      });
    });
  }
  Value many = VmUtils::readMember(annotation, MemberKey(Identifier::get(std::string_view("multiple"))));
  // Only a real boolean counts. Otherwise the field stays unset, which is distinct from false: a
  // collection type later turns unset into true.
  if (many.isBoolean()) multiple = many.asBoolean();
  // For an argument the metavar is not read from the annotation, so it stays unset here and comes
  // from the type.
  if (isFlag) metavar = CommandSpecParser::exportNullableString(annotation, "metavar");
  completionCandidates = exportCompletionCandidates(annotation);
}

// A child for an element, key or value type: the parent's conversion pieces, no default.
Behavior::OptionBehavior(const OptionBehavior& parent, bool)
    : transformEach(parent.transformEach),
      transformAll(parent.transformAll),
      multiple(parent.multiple),
      metavar(parent.metavar),
      completionCandidates(parent.completionCandidates),
      parser_(parent.parser_) {}

// Maps null to no candidates, the string "paths" to the shared `PATHS` constant and a listing to
// fixed words. Another string, another kind of value or a listing element that is not a string
// ends in the unreachable-code error.
CommandSpec::Candidates Behavior::exportCompletionCandidates(runtime::VmTyped* annotation) {
  Value value = VmUtils::readMember(annotation, MemberKey(Identifier::get(std::string_view("completionCandidates"))));
  if (value.isNull() || value.dyn<runtime::VmNull>()) return nullptr;
  if (value.isString() && value.asString()->toUtf8() == "paths") return CommandSpec::CompletionCandidates::PATHS;
  if (auto* listing = value.dyn<runtime::VmListing>()) {
    std::vector<std::string> words;
    // A set of words, in the listing's order; looked up by hash, since a listing may be long.
    std::unordered_set<std::string> seen;
    listing->forceAndIterateMemberValues([&](const MemberKey&, ast::member::ObjectMember*, const Value& v) {
      if (!v.isString()) throw VmExceptionBuilder().unreachableCode().build();
      std::string word = v.asString()->toUtf8();
      // `insert` copies the word into the set before it is moved into the result, so the order of
      // these two steps matters. A listing of "a", "b", "a" yields "a", "b".
      if (seen.insert(word).second) words.push_back(std::move(word));
      return true;
    });
    return std::make_shared<const CommandSpec::CompletionCandidates::Fixed>(std::move(words));
  }
  throw VmExceptionBuilder().unreachableCode().build();
}

Behavior& Behavior::resolve(const ast::member::ClassProperty& property, bool explicitOnly) {
  auto [typeNode, isNullable] = parser_->resolveType(property);
  // Nullability and the default must be stored before the dispatch below, since
  // `lastValueCombiner` copies them into the function it builds. Set later, an omitted nullable
  // option would raise `MissingOption` instead of giving no value.
  nullable = isNullable;
  defaultValue = parser_->getDefaultValue(property, explicitOnly);
  resolve(property, typeNode);
  return *this;
}

// `kindWord` is either empty or a word with its own trailing space, such as "element ", because it
// is placed directly before the type's text. The error points at the property's header.
void Behavior::unsupportedType(const ast::member::ClassProperty& property, TypeNode* typeNode,
                               const std::string& kindWord, const std::string& hint) const {
  throw VmExceptionBuilder()
      .evalError("commandOptionUnsupportedType",
                 {runtime::MessageArgument(property.getName()), kindWord, typeText(typeNode)})
      .withHint(hint)
      .withSourceSection(property.getHeaderSection())
      .build();
}

static const char* const kGeneralHint = "Use a supported type or define a transformEach and/or transformAll function";

// Tries simple types first, then the parameterised collections, then base collection classes
// without type arguments, and last any type for which the annotation brought a function. Each
// successful path leaves parser, combiner, multiplicity and metavar set.
void Behavior::resolve(const ast::member::ClassProperty& property, TypeNode* typeNode) {
  if (resolvePrimitive(typeNode)) return;
  // Collections: the children first, then multiplicity, which picks the combiner.
  auto collection = [&](const CommandSpec::TransformAll& combiner, bool defaultMultiple) {
    if (!multiple) multiple = defaultMultiple;
    // With `multiple` false the last converted value is passed on as it is, not wrapped in a
    // collection. A null combiner, as `Pair` passes, selects the last value even when `multiple`
    // is true.
    if (!transformAll) transformAll = *multiple && combiner ? combiner : lastValueCombiner();
  };
  static const CommandSpec::TransformAll listing = makeAll([](const std::vector<Value>& values, const util::Uri&) {
    // No input gives an empty `Value`, not an empty listing, so "not given" stays distinguishable
    // from a given collection. The other collection combiners follow the same rule, and none of
    // them raises `MissingOption`.
    if (values.empty()) return Value();
    runtime::VmObjectBuilder builder(static_cast<int32_t>(values.size()));
    for (const Value& v : values) builder.addElement(v);
    return Value::of(builder.toListing());
  });
  static const CommandSpec::TransformAll mapping = makeAll([](const std::vector<Value>& values, const util::Uri&) {
    if (values.empty()) return Value();
    runtime::VmObjectBuilder builder(static_cast<int32_t>(values.size()));
    // Each value is expected to be a `Pair`, which the parser made by `handleEntry` produces;
    // `pairHalf` checks it because a user `convert` may have replaced that parser.
    for (const Value& v : values) builder.addEntry(pairHalf(v, true, "Mapping"), pairHalf(v, false, "Mapping"));
    return Value::of(builder.toMapping());
  });
  static const CommandSpec::TransformAll list = makeAll([](const std::vector<Value>& values, const util::Uri&) {
    if (values.empty()) return Value();
    return Value::of(runtime::VmList::create(std::span<const Value>(values.data(), values.size())));
  });
  static const CommandSpec::TransformAll set = makeAll([](const std::vector<Value>& values, const util::Uri&) {
    if (values.empty()) return Value();
    runtime::VmSet::Builder builder;
    for (const Value& v : values) builder.add(v);
    return Value::of(builder.buildSet());
  });
  static const CommandSpec::TransformAll map = makeAll([](const std::vector<Value>& values, const util::Uri&) {
    if (values.empty()) return Value();
    runtime::VmMap::Builder builder;
    for (const Value& v : values) builder.add(pairHalf(v, true, "Map"), pairHalf(v, false, "Map"));
    return Value::of(builder.build());
  });
  if (auto* n = as<ListingTypeNode>(typeNode)) {
    handleElement(n->valueTypeNode(), property);
    collection(listing, true);
    return;
  }
  if (auto* n = as<MappingTypeNode>(typeNode)) {
    handleEntry(n->keyTypeNode(), n->valueTypeNode(), property);
    collection(mapping, true);
    return;
  }
  if (auto* n = as<ListTypeNode>(typeNode)) {
    handleElement(n->elementTypeNode(), property);
    collection(list, true);
    return;
  }
  if (auto* n = as<SetTypeNode>(typeNode)) {
    handleElement(n->elementTypeNode(), property);
    collection(set, true);
    return;
  }
  if (auto* n = as<MapTypeNode>(typeNode)) {
    handleEntry(n->keyTypeNode(), n->valueTypeNode(), property);
    collection(map, true);
    return;
  }
  // A `Pair` reads one `key=value` text like a mapping entry, but it is a single value: it is not
  // multiple by default, and the last one given wins.
  if (auto* n = as<PairTypeNode>(typeNode)) {
    std::vector<const TypeNode*> halves = n->useSiteTypeArguments();
    handleEntry(const_cast<TypeNode*>(halves.at(0)), const_cast<TypeNode*>(halves.at(1)), property);
    collection(nullptr, false);
    return;
  }
  // A base collection written without type arguments arrives here as a plain class node. It is
  // refused even when the annotation has a `convert` or `transformAll`, with a hint stating how
  // many type arguments the class takes. Other classes fall through to the general rule below.
  if (as<FinalClassTypeNode>(typeNode) || as<NonFinalClassTypeNode>(typeNode)) {
    VmClass* clazz = typeNode->getVmClass();
    for (const char* name : {"Listing", "Mapping", "List", "Set", "Map", "Pair"}) {
      if (!isBaseClass(clazz, name)) continue;
      size_t count = clazz->getTypeParameters().size();
      if (count != 1 && count != 2) throw VmExceptionBuilder().unreachableCode().build();
      unsupportedType(property, typeNode, "",
                      std::string(name) + " options must provide " +
                          (count == 1 ? "one type argument." : "two type arguments."));
    }
  }
  // One user function is enough for an otherwise unsupported type. With only `transformAll`, each
  // raw text reaches it as a `String`; with only `convert`, the last converted value is the
  // result.
  if (!transformEach && !transformAll) unsupportedType(property, typeNode, "", kGeneralHint);
  if (!transformEach) transformEach = identityParser();
  if (!transformAll) transformAll = lastValueCombiner();
  if (!multiple) multiple = false;
  if (!metavar) metavar = "value";
}

// Collects parser, metavar and candidates in locals and writes the fields only at the end, so a
// false result leaves the behaviour untouched and the caller can try other rules.
bool Behavior::resolvePrimitive(TypeNode* typeNode) {
  CommandSpec::TransformEach parser;
  std::string metavarText;
  CommandSpec::Candidates candidates;
  // The integer form is tried first, so "3" becomes an `Int` and "3.0" a `Float`. An integer too
  // large for 64 bits, such as "9223372036854775808", fails the first test and is read as a
  // `Float`.
  static const CommandSpec::TransformEach number = makeEach([](const std::string& raw, const util::Uri&) {
    if (std::optional<int64_t> i = parseIntegerSyntax(raw)) return Value::ofInt(*i);
    if (std::optional<double> d = parseFloatingSyntax(raw)) return Value::ofFloat(*d);
    throw BadValue::invalid(raw, "number");
  });
  static const CommandSpec::TransformEach floating = makeEach([](const std::string& raw, const util::Uri&) {
    if (std::optional<double> d = parseFloatingSyntax(raw)) return Value::ofFloat(*d);
    throw BadValue::invalid(raw, "float");
  });
  static const CommandSpec::TransformEach boolean = makeEach([](const std::string& raw, const util::Uri&) {
    // Only the comparison uses the lowered copy, so "YES" is accepted while an error still quotes
    // the text as typed.
    std::string word = lowerAscii(raw);
    for (const char* t : {"true", "t", "1", "yes", "y", "on"})
      if (word == t) return Value::ofBoolean(true);
    for (const char* f : {"false", "f", "0", "no", "n", "off"})
      if (word == f) return Value::ofBoolean(false);
    throw BadValue::invalid(raw, "boolean");
  });
  static const CommandSpec::TransformEach character = makeEach([](const std::string& raw, const util::Uri&) {
    // Length is counted in UTF-16 units, not bytes: "é" as one code point is two bytes but one
    // unit and passes. An empty text fails, as does a character outside the basic plane, which
    // takes two units.
    if (runtime::utf8ToUtf16(raw).size() != 1) throw BadValue::invalid(raw, "char");
    return runtime::makeStringUtf8(raw);
  });
  if (as<NumberTypeNode>(typeNode)) {
    parser = number;
    metavarText = "number";
  } else if (as<FloatTypeNode>(typeNode)) {
    parser = floating;
    metavarText = "float";
  } else if (as<IntTypeNode>(typeNode)) {
    parser = eachLong("int", std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
    metavarText = "int";
  } else if (as<Int8TypeAliasTypeNode>(typeNode)) {
    parser = eachLong("int8", -128, 127);
    metavarText = "int8";
  } else if (as<Int16TypeAliasTypeNode>(typeNode)) {
    parser = eachLong("int16", -32768, 32767);
    metavarText = "int16";
  } else if (as<Int32TypeAliasTypeNode>(typeNode)) {
    parser = eachLong("int32", std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    metavarText = "int32";
  } else if (auto* u = as<UIntTypeAliasTypeNode>(typeNode)) {
    if (u->mask() == UIntTypeAliasTypeNode::kUInt8Mask) {
      parser = eachLong("uint8", 0, 255);
      metavarText = "uint8";
    } else if (u->mask() == UIntTypeAliasTypeNode::kUInt16Mask) {
      parser = eachLong("uint16", 0, 65535);
      metavarText = "uint16";
    } else if (u->mask() == UIntTypeAliasTypeNode::kUInt32Mask) {
      parser = eachLong("uint32", 0, 4294967295LL);
      metavarText = "uint32";
    } else {
      // The remaining mask stops at the largest signed 64-bit number, because `parseIntegerSyntax`
      // and the resulting `Int` both hold an `int64_t`.
      parser = eachLong("uint", 0, std::numeric_limits<int64_t>::max());
      metavarText = "uint";
    }
  } else if (as<BooleanTypeNode>(typeNode)) {
    parser = boolean;
    metavarText = "[true|false]";
  } else if (as<StringTypeNode>(typeNode)) {
    parser = identityParser();
    metavarText = "text";
  } else if (isCharAlias(typeNode)) {
    parser = character;
    metavarText = "char";
  } else if (auto* union_ = as<UnionOfStringLiteralsTypeNode>(typeNode)) {
    std::vector<std::u16string> sorted = union_->stringLiterals();
    // Sorting serves the error message and the metavar; the completion words below keep the
    // declared order. For a union declared as "b" then "a", the choices read a, b while completion
    // offers b, a.
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::string> choices;
    for (const auto& c : sorted) choices.push_back(runtime::utf16ToUtf8(c));
    parser = makeEach([sorted, choices](const std::string& raw, const util::Uri&) {
      if (std::find(sorted.begin(), sorted.end(), runtime::utf8ToUtf16(raw)) == sorted.end())
        throw BadValue::invalidChoice(raw, choices);
      return runtime::makeStringUtf8(raw);
    });
    metavarText = "[" + BadValue::joinChoices(choices) + "]";
    std::vector<std::string> words;
    for (const auto& c : union_->stringLiterals()) words.push_back(runtime::utf16ToUtf8(c));
    candidates = std::make_shared<const CommandSpec::CompletionCandidates::Fixed>(std::move(words));
  } else if (auto* literal = as<StringLiteralTypeNode>(typeNode)) {
    std::string text = runtime::utf16ToUtf8(literal->literal());
    parser = makeEach([text](const std::string& raw, const util::Uri&) {
      if (raw != text) throw BadValue::invalidChoice(raw, text);
      return runtime::makeStringUtf8(raw);
    });
    metavarText = "[" + text + "]";
    candidates = std::make_shared<const CommandSpec::CompletionCandidates::Fixed>(std::vector<std::string>{text});
  } else {
    return false;
  }
  // A function from the annotation takes precedence over the type's parser, yet the metavar can
  // still come from the type: an `Int` flag with its own `convert` shows "int".
  if (!transformEach) transformEach = parser;
  if (!transformAll) transformAll = lastValueCombiner();
  if (!multiple) multiple = false;
  if (!metavar) metavar = metavarText;
  if (!completionCandidates && candidates) completionCandidates = candidates;
  return true;
}

// Accepts only simple types unless a per-value function exists, so a list of lists needs a
// `convert`. A `transformAll` alone does not help here, since it does not say how one raw text
// becomes an element.
void Behavior::resolveTypeArgument(const ast::member::ClassProperty& property, TypeNode* typeNode, const char* label) {
  if (resolvePrimitive(typeNode)) return;
  if (transformEach) {
    if (!metavar) metavar = "value";
    return;
  }
  unsupportedType(property, typeNode, std::string(label) + " ", kGeneralHint);
}

void Behavior::handleElement(TypeNode* elementType, const ast::member::ClassProperty& property) {
  // When both pieces are already known the element type is not examined at all, so even an
  // unsupported one is accepted.
  if (transformEach && metavar) return;
  OptionBehavior child(*this, true);
  child.resolveTypeArgument(property, CommandSpecParser::resolveType(elementType).first, "element");
  // The child began with this behaviour's own function, so a user `convert` comes back unchanged
  // and only the metavar is new. The child's combiner and multiplicity are dropped, since they
  // describe a single element and not the collection.
  transformEach = child.transformEach;
  metavar = child.metavar;
}

void Behavior::handleEntry(TypeNode* keyType, TypeNode* valueType, const ast::member::ClassProperty& property) {
  if (transformEach && metavar) return;
  OptionBehavior keyChild(*this, true);
  OptionBehavior valueChild(*this, true);
  keyChild.resolveTypeArgument(property, CommandSpecParser::resolveType(keyType).first, "key");
  valueChild.resolveTypeArgument(property, CommandSpecParser::resolveType(valueType).first, "value");
  // A user `convert` receives the whole raw text, including any "="; the splitting parser is built
  // only without one. The children are still resolved in that case because the metavar is put
  // together from theirs.
  if (!transformEach) {
    CommandSpec::TransformEach key = keyChild.transformEach, value = valueChild.transformEach;
    transformEach = makeEach([key, value](const std::string& raw, const util::Uri& base) {
      // The split is at the first "=", so "a=b=c" gives the key "a" and the value "b=c", and "=x"
      // gives an empty key to the key parser. A key therefore cannot contain "=", but a value can.
      size_t eq = raw.find('=');
      if (eq == std::string::npos) throw BadValue::badKeyValue(raw);
      // The key is parsed before the value, so when both are invalid the error concerns the key.
      Value k = (*key)(raw.substr(0, eq), base);
      Value v = (*value)(raw.substr(eq + 1), base);
      return Value::of(runtime::VmPair::create(std::move(k), std::move(v)));
    });
  }
  // A mapping from `String` to `Int` shows "text=int".
  if (!metavar) metavar = keyChild.metavar.value_or("value") + "=" + valueChild.metavar.value_or("value");
}

// Both bounds are inclusive. Malformed text and a number out of range raise the same error, which
// names `typeName`: for -128 to 127, "127" passes while "128" and "abc" are both invalid.
CommandSpec::TransformEach Behavior::eachLong(std::string typeName, int64_t minimum, int64_t maximum) {
  return makeEach([typeName, minimum, maximum](const std::string& raw, const util::Uri&) {
    std::optional<int64_t> value = parseIntegerSyntax(raw);
    if (!value || *value < minimum || *value > maximum) throw BadValue::invalid(raw, typeName);
    return Value::ofInt(*value);
  });
}

namespace {

// Later occurrences override earlier ones: "1" followed by "2" gives "2". Absence is an error only
// if the option is neither nullable nor has a default.
Value chooseLast(const std::vector<Value>& values, bool mayBeAbsent) {
  if (!values.empty()) return values.back();
  if (mayBeAbsent) return Value();
  throw CommandSpec::Option::MissingOption();
}

}  // namespace

// Reads `nullable` and `defaultValue` at the time of the call, whereas a function from
// `lastValueCombiner` keeps the answer it had when it was built.
Value Behavior::allChooseLast(const std::vector<Value>& values) const {
  return chooseLast(values, nullable || defaultValue.isSet());
}

// What the combiner reads of its behaviour is settled before the type dispatch runs.
CommandSpec::TransformAll Behavior::lastValueCombiner() {
  // Only this boolean is captured, not `this`, so the returned function does not depend on the
  // lifetime of the behaviour that made it.
  bool mayBeAbsent = nullable || defaultValue.isSet();
  return makeAll([mayBeAbsent](const std::vector<Value>& values, const util::Uri&) {
    return chooseLast(values, mayBeAbsent);
  });
}

}  // namespace vyl::core::command
