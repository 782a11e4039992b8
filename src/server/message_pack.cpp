// The MessagePack value tree, the streaming reader (bounded sizes and depth) and the writer over msgpack-cxx's packer.
#include "server/message_pack.h"

#include <msgpack.hpp>

#include <algorithm>
#include <cstring>
#include <limits>

namespace vyl::server {

namespace {

// Turns MessagePack bytes into a tree of MpValue nodes and writes such trees back as bytes. The
// reader pulls input through one refillable buffer, chooses a decoding from the lead byte and
// recurses into arrays and maps. A depth limit and a running memory charge, reset at the start of
// a top-level read, bound the tree it builds. The typed views check a node's kind before handing
// out its content and throw through this helper on a mismatch. The writer appends to a string
// owned by the caller, which must outlive it.
[[noreturn]] void wrongType(const MpValue& value, const char* expected) {
  throw MessagePackTypeError(std::string("Expected ") + expected + ", but got " + value.kindName());
}

// Whether `s` is well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool isUtf8(const std::string& s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int extra;
    uint32_t cp;
    // The high bits of the lead byte give the number of continuation bytes, and the mask keeps its
    // payload bits. For C3 A9, extra is 1 and cp starts at 3; the loop then makes (3 << 6) | 0x29
    // = 0xE9.
    if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      // A stray continuation byte (0x80 to 0xBF) or a lead of 0xF8 and above ends up here.
      return false;
    }
    // The sequence needs extra + 1 bytes, so this must come before p[i] is read. With E2 82 at the
    // end of the string, two bytes remain and extra is 2, so the text is refused.
    if (end - p <= extra) return false;
    for (int i = 1; i <= extra; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    // A code point that would fit a shorter form is refused: C0 80 decodes to 0, which is below
    // 0x80.
    if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000)) return false;
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    p += extra + 1;
  }
  return true;
}

// The packer only needs a sink with a write method. Holding a reference makes the packed bytes
// land directly in the caller's string, with no buffer in between.
struct StringSink {
  std::string& out;
  void write(const char* data, size_t size) { out.append(data, size); }
};

}  // namespace

MpValue MpValue::boolean(bool b) {
  MpValue v;
  v.kind_ = Kind::Boolean;
  v.boolean_ = b;
  return v;
}

MpValue MpValue::integer(int64_t i) {
  MpValue v;
  v.kind_ = Kind::Int;
  v.int_ = i;
  return v;
}

