// The language's String: an immutable sequence of UTF-16 code units with a cached hash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/runtime/heap_object.h"

namespace vyl::core::runtime {

// Strings are UTF-16 as the language defines them: unpaired surrogates survive, members
// count code points, ordering and hashing go by code unit. The layout is private so that a
// one-byte form for Latin-1 text can come later without touching callers; use `view()`.
class VmString final : public HeapObject {
 public:
  // The most code units a string holds, and the evaluation error for a text built longer.
  static constexpr size_t kMaxLength = 0x7fffffff;
  static constexpr const char* kTooLongMessage = "The resulting string is too large to hold in memory.";

  static Ref<VmString> create(std::u16string_view units);
  // Decodes UTF-8; malformed sequences become U+FFFD.
  static Ref<VmString> fromUtf8(std::string_view utf8);
  // `ascii` holds only ASCII (a text that may hold more goes through `fromUtf8`).
  static Ref<VmString> fromAscii(std::string_view ascii);
  // Concatenation without an intermediate buffer.
  static Ref<VmString> concat(std::u16string_view a, std::u16string_view b);
  // A part of `concat`: a string, or (when `string` is null) a text known to be ASCII, such as
  // a number's digits, which then needs no string of its own.
  struct Part {
    const VmString* string = nullptr;
    std::string_view ascii;
  };
  // The parts one after another, in one allocation; the result is ASCII when they all are,
  // without a scan of its own.
  static Ref<VmString> concat(std::span<const Part> parts);

  std::u16string_view view() const { return {units_, length_}; }
  const char16_t* data() const { return units_; }
  uint32_t length() const { return length_; }
  bool isEmpty() const { return length_ == 0; }

  // True when every unit is below 0x80: then code-point and unit indexes agree.
  bool isAscii() const { return spareBits() & kAsciiBit; }
  // True when no unit is a surrogate: then code-point and unit indexes agree too. Found by one
  // scan on the first call and kept, so that reading a long text by index costs no scan per read.
  bool hasNoSurrogates() const;
  // The polynomial hash with multiplier 31 over the code units, cached after the first call.
  int32_t hash() const;

  bool equals(const VmString& o) const {
    return this == &o || (length_ == o.length_ && view() == o.view());
  }
  // Compares by code unit, as the language orders strings.
  int compare(const VmString& o) const { return view().compare(o.view()); }

  // UTF-8 text of the string; an unpaired surrogate is written as "?".
  std::string toUtf8() const;
  void appendUtf8(std::string& out) const;

  static void operator delete(void* p) { ::operator delete(p); }

 private:
  static constexpr uint8_t kAsciiBit = 1;
  static constexpr uint8_t kHashBit = 2;
  static constexpr uint8_t kSurrogatesScannedBit = 4;
  static constexpr uint8_t kNoSurrogatesBit = 8;

  explicit VmString(uint32_t length) : HeapObject(HeapKind::String), length_(length) {}
  static VmString* allocate(size_t length);
  // Writes the final zero unit and sets the ASCII mark: found by a scan, or known (`ascii`).
  void finish();
  void finish(bool ascii);

  uint32_t length_;
  mutable int32_t hash_ = 0;
  char16_t units_[1];  // really `length_ + 1` units, the last one zero
};

// UTF-16 <-> UTF-8 at the edges of the system (files, output, protocol).
std::u16string utf8ToUtf16(std::string_view utf8);
std::string utf16ToUtf8(std::u16string_view units);
void appendUtf16AsUtf8(std::string& out, std::u16string_view units);

}  // namespace vyl::core::runtime
