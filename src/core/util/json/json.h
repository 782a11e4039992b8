// `Json`: JSON objects as trees of plain values, with typed getters and readable errors.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <tsl/ordered_map.h>

#include "core/util/json/json_parser.h"
#include "core/util/keyed_message_error.h"
#include "core/util/utf8_append.h"

namespace vyl::core::util::json {

class Json {
 public:
  class JsObject;
  class JsArray;

  // A plain value: null (Void), text (String), 32-bit integer (Integer), double (Double),
  // boolean (Boolean), object (JsObject) or array (JsArray).
  using Value = std::variant<std::nullptr_t, std::u16string, int32_t, double, bool, std::shared_ptr<JsObject>,
                             std::shared_ptr<JsArray>>;

  // The kind name that wrong-type messages print: "Void", "String", "Integer", ...
  static std::string_view kindName(const Value& value);
  // The text form used in messages: texts bare, numbers in decimal, objects as {name=value, ...}.
  static std::string textForm(const Value& value);
  static void appendTextForm(std::string& out, const Value& value);
  static void appendObjectText(std::string& out, const JsObject& object);

  // The errors of reading JSON objects; messages come from the keys of the message bundle.
  class JsonParseException : public KeyedMessageError {
   public:
    using KeyedMessageError::KeyedMessageError;
  };
  class FormatException : public JsonParseException {
   public:
    FormatException(std::string_view expected, std::string_view actualKind);
    FormatException(std::u16string_view field, std::string_view expected, std::string_view actualKind);
  };
  class MissingFieldException : public JsonParseException {
   public:
    MissingFieldException(const JsObject& object, std::u16string_view field);

   private:
    static std::string objectText(const JsObject& object);
  };
  class MappingException : public JsonParseException {
   public:
    MappingException(std::u16string_view field, std::exception_ptr cause, std::string causeMessage);
    const std::exception_ptr& cause() const { return cause_; }

   private:
    std::exception_ptr cause_;
  };
  class MalformedJsonException : public JsonParseException {
   public:
    MalformedJsonException(const ParseException& cause, std::u16string_view input);
    const ParseException& cause() const { return cause_; }

   private:
    ParseException cause_;
  };

  // Builds the tree; every completed value passes through `value` before its container takes it.
  class Handler : public JsonHandler<std::shared_ptr<JsArray>, std::shared_ptr<JsObject>> {
   public:
    void endArray(std::shared_ptr<JsArray>& array) override;
    void endArrayValue(std::shared_ptr<JsArray>& array) override;
    void endBoolean(bool value) override;
    void endNull() override;
    void endNumber(std::u16string_view text) override;
    void endObject(std::shared_ptr<JsObject>& object) override;
    void endObjectValue(std::shared_ptr<JsObject>& object, std::u16string_view name) override;
    void endString(std::u16string_view text) override;
    std::shared_ptr<JsArray> startArray() override;
    std::shared_ptr<JsObject> startObject() override;

    Value value = nullptr;
  };

  // Parses a text whose top level must be an object. Fails with MalformedJsonException or
  // FormatException.
  static std::shared_ptr<JsObject> parseObject(std::u16string_view text);

  // A number's text as the handler reads it: an Integer when it has no fraction and no
  // exponent and fits 32 bits, else a Double (beyond the double range an infinity).
  static Value readNumber(std::u16string_view text);
};

struct JsonNameHash {
  using is_transparent = void;
  size_t operator()(std::u16string_view s) const { return std::hash<std::u16string_view>{}(s); }
};
struct JsonNameEqual {
  using is_transparent = void;
  bool operator()(std::u16string_view a, std::u16string_view b) const { return a == b; }
};

// A JSON object: one entry per name, a later duplicate replacing the earlier value. Members
// iterate in the order their names first appeared.
class Json::JsObject {
 public:
  using Map = tsl::ordered_map<std::u16string, Value, JsonNameHash, JsonNameEqual>;

  bool containsKey(std::u16string_view name) const { return map_.find(name) != map_.end(); }
  // The member, or null when absent.
  const Value* get(std::u16string_view name) const;
  void put(std::u16string name, Value value) { map_.insert_or_assign(std::move(name), std::move(value)); }
  bool remove(std::u16string_view name);
  size_t size() const { return map_.size(); }
  bool isEmpty() const { return map_.empty(); }
  Map::const_iterator begin() const { return map_.begin(); }
  Map::const_iterator end() const { return map_.end(); }
  std::vector<std::u16string> keySet() const;
  std::vector<Value> values() const;
  const Map& entrySet() const { return map_; }

