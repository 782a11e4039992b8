// The handler-independent part of the JSON reader: units, positions, strings, numbers, errors.
#include "core/util/json/json_parser.h"

#include "core/util/hex_digits.h"

namespace vyl::core::util::json {

// Turns UTF-16 text into tokens for `JsonParser`, which handles the grammar of values, arrays and
// objects and calls in here for strings, names and numbers. `start` resets the cursor; from then
// on `read` moves it by one unit, and `current_` holds the unit under it, or -1 at the end. Each
// token reader begins on its token's first unit and leaves the cursor just past the token. Syntax
// errors leave as a `ParseException` that carries the cursor's position.
std::string Location::toString() const { return std::to_string(line) + ":" + std::to_string(column); }

ParseException::ParseException(std::string reason, Location location)
    : std::runtime_error(reason + " at " + location.toString()), reason_(std::move(reason)), location_(location) {}

Location JsonParserBase::getLocation() const {
  int64_t offset = static_cast<int64_t>(pos_);
  // For an x after a bracket, a line feed and a space, the offset is 3 and the line began at 2, so
  // the column is 2.
  return Location{offset, line_, offset - static_cast<int64_t>(lineOffset_) + 1};
}

void JsonParserBase::start(std::u16string_view text) {
  text_ = text;
  pos_ = 0;
  line_ = 1;
  lineOffset_ = 0;
  nestingLevel_ = 0;
  current_ = text.empty() ? -1 : text[0];
}

void JsonParserBase::fail(std::string reason) const { throw ParseException(std::move(reason), getLocation()); }

void JsonParserBase::expected(std::string_view what) const {
  if (current_ == -1) fail("Unexpected end of input");
  fail("Expected " + std::string(what));
}

void JsonParserBase::readRequiredChar(char16_t ch) {
  if (!readChar(ch)) {
    char quoted[4] = {'\'', static_cast<char>(ch), '\'', 0};
    expected(quoted);
  }
}

void JsonParserBase::enterNesting() {
  if (++nestingLevel_ > kMaxNesting) fail("Nesting too deep");
}

std::u16string_view JsonParserBase::readStringInternal() {
  read();  // past the opening quotation mark
  size_t start = pos_;
  bool escaped = false;
  const char16_t* s = text_.data();
  size_t n = text_.size();
  for (;;) {
    // Plain units need no line bookkeeping: a line feed inside a string is an error.
    size_t i = pos_;
    while (i < n && s[i] != '"' && s[i] != '\\' && s[i] >= 0x20) ++i;
    if (i != pos_) {
      // Stepping back to the last plain unit lets `read` make the final move, which also sets -1
      // when the text ends there.
      pos_ = i - 1;
      current_ = s[pos_];
      read();
    }
    if (current_ == '"') break;
    if (current_ == '\\') {
      if (!escaped) {
        captureBuffer_.clear();
        escaped = true;
      }
      // Saves the run since the last escape; for ab\tcd this adds "ab", `readEscape` adds the tab,
      // and "cd" follows after the loop.
      captureBuffer_.append(s + start, pos_ - start);
      readEscape();
      start = pos_;
    } else {
      expected("valid string character");
    }
  }
  std::u16string_view result;
  lastStringEscaped_ = escaped;
  if (escaped) {
    captureBuffer_.append(s + start, pos_ - start);
    result = captureBuffer_;
  } else {
    result = text_.substr(start, pos_ - start);
  }
  read();  // past the closing quotation mark
  return result;
}

std::u16string_view JsonParserBase::readName() {
  if (current_ != '"') expected("name");
  std::u16string_view name = readStringInternal();
  if (!lastStringEscaped_) return name;  // a slice of the text, valid for the whole parse
  // An escaped name would be lost when the member's value reuses `captureBuffer_`, so it is copied
  // to the slot of its level; names of nested objects go to deeper slots.
  if (names_.size() <= size_t(nestingLevel_)) names_.resize(nestingLevel_ + 1);
  names_[nestingLevel_].assign(name);
  return names_[nestingLevel_];
}

void JsonParserBase::readEscape() {
  read();  // past the backslash
  switch (current_) {
    case '"':
    case '/':
    case '\\':
      captureBuffer_.push_back(static_cast<char16_t>(current_));
      break;
    case 'b': captureBuffer_.push_back(u'\b'); break;
    case 'f': captureBuffer_.push_back(u'\f'); break;
    case 'n': captureBuffer_.push_back(u'\n'); break;
    case 'r': captureBuffer_.push_back(u'\r'); break;
    case 't': captureBuffer_.push_back(u'\t'); break;
    case 'u': {
      char16_t unit = 0;
      for (int k = 0; k < 4; ++k) {
        read();
        int digit = current_ < 0 ? -1 : hexDigitValue(static_cast<char32_t>(current_));
        if (digit < 0) expected("hexadecimal digit");
        unit = static_cast<char16_t>(unit * 16 + digit);
      }
      captureBuffer_.push_back(unit);
      break;
    }
    default:
      expected("valid escape sequence");
  }
  read();
}

void JsonParserBase::readDigits() {
  while (current_ >= '0' && current_ <= '9') read();
}

std::u16string_view JsonParserBase::readNumber() {
  size_t start = pos_;
  readChar('-');
  int32_t first = current_;
  if (!(first >= '0' && first <= '9')) expected("digit");
  read();
  // No more integer digits are read after a leading zero, so 012 ends as "0" and the caller fails
  // on the 1.
  if (first != '0') readDigits();
  if (readChar('.')) {
    if (!(current_ >= '0' && current_ <= '9')) expected("digit");
    readDigits();
  }
  if (readChar('e') || readChar('E')) {
    if (!readChar('+')) readChar('-');
    if (!(current_ >= '0' && current_ <= '9')) expected("digit");
    readDigits();
  }
  return text_.substr(start, pos_ - start);
}

}  // namespace vyl::core::util::json
