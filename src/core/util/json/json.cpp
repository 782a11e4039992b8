// JSON objects as plain-value trees: the building handler, text forms, getters and errors.
#include "core/util/json/json.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <locale.h>

#include "core/util/float_text.h"

namespace vyl::core::util::json {
namespace {

// Gives a pointer into the variant when it holds exactly a `T`, else null. For `std::nullptr_t` a
// non-null result therefore means that the value is a JSON null, not that it is absent.
template <class T>
const T* as(const Json::Value& v) {
  return std::get_if<T>(&v);
}

// strtod in the C locale: correctly rounded, overflow to an infinity, underflow to zero.
double parseDouble(std::u16string_view text) {
  // Created at the first call and kept for the life of the process. Passing it explicitly keeps
  // the decimal point a "." even when the process locale uses a comma.
  static locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
  std::string ascii(text.size(), '\0');
  // Narrowing each UTF-16 unit is right for ASCII only, so callers must pass number text and
  // nothing else.
  for (size_t i = 0; i < text.size(); ++i) ascii[i] = static_cast<char>(text[i]);
  return strtod_l(ascii.c_str(), nullptr, cLocale);
}

}  // namespace

// The cases are positions in the `Value` variant, so reordering its alternatives would silently
// change the kinds named in format errors.
std::string_view Json::kindName(const Value& value) {
  switch (value.index()) {
    case 0: return "Void";
    case 1: return "String";
    case 2: return "Integer";
    case 3: return "Double";
    case 4: return "Boolean";
    case 5: return "JsObject";
    default: return "JsArray";
  }
}

// A readable form rather than JSON: strings have no quotes or escapes and names are joined with
// "=", so {"a":[1,null]} gives {a=[1, null]} and cannot be parsed back. Calls itself for array
// elements and goes through `appendObjectText` for members, so the recursion is as deep as the
// nesting.
void Json::appendTextForm(std::string& out, const Value& value) {
  if (as<std::nullptr_t>(value)) {
    out += "null";
  } else if (auto s = as<std::u16string>(value)) {
    appendUtf8(out, *s);
  } else if (auto i = as<int32_t>(value)) {
    out += std::to_string(*i);
  } else if (auto d = as<double>(value)) {
    char buf[kFloatTextCapacity];
    out.append(buf, formatFloat(*d, buf));
  } else if (auto b = as<bool>(value)) {
    out += *b ? "true" : "false";
  } else if (auto o = as<std::shared_ptr<JsObject>>(value)) {
    appendObjectText(out, **o);
  } else if (auto a = as<std::shared_ptr<JsArray>>(value)) {
    out += '[';
    bool first = true;
    for (const auto& element : **a) {
      if (!first) out += ", ";
      first = false;
      appendTextForm(out, element);
    }
    out += ']';
  }
}

void Json::appendObjectText(std::string& out, const JsObject& object) {
  out += '{';
  bool first = true;
  for (const auto& [name, member] : object) {
    if (!first) out += ", ";
    first = false;
    appendUtf8(out, name);
    out += '=';
    appendTextForm(out, member);
  }
  out += '}';
}

std::string Json::textForm(const Value& value) {
  std::string out;
  appendTextForm(out, value);
  return out;
}

// Deep comparison. Kinds must match first, so the Integer 1 differs from the Double 1.0. Objects
// compare by name whatever their order, arrays element by element in order.
bool valuesEqual(const Json::Value& a, const Json::Value& b) {
  if (a.index() != b.index()) return false;
  if (auto o = as<std::shared_ptr<Json::JsObject>>(a)) {
    const auto& x = **o;
    const auto& y = *std::get<std::shared_ptr<Json::JsObject>>(b);
    // With equal sizes and unique names, finding each member of `x` in `y` is enough; `y` can have
    // no extra one.
    if (x.size() != y.size()) return false;
    for (const auto& [name, v] : x) {
      const Json::Value* w = y.get(name);
      if (!w || !valuesEqual(v, *w)) return false;
    }
    return true;
  }
  if (auto l = as<std::shared_ptr<Json::JsArray>>(a)) {
    const auto& x = (*l)->toArray();
    const auto& y = std::get<std::shared_ptr<Json::JsArray>>(b)->toArray();
    return std::equal(x.begin(), x.end(), y.begin(), y.end(), valuesEqual);
  }
  // Only nulls and scalars get here. On the two container kinds this would compare the shared
  // pointers and not the contents.
  return a == b;
}

// Errors

Json::FormatException::FormatException(std::string_view expected, std::string_view actualKind)
    : JsonParseException("badJsonFormat1", {std::string(expected), std::string(actualKind)}) {}

// The form for a member of an object; the one without a field serves a value that has no name,
// such as the root in `parseObject`.
Json::FormatException::FormatException(std::u16string_view field, std::string_view expected,
                                       std::string_view actualKind)
    : JsonParseException("badJsonFormat2", {std::string(expected), toUtf8(field), std::string(actualKind)}) {}

// The message holds the text form of the whole object, so it grows with the object.
Json::MissingFieldException::MissingFieldException(const JsObject& object, std::u16string_view field)
    : JsonParseException("badJsonMissingField", {toUtf8(field), objectText(object)}) {}

std::string Json::MissingFieldException::objectText(const JsObject& object) {
  std::string out;
  appendObjectText(out, object);
  return out;
}

Json::MappingException::MappingException(std::u16string_view field, std::exception_ptr cause, std::string causeMessage)
    : JsonParseException("badJsonInvalidMapping", {toUtf8(field), std::move(causeMessage)}), cause_(std::move(cause)) {}

Json::MalformedJsonException::MalformedJsonException(const ParseException& cause, std::u16string_view input)
    : JsonParseException("malformedJson", {cause.what(), toUtf8(input)}), cause_(cause) {}

// Handler

void Json::Handler::endArray(std::shared_ptr<JsArray>& array) { value = array; }
// `value` is the single slot between parser events: each finished value waits there until its
// container moves it out. This must run after the element's own end event and before the next
// value overwrites the slot.
void Json::Handler::endArrayValue(std::shared_ptr<JsArray>& array) { array->add(std::move(value)); }
void Json::Handler::endBoolean(bool b) { value = b; }
void Json::Handler::endNull() { value = nullptr; }
void Json::Handler::endNumber(std::u16string_view text) { value = readNumber(text); }
void Json::Handler::endObject(std::shared_ptr<JsObject>& object) { value = object; }
void Json::Handler::endObjectValue(std::shared_ptr<JsObject>& object, std::u16string_view name) {
  object->put(std::u16string(name), std::move(value));
}
void Json::Handler::endString(std::u16string_view text) { value = std::u16string(text); }
std::shared_ptr<Json::JsArray> Json::Handler::startArray() { return std::make_shared<JsArray>(); }
std::shared_ptr<Json::JsObject> Json::Handler::startObject() { return std::make_shared<JsObject>(); }

// Integer when the text has no fraction or exponent and fits 32 bits, else Double: "100" is an
// Integer, while "1e2" and "2147483648" are Doubles. Digits are not checked here, so the text must
// already be a valid JSON number.
Json::Value Json::readNumber(std::u16string_view text) {
  if (text.empty()) return 0.0;
  bool integral = text.find_first_of(u".eE") == std::u16string_view::npos;
  // The longest 32-bit value, "-2147483648", has 11 characters. Text within that length cannot
  // overflow the 64-bit sum, and anything longer goes straight to `parseDouble`.
  if (integral && text.size() <= 11) {
    int64_t n = 0;
    size_t i = text[0] == '-' ? 1 : 0;
    for (size_t k = i; k < text.size(); ++k) n = n * 10 + (text[k] - '0');
    if (i) n = -n;
    if (n >= INT32_MIN && n <= INT32_MAX) return static_cast<int32_t>(n);
  }
  return parseDouble(text);
}

// Syntax errors are rethrown with the input text attached. A well-formed root of another kind,
// such as "[1]", is a format error instead.
std::shared_ptr<Json::JsObject> Json::parseObject(std::u16string_view text) {
  Handler handler;
  JsonParser<std::shared_ptr<JsArray>, std::shared_ptr<JsObject>> parser(handler);
  try {
    parser.parse(text);
  } catch (const ParseException& e) {
    throw MalformedJsonException(e, text);
  }
  if (auto o = as<std::shared_ptr<JsObject>>(handler.value)) return *o;
  throw FormatException("object", kindName(handler.value));
}

// JsObject

const Json::Value* Json::JsObject::get(std::u16string_view name) const {
  auto it = map_.find(name);
  return it == map_.end() ? nullptr : &it->second;
}

// Treats a null member like an absent one, so the typed getters built on it report an explicit
// null as missing.
const Json::Value* Json::JsObject::present(std::u16string_view name) const {
  const Value* v = get(name);
  return v && !as<std::nullptr_t>(*v) ? v : nullptr;
}

bool Json::JsObject::remove(std::u16string_view name) {
  auto it = map_.find(name);
  if (it == map_.end()) return false;
  map_.erase(it);
  return true;
}

std::vector<std::u16string> Json::JsObject::keySet() const {
  std::vector<std::u16string> keys;
  for (const auto& [name, v] : map_) keys.push_back(name);
  return keys;
}

std::vector<Json::Value> Json::JsObject::values() const {
  std::vector<Value> vs;
  for (const auto& [name, v] : map_) vs.push_back(v);
  return vs;
}

// Null for an absent or null member, but a member of another kind still throws.
const std::u16string* Json::JsObject::getStringOrNull(std::u16string_view name) const {
  const Value* v = present(name);
  if (!v) return nullptr;
  if (auto s = as<std::u16string>(*v)) return s;
  throw FormatException(name, "string", kindName(*v));
}

const std::u16string& Json::JsObject::getString(std::u16string_view name) const {
  const std::u16string* s = getStringOrNull(name);
  if (!s) throw MissingFieldException(*this, name);
  return *s;
}

// Accepts only what `readNumber` stored as an Integer; 1.0 or 3000000000 is a format error, not
// converted.
int32_t Json::JsObject::getInt(std::u16string_view name) const {
  const Value* v = present(name);
  if (!v) throw MissingFieldException(*this, name);
  if (auto i = as<int32_t>(*v)) return *i;
  throw FormatException(name, "integer", kindName(*v));
}

// The reference is to the pointer stored in the map; copy it to keep the array after the member is
// removed or replaced.
const std::shared_ptr<Json::JsArray>& Json::JsObject::getArray(std::u16string_view name) const {
  const Value* v = present(name);
  if (!v) throw MissingFieldException(*this, name);
  if (auto a = as<std::shared_ptr<JsArray>>(*v)) return *a;
  throw FormatException(name, "array", kindName(*v));
}

const std::shared_ptr<Json::JsObject>& Json::JsObject::getObject(std::u16string_view name) const {
  const Value* v = present(name);
  if (!v) throw MissingFieldException(*this, name);
  if (auto o = as<std::shared_ptr<JsObject>>(*v)) return *o;
  throw FormatException(name, "object", kindName(*v));
}

// JsArray

size_t Json::JsArray::checked(size_t index, bool forInsert) const {
  // With three elements, access allows 0 to 2 and insertion also 3, which appends.
  if (index > list_.size() || (!forInsert && index == list_.size()))
    throw std::out_of_range("Index " + std::to_string(index) + " out of bounds for length " +
                            std::to_string(list_.size()));
  return index;
}

int64_t Json::JsArray::indexOf(const Value& value) const {
  for (size_t i = 0; i < list_.size(); ++i)
    if (valuesEqual(list_[i], value)) return int64_t(i);
  return -1;
}

int64_t Json::JsArray::lastIndexOf(const Value& value) const {
  // The test comes before the decrement, so the body sees size - 1 down to 0 and an empty list is
  // skipped without wrapping the unsigned index.
  for (size_t i = list_.size(); i-- > 0;)
    if (valuesEqual(list_[i], value)) return int64_t(i);
  return -1;
}

// Duplicates are not counted: [1] contains all of [1, 1]. An empty `other` gives true.
bool Json::JsArray::containsAll(const JsArray& other) const {
  return std::all_of(other.begin(), other.end(), [&](const Value& v) { return contains(v); });
}

bool Json::JsArray::removeAll(const JsArray& other) {
  size_t before = list_.size();
  // Drops every occurrence of a matching value, whereas `removeValue` drops only the first.
  std::erase_if(list_, [&](const Value& v) { return other.contains(v); });
  return list_.size() != before;
}

// A copy of the half-open range, so [10, 20, 30] from 1 to 3 gives [20, 30]. Later adds or
// removals do not affect the source, but nested arrays and objects stay shared.
Json::JsArray Json::JsArray::subList(size_t from, size_t to) const {
  if (from > to || to > list_.size()) throw std::out_of_range("subList range out of bounds");
  JsArray sub;
  sub.list_.assign(list_.begin() + from, list_.begin() + to);
  return sub;
}

Json::Value Json::JsArray::remove(size_t index) {
  // The index is checked before anything is moved, so a bad one throws with the list unchanged.
  Value v = std::move(list_[checked(index, false)]);
  list_.erase(list_.begin() + index);
  return v;
}

bool Json::JsArray::removeValue(const Value& value) {
  int64_t i = indexOf(value);
  if (i < 0) return false;
  list_.erase(list_.begin() + i);
  return true;
}

Json::Value Json::JsArray::set(size_t index, Value value) {
  Value old = std::move(list_[checked(index, false)]);
  list_[index] = std::move(value);
  return old;
}

}  // namespace vyl::core::util::json
