// The JSON writer: scope stack, deferred names, layout and number forms.
#include "core/util/json/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "core/util/float_text.h"
#include "core/util/utf8_append.h"

#include "core/util/host_errors.h"

namespace vyl::core::util::json {
namespace {

// A 32-bit float in the layout of `formatFloat`, with the float's own shortest digits.
size_t formatFloat32(float x, char* out) {
  // Only these values can go through the double form; 0.1f as a double would print as
  // 0.10000000149011612, so other floats get their digits here.
  if (!std::isfinite(x) || x == 0) return formatFloat(static_cast<double>(x), out);
  char sci[32];
  float magnitude = std::fabs(x);
  auto r = std::to_chars(sci, sci + sizeof sci, magnitude, std::chars_format::scientific);
  if (std::memchr(sci, '.', r.ptr - sci) == nullptr) {
    // One digit: the nearest two-digit decimal wins when it reads back (1.4E-45).
    char two[32];
    auto r2 = std::to_chars(two, two + sizeof two, magnitude, std::chars_format::scientific, 1);
    float back = 0;
    auto parsed = std::from_chars(two, r2.ptr, back);
    if (parsed.ec == std::errc() && back == magnitude) {
      std::memcpy(sci, two, r2.ptr - two);
      r.ptr = sci + (r2.ptr - two);
    }
  }
  char digits[16];
  int count = 0;
  const char* p = sci;
  for (; *p != 'e'; ++p)
    if (*p != '.') digits[count++] = *p;
  while (count > 1 && digits[count - 1] == '0') --count;
  int exponent = 0;
  // `to_chars` writes a plus sign before a non-negative exponent, which `from_chars` does not
  // accept, so it is skipped; a minus is kept.
  std::from_chars(p + (p[1] == '+' ? 2 : 1), r.ptr, exponent);
  char* o = out;
  if (std::signbit(x)) *o++ = '-';
  if (exponent >= -3 && exponent < 7) {
    if (exponent < 0) {
      *o++ = '0', *o++ = '.';
      // 0.00125 has digits 125 and exponent -3, so two zeros follow the point.
      for (int i = 0; i < -exponent - 1; ++i) *o++ = '0';
      for (int i = 0; i < count; ++i) *o++ = digits[i];
    } else {
      // Digits 15 with exponent 2 are padded to 150 and get ".0"; digits 125 with exponent 1 are
      // split into 12.5.
      for (int i = 0; i <= exponent; ++i) *o++ = i < count ? digits[i] : '0';
      *o++ = '.';
      if (count <= exponent + 1) *o++ = '0';
      for (int i = exponent + 1; i < count; ++i) *o++ = digits[i];
    }
  } else {
    *o++ = digits[0], *o++ = '.';
    if (count == 1) *o++ = '0';
    for (int i = 1; i < count; ++i) *o++ = digits[i];
    *o++ = 'E';
    // `out` must have room for `kFloatTextCapacity` characters, as this bound assumes.
    o = std::to_chars(o, out + kFloatTextCapacity, exponent).ptr;
  }
  return static_cast<size_t>(o - out);
}

}  // namespace

JsonWriter::JsonWriter(std::string& out) : out_(out) {
  // The vector holds spare slots; only the first `stackSize_` are in use, and the document scope
  // lies at the bottom.
  stack_.resize(32);
  push(kEmptyDocument);
}

JsonWriter& JsonWriter::setIndent(std::string_view indent) {
  indent_ = indent;
  // Drops indentation cached from an earlier indent, since `lineStart` only lengthens or shortens
  // what is there.
  lineStart_ = "\n";
  hasIndent_ = true;
  separator_ = ": ";
  return *this;
}

void JsonWriter::push(int32_t scope) {
  if (size_t(stackSize_) == stack_.size()) stack_.resize(stack_.size() * 2);
  stack_[stackSize_++] = scope;
}

// The line feed and indentation of the current depth, kept ready for `newline`.
const std::string& JsonWriter::lineStart() {
  size_t depth = stackSize_ > 0 ? size_t(stackSize_ - 1) : 0;
  // With a two-space indent inside one top-level object the stack holds two scopes, so the depth
  // is 1 and the length 3. Lengths differ by whole indents, so appending hits the target exactly.
  size_t length = 1 + depth * indent_.size();
  if (lineStart_.size() < length) {
    lineStart_.reserve(length);
    while (lineStart_.size() < length) lineStart_.append(indent_);
  } else if (lineStart_.size() > length) {
    lineStart_.resize(length);
  }
  return lineStart_;
}

int32_t JsonWriter::peek() const {
  if (stackSize_ == 0) throw IllegalStateError("JsonWriter is closed.");
  return stack_[stackSize_ - 1];
}

void JsonWriter::newline() {
  if (!hasIndent_) return;
  out_.append(lineStart());
}

void JsonWriter::writeDeferredName() {
  if (!hasDeferredName_) return;
  // `beforeName` writes the comma and line break first, and it is what rejects a name given inside
  // an array. The colon comes later, from `beforeValue`.
  beforeName();
  string(deferredName_);
  hasDeferredName_ = false;
  deferredName_.clear();
}

void JsonWriter::beforeName() {
  int32_t context = peek();
  if (context == kNonEmptyObject) {
    out_.push_back(',');
  } else if (context != kEmptyObject) {
    throw IllegalStateError("Nesting problem.");
  }
  newline();
  replaceTop(kDanglingName);
}

// Writes what must precede a value and moves the enclosing scope on, so it has to run exactly once
// per value. In an object it accepts a value only after a name, when the scope is `kDanglingName`.
void JsonWriter::beforeValue() {
  switch (peek()) {
    case kEmptyArray:
      replaceTop(kNonEmptyArray);
      newline();
      break;
    case kNonEmptyArray:
      out_.push_back(',');
      newline();
      break;
    case kDanglingName:
      out_.append(separator_);
      replaceTop(kNonEmptyObject);
      break;
    case kEmptyDocument:
      replaceTop(kNonEmptyDocument);
      break;
    case kNonEmptyDocument:
      throw IllegalStateError("JSON must have only one top-level value.");
    default:
      throw IllegalStateError("Nesting problem.");
  }
}

void JsonWriter::string(std::u16string_view text) { escaper_.appendQuoted(text, '"', out_); }

JsonWriter& JsonWriter::open(int32_t scope, char bracket) {
  // The parent scope must be updated before the new one covers it on the stack.
  beforeValue();
  push(scope);
  out_.push_back(bracket);
  return *this;
}

JsonWriter& JsonWriter::close(int32_t emptyScope, int32_t nonEmptyScope, char bracket) {
  int32_t context = peek();
  if (context != nonEmptyScope && context != emptyScope) throw IllegalStateError("Nesting problem.");
  if (hasDeferredName_) throw IllegalStateError("Dangling name: " + toUtf8(deferredName_));
  // Popping first puts the closing bracket at the parent's indentation; an empty container gets no
  // line break and stays [] or {}.
  --stackSize_;
  if (context == nonEmptyScope) newline();
  out_.push_back(bracket);
  return *this;
}

JsonWriter& JsonWriter::beginArray() {
  writeDeferredName();
  return open(kEmptyArray, '[');
}

JsonWriter& JsonWriter::endArray() { return close(kEmptyArray, kNonEmptyArray, ']'); }

JsonWriter& JsonWriter::beginObject() {
  writeDeferredName();
  return open(kEmptyObject, '{');
}

JsonWriter& JsonWriter::endObject() { return close(kEmptyObject, kNonEmptyObject, '}'); }

JsonWriter& JsonWriter::name(std::u16string_view name) {
  if (hasDeferredName_) throw IllegalStateError("");
  if (stackSize_ == 0) throw IllegalStateError("JsonWriter is closed.");
  // Only stored here: the scope is checked and the text written when the value arrives, so
  // `endObject` can still refuse a name without one.
  deferredName_.assign(name);
  hasDeferredName_ = true;
  return *this;
}

JsonWriter& JsonWriter::value(std::u16string_view text) {
  writeDeferredName();
  beforeValue();
  string(text);
  return *this;
}

JsonWriter& JsonWriter::value(bool b) {
  writeDeferredName();
  beforeValue();
  out_.append(b ? "true" : "false");
  return *this;
}

JsonWriter& JsonWriter::writeInteger(int64_t n) {
  writeDeferredName();
  beforeValue();
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  out_.append(buf, size_t(r.ptr - buf));
  return *this;
}

// Kept apart from `writeInteger` so that values above the signed range, such as
// 18446744073709551615, do not turn negative.
JsonWriter& JsonWriter::writeUnsigned(uint64_t n) {
  writeDeferredName();
  beforeValue();
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  out_.append(buf, size_t(r.ptr - buf));
  return *this;
}

JsonWriter& JsonWriter::writeNumberText(std::string_view text) {
  // Callers have already written the deferred name. Inside an object, a refused number therefore
  // leaves the scope at `kDanglingName`, and the next value takes that name.
  if (text == "NaN" || text == "Infinity" || text == "-Infinity")
    throw IllegalArgumentError("Numeric values must be finite, but was " + std::string(text));
  beforeValue();
  out_.append(text);
  return *this;
}

JsonWriter& JsonWriter::value(double x) {
  writeDeferredName();
  char buf[kFloatTextCapacity];
  return writeNumberText(std::string_view(buf, formatFloat(x, buf)));
}

JsonWriter& JsonWriter::value(float x) {
  writeDeferredName();
  char buf[kFloatTextCapacity];
  return writeNumberText(std::string_view(buf, formatFloat32(x, buf)));
}

JsonWriter& JsonWriter::nullValue() {
  writeDeferredName();
  beforeValue();
  out_.append("null");
  return *this;
}

void JsonWriter::close() {
  // Closing passes with one finished top-level value, or again after an earlier close. The emptied
  // stack then makes `peek` and `name` throw.
  if (stackSize_ > 1 || (stackSize_ == 1 && stack_[0] != kNonEmptyDocument)) throw IoError("Incomplete document");
  stackSize_ = 0;
}

}  // namespace vyl::core::util::json