  // Typed getters. A member that holds null counts as absent.
  const std::u16string& getString(std::u16string_view name) const;
  const std::u16string* getStringOrNull(std::u16string_view name) const;
  int32_t getInt(std::u16string_view name) const;
  const std::shared_ptr<JsArray>& getArray(std::u16string_view name) const;
  const std::shared_ptr<JsObject>& getObject(std::u16string_view name) const;

  // The mapper's result for the member; any error of the mapper becomes MappingException.
  template <class Mapper>
  auto get(std::u16string_view name, Mapper&& mapper) const {
    const Value* v = present(name);
    if (!v) throw MissingFieldException(*this, name);
    return applyMapper(name, *v, mapper);
  }
  template <class Mapper>
  auto getNullable(std::u16string_view name, Mapper&& mapper) const
      -> std::optional<std::decay_t<decltype(mapper(std::declval<const Value&>()))>> {
    const Value* v = present(name);
    if (!v) return std::nullopt;
    return applyMapper(name, *v, mapper);
  }

  // URI-valued members. `Uri::parse(const std::u16string&)` makes the URI; any error it raises
  // (a syntax error) becomes MappingException.
  template <class Uri>
  std::optional<Uri> getURIOrNull(std::u16string_view name) const {
    const std::u16string* text = getStringOrNull(name);
    if (!text) return std::nullopt;
    try {
      return Uri::parse(*text);
    } catch (const std::exception& e) {
      throw MappingException(name, std::current_exception(), e.what());
    }
  }
  template <class Uri>
  Uri getURI(std::u16string_view name) const {
    std::optional<Uri> uri = getURIOrNull<Uri>(name);
    if (!uri) throw MissingFieldException(*this, name);
    return std::move(*uri);
  }
  // A version member. `Version::parse(const std::u16string&)` reads it; its invalid-argument
  // error becomes MappingException.
  template <class Version>
  Version getVersion(std::u16string_view name) const {
    const std::u16string& text = getString(name);
    try {
      return Version::parse(text);
    } catch (const std::invalid_argument& e) {
      throw MappingException(name, std::current_exception(), e.what());
    }
  }

 private:
  const Value* present(std::u16string_view name) const;

  template <class Mapper>
  static auto applyMapper(std::u16string_view name, const Value& v, Mapper& mapper) {
    try {
      return mapper(v);
    } catch (const std::exception& e) {
      throw MappingException(name, std::current_exception(), e.what());
    }
  }

  Map map_;
};

// A JSON array: its values in document order.
class Json::JsArray {
 public:
  void add(Value value) { list_.push_back(std::move(value)); }
  void add(size_t index, Value value) { list_.insert(list_.begin() + checked(index, true), std::move(value)); }
  void addAll(const JsArray& other) { list_.insert(list_.end(), other.list_.begin(), other.list_.end()); }
  void clear() { list_.clear(); }
  bool contains(const Value& value) const { return indexOf(value) >= 0; }
  bool containsAll(const JsArray& other) const;
  bool removeAll(const JsArray& other);
  JsArray subList(size_t from, size_t to) const;
  const Value& get(size_t index) const { return list_[checked(index, false)]; }
  int64_t indexOf(const Value& value) const;
  int64_t lastIndexOf(const Value& value) const;
  bool isEmpty() const { return list_.empty(); }
  Value remove(size_t index);
  bool removeValue(const Value& value);
  Value set(size_t index, Value value);
  size_t size() const { return list_.size(); }
  std::vector<Value>::const_iterator begin() const { return list_.begin(); }
  std::vector<Value>::const_iterator end() const { return list_.end(); }
  const std::vector<Value>& toArray() const { return list_; }

 private:
  size_t checked(size_t index, bool forInsert) const;
  std::vector<Value> list_;
};

// Two plain values are equal when they have the same kind and equal contents.
bool valuesEqual(const Json::Value& a, const Json::Value& b);

}  // namespace vyl::core::util::json
