// The language's String: an immutable sequence of UTF-16 code units with a cached hash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/runtime/heap_object.h"

namespace vyl::core::runtime {

template <class Unit>
class GrowableBuffer;

// Strings are UTF-16 as the language defines them: unpaired surrogates survive, members
// count code points, ordering and hashing go by code unit. The layout is private so that a
// one-byte form for Latin-1 text can come later without touching callers; use `view()`.
//
// A string holds its units right after its header, except a long string made by joining onto
// the end of another long joined string (or by `+` in front of one): its units lie in a growable
// buffer that it shares with the strings it was built from, each of them a run of the buffer's
// written units. Joining onto a string that ends where the buffer's written units end (or in
// front of one that starts where they start) writes only the new part, so a text built by `+`
// or interpolation in a loop or a recursion costs the length of what is added, not a copy of
// all of it at every step. Readers see no difference: `view()` is the text either way.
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
  // `a` followed by `b`: as `concat`, except that a long result joined onto a joined string
  // goes into a growable buffer (see above), and onto the end of such a buffer when `a` ends
  // it and it has the room.
  static Ref<VmString> join(const VmString& a, const VmString& b);
  // A part of `concat`: a string, or (when `string` is null) a text known to be ASCII, such as
  // a number's digits, which then needs no string of its own.
  struct Part {
    const VmString* string = nullptr;
    std::string_view ascii;
  };
  // The parts one after another, in one allocation; the result is ASCII when they all are,
  // without a scan of its own. A first part that is a string is joined onto as by `join`.
  static Ref<VmString> concat(std::span<const Part> parts);
  // A string of exactly `length` units, which `fill(units)` writes in place: one allocation and
  // no copy. A failure of `fill` frees the string.
  template <class Fill>
  static Ref<VmString> build(size_t length, Fill fill) {
    Ref<VmString> s(allocate(length));
    fill(s->units_);
    s->finish();
    return s;
  }

  std::u16string_view view() const { return {text_, length_}; }
  // The units; they are followed by a zero unit only when the string holds them itself.
  const char16_t* data() const { return text_; }
  uint32_t length() const { return length_; }
  bool isEmpty() const { return length_ == 0; }

  // True when every unit is below 0x80: then code-point and unit indexes agree.
  bool isAscii() const { return spareBits() & kAsciiBit; }
  // True when no unit is a surrogate: then code-point and unit indexes agree too. Found by one
  // scan on the first call and kept, so that reading a long text by index costs no scan per read.
  bool hasNoSurrogates() const;
  // Code-point positions, a surrogate pair counting once and every other unit once. A string
  // without surrogates answers at once; a long one holding surrogates builds, on its first read
  // far from the start, a table of the unit offset of every `kIndexStride`-th code point, kept
  // beside the string until it is freed, so that reading a long text by index in a loop does
  // not walk it from the start at every read.
  // The number of code points.
  int64_t codePointCount() const;
  // The unit offset of code point `n` (the length for `n` equal to the count); -1 when `n` is
  // negative or beyond the count.
  int32_t offsetOfCodePoint(int64_t n) const;
  // The number of code points before the unit offset `end`; a pair that `end` splits counts
  // its high half as one.
  int64_t codePointsBefore(uint32_t end) const;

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
  ~VmString() override;

  // Positions below this, and all of a shorter text, are walked to; the others use the table.
  static constexpr uint32_t kIndexedLength = 256;
  static constexpr uint32_t kIndexStride = 64;
  struct CodePointTable;

 private:
  static constexpr uint8_t kAsciiBit = 1;
  static constexpr uint8_t kHashBit = 2;
  static constexpr uint8_t kSurrogatesScannedBit = 4;
  static constexpr uint8_t kNoSurrogatesBit = 8;
  static constexpr uint8_t kTableBit = 16;
  // The units lie in a `SharedText`, whose address is kept where the string's own units start.
  static constexpr uint8_t kSharedBit = 32;
  // Made by joining: a long string joined onto this one may take a growable buffer.
  static constexpr uint8_t kJoinedBit = 64;
  // Joins shorter than this are copied whole, as other strings are made.
  static constexpr uint32_t kGrowFrom = 256;
  using SharedText = GrowableBuffer<char16_t>;

  explicit VmString(uint32_t length) : HeapObject(HeapKind::String), length_(length), text_(units_) {}
  static VmString* allocate(size_t length);
  // A string of the `length` units of `text` from `start`, which it holds a reference to; a
  // buffer that no string holds yet is freed if making the string fails.
  static Ref<VmString> onShared(SharedText* text, uint32_t start, uint32_t length, bool ascii);
  SharedText* sharedText() const;
  // For a string that holds its own units: true, and marked, when no buffer was started from it
  // yet (it starts one at most, whichever side it grows on).
  bool startsFirstBuffer() const;
  // `a` followed by the parts, written onto the end of `a`'s buffer or into a new growable one;
  // null when the result is to be made as any other string.
  static Ref<VmString> joinGrowing(const VmString& a, size_t length, std::span<const Part> rest, bool restAscii);
  // The parts followed by `b`, written before the start of `b`'s buffer or into a new growable
  // one that fills from its end; null when the result is to be made as any other string.
  static Ref<VmString> prependGrowing(std::span<const Part> front, bool frontAscii, const VmString& b, size_t length);
  // Writes the final zero unit and sets the ASCII mark: found by a scan, or known (`ascii`).
  void finish();
  void finish(bool ascii);
  // As `finish(ascii)`, for a string made by joining others.
  void finishJoined(bool ascii);
  // The table of a long text that holds surrogates; built on the first call.
  const CodePointTable& table() const;

  uint32_t length_;
  mutable int32_t hash_ = 0;
  const char16_t* text_;  // `units_`, or the start of the shared buffer's units
  char16_t units_[1];  // really `length_ + 1` units, the last one zero (unused for a shared text)
};

// UTF-16 <-> UTF-8 at the edges of the system (files, output, protocol).
std::u16string utf8ToUtf16(std::string_view utf8);
std::string utf16ToUtf8(std::u16string_view units);
void appendUtf16AsUtf8(std::string& out, std::u16string_view units);

}  // namespace vyl::core::runtime
