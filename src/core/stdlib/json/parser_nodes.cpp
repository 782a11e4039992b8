// The JSON parser module: a handler over the streaming parser that builds language values.
#include "core/stdlib/json/parser_nodes.h"

#include <optional>
#include <string>
#include <vector>

#include "core/runtime/base_module.h"
#include "core/runtime/member_map.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_dynamic.h"
#include "core/runtime/vm_exception.h"
#include "core/runtime/vm_listing_or_mapping.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"
#include "core/stdlib/renderer_support.h"
#include "core/stdlib/sibling_names.h"
#include "core/stdlib/vyl_converter.h"
#include "core/util/float_parse.h"
#include "core/util/json/json_parser.h"
#include "core/util/utf8_append.h"

namespace vyl::core::stdlib::json {

using namespace vyl::core::runtime;
namespace ujson = vyl::core::util::json;

namespace {

// Builds language values bottom-up from the events of a streaming JSON parser. `doParse` runs the
// parser over a `Handler`, which leaves each completed value in `value_`; the end of the enclosing
// element or member converts it and stores it in that container's context. A path kept in step
// with the nesting tells the converter where the value stands. The outermost value has no
// container, so `doParse` converts it after the parse.
struct ArrayContext {
  Ref<MemberMap> members;
  int32_t count = 0;
};
struct ObjectContext {
  Ref<MemberMap> members;
  size_t depth = 0;  // how many objects hold this one
  size_t names = 0;  // the members named so far
};

// A class that `baseClass` cannot give is reported as an internal error, so callers get a usable
// parent for the new object.
Ref<VmObject> prototypeOf(BaseModule::ClassId id) {
  VmClass* c = baseClass(id);
  if (!c) throw VmExceptionBuilder().bug("The base module is not loaded.").build();
  return Ref<VmObject>(c->prototype());
}

class Handler final : public ujson::JsonHandler<ArrayContext, ObjectContext> {
 public:
  // The converter is kept by reference and must outlive the handler. The top-level path element is
  // pushed once and never popped, so it is what remains when `doParse` converts the root.
  Handler(VylConverter& converter, bool useMapping) : converter_(converter), useMapping_(useMapping) {
    path_.push_back(PathElement::TOP_LEVEL_VALUE);
  }

  Value take() { return std::move(value_); }
  const ConverterPath& path() const { return path_; }

  void endArray(ArrayContext& array) override {
    // Drops the wildcard pushed by `startArray`, so that the finished array is converted under its
    // own place in its parent.
    path_.pop_back();
    value_ = Value::of(VmListing::create(VmUtils::createEmptyMaterializedFrame(), prototypeOf(BaseModule::ClassId::Listing),
                                         array.members, array.count));
  }
  void endArrayValue(ArrayContext& array) override {
    // The count before the increment is the zero-based index: the third element gets index 2 and
    // the name "2", and leaves the count at 3.
    int32_t index = array.count++;
    array.members->put(MemberKey::element(index),
                       VmUtils::createSyntheticObjectElement(std::to_string(index), converted()));
  }
  void endBoolean(bool value) override { value_ = Value::ofBoolean(value); }
  void endNull() override { value_ = Value::null(); }
  void endNumber(std::u16string_view text) override { value_ = number(text); }
  void endObject(ObjectContext& object) override {
    --objectDepth_;
    Ref<VmObject> parent = prototypeOf(useMapping_ ? BaseModule::ClassId::Mapping : BaseModule::ClassId::Dynamic);
    if (useMapping_) {
      value_ = Value::of(VmMapping::create(VmUtils::createEmptyMaterializedFrame(), parent, object.members));
    } else {
      // The last argument is the Dynamic's length: a JSON object gives it members but no elements.
      value_ = Value::of(VmDynamic::create(VmUtils::createEmptyMaterializedFrame(), parent, object.members, 0));
    }
  }
  void endObjectValue(ObjectContext& object, std::u16string_view name) override {
    // Must run before the pop below, since converters see the path that ends in this member's
    // name.
    Value value = converted();
    const Identifier* id = path_.back().property();
    if (useMapping_) {
      // The key is the name's interned text, which `startObjectValue` found: equal to a string
      // of the name, without making one per entry.
      object.members->put(MemberKey::entry(Value::ofString(Ref<VmString>(id->nameString()))),
                          VmUtils::createSyntheticObjectEntry("generated", value));
    } else {
      object.members->put(MemberKey(id), VmUtils::createSyntheticObjectProperty(id, "generated", value));
    }
    path_.pop_back();
  }
  void endString(std::u16string_view text) override { value_ = makeString(text); }
  ArrayContext startArray() override {
    path_.push_back(PathElement::WILDCARD_ELEMENT);
    return ArrayContext{MemberMap::create(), 0};
  }
  ObjectContext startObject() override {
    // In {"a": {"b": 1}} the outer object has depth 0 and the inner one depth 1. `endObject` gives
    // the depth back, so a following sibling object uses depth 1 again.
    size_t depth = objectDepth_++;
    names_.enter(depth);
    return ObjectContext{MemberMap::create(), depth};
  }
  void startObjectValue(ObjectContext& object, std::u16string_view name) override {
    // The identifier stays at the end of the path while the member's value is parsed, and
    // `endObjectValue` reads it back from there.
    path_.emplace_back(names_.at(object.depth, object.names++, name));
  }

