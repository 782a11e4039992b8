// `JsonParser` and `JsonHandler`: a strict, event-driven JSON reader over UTF-16 text.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <deque>

namespace vyl::core::util::json {

// A position in the text: offset from 0 and column from 1 in UTF-16 code units, line from 1.
struct Location {
  int64_t offset = 0;
  int64_t line = 1;
  int64_t column = 1;

  // "line:column", e.g. "3:14".
  std::string toString() const;
  bool operator==(const Location&) const = default;
  size_t hash() const { return static_cast<size_t>(offset); }
};

// A JSON syntax error; the message is the reason, " at " and the location ("Expected value at 1:1").
class ParseException : public std::runtime_error {
 public:
  ParseException(std::string reason, Location location);

  const std::string& reason() const { return reason_; }
  const Location& location() const { return location_; }

 private:
  std::string reason_;
  Location location_;
};

class JsonParserBase;

// Receives what the parser reads, in document order. `ArrayContext` and `ObjectContext` are
// the handler's own: `startArray` and `startObject` make one, and the parser hands it back to
// the events of that array or object. Texts passed to the events are valid only during the
// call. Member names arrive as the name argument of `startObjectValue` and `endObjectValue`.
template <class ArrayContext, class ObjectContext>
class JsonHandler {
 public:
  virtual ~JsonHandler() = default;

  virtual void endArray(ArrayContext& array) = 0;
  virtual void endArrayValue(ArrayContext& array) = 0;
  virtual void endBoolean(bool value) = 0;
  virtual void endNull() = 0;
  // The number's exact source text.
  virtual void endNumber(std::u16string_view text) = 0;
  virtual void endObject(ObjectContext& object) = 0;
  virtual void endObjectValue(ObjectContext& object, std::u16string_view name) = 0;
  // The string's decoded content.
  virtual void endString(std::u16string_view text) = 0;
  virtual ArrayContext startArray() = 0;
  virtual ObjectContext startObject() = 0;
  virtual void startObjectValue(ObjectContext& object, std::u16string_view name) {}

  // The location of the unit being looked at; for use inside the events.
  Location getLocation() const;
  const JsonParserBase* parser() const { return parser_; }

 private:
  template <class, class>
  friend class JsonParser;
  const JsonParserBase* parser_ = nullptr;
};

// The part of the parser that does not depend on the handler's contexts: reading units,
// positions, strings, numbers and the errors.
class JsonParserBase {
 public:
  Location getLocation() const;

 protected:
  static constexpr int kMaxNesting = 1000;

  void start(std::u16string_view text);
  void read() {
    if (++pos_ >= text_.size()) {
      pos_ = text_.size();
      current_ = -1;
      return;
    }
    if (current_ == u'\n') {
      ++line_;
      lineOffset_ = pos_;
    }
    current_ = text_[pos_];
  }
  void skipWhiteSpace() {
    while (current_ == ' ' || current_ == '\t' || current_ == '\n' || current_ == '\r') read();
  }
  bool readChar(char16_t ch) {
    if (current_ != ch) return false;
    read();
    return true;
  }
  void readRequiredChar(char16_t ch);
  // The string's content (the current unit is its opening quotation mark). Valid until the next
  // string is read; use `readName` for a text that must outlive nested values.
  std::u16string_view readStringInternal();
  // A member name that stays valid while the member's value is read.
  std::u16string_view readName();
  std::u16string_view readNumber();
  void enterNesting();
  void leaveNesting() { --nestingLevel_; }
  [[noreturn]] void expected(std::string_view what) const;
  [[noreturn]] void fail(std::string reason) const;

  int32_t current_ = -1;

 private:
  void readEscape();
  void readDigits();

  std::u16string_view text_;
  size_t pos_ = 0;
  int64_t line_ = 1;
  size_t lineOffset_ = 0;
  std::u16string captureBuffer_;
  std::deque<std::u16string> names_;  // one per nesting level, reused; growing moves none
  bool lastStringEscaped_ = false;
  int nestingLevel_ = 0;
};

// Reads one JSON text (RFC 8259: no comments, trailing commas, single quotes, leading zeros or
// non-finite numbers) with at most 1000 nested arrays and objects, and reports it to the
// handler. Fails with `ParseException`; an error a handler raises in an event passes out of
// `parse` unchanged. A parser serves one `parse` call.
template <class ArrayContext, class ObjectContext>
class JsonParser : public JsonParserBase {
 public:
  using Handler = JsonHandler<ArrayContext, ObjectContext>;

  explicit JsonParser(Handler& handler) : handler_(handler) { handler.parser_ = this; }

  void parse(std::u16string_view text) {
    start(text);
    skipWhiteSpace();
    readValue();
    skipWhiteSpace();
    if (current_ != -1) fail("Unexpected character");
  }

 private:
  void readValue() {
    switch (current_) {
      case 'n':
        read();
        readRequiredChar('u');
        readRequiredChar('l');
        readRequiredChar('l');
        handler_.endNull();
        break;
      case 't':
        read();
        readRequiredChar('r');
        readRequiredChar('u');
        readRequiredChar('e');
        handler_.endBoolean(true);
        break;
      case 'f':
        read();
        readRequiredChar('a');
        readRequiredChar('l');
        readRequiredChar('s');
        readRequiredChar('e');
        handler_.endBoolean(false);
        break;
      case '"':
        handler_.endString(readStringInternal());
        break;
      case '[':
        readArray();
        break;
      case '{':
        readObject();
        break;
      case '-':
      case '0': case '1': case '2': case '3': case '4':
      case '5': case '6': case '7': case '8': case '9':
        handler_.endNumber(readNumber());
        break;
      default:
        expected("value");
    }
  }

  void readArray() {
    ArrayContext array = handler_.startArray();
    read();
    enterNesting();
    skipWhiteSpace();
    if (readChar(']')) {
      leaveNesting();
      handler_.endArray(array);
      return;
    }
    do {
      skipWhiteSpace();
      readValue();
      handler_.endArrayValue(array);
      skipWhiteSpace();
    } while (readChar(','));
    if (!readChar(']')) expected("',' or ']'");
    leaveNesting();
    handler_.endArray(array);
  }

  void readObject() {
    ObjectContext object = handler_.startObject();
    read();
    enterNesting();
    skipWhiteSpace();
    if (readChar('}')) {
      leaveNesting();
      handler_.endObject(object);
      return;
    }
    do {
      skipWhiteSpace();
      std::u16string_view name = readName();
      skipWhiteSpace();
      if (!readChar(':')) expected("':'");
      skipWhiteSpace();
      handler_.startObjectValue(object, name);
      readValue();
      handler_.endObjectValue(object, name);
      skipWhiteSpace();
    } while (readChar(','));
    if (!readChar('}')) expected("',' or '}'");
    leaveNesting();
    handler_.endObject(object);
  }

  Handler& handler_;
};

template <class A, class O>
Location JsonHandler<A, O>::getLocation() const {
  return parser_ ? parser_->getLocation() : Location{};
}

}  // namespace vyl::core::util::json
