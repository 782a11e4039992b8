// MessagePack for the message protocol: a value tree, a streaming reader over a byte stream, and a frame writer.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "server/byte_streams.h"

namespace vyl::server {

// Every failure of reading MessagePack: the peer wrote something that is no well-formed value
// of the kind asked for.
class MessagePackError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A value of the wrong MessagePack type, or an integer outside the range asked for.
class MessagePackTypeError : public MessagePackError {
 public:
  using MessagePackError::MessagePackError;
};

// An integer that does not fit the range asked for (a kind of type error).
class MessagePackIntegerOverflow : public MessagePackTypeError {
 public:
  using MessagePackTypeError::MessagePackTypeError;
};

// The input ended inside a value.
class MessagePackInsufficientInput : public MessagePackError {
 public:
  MessagePackInsufficientInput() : MessagePackError("Unexpected end of input inside a MessagePack value.") {}
};

// A reserved format byte, a size beyond the reader's limits, or nesting too deep.
class MessagePackFormatError : public MessagePackError {
 public:
  using MessagePackError::MessagePackError;
};

// A str value whose bytes are not valid UTF-8.
class MessagePackStringError : public MessagePackError {
 public:
  using MessagePackError::MessagePackError;
};

// One whole MessagePack value. Maps keep their entries in wire order (keys may repeat).
class MpValue {
 public:
  enum class Kind : uint8_t { Nil, Boolean, Int, UInt, Float, Str, Bin, Array, Map, Ext };

  MpValue() = default;
  static MpValue nil() { return MpValue(); }
  static MpValue boolean(bool b);
  static MpValue integer(int64_t i);
  static MpValue unsignedInteger(uint64_t u);
  static MpValue floating(double d);
  static MpValue str(std::string s);
  static MpValue bin(std::string bytes);
  static MpValue array(std::vector<MpValue> items);
  static MpValue map(std::vector<std::pair<MpValue, MpValue>> entries);
  static MpValue ext(int8_t type, std::string bytes);

  Kind kind() const { return kind_; }
  bool isNil() const { return kind_ == Kind::Nil; }
  bool isStr() const { return kind_ == Kind::Str; }
  bool isMap() const { return kind_ == Kind::Map; }
  bool isArray() const { return kind_ == Kind::Array; }
  bool isInteger() const { return kind_ == Kind::Int || kind_ == Kind::UInt; }

  // The typed views; each throws MessagePackTypeError for another kind (nil included).
  bool asBoolean() const;
  int32_t asInt() const;   // MessagePackIntegerOverflow outside signed 32 bits
  int64_t asLong() const;  // MessagePackIntegerOverflow outside signed 64 bits
  // A str's text; MessagePackStringError when its bytes are not UTF-8.
  const std::string& asString() const;
  const std::string& asBinary() const;
  const std::vector<MpValue>& asArray() const;
  const std::vector<std::pair<MpValue, MpValue>>& asMap() const;

  // Raw access without checks.
  const std::string& bytes() const { return bytes_; }
  uint64_t rawUnsigned() const { return uint_; }
  double rawFloat() const { return float_; }
  // The value of the first entry whose key is the str `key`, or null.
  const MpValue* find(std::string_view key) const;

  // A short debug form, such as `{"a": 1}`.
  std::string toString() const;
  const char* kindName() const;

 private:
  Kind kind_ = Kind::Nil;
  int8_t extType_ = 0;
  bool boolean_ = false;
  int64_t int_ = 0;
  uint64_t uint_ = 0;
  double float_ = 0;
  std::string bytes_;
  std::vector<MpValue> items_;
  std::vector<std::pair<MpValue, MpValue>> entries_;
};

// Reads MessagePack values from a stream. It never allocates ahead of the bytes that arrive:
// a header that announces a huge count costs nothing until its elements come. What arrives is
// bounded too: each value read takes at most `maxValueMemory` bytes as a tree (its values and
// their bytes), since a byte on the wire can become a whole value in the tree.
class MessagePackReader {
 public:
  static constexpr size_t kMaxBytesLength = size_t{256} << 20;  // per str, bin or ext value
  static constexpr size_t kMaxValueMemory = size_t{512} << 20;  // per value read, in all
  static constexpr int kMaxDepth = 512;

  explicit MessagePackReader(std::shared_ptr<InputStream> input, size_t maxValueMemory = kMaxValueMemory)
      : input_(std::move(input)), maxValueMemory_(maxValueMemory) {}

  // Whether another byte follows; consumes nothing.
  bool hasNext();
  // Reads an array header and gives its count; MessagePackTypeError (consuming the byte) when
  // the next value is not an array, MessagePackFormatError when the byte is the reserved one.
  uint32_t readArrayHeader();
  // Reads one whole value; MessagePackFormatError once its tree would take more than allowed.
  MpValue readValue();
  // Reads an integer; MessagePackTypeError, having consumed only its first byte, when the next
  // value is of another type: whatever that value would hold is never waited for.
  MpValue readInteger();

 private:
  uint8_t readByte();
  void readInto(uint8_t* out, size_t n);
  uint64_t readBigEndian(int bytes);
  std::string readBytes(uint64_t n);
  MpValue readValue(int depth);
  MpValue readValueWithLead(uint8_t lead, int depth);
  bool fill();
  // Counts `bytes` against what the value being read may take.
  void charge(size_t bytes);

  std::shared_ptr<InputStream> input_;
  size_t maxValueMemory_;
  size_t charged_ = 0;
  std::vector<uint8_t> buffer_ = std::vector<uint8_t>(8192);
  size_t pos_ = 0;
  size_t end_ = 0;
};

// Writes MessagePack into a byte buffer, integers in their shortest form.
class MessagePackWriter {
 public:
  explicit MessagePackWriter(std::string& out) : out_(out) {}
  void arrayHeader(uint32_t n);
  void mapHeader(uint32_t n);
  void integer(int64_t value);
  void str(std::string_view text);
  void bin(std::string_view bytes);
  void boolean(bool value);
  void nil();
  // Writes a whole value tree (used by tests and peers).
  void value(const MpValue& value);

 private:
  std::string& out_;
};

}  // namespace vyl::server