 private:
  Value converted() {
    // Moves the pending value out; the next completed value fills `value_` again.
    Value v = std::move(value_);
    return converter_.hasNoConverters() ? v : converter_.convert(v, path_);
  }

  Value number(std::u16string_view text) {
    // Integers are tried first, so "12" is an Int, while "1.5", "1e3" and "9223372036854775808"
    // fall through to Float.
    if (std::optional<int64_t> i = decimalInt(text)) return Value::ofInt(*i);
    if (std::optional<double> d = util::parseFloatLiteral(text)) return Value::ofFloat(*d);
    std::string ascii;
    for (char16_t c : text) ascii.push_back(static_cast<char>(c));
    throw ujson::ParseException("Cannot parse `" + ascii + "` as number.", getLocation());
  }

  // The text as a signed 64-bit decimal integer (an optional "-", then digits only), read from
  // the units themselves: most numbers of a document are such, and each went through a copy
  // into a narrow string first.
  static std::optional<int64_t> decimalInt(std::u16string_view text) {
    const char16_t* p = text.data();
    const char16_t* end = p + text.size();
    bool negative = p < end && *p == u'-';
    if (negative) ++p;
    // Refuses an empty text and a lone "-".
    if (p == end) return std::nullopt;
    for (const char16_t* q = p; q < end; ++q) {
      if (*q < u'0' || *q > u'9') return std::nullopt;
    }
    while (p < end && *p == u'0') ++p;
    if (end - p > 19) return std::nullopt;  // 19 digits always fit an unsigned 64-bit sum
    uint64_t magnitude = 0;
    for (; p < end; ++p) magnitude = magnitude * 10 + static_cast<uint64_t>(*p - u'0');
    // The negative range reaches one further: "-9223372036854775808" has magnitude 2^63, equal to
    // its limit, and is accepted.
    uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    if (magnitude > limit) return std::nullopt;
    // Negating while unsigned avoids signed overflow for the magnitude 2^63.
    return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  }

  VylConverter& converter_;
  bool useMapping_;
  ConverterPath path_;
  // The last completed value, not yet converted.
  Value value_;
  size_t objectDepth_ = 0;
  SiblingNames names_;
};

}  // namespace

Value ParserNodes::doParse(const ast::VylNode* node, VmTyped* parser, std::u16string_view text) {
  VylConverter converter = VylConverter::fromParser(parser);
  bool useMapping = expectBoolean(readSetting(parser, "useMapping"));
  Handler handler(converter, useMapping);
  ujson::JsonParser<ArrayContext, ObjectContext> jsonParser(handler);
  try {
    jsonParser.parse(text);
  } catch (const ujson::ParseException& e) {
    // Turns the parser's exceptions, and the one `number` throws, into a language error; other
    // exceptions, such as those of a converter, pass through.
    throw VmExceptionBuilder().evalError("jsonParseError").withOptionalLocation(node).withHint(e.what()).build();
  }
  Value value = handler.take();
  return converter.hasNoConverters() ? value : converter.convert(value, handler.path());
}

Value ParserNodes::parse(VmTyped* parser, const Value& source, const ast::VylNode* node) {
  if (source.isString()) return doParse(node, parser, source.asString()->view());
  // Any typed object is accepted here; its `text` must be a String.
  if (VmTyped* resource = source.dyn<VmTyped>()) {
    Value text = readSetting(resource, "text", node);
    return doParse(node, parser, expectString(text)->view());
  }
  throw VmExceptionBuilder().bug("`json.Parser.parse` takes a String or a Resource.").build();
}

}  // namespace vyl::core::stdlib::json
