// The binary value encoding: type-coded arrays over msgpack-cxx's smallest-form packer.
#include "core/runtime/vm_vyl_binary_encoder.h"

#include <msgpack.hpp>

#include <cstring>

#include "core/runtime/base_module.h"
#include "core/runtime/vm_exception.h"
#include "core/runtime/vm_reference.h"
#include "core/runtime/vm_utils.h"
#include "core/stdlib/renderer_support.h"
#include "core/stdlib/value_kinds.h"
#include "core/util/utf8_append.h"

namespace vyl::core::runtime {

namespace {

// The packer's stream: appends to the caller's buffer.
struct StringSink {
  std::string& out;
  void write(const char* data, size_t size) { out.append(data, size); }
};

using Packer = msgpack::packer<StringSink>;

// Narrows a size to the 32 bits a MessagePack count can hold. A larger size throws, because a
// truncated count would disagree with the items that follow. The callers that append their type
// code first leave those bytes in the output when this throws.
uint32_t itemCount(size_t n) {
  if (n > UINT32_MAX) throw VmExceptionBuilder().bug("A collection is too large for the binary encoding.").build();
  return static_cast<uint32_t>(n);
}

}  // namespace

// Keeps a reference to `writer`, so the caller's string must outlive the encoder.
VmVylBinaryEncoder::VmVylBinaryEncoder(std::string& writer, stdlib::VylConverter converter)
    : AbstractRenderer("vyl-binary", std::move(converter), false, false), writer_(writer) {
  watchOutput(writer_, false);
}

void VmVylBinaryEncoder::packInt(int64_t value) {
  StringSink sink{writer_};
  // The packer picks the shortest form by value: 5 becomes the single byte 05, while 300 becomes
  // CD 01 2C. Type codes go through here too and, being below 128, take one byte each.
  Packer(sink).pack_int64(value);
}

// Always float 64 with the bit pattern unchanged: the packer's own `pack_double` writes whole
// numbers as integers (and loses the sign of -0.0).
void VmVylBinaryEncoder::packDouble(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  char buf[9];
  buf[0] = static_cast<char>(0xCB);
  // MessagePack is big-endian, so the highest byte goes first whatever the host's byte order: 1.0
  // is written as CB 3F F0 and six zero bytes.
  for (int i = 0; i < 8; ++i) buf[1 + i] = static_cast<char>(bits >> (56 - 8 * i));
  writer_.append(buf, 9);
}

void VmVylBinaryEncoder::packArrayHeader(uint32_t n) {
  StringSink sink{writer_};
  Packer(sink).pack_array(n);
}

void VmVylBinaryEncoder::packMapHeader(uint32_t n) {
  StringSink sink{writer_};
  Packer(sink).pack_map(n);
}

void VmVylBinaryEncoder::packUtf8(std::string_view utf8) {
  StringSink sink{writer_};
  Packer pk(sink);
  // The header counts UTF-8 bytes, not characters. It also goes first because `itemCount` must
  // reject an oversized text before the cast below could cut its length.
  pk.pack_str(itemCount(utf8.size()));
  pk.pack_str_body(utf8.data(), static_cast<uint32_t>(utf8.size()));
}

void VmVylBinaryEncoder::packString(std::u16string_view text) {
  utf8_.clear();
  util::appendUtf8(utf8_, text);  // an unpaired surrogate is "?", and the header counts it so
  packUtf8(utf8_);
}

// --- scalars ---

void VmVylBinaryEncoder::visitBoolean(bool value) { writer_ += static_cast<char>(value ? 0xC3 : 0xC2); }
void VmVylBinaryEncoder::visitFloat(double value) { packDouble(value); }
void VmVylBinaryEncoder::visitInt(int64_t value) { packInt(value); }
void VmVylBinaryEncoder::visitNull(const Value&) { writer_ += static_cast<char>(0xC0); }
void VmVylBinaryEncoder::visitString(VmString* value) { packString(value->view()); }

// --- other kinds ---

void VmVylBinaryEncoder::visitBytes(VmBytes* value) {
  // The bytes 01 02 come out as 92 0F C4 02 01 02: an array of two, the type code, then a bin item
  // with its own length.
  packArrayHeader(2);
  packCode(VylBinaryCode::BYTES);
  StringSink sink{writer_};
  Packer pk(sink);
  std::span<const uint8_t> bytes = value->bytes();
  pk.pack_bin(itemCount(bytes.size()));
  pk.pack_bin_body(reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
}

void VmVylBinaryEncoder::visitClass(VmClass* value) {
  packArrayHeader(3);
  packCode(VylBinaryCode::CLASS);
  packUtf8(util::toUtf8(value->getDisplayName()));
  packUtf8(value->getClassInfo().moduleUri());
}

void VmVylBinaryEncoder::visitDataSize(VmDataSize* value) {
  packArrayHeader(3);
  packCode(VylBinaryCode::DATASIZE);
  packDouble(value->getValue());
  packString(unitInfo(value->getUnit()).symbol);
}

void VmVylBinaryEncoder::visitDuration(VmDuration* value) {
  packArrayHeader(3);
  packCode(VylBinaryCode::DURATION);
  packDouble(value->getValue());
  packString(unitInfo(value->getUnit()).symbol);
}

void VmVylBinaryEncoder::visitFunction(VmFunction*) {
  // Only the type code is written, so all functions encode to the same two bytes, 91 0E.
  packArrayHeader(1);
  packCode(VylBinaryCode::FUNCTION);
}

void VmVylBinaryEncoder::visitIntSeq(VmIntSeq* value) {
  packArrayHeader(4);
  packCode(VylBinaryCode::INTSEQ);
  packInt(value->getStart());
  packInt(value->getEnd());
  packInt(value->getStep());
}

void VmVylBinaryEncoder::visitPair(VmPair* value) {
  packArrayHeader(3);
  packCode(VylBinaryCode::PAIR);
  visit(value->getFirst());  // a pair's parts are written as they are, without converters
  visit(value->getSecond());
}

void VmVylBinaryEncoder::visitReference(VmReference* value) {
  packArrayHeader(4);
  packCode(VylBinaryCode::REFERENCE);
  visit(value->getDomain()->self());  // the parts of a reference are written as they are
  visit(value->getData());
  const ValueVector& path = value->getPath();
  // The accesses sit in an array of their own, so the outer count stays 4 however long the path
  // is.
  packArrayHeader(itemCount(static_cast<size_t>(path.size())));
  path.forEach([&](const Value& access) { visit(access); });
}

void VmVylBinaryEncoder::visitRegex(VmRegex* value) {
  packArrayHeader(2);
  packCode(VylBinaryCode::REGEX);
  packString(value->getPatternText()->view());
}

void VmVylBinaryEncoder::visitTypeAlias(VmTypeAlias* value) {
  packArrayHeader(3);
  packCode(VylBinaryCode::TYPEALIAS);
  packUtf8(value->getDisplayName());
  VmTyped* module = value->getModule();
  VmClass* moduleClass = module ? module->getVmClass() : nullptr;
  // Without a module or module class an empty string takes the URI's place, which keeps the count
  // of 3 true.
  packUtf8(moduleClass ? moduleClass->getClassInfo().moduleUri() : std::string());
}

void VmVylBinaryEncoder::visitRenderDirective(VmTyped* directive) {
  Value bytes = stdlib::readSetting(directive, "bytes");
  VmBytes* b = bytes.dyn<VmBytes>();
  if (!b) throw VmExceptionBuilder().typeMismatch(bytes, baseClass(BaseModule::ClassId::Bytes)).build();
  std::span<const uint8_t> data = b->bytes();
  // No header or type code is added, yet the enclosing array or map counts this as one item; its
  // count holds only if the bytes are exactly one complete MessagePack item.
  writer_.append(reinterpret_cast<const char*>(data.data()), data.size());
}

// --- containers and members ---

void VmVylBinaryEncoder::startObject(VmObject* value, VmClass* clazz) {
  // A repeat of the last class reuses its stored header bytes. A null class is written out each
  // time and leaves the stored header alone.
  if (!clazz || headerClass_.heap() != clazz) {
    size_t start = writer_.size();
    packArrayHeader(4);
    packCode(VylBinaryCode::OBJECT);
    if (clazz) {
      packUtf8(util::toUtf8(clazz->getDisplayName()));
      packUtf8(clazz->getClassInfo().moduleUri());
      headerClass_ = clazz->self();
      // Copies everything from `start` to the end of the output, so it must run before the member
      // count is appended: that count differs between objects of one class.
      objectHeader_.assign(writer_, start);
    } else {
      packUtf8("");
      packUtf8("");
    }
  } else {
    writer_ += objectHeader_;
  }
  // This array is the fourth item of the object. The count must equal the members the walk goes on
  // to visit, since `endDynamic` and `endTyped` do nothing that could correct it.
  packArrayHeader(itemCount(visitedMemberCount(value)));
}

void VmVylBinaryEncoder::startDynamic(VmDynamic* value) { startObject(value, value->getVmClass()); }
void VmVylBinaryEncoder::startTyped(VmTyped* value) { startObject(value, value->getVmClass()); }

void VmVylBinaryEncoder::startList(VmList* value) {
  // The outer array holds the type code and one inner array of elements, so a list of 1 and 2 is
  // 92 04 92 01 02.
  packArrayHeader(2);
  packCode(VylBinaryCode::LIST);
  packArrayHeader(itemCount(static_cast<size_t>(value->getLength())));
}

void VmVylBinaryEncoder::startSet(VmSet* value) {
  packArrayHeader(2);
  packCode(VylBinaryCode::SET);
  packArrayHeader(itemCount(static_cast<size_t>(value->getLength())));
}

void VmVylBinaryEncoder::startListing(VmListing* value) {
  packArrayHeader(2);
  packCode(VylBinaryCode::LISTING);
  packArrayHeader(itemCount(visitedMemberCount(value)));
}

void VmVylBinaryEncoder::startMap(VmMap* value) {
  packArrayHeader(2);
  packCode(VylBinaryCode::MAP);
  // A map header counts entries, not items: one entry gives a count of 1 followed by two items,
  // the key and the value.
  packMapHeader(itemCount(static_cast<size_t>(value->getLength())));
}

void VmVylBinaryEncoder::startMapping(VmMapping* value) {
  packArrayHeader(2);
  packCode(VylBinaryCode::MAPPING);
  packMapHeader(itemCount(visitedMemberCount(value)));
}

void VmVylBinaryEncoder::visitProperty(const Identifier* name, const Value& value, bool) {
  packArrayHeader(3);
  packCode(VylBinaryCode::PROPERTY);
  // To fill a cache entry, the name is packed at the end of the output, copied into `item` and cut
  // off again. With 10 bytes written, the name "a" grows the output to 12 and the resize returns
  // it to 10; without that, the append here would write the name twice.
  writer_ += names_.get(name, [&](std::string& item) {
    size_t start = writer_.size();
    packString(name->name());
    item.assign(writer_, start);
    writer_.resize(start);
  });
  visit(value);
}

void VmVylBinaryEncoder::visitElement(int64_t index, const Value& value, bool) {
  // A Dynamic's members share one array, so an element there needs a code and its index to be told
  // from properties and entries. Elsewhere its position gives the index and the bare value is
  // enough.
  if (enclosedByDynamic()) {
    packArrayHeader(3);
    packCode(VylBinaryCode::ELEMENT);
    packInt(index);
  }
  visit(value);
}

void VmVylBinaryEncoder::visitEntryKeyValue(const Value& key, bool isFirst, const Value& value) {
  // In a Dynamic an entry becomes an array of code, key and value. Otherwise it follows a map
  // header, where a wrapper would break the alternation of keys and values.
  if (enclosedByDynamic()) {
    packArrayHeader(3);
    packCode(VylBinaryCode::ENTRY);
  }
  AbstractRenderer::visitEntryKeyValue(key, isFirst, value);
}

}  // namespace vyl::core::runtime
