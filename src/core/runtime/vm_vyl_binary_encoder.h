// `VmVylBinaryEncoder`: the "vyl-binary" encoding of values as MessagePack items led by type codes.
#pragma once

#include <cstdint>
#include <string>

#include "core/stdlib/abstract_renderer.h"
#include "core/stdlib/name_cache.h"

namespace vyl::core::runtime {

// The type codes that lead the arrays of non-scalar values and of object members.
enum class VylBinaryCode : uint8_t {
  OBJECT = 0x01,
  MAP = 0x02,
  MAPPING = 0x03,
  LIST = 0x04,
  LISTING = 0x05,
  SET = 0x06,
  DURATION = 0x07,
  DATASIZE = 0x08,
  PAIR = 0x09,
  INTSEQ = 0x0A,
  REGEX = 0x0B,
  CLASS = 0x0C,
  TYPEALIAS = 0x0D,
  FUNCTION = 0x0E,
  BYTES = 0x0F,
  REFERENCE = 0x20,
  PROPERTY = 0x10,
  ENTRY = 0x11,
  ELEMENT = 0x12,
};

// Writes one value as one MessagePack item, appended to `writer` (the caller's, never cleared
// here), every item in its smallest form. Scalars are plain items; every other value is an
// array led by its type code. Nothing is refused: functions, classes and type aliases are
// written, any value may be a key, and Dynamics may mix elements with other members. An
// array's count is the number of items the walk then writes, so the result is always well
// formed (a render directive's bytes excepted, which are copied as they are).
class VmVylBinaryEncoder final : public stdlib::AbstractRenderer {
 public:
  VmVylBinaryEncoder(std::string& writer, stdlib::VylConverter converter);

  void visitBoolean(bool value) override;
  void visitBytes(VmBytes* value) override;
  void visitClass(VmClass* value) override;
  void visitDataSize(VmDataSize* value) override;
  void visitDuration(VmDuration* value) override;
  void visitFloat(double value) override;
  void visitFunction(VmFunction* value) override;
  void visitInt(int64_t value) override;
  void visitIntSeq(VmIntSeq* value) override;
  void visitNull(const Value& value) override;
  void visitPair(VmPair* value) override;
  void visitReference(VmReference* value) override;
  void visitRegex(VmRegex* value) override;
  void visitString(VmString* value) override;
  void visitTypeAlias(VmTypeAlias* value) override;

 protected:
  bool canRenderPropertyOrEntryOf(VmDynamic*) override { return true; }
  void startDynamic(VmDynamic* value) override;
  void startList(VmList* value) override;
  void startListing(VmListing* value) override;
  void startMap(VmMap* value) override;
  void startMapping(VmMapping* value) override;
  void startSet(VmSet* value) override;
  void startTyped(VmTyped* value) override;
  void endDynamic(VmDynamic*, bool) override {}
  void endList(VmList*) override {}
  void endListing(VmListing*, bool) override {}
  void endMap(VmMap*) override {}
  void endMapping(VmMapping*, bool) override {}
  void endSet(VmSet*) override {}
  void endTyped(VmTyped*, bool) override {}
  void visitDocument(const Value& value) override { visit(value); }
  void visitTopLevelValue(const Value& value) override { visit(value); }
  void visitElement(int64_t index, const Value& value, bool isFirst) override;
  void visitEntryKey(const Value& key, bool) override { visit(key); }
  void visitEntryKeyValue(const Value& key, bool isFirst, const Value& value) override;
  void visitEntryValue(const Value& value) override { visit(value); }
  void visitProperty(const Identifier* name, const Value& value, bool isFirst) override;
  void visitRenderDirective(VmTyped* directive) override;

 private:
  void packCode(VylBinaryCode code) { packInt(static_cast<int64_t>(code)); }
  void packInt(int64_t value);
  void packDouble(double value);
  void packArrayHeader(uint32_t n);
  void packMapHeader(uint32_t n);
  void packString(std::u16string_view text);
  void packUtf8(std::string_view utf8);
  void startObject(VmObject* value, VmClass* clazz);
  bool enclosedByDynamic() const { return enclosingValue_ && enclosingValue_->heapKind() == HeapKind::Dynamic; }

  std::string& writer_;
  std::string utf8_;  // a string's bytes, reused: the header needs their count first
  // Each property name as its packed string item, written for every property of every object.
  stdlib::NameCache names_;
  // The header items of an object of the class last met (its array header, type code, class name
  // and module URI): the objects of a listing mostly share one class. The value holds the class.
  Value headerClass_;
  std::string objectHeader_;
};

}  // namespace vyl::core::runtime
