// The character escapers: the copying algorithm and the array and JSON tables.
#include "core/util/char_escaper.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "core/util/host_errors.h"

#include "core/util/utf8_append.h"
#include "core/util/ascii_block.h"
#include "core/util/text_sink.h"

namespace vyl::core::util {
namespace {

// Turns UTF-16 text into escaped output by asking a table, unit by unit, whether to copy, replace
// or reject. Units below 0x100 are answered from arrays filled through setLow and setLowRejected,
// higher ones by the subclass's lookupHigh within the range it declared. The UTF-16 path returns
// the input itself when nothing changes; the UTF-8 paths all run through one template that writes
// to a string or a sink. Subclasses must fill their tables while being constructed, since the
// copying loops read them without further setup.
constexpr char kHex[] = "0123456789abcdef";

// Writes the two, three or four byte form and returns the position after it. There is no one-byte
// form, so callers handle units below 0x80 themselves; the caller also makes the room. U+00E9
// gives C3 A9.
char* putUtf8(char* d, char32_t c) {
  if (c < 0x800) {
    d[0] = static_cast<char>(0xC0 | (c >> 6));
    d[1] = static_cast<char>(0x80 | (c & 0x3F));
    return d + 2;
  }
  if (c < 0x10000) {
    d[0] = static_cast<char>(0xE0 | (c >> 12));
    d[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    d[2] = static_cast<char>(0x80 | (c & 0x3F));
    return d + 3;
  }
  d[0] = static_cast<char>(0xF0 | (c >> 18));
  d[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  d[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  d[3] = static_cast<char>(0x80 | (c & 0x3F));
  return d + 4;
}

// One byte becomes one unit. The cast through unsigned char keeps bytes above 0x7F from being
// sign-extended into 0xFFxx.
void appendReplacement16(std::u16string& out, std::string_view r) {
  for (char ch : r) out.push_back(static_cast<unsigned char>(ch));
}

}  // namespace

void appendUnicodeEscape(std::string& out, char16_t c) {
  char b[6] = {'\\', 'u', kHex[(c >> 12) & 0xF], kHex[(c >> 8) & 0xF], kHex[(c >> 4) & 0xF], kHex[c & 0xF]};
  out.append(b, 6);
}

// The result has exactly six characters and no terminator, so it must be copied by size. 0xD83D
// gives {D83D}, in upper case unlike the other escapes here.
std::array<char, 6> bracedUnit(char16_t c) {
  constexpr char kUpperHex[] = "0123456789ABCDEF";
  return {'{', kUpperHex[c >> 12], kUpperHex[(c >> 8) & 15], kUpperHex[(c >> 4) & 15], kUpperHex[c & 15], '}'};
}

// The unit indexes the low tables directly, so it must be below 0x100. A later call for the same
// unit overwrites the earlier replacement.
void AbstractCharEscaper::setLow(char16_t c, std::string_view replacement) {
  low_[c] = replacement;
  lowAction_[c] = Action::Replace;
  noteSpecial(c);
}

void AbstractCharEscaper::setLowRejected(char16_t c) {
  lowAction_[c] = Action::Reject;
  noteSpecial(c);
}

// Lists the printable ASCII units that the block copy must stop at. The list and the action table
// have to agree, or a block would copy a unit that needs escaping.
void AbstractCharEscaper::noteSpecial(char16_t c) {
  if (c < 0x20 || c > 0x7E) return;  // the bulk test sends these to the unit path anyway
  // A unit set twice is counted once, so that repeats do not use up the slots.
  for (size_t k = 0; k < specialCount_ && k < specials_.size(); ++k)
    if (specials_[k] == c) return;
  if (specialCount_ < specials_.size()) specials_[specialCount_] = c;
  ++specialCount_;  // beyond the array's size the bulk test is off
}

// Callers rely on this not returning: escapeInto does not step past the rejected unit, so it would
// meet the same one again.
void AbstractCharEscaper::reject(char16_t c) const {
  throw IllegalStateError("escaper rejects a character but defines no error for it");
}

AbstractCharEscaper::Lookup AbstractCharEscaper::lookup(char16_t c) const {
  if (c < 0x100) return {lowAction_[c], low_[c]};
  // Both ends of the high range are included. Units outside it skip the lookupHigh call and are
  // copied.
  if (c >= highFrom_ && c <= highTo_) return lookupHigh(c);
  return {};
}

// Judges one unit by itself, so surrogate pairing plays no part. An empty replacement, which drops
// the unit, differs from nullopt, which means copy it.
std::optional<std::string_view> AbstractCharEscaper::findReplacement(char16_t c) const {
  Lookup l = lookup(c);
  if (l.action == Action::Reject) reject(c);
  if (l.action == Action::Replace) return l.replacement;
  return std::nullopt;
}

// A high surrogate needs a low one right after it, a low one needs a high one right before it. In
// high, high, low the first unit is unpaired and the other two form the pair.
bool AbstractCharEscaper::isUnpairedAt(std::u16string_view text, size_t i) const {
  char16_t c = text[i];
  if (isHighSurrogate(c)) return !(i + 1 < text.size() && isLowSurrogate(text[i + 1]));
  if (isLowSurrogate(c)) return !(i > 0 && isHighSurrogate(text[i - 1]));
  return false;
}

// The result views either the input or storage, so both must outlive it. The input must not itself
// view storage, which is cleared before the rest of the text is read.
std::u16string_view AbstractCharEscaper::escape(std::u16string_view text, std::u16string& storage) const {
  size_t n = text.size(), first = 0;
  // Looks for the first unit that needs work. Text without one is returned untouched, with no
  // allocation and storage left as it was.
  for (; first < n; ++first) {
    char16_t c = text[first];
    if (lookup(c).action != Action::Copy) break;
    if ((escapesUnpairedSurrogates_ || rejectsUnpairedSurrogates_) && isSurrogate(c) && isUnpairedAt(text, first))
      break;
  }
  if (first == n) return text;
  storage.clear();
  storage.reserve(2 * n);
  storage.append(text.substr(0, first));
  std::string scratch;
  for (size_t i = first; i < n; ++i) {
    char16_t c = text[i];
    Lookup l = lookup(c);
    if (l.action == Action::Reject) reject(c);
    if (l.action == Action::Replace) {
      appendReplacement16(storage, l.replacement);
    } else if (rejectsUnpairedSurrogates_ && isSurrogate(c) && isUnpairedAt(text, i)) {
      reject(c);
    } else if (escapesUnpairedSurrogates_ && isSurrogate(c) && isUnpairedAt(text, i)) {
      char e[8];
      // The eight bytes of e cover the longer, braced form; the returned length tells which form
      // was written.
      scratch.assign(e, writeUnpairedEscape(e, c));
      appendReplacement16(storage, scratch);
    } else {
      storage.push_back(c);
    }
  }
  return storage;
}

namespace {

// Where the escaper writes. Into a string: through a buffer on the stack that is appended
// whenever it fills, so the string grows by whole pieces and is never written one byte per
// call. Into a sink: straight into the sink's own window.
class StringDest {
 public:
  explicit StringDest(std::string& out) : out_(out) {}
  void spill() {
    out_.append(buf_, size_t(d - buf_));
    d = buf_;
  }
  // Must be called before the object goes away, since there is no destructor to flush the bytes
  // still in the buffer.
  void finish() { spill(); }
  void appendLarge(std::string_view s) {
    // The buffered bytes come earlier in the text, so they go out before the large piece.
    spill();
    out_.append(s);
  }

 private:
  std::string& out_;
  char buf_[512];

 public:
  char* d = buf_;
  char* const end = buf_ + sizeof buf_;
};

class SinkDest {
 public:
  // The limit is read once, while the cursor is read again after each drain or append. This relies
  // on the sink keeping its window's end in place.
  explicit SinkDest(TextSink& sink) : sink_(sink), d(sink.cursor()), end(sink.limit()) {}
  void spill() {
    sink_.commit(d);
    sink_.drain();
    d = sink_.cursor();
  }
  void finish() { sink_.commit(d); }
  void appendLarge(std::string_view s) {
    sink_.commit(d);
    sink_.append(s);
    d = sink_.cursor();
  }

 private:
  TextSink& sink_;

 public:
  char* d;
  char* const end;
};

}  // namespace

// A start past the end is clamped, so the whole text is copied unescaped. With a pair at units 3
// and 4, a start of 4 moves back to 3 and the pair goes through the escaper whole.
std::string& AbstractCharEscaper::doEscape(std::u16string_view text, size_t start, std::string& out) const {
  size_t n = text.size();
  if (start > n) start = n;
  // The units before `start` are copied as they are; a pair is not split at the boundary.
  if (start > 0 && start < n && isHighSurrogate(text[start - 1]) && isLowSurrogate(text[start])) --start;
  if (start > 0) appendUtf8(out, text.substr(0, start));
  StringDest dest(out);
  escapeInto<false>(text, start, dest, 0);
  return out;
}

std::string& AbstractCharEscaper::appendQuoted(std::u16string_view text, char quote, std::string& out) const {
  StringDest dest(out);
  escapeInto<false>(text, 0, dest, quote);
  return out;
}

void AbstractCharEscaper::appendQuoted(std::u16string_view text, char quote, TextSink& out) const {
  SinkDest dest(out);
  escapeInto<false>(text, 0, dest, quote);
}

// Returns the index of the unit it stopped at, or npos when the whole text was written. After a
// stop the opening quote and the escaped prefix are in the output but the closing quote is not, so
// the caller has to continue from there.
size_t AbstractCharEscaper::appendQuotedUntil(std::u16string_view text, char quote, int stopUnit,
                                              std::string& out) const {
  StringDest dest(out);
  return escapeInto<true>(text, 0, dest, quote, stopUnit);
}

size_t AbstractCharEscaper::appendQuotedUntil(std::u16string_view text, char quote, int stopUnit,
                                              TextSink& out) const {
  SinkDest dest(out);
  return escapeInto<true>(text, 0, dest, quote, stopUnit);
}

template <bool kStops, class Dest>
size_t AbstractCharEscaper::escapeInto(std::u16string_view text, size_t i, Dest& dest, char quote,
                                       int stopUnit) const {
  // Must not exceed StringDest's buffer: room() spills once and does not check again, so a larger
  // request would overrun it.
  constexpr size_t kBuffer = 512;  // longer replacements are appended on their own
  char*& d = dest.d;
  char* const end = dest.end;
  auto room = [&](size_t k) {
    if (size_t(end - d) < k) dest.spill();
  };
  room(8);
  if (quote) *d++ = quote;
  const char16_t* s = text.data();
  const Action* actions = lowAction_.data();
  size_t n = text.size();
  // With more specials than a block can test, units go through the action table one by one and the
  // block is left unused.
  bool bulk = specialCount_ <= AsciiBlock::kMaxSpecials;
  AsciiBlock block(specials_.data(), bulk ? specialCount_ : 0);
  while (i < n) {
    if (bulk) {
      while (i + AsciiBlock::kWidth <= n) {
        // Room for a full block is made first, because how many of its units are plain is known
        // only after the copy.
        room(AsciiBlock::kWidth);
        size_t plain = block.copyPrefix(s + i, d);
        d += plain;
        i += plain;
        // A short count means the next unit is not plain, so the unit path below must deal with it
        // before blocks resume.
        if (plain < AsciiBlock::kWidth) break;
      }
      // Most rendered strings are short: their last units take one padded block, not a loop.
      if (i < n && n - i < AsciiBlock::kWidth) {
        room(AsciiBlock::kWidth);
        size_t plain = block.copyTail(s + i, n - i, d);
        d += plain;
        i += plain;
      }
      if (i == n) break;
    }
    room(6);  // the longest form of one unit, a replacement aside
    // Plain ASCII unit by unit: short texts and the tails that the blocks leave.
    while (i < n && s[i] < 0x80 && actions[s[i]] == Action::Copy && d < end) *d++ = static_cast<char>(s[i++]);
    if (i == n) break;
    room(6);
    char16_t c = s[i];
    // The loop above also ends when the buffer is full. The unit is then still plain, and with
    // room made again the outer loop can go on with it.
    if (c < 0x80 && actions[c] == Action::Copy) continue;
    Lookup l = lookup(c);
    // Fires only for a unit that has a replacement, as plain units are copied before this point. A
    // stopUnit outside 0 to 0xFFFF matches nothing.
    if (kStops && l.action == Action::Replace && c == stopUnit) {
      dest.finish();
      return i;
    }
    if (l.action == Action::Replace) {
      if (l.replacement.size() > kBuffer) {
        dest.appendLarge(l.replacement);
      } else {
        room(l.replacement.size());
        std::memcpy(d, l.replacement.data(), l.replacement.size());
        d += l.replacement.size();
      }
      ++i;
    } else if (l.action == Action::Reject) {
      // Delivers what was written so far before the exception leaves, so the output then holds the
      // text up to the rejected unit.
      dest.finish();
      reject(c);
    } else if (c < 0x80) {
      *d++ = static_cast<char>(c);
      ++i;
    } else if (!isSurrogate(c)) {
      d = putUtf8(d, c);
      ++i;
    } else if (isHighSurrogate(c) && i + 1 < n && isLowSurrogate(s[i + 1])) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written as F0 9F 98 80.
      d = putUtf8(d, 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00));
      i += 2;
    } else if (kStops) {
      // When stopping is enabled this comes ahead of the escape and reject settings, so an
      // unpaired surrogate is handed back to the caller by index.
      dest.finish();
      return i;
    } else if (escapesUnpairedSurrogates_) {
      // The braced escape takes eight bytes, more than the six reserved above.
      room(8);
      d += writeUnpairedEscape(d, c);
      ++i;
    } else if (rejectsUnpairedSurrogates_) {
      dest.finish();
      reject(c);
    } else {
      *d++ = '?';  // an unpaired surrogate has no UTF-8 form
      ++i;
    }
  }
  if (quote) {
    room(1);
    *d++ = quote;
  }
  dest.finish();
  return std::u16string_view::npos;
}

// ArrayCharEscaper

ArrayCharEscaper::Builder& ArrayCharEscaper::Builder::add(char16_t c, std::string replacement) {
  entries_.emplace_back(c, std::move(replacement));
  return *this;
}

// Returns the number of bytes written, six or eight; the caller must provide space for eight.
size_t AbstractCharEscaper::writeUnpairedEscape(char* d, char16_t c) const {
  if (!bracesUnpairedEscapes_) {
    const char e[6] = {'\\', 'u', kHex[c >> 12], kHex[(c >> 8) & 15], kHex[(c >> 4) & 15], kHex[c & 15]};
    std::memcpy(d, e, 6);
    return 6;
  }
  d[0] = '\\';
  d[1] = 'u';
  const std::array<char, 6> unit = bracedUnit(c);
  std::memcpy(d + 2, unit.data(), unit.size());
  return 8;
}

ArrayCharEscaper::Builder& ArrayCharEscaper::Builder::escapeUnpairedSurrogatesInBraces() {
  bracedUnpaired_ = true;
  return *this;
}

ArrayCharEscaper ArrayCharEscaper::Builder::build() const {
  if (entries_.empty()) throw IllegalArgumentError("an ArrayCharEscaper needs at least one replacement");
  char16_t lo = 0xFFFF, hi = 0;
  for (const auto& [c, r] : entries_) {
    lo = std::min(lo, c);
    hi = std::max(hi, c);
  }
  // One slot for each unit from lowest to highest, so far-apart entries cost a large table.
  // Entries for 0x22 and 0x27 give six slots, with the four between left empty and copied as they
  // are.
  std::vector<std::optional<std::string>> table(size_t(hi - lo) + 1);
  // For a unit added twice the last entry wins.
  for (const auto& [c, r] : entries_) table[c - lo] = r;
  ArrayCharEscaper escaper(lo, std::move(table));
  escaper.escapesUnpairedSurrogates_ = escaper.bracesUnpairedEscapes_ = bracedUnpaired_;
  return escaper;
}

ArrayCharEscaper::ArrayCharEscaper(char16_t lowest, std::vector<std::optional<std::string>> replacements)
    : replacements_(std::move(replacements)), lowest_(lowest) {
  // A range starting at 0xFFF0 may hold 16 replacements; a 17th would lie past 0xFFFF.
  if (size_t(lowest_) + replacements_.size() > 0x10000)
    throw IllegalArgumentError("ArrayCharEscaper range exceeds the UTF-16 code units");
  fillTable();
}

// The base part starts out fresh, so its settings are carried over by hand and its tables rebuilt
// from the strings this object now owns.
ArrayCharEscaper::ArrayCharEscaper(ArrayCharEscaper&& other)
    : replacements_(std::move(other.replacements_)), lowest_(other.lowest_) {
  escapesUnpairedSurrogates_ = other.escapesUnpairedSurrogates_;
  bracesUnpairedEscapes_ = other.bracesUnpairedEscapes_;
  fillTable();
}

// Splits the range at 0x100. Starting at 0xF0 with 32 slots, the first 16 go into the low table
// and 0x100 to 0x10F become the high range.
void ArrayCharEscaper::fillTable() {
  for (size_t k = 0; k < replacements_.size(); ++k) {
    size_t c = lowest_ + k;
    if (c < 0x100 && replacements_[k]) setLow(static_cast<char16_t>(c), *replacements_[k]);
  }
  size_t last = size_t(lowest_) + replacements_.size();  // one past the range
  if (last > 0x100) setHighRange(static_cast<char16_t>(std::max<size_t>(lowest_, 0x100)), static_cast<char16_t>(last - 1));
}

AbstractCharEscaper::Lookup ArrayCharEscaper::lookupHigh(char16_t c) const {
  if (c < lowest_ || size_t(c - lowest_) >= replacements_.size()) return {};
  const auto& r = replacements_[c - lowest_];
  if (!r) return {};
  return {Action::Replace, *r};
}

// JsonEscaper

namespace {

// "\u00xx" for the controls that have no short escape; one shared table of 93 slots.
struct JsonTable {
  // The control slots view unicodeEscapes in the same object, so a copied table would still point
  // into the original.
  std::array<std::string_view, JsonEscaper::kTableSize> slots{};
  char unicodeEscapes[32][7]{};

