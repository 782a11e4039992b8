// String storage and the UTF-8 conversions used at the edges of the system.
#include "core/runtime/vm_string.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "core/runtime/bounded_text.h"
#include "core/runtime/growable_buffer.h"
#include "core/runtime/utf8_encoding.h"
#include "core/runtime/vm_exception.h"
#include "core/util/ascii_units.h"
#include "core/util/utf8_append.h"

namespace vyl::core::runtime {

using util::asciiRun;

namespace {

// The UTF-16 units of UTF-8 text written to `out`, or only counted when `out` is null, with the
// rules of `utf8ToUtf16`: a well-formed sequence decodes to its character, anything else becomes
// one U+FFFD per maximal subpart. Counting first pays where the result has its size from the
// start (a String); a growing text of megabytes would be cleared and copied once more, while
// for one that stays in the cache the single growing pass is the cheaper.
size_t decodeUtf8(std::string_view in, char16_t* out) {
  size_t i = 0, n = in.size(), w = 0;
  while (i < n) {
    // Runs of ASCII (nearly all of a source text) are widened in bulk, not unit by unit.
    if (size_t run = asciiRun(in.data() + i, n - i); run > 0) {
      if (out) util::widenBytes(in.data() + i, out + w, run);
      w += run;
      i += run;
      if (i == n) break;
    }
    const util::Utf8Prefix sequence = util::utf8Prefix(in, i);
    if (!sequence.complete) {
      if (out) out[w] = 0xFFFD;
      ++w;
      i += sequence.length;
      continue;
    }
    const size_t len = sequence.length;
    // Only four-byte sequences reach past the basic plane, and they all do.
    if (out) {
      auto c = static_cast<unsigned char>(in[i]);
      char32_t cp = len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
      for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(in[i + k]) & 0x3F);
      if (len == 4) {
        cp -= 0x10000;
        out[w] = static_cast<char16_t>(0xD800 + (cp >> 10));
        out[w + 1] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
      } else {
        out[w] = static_cast<char16_t>(cp);
      }
    }
    w += len == 4 ? 2 : 1;
    i += len;
  }
  return w;
}

}  // namespace