MpValue MpValue::unsignedInteger(uint64_t u) {
  // Keeps one form for each number: whatever fits int64_t becomes Kind::Int, so Kind::UInt always
  // means a value of 2^63 or more. asLong relies on this when it reports an overflow for UInt
  // without looking at the number.
  if (u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return integer(static_cast<int64_t>(u));
  MpValue v;
  v.kind_ = Kind::UInt;
  v.uint_ = u;
  return v;
}

MpValue MpValue::floating(double d) {
  MpValue v;
  v.kind_ = Kind::Float;
  v.float_ = d;
  return v;
}

MpValue MpValue::str(std::string s) {
  MpValue v;
  v.kind_ = Kind::Str;
  v.bytes_ = std::move(s);
  return v;
}

MpValue MpValue::bin(std::string bytes) {
  MpValue v;
  v.kind_ = Kind::Bin;
  v.bytes_ = std::move(bytes);
  return v;
}

MpValue MpValue::array(std::vector<MpValue> items) {
  MpValue v;
  v.kind_ = Kind::Array;
  v.items_ = std::move(items);
  return v;
}

MpValue MpValue::map(std::vector<std::pair<MpValue, MpValue>> entries) {
  MpValue v;
  v.kind_ = Kind::Map;
  v.entries_ = std::move(entries);
  return v;
}

MpValue MpValue::ext(int8_t type, std::string bytes) {
  MpValue v;
  v.kind_ = Kind::Ext;
  v.extType_ = type;
  v.bytes_ = std::move(bytes);
  return v;
}

bool MpValue::asBoolean() const {
  if (kind_ != Kind::Boolean) wrongType(*this, "boolean");
  return boolean_;
}

int32_t MpValue::asInt() const {
  // Going through asLong first means a wrong kind or a UInt is refused there, and only the 32-bit
  // range is left to check.
  int64_t v = asLong();
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    throw MessagePackIntegerOverflow("Integer " + std::to_string(v) + " does not fit 32 bits");
  return static_cast<int32_t>(v);
}

int64_t MpValue::asLong() const {
  // Tested before the kind check, because a UInt is still an integer: the caller gets an overflow
  // error, not a message that an integer was expected.
  if (kind_ == Kind::UInt) throw MessagePackIntegerOverflow("Integer " + std::to_string(uint_) + " does not fit 64 bits");
  if (kind_ != Kind::Int) wrongType(*this, "integer");
  return int_;
}

const std::string& MpValue::asString() const {
  if (kind_ != Kind::Str) wrongType(*this, "string");
  // The encoding is checked here and not while reading, so a malformed string fails only when it
  // is asked for as text; bytes() still gives it unchanged. The scan runs again on each call.
  if (!isUtf8(bytes_)) throw MessagePackStringError("A string value is not valid UTF-8");
  return bytes_;
}

const std::string& MpValue::asBinary() const {
  if (kind_ != Kind::Bin) wrongType(*this, "binary");
  return bytes_;
}

const std::vector<MpValue>& MpValue::asArray() const {
  if (kind_ != Kind::Array) wrongType(*this, "array");
  return items_;
}

const std::vector<std::pair<MpValue, MpValue>>& MpValue::asMap() const {
  if (kind_ != Kind::Map) wrongType(*this, "map");
  return entries_;
}

// Scans in wire order, so the first of several equal keys wins. Keys of other kinds are skipped,
// and the key bytes are compared without a UTF-8 check. A value that is not a map has no entries
// and gives null.
const MpValue* MpValue::find(std::string_view key) const {
  for (const auto& [k, v] : entries_) {
    if (k.kind_ == Kind::Str && k.bytes_ == key) return &v;
  }
  return nullptr;
}

const char* MpValue::kindName() const {
  switch (kind_) {
    case Kind::Nil: return "nil";
    case Kind::Boolean: return "boolean";
    case Kind::Int:
    case Kind::UInt: return "integer";
    case Kind::Float: return "float";
    case Kind::Str: return "string";
    case Kind::Bin: return "binary";
    case Kind::Array: return "array";
    case Kind::Map: return "map";
    case Kind::Ext: return "extension";
  }
  return "value";
}

std::string MpValue::toString() const {
  switch (kind_) {
    case Kind::Nil: return "nil";
    case Kind::Boolean: return boolean_ ? "true" : "false";
    case Kind::Int: return std::to_string(int_);
    case Kind::UInt: return std::to_string(uint_);
    case Kind::Float: return std::to_string(float_);
    case Kind::Str: return "\"" + bytes_ + "\"";
    // Only the length is shown, so binary data never reaches the text form.
    case Kind::Bin: return "bin(" + std::to_string(bytes_.size()) + ")";
    case Kind::Ext: return "ext(" + std::to_string(extType_) + ")";
    case Kind::Array: {
      std::string s = "[";
      for (size_t i = 0; i < items_.size(); ++i) s += (i ? ", " : "") + items_[i].toString();
      return s + "]";
    }
    case Kind::Map: {
      std::string s = "{";
      for (size_t i = 0; i < entries_.size(); ++i)
        s += (i ? ", " : "") + entries_[i].first.toString() + ": " + entries_[i].second.toString();
      return s + "}";
    }
  }
  return "";
}

// Makes sure at least one unread byte is in the buffer. It refills only when pos_ has reached
// end_, so resetting pos_ drops nothing, and a read of zero bytes counts as the end of the input.
// Code that touches buffer_ must call this first.
bool MessagePackReader::fill() {
  if (pos_ < end_) return true;
  pos_ = 0;
  end_ = input_->read(buffer_.data(), buffer_.size());
  return end_ > 0;
}

bool MessagePackReader::hasNext() { return fill(); }

uint8_t MessagePackReader::readByte() {
  if (!fill()) throw MessagePackInsufficientInput();
  return buffer_[pos_++];
}

void MessagePackReader::readInto(uint8_t* out, size_t n) {
  // A field may straddle a refill. With 8 bytes wanted and 3 left in the buffer, the first pass
  // copies 3 and the second refills and copies up to 5.
  while (n > 0) {
    if (!fill()) throw MessagePackInsufficientInput();
    size_t take = std::min(n, end_ - pos_);
    std::memcpy(out, buffer_.data() + pos_, take);
    pos_ += take;
    out += take;
    n -= take;
  }
}

// Takes at most 8 bytes, the size of raw. The most significant byte comes first: 01 02 gives (1 <<
// 8) | 2 = 258.
uint64_t MessagePackReader::readBigEndian(int bytes) {
  uint8_t raw[8];
  readInto(raw, static_cast<size_t>(bytes));
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | raw[i];
  return v;
}

void MessagePackReader::charge(size_t bytes) {
  // Written as a subtraction so that a large request cannot wrap around. charged_ never exceeds
  // maxValueMemory_, because it grows only after this test, so the difference cannot go below
  // zero.
  if (bytes > maxValueMemory_ - charged_) {
    throw MessagePackFormatError("A MessagePack value is too large: it takes more than " +
                                 std::to_string(maxValueMemory_) + " bytes of memory");
  }
  charged_ += bytes;
}

std::string MessagePackReader::readBytes(uint64_t n) {
  // Both the length limit and the charge are applied before any content is consumed, so an
  // oversized value is refused from its header alone.
  if (n > kMaxBytesLength) throw MessagePackFormatError("A MessagePack value of " + std::to_string(n) + " bytes is too large");
  charge(static_cast<size_t>(n));
  std::string out;
  // Grows with the bytes that actually arrive, not with the announced length.
  while (out.size() < n) {
    if (!fill()) throw MessagePackInsufficientInput();
    size_t take = std::min<uint64_t>(n - out.size(), end_ - pos_);
    out.append(reinterpret_cast<const char*>(buffer_.data() + pos_), take);
    pos_ += take;
  }
  return out;
}

// Leaves charged_ alone, since no tree is built here. A caller that then reads the elements with
// readValue() gives each of them a full memory allowance of its own. A short header holds the
// count in its low four bits: 0x93 gives 3.
uint32_t MessagePackReader::readArrayHeader() {
  uint8_t lead = readByte();
  if ((lead & 0xF0) == 0x90) return lead & 0x0F;
  if (lead == 0xDC) return static_cast<uint32_t>(readBigEndian(2));
  if (lead == 0xDD) return static_cast<uint32_t>(readBigEndian(4));
  if (lead == 0xC1) throw MessagePackFormatError("Reserved MessagePack format byte 0xc1");
  throw MessagePackTypeError("Expected an array header");
}

MpValue MessagePackReader::readValue() {
  // Only the public entry points reset the charge. The overload with a depth must not, or each
  // nested element would start a new allowance and the total would be unbounded.
  charged_ = 0;
  return readValue(0);
}

MpValue MessagePackReader::readValue(int depth) { return readValueWithLead(readByte(), depth); }

MpValue MessagePackReader::readInteger() {
  charged_ = 0;
  uint8_t lead = readByte();
  // Small integers are their own lead byte, at both ends of the byte range; 0xCC to 0xD3 announce
  // a number that follows. The test needs the lead byte alone, so nothing of another value's
  // content is read.
  bool isInteger = lead <= 0x7F || lead >= 0xE0 || (lead >= 0xCC && lead <= 0xD3);
  // The reserved byte is no value of any type: the same format error as anywhere else.
  if (!isInteger && lead != 0xC1) throw MessagePackTypeError("Expected an integer");
  return readValueWithLead(lead, 0);
}

// Decodes one value whose lead byte is already consumed, which lets readInteger inspect that byte
// first. The outermost value has depth 0, so a value at depth 512 is still accepted and one at 513
// is refused.
MpValue MessagePackReader::readValueWithLead(uint8_t lead, int depth) {
  if (depth > kMaxDepth) throw MessagePackFormatError("MessagePack values are nested too deeply");
  // Each node is charged before its content, even a nil that takes one byte on the wire. A long
  // run of tiny elements therefore hits the memory limit instead of growing the tree without end.
  charge(sizeof(MpValue));
  auto readArray = [&](uint64_t n) {
    // No space is reserved from n, which is only the announced count; the vector grows as elements
    // are decoded.
    std::vector<MpValue> items;
    for (uint64_t i = 0; i < n; ++i) items.push_back(readValue(depth + 1));
    return MpValue::array(std::move(items));
  };
  auto readMap = [&](uint64_t n) {
    std::vector<std::pair<MpValue, MpValue>> entries;
    for (uint64_t i = 0; i < n; ++i) {
      // Key and value are read in separate statements because they must come off the wire in this
      // order. As arguments of a single call their order of evaluation would not be fixed.
      MpValue key = readValue(depth + 1);
      MpValue value = readValue(depth + 1);
      entries.emplace_back(std::move(key), std::move(value));
    }
    return MpValue::map(std::move(entries));
  };
  if (lead <= 0x7F) return MpValue::integer(lead);
  // The cast to a signed byte restores the sign: 0xFF becomes -1 and 0xE0 becomes -32.
  if (lead >= 0xE0) return MpValue::integer(static_cast<int8_t>(lead));
  if ((lead & 0xF0) == 0x80) return readMap(lead & 0x0F);
  if ((lead & 0xF0) == 0x90) return readArray(lead & 0x0F);
  if ((lead & 0xE0) == 0xA0) return MpValue::str(readBytes(lead & 0x1F));
  // The tests above leave only 0xC0 to 0xDF for the switch.
  switch (lead) {
    case 0xC0: return MpValue::nil();
    case 0xC2: return MpValue::boolean(false);
    case 0xC3: return MpValue::boolean(true);
    case 0xC4: return MpValue::bin(readBytes(readBigEndian(1)));
    case 0xC5: return MpValue::bin(readBytes(readBigEndian(2)));
    case 0xC6: return MpValue::bin(readBytes(readBigEndian(4)));
    case 0xC7: case 0xC8: case 0xC9: {
      // The length comes before the type byte and does not count it, so n must be read first.
      uint64_t n = readBigEndian(lead == 0xC7 ? 1 : lead == 0xC8 ? 2 : 4);
      auto type = static_cast<int8_t>(readByte());
      return MpValue::ext(type, readBytes(n));
    }
    case 0xCA: {
      uint32_t bits = static_cast<uint32_t>(readBigEndian(4));
      float f;
      // Copies the bit pattern instead of converting the number. The float is then widened to
      // double, which loses nothing.
      std::memcpy(&f, &bits, 4);
      return MpValue::floating(f);
    }
    case 0xCB: {
      uint64_t bits = readBigEndian(8);
      double d;
      std::memcpy(&d, &bits, 8);
      return MpValue::floating(d);
    }
    case 0xCC: return MpValue::integer(static_cast<int64_t>(readBigEndian(1)));
    case 0xCD: return MpValue::integer(static_cast<int64_t>(readBigEndian(2)));
    case 0xCE: return MpValue::integer(static_cast<int64_t>(readBigEndian(4)));
    // May still yield Kind::Int, when the number fits a signed 64-bit integer.
    case 0xCF: return MpValue::unsignedInteger(readBigEndian(8));
    // The signed cases narrow to the wire width before widening, which extends the sign. For 0xD1
    // with FF FE, the cast to int16_t gives -2; without it the result would be 65534.
    case 0xD0: return MpValue::integer(static_cast<int8_t>(readBigEndian(1)));
    case 0xD1: return MpValue::integer(static_cast<int16_t>(readBigEndian(2)));
    case 0xD2: return MpValue::integer(static_cast<int32_t>(readBigEndian(4)));
    case 0xD3: return MpValue::integer(static_cast<int64_t>(readBigEndian(8)));
    case 0xD4: case 0xD5: case 0xD6: case 0xD7: case 0xD8: {
      // The lead byte itself encodes the size as a power of two: 0xD4 gives 1 byte, 0xD6 gives 4
      // and 0xD8 gives 16.
      size_t n = size_t{1} << (lead - 0xD4);
      auto type = static_cast<int8_t>(readByte());
      return MpValue::ext(type, readBytes(n));
    }
    case 0xD9: return MpValue::str(readBytes(readBigEndian(1)));
    case 0xDA: return MpValue::str(readBytes(readBigEndian(2)));
    case 0xDB: return MpValue::str(readBytes(readBigEndian(4)));
    case 0xDC: return readArray(readBigEndian(2));
    case 0xDD: return readArray(readBigEndian(4));
    case 0xDE: return readMap(readBigEndian(2));
    case 0xDF: return readMap(readBigEndian(4));
    // Every other lead byte is handled above, so only 0xC1 gets here.
    default: throw MessagePackFormatError("Reserved MessagePack format byte 0xc1");
  }
}

void MessagePackWriter::arrayHeader(uint32_t n) {
  StringSink sink{out_};
  msgpack::packer<StringSink>(sink).pack_array(n);
}

void MessagePackWriter::mapHeader(uint32_t n) {
  StringSink sink{out_};
  msgpack::packer<StringSink>(sink).pack_map(n);
}

void MessagePackWriter::integer(int64_t value) {
  StringSink sink{out_};
  msgpack::packer<StringSink>(sink).pack_int64(value);
}

void MessagePackWriter::str(std::string_view text) {
  StringSink sink{out_};
  msgpack::packer<StringSink> pk(sink);
  // Writes just the header with the length; the text must follow at once through pack_str_body
  // with the same size, or a reader would take later bytes for it.
  pk.pack_str(static_cast<uint32_t>(text.size()));
  pk.pack_str_body(text.data(), static_cast<uint32_t>(text.size()));
}

void MessagePackWriter::bin(std::string_view bytes) {
  StringSink sink{out_};
  msgpack::packer<StringSink> pk(sink);
  pk.pack_bin(static_cast<uint32_t>(bytes.size()));
  pk.pack_bin_body(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

void MessagePackWriter::boolean(bool value) { out_ += static_cast<char>(value ? 0xC3 : 0xC2); }

void MessagePackWriter::nil() { out_ += static_cast<char>(0xC0); }

// Writes depth first, each container's header before its content, because the format has no end
// marker and a reader relies on the count.
void MessagePackWriter::value(const MpValue& v) {
  switch (v.kind()) {
    case MpValue::Kind::Nil: nil(); break;
    case MpValue::Kind::Boolean: boolean(v.asBoolean()); break;
    case MpValue::Kind::Int: integer(v.asLong()); break;
    case MpValue::Kind::UInt: {
      StringSink sink{out_};
      // integer() cannot serve here: asLong throws for a UInt, so the raw number goes to the
      // unsigned packer.
      msgpack::packer<StringSink>(sink).pack_uint64(v.rawUnsigned());
      break;
    }
    case MpValue::Kind::Float: {
      StringSink sink{out_};
      // Floats go out in the 64-bit form, including those that were read from the 32-bit one.
      msgpack::packer<StringSink>(sink).pack_double(v.rawFloat());
      break;
    }
    // Uses the raw bytes and not asString, so a string that is not valid UTF-8 is written as it
    // was read instead of throwing.
    case MpValue::Kind::Str: str(v.bytes()); break;
    case MpValue::Kind::Bin: bin(v.bytes()); break;
    case MpValue::Kind::Ext: throw MessagePackTypeError("Extension values are not written");
    case MpValue::Kind::Array:
      arrayHeader(static_cast<uint32_t>(v.asArray().size()));
      for (const auto& item : v.asArray()) value(item);
      break;
    case MpValue::Kind::Map:
      mapHeader(static_cast<uint32_t>(v.asMap().size()));
      // Entries keep their stored order, and repeated keys are all written.
      for (const auto& [k, item] : v.asMap()) {
        value(k);
        value(item);
      }
      break;
  }
}

}  // namespace vyl::server