  JsonTable() {
    for (int c = 0; c < 0x20; ++c) {
      char* e = unicodeEscapes[c];
      e[0] = '\\', e[1] = 'u', e[2] = '0', e[3] = '0', e[4] = kHex[c >> 4], e[5] = kHex[c & 0xF];
      slots[c] = std::string_view(e, 6);
    }
    // These follow the loop because they overwrite the long forms it stored for the same controls.
    slots[0x08] = "\\b";
    slots[0x09] = "\\t";
    slots[0x0A] = "\\n";
    slots[0x0C] = "\\f";
    slots[0x0D] = "\\r";
    slots[0x22] = "\\\"";
    slots[0x5C] = "\\\\";
  }
};

const JsonTable& jsonTable() {
  static const JsonTable table;
  return table;
}

}  // namespace

JsonEscaper::JsonEscaper() {
  const JsonTable& t = jsonTable();
  for (size_t c = 0; c < kTableSize; ++c) {
    // Here an empty slot means no escape, unlike in ArrayCharEscaper, where an empty replacement
    // removes the unit.
    if (!t.slots[c].empty()) setLow(static_cast<char16_t>(c), t.slots[c]);
  }
  // The two separators lie above the low table, so lookup reaches them through lookupHigh.
  setHighRange(0x2028, 0x2029);
  escapesUnpairedSurrogates_ = true;
}

AbstractCharEscaper::Lookup JsonEscaper::lookupHigh(char16_t c) const {
  if (c == 0x2028) return {Action::Replace, "\\u2028"};
  if (c == 0x2029) return {Action::Replace, "\\u2029"};
  return {};
}

}  // namespace vyl::core::util