// With the rules of `appendUtf16AsUtf8`, for storage that is sized once (see `decodeUtf8`).
size_t encodeUtf16AsUtf8(std::u16string_view in, char* out) {
  size_t w = 0, n = in.size();
  for (size_t i = 0; i < n; ++i) {
    // ASCII runs are narrowed in bulk.
    if (size_t run = asciiRun(in.data() + i, n - i); run > 0) {
      if (out) util::narrowUnits(in.data() + i, out + w, run);
      w += run;
      i += run;
      if (i == n) break;
    }
    char32_t c = in[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (in[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      if (out) out[w] = '?';
      ++w;
      continue;
    }
    if (c < 0x800) {
      if (out) {
        out[w] = static_cast<char>(0xC0 | (c >> 6));
        out[w + 1] = static_cast<char>(0x80 | (c & 0x3F));
      }
      w += 2;
    } else if (c < 0x10000) {
      if (out) {
        out[w] = static_cast<char>(0xE0 | (c >> 12));
        out[w + 1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[w + 2] = static_cast<char>(0x80 | (c & 0x3F));
      }
      w += 3;
    } else {
      if (out) {
        out[w] = static_cast<char>(0xF0 | (c >> 18));
        out[w + 1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out[w + 2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[w + 3] = static_cast<char>(0x80 | (c & 0x3F));
      }
      w += 4;
    }
  }
  return w;
}

void throwStringTooLong() { throw VmExceptionBuilder().adhocEvalError(VmString::kTooLongMessage).build(); }

VmString* VmString::allocate(size_t length) {
  // Every string a program builds (a concatenation, an interpolation, a member's result) ends
  // here, so a text longer than a String can hold is the user's error, not an internal one.
  if (length > kMaxLength) throwStringTooLong();
  // The units and their zero follow the header at once, in the header's tail padding when
  // they fit there.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
  constexpr size_t kUnitsAt = offsetof(VmString, units_);
#pragma GCC diagnostic pop
  // Rounded to the header's alignment, which makes it at least the header's size.
  size_t bytes = (kUnitsAt + (length + 1) * sizeof(char16_t) + alignof(VmString) - 1) & ~(alignof(VmString) - 1);
  static_assert(((kUnitsAt + sizeof(char16_t) + alignof(VmString) - 1) & ~(alignof(VmString) - 1)) == sizeof(VmString));
  void* mem = ::operator new(bytes);
  return new (mem) VmString(static_cast<uint32_t>(length));
}

void VmString::finish() { finish(asciiRun(units_, length_) == length_); }

void VmString::finish(bool ascii) {
  units_[length_] = 0;
  if (ascii) spareBits() |= kAsciiBit;
}

void VmString::finishJoined(bool ascii) {
  units_[length_] = 0;
  spareBits() |= ascii ? kJoinedBit | kAsciiBit : kJoinedBit;
}

Ref<VmString> VmString::create(std::u16string_view units) {
  VmString* s = allocate(units.size());
  if (!units.empty()) std::memcpy(s->units_, units.data(), units.size() * sizeof(char16_t));
  s->finish();
  return Ref<VmString>(s);
}

Ref<VmString> VmString::concat(std::u16string_view a, std::u16string_view b) {
  VmString* s = allocate(a.size() + b.size());
  if (!a.empty()) std::memcpy(s->units_, a.data(), a.size() * sizeof(char16_t));
  if (!b.empty()) std::memcpy(s->units_ + a.size(), b.data(), b.size() * sizeof(char16_t));
  s->finish();
  return Ref<VmString>(s);
}

namespace {
// Beside the marks of the header: a string holding its own units that a growable buffer was
// already started from.
constexpr uint8_t kExtendedBit = 128;
}  // namespace

VmString::SharedText* VmString::sharedText() const {
  SharedText* t;
  std::memcpy(&t, units_, sizeof t);
  return t;
}

bool VmString::startsFirstBuffer() const {
  uint8_t& bits = const_cast<VmString*>(this)->spareBits();
  if (bits & kExtendedBit) return false;
  bits |= kExtendedBit;
  return true;
}

Ref<VmString> VmString::onShared(SharedText* text, uint32_t start, uint32_t length, bool ascii) {
  return text->hold([=] {
    // The header and, where a string's own units would start, the buffer's address.
    void* mem = ::operator new(sizeof(VmString) + sizeof(SharedText*));
    auto* s = new (mem) VmString(length);
    std::memcpy(s->units_, &text, sizeof text);
    s->text_ = text->units() + start;
    text->retain();
    s->spareBits() |= kSharedBit | kJoinedBit | (ascii ? kAsciiBit : 0);
    return Ref<VmString>(s);
  });
}

namespace {
// Writes the parts of a join one after another from `at`.
[[gnu::always_inline]] inline void writeParts(std::span<const VmString::Part> parts, char16_t* at) {
  for (const VmString::Part& part : parts) {
    if (part.string) {
      const uint32_t length = part.string->length();
      if (length != 0) std::memcpy(at, part.string->data(), length * sizeof(char16_t));
      at += length;
    } else {
      for (char c : part.ascii) *at++ = static_cast<unsigned char>(c);
    }
  }
}

// Whether every part is ASCII (literal parts always are).
bool partsAreAscii(std::span<const VmString::Part> parts) {
  for (const VmString::Part& part : parts) {
    if (part.string && !part.string->isAscii()) return false;
  }
  return true;
}
}  // namespace

Ref<VmString> VmString::joinGrowing(const VmString& a, size_t length, std::span<const Part> rest, bool restAscii) {
  // Only a join onto a joined string is likely to be followed by more: a single `+` of two
  // long texts is made exactly, as before. An immortal string may be read by other threads, so
  // its buffer is never written.
  if (length < kGrowFrom || !(a.spareBits() & kJoinedBit) || a.isImmortal()) return nullptr;
  if (length > kMaxLength) throwStringTooLong();
  const SharedText::Claim claim =
      SharedText::claimEnd(a.spareBits() & kSharedBit ? a.sharedText() : nullptr, a.text_, a.length_, length,
                           kMaxLength, [&a] { return a.startsFirstBuffer(); });
  if (claim.buffer == nullptr) return nullptr;
  writeParts(rest, claim.at);
  return onShared(claim.buffer, claim.start, static_cast<uint32_t>(length), a.isAscii() && restAscii);
}

Ref<VmString> VmString::prependGrowing(std::span<const Part> front, bool frontAscii, const VmString& b,
                                       size_t length) {
  // As `joinGrowing`, mirrored: a text put in front of a long joined string (`"x" + acc` or
  // `"\(i)\(acc)"` in a loop) is written before the start of `b`'s buffer when `b` starts it and
  // it has the room.
  if (!(b.spareBits() & kJoinedBit) || b.isImmortal()) return nullptr;
  if (length > kMaxLength) throwStringTooLong();
  const SharedText::Claim claim =
      SharedText::claimFront(b.spareBits() & kSharedBit ? b.sharedText() : nullptr, b.text_, b.length_, length,
                             kMaxLength, [&b] { return b.startsFirstBuffer(); });
  if (claim.buffer == nullptr) return nullptr;
  // A part may lie in this buffer too (`acc + acc`), but only between the old start and the end.
  writeParts(front, claim.at);
  return onShared(claim.buffer, claim.start, static_cast<uint32_t>(length), frontAscii && b.isAscii());
}

Ref<VmString> VmString::join(const VmString& a, const VmString& b) {
  const size_t length = size_t{a.length_} + b.length_;
  if (length >= kGrowFrom && ((a.spareBits() | b.spareBits()) & kJoinedBit)) [[unlikely]] {
    // The longer side is the one being built: a short text put in front of a long joined one
    // grows that one's buffer at its start.
    if (b.length_ > a.length_) {
      const Part front{&a, {}};
      if (Ref<VmString> s = prependGrowing(std::span<const Part>(&front, 1), a.isAscii(), b, length)) return s;
    }
    if (a.spareBits() & kJoinedBit) {
      const Part rest{&b, {}};
      if (Ref<VmString> s = joinGrowing(a, length, std::span<const Part>(&rest, 1), b.isAscii())) return s;
    }
  }
  VmString* s = allocate(length);
  if (a.length_ != 0) std::memcpy(s->units_, a.text_, a.length_ * sizeof(char16_t));
  if (b.length_ != 0) std::memcpy(s->units_ + a.length_, b.text_, b.length_ * sizeof(char16_t));
  s->finishJoined(a.isAscii() && b.isAscii());
  return Ref<VmString>(s);
}

Ref<VmString> VmString::concat(std::span<const Part> parts) {
  size_t length = 0;
  bool ascii = true;
  for (const Part& part : parts) {
    if (part.string) {
      length += part.string->length_;
      ascii = ascii && part.string->isAscii();
    } else {
      length += part.ascii.size();
    }
  }
  if (length >= kGrowFrom) [[unlikely]] {
    // As for `join`: a long joined last part longer than all before it is the text being built,
    // in front (`"\(i)\(acc)"`), and grows its buffer at its start.
    const VmString* last = parts.back().string;
    if (parts.size() > 1 && last && (last->spareBits() & kJoinedBit) && last->length_ > length - last->length_) {
      const std::span<const Part> front = parts.first(parts.size() - 1);
      if (Ref<VmString> s = prependGrowing(front, partsAreAscii(front), *last, length)) return s;
    }
    const VmString* first = parts[0].string;
    if (first && (first->spareBits() & kJoinedBit)) {
      const std::span<const Part> rest = parts.subspan(1);
      if (Ref<VmString> s = joinGrowing(*first, length, rest, partsAreAscii(rest))) return s;
    }
  }
  VmString* s = allocate(length);
  writeParts(parts, s->units_);
  s->finishJoined(ascii);
  return Ref<VmString>(s);
}

Ref<VmString> VmString::fromAscii(std::string_view ascii) {
  VmString* s = allocate(ascii.size());
  util::widenBytes(ascii.data(), s->units_, ascii.size());
  // The text is known to be ASCII: no second scan, which for a rendered output of megabytes
  // was a pass of its own.
  s->finish(true);
  return Ref<VmString>(s);
}

Ref<VmString> VmString::fromUtf8(std::string_view utf8) {
  if (asciiRun(utf8.data(), utf8.size()) == utf8.size()) return fromAscii(utf8);
  // Decoded straight into the string, its length counted first: a rendered output of megabytes
  // went through a text of its own (cleared, then written) and was copied once more.
  VmString* s = allocate(decodeUtf8(utf8, nullptr));
  decodeUtf8(utf8, s->units_);
  s->finish(false);
  return Ref<VmString>(s);
}

int32_t VmString::hash() const {
  if (spareBits() & kHashBit) return hash_;
  uint32_t h = 0;
  for (uint32_t i = 0; i < length_; ++i) h = 31 * h + text_[i];
  hash_ = static_cast<int32_t>(h);
  const_cast<VmString*>(this)->spareBits() |= kHashBit;
  return hash_;
}

bool VmString::hasNoSurrogates() const {
  const uint8_t bits = spareBits();
  if (bits & kAsciiBit) return true;
  if (bits & kSurrogatesScannedBit) return bits & kNoSurrogatesBit;
  bool none = true;
  for (uint32_t i = 0; i < length_ && none; ++i) none = text_[i] < 0xD800 || text_[i] > 0xDFFF;
  const_cast<VmString*>(this)->spareBits() |= kSurrogatesScannedBit | (none ? kNoSurrogatesBit : 0);
  return none;
}

// The table of a long text with surrogates: its number of code points and the unit offset of
// every `kIndexStride`-th code point, from code point 0.
struct VmString::CodePointTable {
  int64_t count = 0;
  std::vector<uint32_t> offsets;
};

namespace {

bool isHighUnit(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowUnit(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The number of units of the code point that starts at `i`.
uint32_t widthAt(const char16_t* units, uint32_t length, uint32_t i) {
  return isHighUnit(units[i]) && i + 1 < length && isLowUnit(units[i + 1]) ? 2 : 1;
}

// The tables live beside their strings, so that a string pays nothing for them until one is
// needed. Strings of the shared standard library may be read from several threads, hence the
// lock. The map is never destroyed: strings may still be freed while the process exits.
std::mutex tablesMutex;
std::unordered_map<const VmString*, std::unique_ptr<VmString::CodePointTable>>& tables() {
  static auto* map = new std::unordered_map<const VmString*, std::unique_ptr<VmString::CodePointTable>>();
  return *map;
}

}  // namespace

VmString::~VmString() {
  // One test for both, so that a string with neither pays no more than it did for the table.
  if (spareBits() & (kSharedBit | kTableBit)) [[unlikely]] {
    if (spareBits() & kSharedBit) {
      sharedText()->release();
    }
    if (spareBits() & kTableBit) {
      std::lock_guard lock(tablesMutex);
      tables().erase(this);
    }
  }
}

// The table of a string, or null while none was built.
static const VmString::CodePointTable* existingTable(const VmString* string) {
  std::lock_guard lock(tablesMutex);
  auto found = tables().find(string);
  return found == tables().end() ? nullptr : found->second.get();
}

const VmString::CodePointTable& VmString::table() const {
  std::lock_guard lock(tablesMutex);
  std::unique_ptr<CodePointTable>& slot = tables()[this];
  if (!slot) {
    auto table = std::make_unique<CodePointTable>();
    table->offsets.reserve(length_ / kIndexStride + 1);
    int64_t n = 0;
    for (uint32_t i = 0; i < length_; i += widthAt(text_, length_, i), ++n)
      if (n % kIndexStride == 0) table->offsets.push_back(i);
    table->count = n;
    slot = std::move(table);
    // The mark lets the destructor and the count skip the map. Only a string that stays on one
    // thread is ever freed; an immortal one (an interned name) may be read by several threads
    // at once, so it is never marked: its count walks, and it is never destroyed.
    if (!isImmortal()) const_cast<VmString*>(this)->spareBits() |= kTableBit;
  }
  return *slot;
}

// A count reads the table when there is one, and otherwise walks: a text whose length alone is
// read gets no table. Positions near the start walk too, so that a string made and read once
// there (the first character of a long text) costs no pass over the whole text.
int64_t VmString::codePointCount() const {
  if (hasNoSurrogates()) return length_;
  if (spareBits() & kTableBit)
    if (const CodePointTable* t = existingTable(this)) return t->count;
  int64_t n = 0;
  for (uint32_t i = 0; i < length_; i += widthAt(text_, length_, i)) ++n;
  return n;
}

int32_t VmString::offsetOfCodePoint(int64_t n) const {
  if (n < 0) return -1;
  if (hasNoSurrogates()) return static_cast<uint64_t>(n) <= length_ ? static_cast<int32_t>(n) : -1;
  uint32_t i = 0;
  int64_t steps = n;
  if (length_ >= kIndexedLength && n >= kIndexedLength) {
    const CodePointTable& t = table();
    if (n > t.count) return -1;
    if (n == t.count) return static_cast<int32_t>(length_);
    i = t.offsets[static_cast<size_t>(n / kIndexStride)];
    steps = n % kIndexStride;
  }
  for (; steps > 0; --steps) {
    if (i >= length_) return -1;
    i += widthAt(text_, length_, i);
  }
  return static_cast<int32_t>(i);
}

int64_t VmString::codePointsBefore(uint32_t end) const {
  end = std::min(end, length_);
  if (hasNoSurrogates()) return end;
  uint32_t i = 0;
  int64_t n = 0;
  if (length_ >= kIndexedLength && end >= kIndexedLength) {
    const std::vector<uint32_t>& offsets = table().offsets;
    // The last sampled code point that starts at or before `end`.
    size_t k = static_cast<size_t>(std::upper_bound(offsets.begin(), offsets.end(), end) - offsets.begin()) - 1;
    i = offsets[k];
    n = static_cast<int64_t>(k) * kIndexStride;
  }
  for (; i < end; i += widthAt(text_, length_, i)) ++n;
  return n;
}

std::string VmString::toUtf8() const {
  std::string out;
  appendUtf8(out);
  return out;
}

void VmString::appendUtf8(std::string& out) const {
  if (isAscii()) {
    size_t at = out.size();
    out.resize(at + length_);
    util::narrowUnits(text_, out.data() + at, length_);
    return;
  }
  appendUtf16AsUtf8(out, view());
}

std::u16string utf8ToUtf16(std::string_view in) {
  std::u16string out;
  out.reserve(in.size());
  size_t i = 0, n = in.size();
  while (i < n) {
    // Runs of ASCII (nearly all of a source text) are widened in bulk, not unit by unit.
    size_t run = i + asciiRun(in.data() + i, n - i);
    if (run > i) {
      size_t at = out.size();
      out.resize(at + (run - i));
      util::widenBytes(in.data() + i, out.data() + at, run - i);
      i = run;
      if (i == n) break;
    }
    // A well-formed sequence decodes to its character; anything else becomes one U+FFFD per
    // maximal subpart, as when a file is read as text.
    const util::Utf8Prefix sequence = util::utf8Prefix(in, i);
    if (!sequence.complete) {
      out.push_back(0xFFFD);
      i += sequence.length;
      continue;
    }
    const size_t len = sequence.length;
    auto c = static_cast<unsigned char>(in[i]);
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(in[i + k]) & 0x3F);
    i += len;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

void appendUtf16AsUtf8(std::string& out, std::u16string_view in) {
  out.reserve(out.size() + in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    // ASCII runs are narrowed in bulk.
    if (size_t run = asciiRun(in.data() + i, in.size() - i); run > 0) {
      size_t at = out.size();
      out.resize(at + run);
      util::narrowUnits(in.data() + i, out.data() + at, run);
      i += run;
      if (i == in.size()) break;
    }
    char32_t c = in[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (in[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      out.push_back('?');  // an unpaired surrogate has no UTF-8 form
      continue;
    }
    if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
}

std::string utf16ToUtf8(std::u16string_view units) {
  std::string out;
  appendUtf16AsUtf8(out, units);
  return out;
}

}  // namespace vyl::core::runtime
