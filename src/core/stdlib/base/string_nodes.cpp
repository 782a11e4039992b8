// The members of `String` that do not search for patterns: indexing, slicing, padding, trimming,
// case conversion, parsing, encodings and digests.
#include "core/util/decimal_int.h"
#include "core/stdlib/base/string_nodes.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/rbbi.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>
#include <memory>
#include <new>

#include "core/runtime/cancellation.h"
#include "core/runtime/utf8_encoding.h"
#include "core/runtime/vm_bytes.h"
#include "core/runtime/vm_list.h"
#include "core/runtime/vm_utils.h"
#include "core/stdlib/base/code_points.h"
#include "core/stdlib/base/string_support.h"
#include "core/util/ascii_units.h"
#include "core/util/byte_array_utils.h"
#include "core/util/checked_math.h"
#include "core/util/float_parse.h"
#include "core/util/string_utils.h"

namespace vyl::core::stdlib::base::string_members {

namespace cp = code_points;
using runtime::MessageArgument;
using runtime::VmBytes;
using runtime::VmString;

namespace {

std::u16string_view textOf(ExternalMemberNode& node, const Value& receiver) {
  if (!receiver.isString()) node.unsupported(receiver);
  return receiver.asString()->view();
}

// The string of one code point (or a lone surrogate) of a text. An ASCII character is one of
// 128 immortal strings made once, so that cutting a text into characters (`chars`, a character
// passed to a predicate) allocates nothing for the ASCII ones.
Value character(std::u16string_view c) {
  if (c.size() != 1 || c[0] >= 0x80) return makeString(c);
  static VmString* const* const ascii = [] {
    static VmString* made[0x80];
    for (char16_t unit = 0; unit < 0x80; ++unit) {
      VmString* s = VmString::create(std::u16string_view(&unit, 1)).release();
      s->makeImmortal();
      // Every thread may read these, so what a string otherwise works out on its first use is
      // worked out before they are published.
      s->hash();
      made[unit] = s;
    }
    return made;
  }();
  return Value::ofString(ascii[c[0]]);
}

Value cut(const Value& receiver, size_t from, size_t to) {
  std::u16string_view s = receiver.asString()->view();
  if (from == 0 && to == s.size()) return receiver;
  return makeString(s.substr(from, to - from));
}

std::string utf8Of(std::u16string_view s) { return runtime::utf16ToUtf8(s); }

// Every "_" after the first character goes, unless the text starts with one or one follows "E",
// "e" or "." (judged before removal): then the text stays as it is and fails to parse.
std::u16string removeUnderlines(std::u16string_view s) {
  if (s.empty() || s[0] == u'_') return std::u16string(s);
  auto special = [](char16_t c) { return c == u'E' || c == u'e' || c == u'.'; };
  std::u16string out(1, s[0]);
  bool previousSpecial = special(s[0]);
  for (size_t i = 1; i < s.size(); ++i) {
    char16_t c = s[i];
    if (c == u'_') {
      if (previousSpecial) return std::u16string(s);
      previousSpecial = false;
      continue;
    }
    out += c;
    previousSpecial = special(c);
  }
  return out;
}

// `parse` of the text with its underlines removed; a text without one is read in place.
template <class Parse>
auto withoutUnderlines(std::u16string_view s, Parse parse) {
  if (s.find(u'_') == std::u16string_view::npos) return parse(s);
  const std::u16string removed = removeUnderlines(s);
  return parse(std::u16string_view(removed));
}

std::optional<int64_t> parseInt(std::u16string_view s) {
  return withoutUnderlines(s, [](std::u16string_view t) { return util::parseDecimalInt(t); });
}
std::optional<double> parseFloat(std::u16string_view s) {
  return withoutUnderlines(s, [](std::u16string_view t) { return util::parseFloat(t); });
}

[[noreturn]] void cannotParse(ExternalMemberNode& node, const Value& receiver, const char* type) {
  throw node.exceptionBuilder().evalError("cannotParseStringAs", {type}).withProgramValue("String", receiver).build();
}

bool equalsIgnoreCase(std::u16string_view s, std::u16string_view word) {
  if (s.size() != word.size()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    UChar32 a = s[i], b = word[i];
    if (a == b) continue;
    UChar32 ua = u_toupper(a), ub = u_toupper(b);
    if (ua != ub && u_tolower(ua) != u_tolower(ub)) return false;
  }
  return true;
}

std::optional<bool> parseBoolean(std::u16string_view s) {
  if (equalsIgnoreCase(s, u"true")) return true;
  if (equalsIgnoreCase(s, u"false")) return false;
  return std::nullopt;
}

icu::UnicodeString aliasOf(std::u16string_view s) {
  return icu::UnicodeString(false, s.data(), static_cast<int32_t>(s.size()));
}
runtime::VmException stringTooLarge() {
  return runtime::VmExceptionBuilder().adhocEvalError(runtime::VmString::kTooLongMessage).build();
}

// The engine reports a result that memory could not hold by a bogus string, whose text reads as
// empty; that is the error of a string too large, not an empty result.
Value fromIcu(const icu::UnicodeString& u) {
  if (u.isBogus()) throw stringTooLarge();
  return makeString(std::u16string_view(u.getBuffer(), static_cast<size_t>(u.length())));
}

// Builds a string of exactly `units` code units, which `fill(out)` writes into the string itself;
// a length that no string can have, or that memory cannot hold, is an error rather than a crash.
template <class Fill>
Value buildString(size_t units, Fill fill) {
  // Refused before anything is allocated: no string is longer than 2147483647 units.
  if (units > runtime::VmString::kMaxLength) throw stringTooLarge();
  try {
    return Value::ofString(runtime::VmString::build(units, fill));
  } catch (const std::bad_alloc&) {
    throw stringTooLarge();
  }
}

// Writes `count` copies of `piece` at `out` and returns the end. After the first copy each step
// copies all that is written so far, so a long run costs a few large copies; the evaluation's
// cancellation is noticed between them.
char16_t* putCopies(char16_t* out, std::u16string_view piece, size_t count) {
  if (count == 0 || piece.empty()) return out;
  char16_t* start = out;
  out = putUnits(out, piece);
  const size_t total = piece.size() * count;
  size_t written = piece.size();
  while (written < total) {
    runtime::Cancellation::check();
    const size_t n = std::min(written, total - written);
    std::memcpy(start + written, start, n * sizeof(char16_t));
    written += n;
  }
  return start + total;
}

Value pad(M2& node, const Value& r, const Value& w, const Value& c, bool atStart) {
  if (!r.isString() || !w.isInt() || !c.isString()) node.fallback(r, w, c);
  std::u16string_view s = r.asString()->view();
  int64_t n = r.asString()->codePointCount();
  int64_t width = w.asInt();
  if (width <= n) return r;
  int32_t narrowed = util::VmSafeMath::toInt32(width);
  std::u16string_view padding = c.asString()->view();
  size_t copies = static_cast<size_t>(narrowed - n);
  // The width counts code points: a pad character or receiver outside the BMP takes two units.
  return buildString(s.size() + copies * padding.size(), [&](char16_t* out) {
    if (!atStart) out = putUnits(out, s);
    out = putCopies(out, padding, copies);
    if (atStart) putUnits(out, s);
  });
}

// An index outside `lower`..length (both inclusive, in code points), with the receiver shown.
[[noreturn]] void charIndexOutOfRange(ExternalMemberNode& node, const Value& receiver, int64_t index, int64_t lower) {
  throw node.exceptionBuilder()
      .evalError("charIndexOutOfRange", {MessageArgument::ofInt(index), MessageArgument::ofInt(lower),
                                         MessageArgument::ofInt(receiver.asString()->codePointCount())})
      .withProgramValue("String", receiver)
      .build();
}


}  // namespace

// ---- indexing

Value length(P& node, const Value& r) {
  textOf(node, r);
  return Value::ofInt(r.asString()->codePointCount());
}
Value lastIndex(P& node, const Value& r) {
  textOf(node, r);
  return Value::ofInt(r.asString()->codePointCount() - 1);
}
Value isEmpty(P& node, const Value& r) { return Value::ofBoolean(textOf(node, r).empty()); }
Value isNotEmpty(P& node, const Value& r) { return Value::ofBoolean(!textOf(node, r).empty()); }

Value getOrNull(M1& node, const Value& r, const Value& index) {
  if (!r.isString() || !index.isInt()) node.fallback(r, index);
  std::u16string_view s = r.asString()->view();
  int32_t o = cp::forward(*r.asString(), index.asInt(), 0);
  if (o < 0 || static_cast<size_t>(o) == s.size()) return Value::null();
  return character(s.substr(static_cast<size_t>(o), static_cast<size_t>(cp::widthAt(s, static_cast<size_t>(o)))));
}

Value chars(P& node, const Value& r) {
  std::u16string_view s = textOf(node, r);
  if (s.empty()) return Value::ofHeap(runtime::VmList::empty());
  runtime::VmList::Builder builder;
  for (size_t i = 0; i < s.size();) {
    size_t w = static_cast<size_t>(cp::widthAt(s, i));
    builder.add(character(s.substr(i, w)));
    i += w;
  }
  return Value::of(builder.buildList());
}

Value codePoints(P& node, const Value& r) {
  std::u16string_view s = textOf(node, r);
  if (s.empty()) return Value::ofHeap(runtime::VmList::empty());
  runtime::VmList::Builder builder;
  for (size_t i = 0; i < s.size();) {
    int32_t w = cp::widthAt(s, i);
    int64_t value = w == 2 ? 0x10000 + (int64_t{s[i]} - 0xD800) * 0x400 + (int64_t{s[i + 1]} - 0xDC00) : s[i];
    builder.add(Value::ofInt(value));
    i += static_cast<size_t>(w);
  }
  return Value::of(builder.buildList());
}

// ---- slicing by index

namespace {
Value substringOf(M2& node, const Value& r, const Value& startV, const Value& endV, bool orNull) {
  if (!r.isString() || !startV.isInt() || !endV.isInt()) node.fallback(r, startV, endV);
  int64_t start = startV.asInt(), end = endV.asInt();
  auto outOfRange = [&](int64_t index, int64_t lower) -> Value {
    if (orNull) return Value::null();
    charIndexOutOfRange(node, r, index, lower);
  };
  int32_t a = cp::forward(*r.asString(), start, 0);
  if (a < 0) return outOfRange(start, 0);
  // The difference wraps like the platform's 64-bit arithmetic: an end below the start gives a
  // negative count or one far past the end, both out of range.
  int64_t span = static_cast<int64_t>(static_cast<uint64_t>(end) - static_cast<uint64_t>(start));
  int32_t b = end < start ? -1 : cp::forward(*r.asString(), span, a);
  if (b < a) return outOfRange(end, start);
  return cut(r, static_cast<size_t>(a), static_cast<size_t>(b));
}

int64_t countOf(M1& node, const Value& r, const Value& n) {
  if (!r.isString() || !n.isInt()) node.fallback(r, n);
  runtime::VmUtils::checkPositive(n.asInt());
  return n.asInt();
}
}  // namespace

Value substring(M2& node, const Value& r, const Value& a, const Value& b) { return substringOf(node, r, a, b, false); }
Value substringOrNull(M2& node, const Value& r, const Value& a, const Value& b) {
  return substringOf(node, r, a, b, true);
}

Value take(M1& node, const Value& r, const Value& n) {
  int64_t count = countOf(node, r, n);
  int32_t o = cp::forward(*r.asString(), count, 0);
  return o < 0 ? r : cut(r, 0, static_cast<size_t>(o));
}
Value takeLast(M1& node, const Value& r, const Value& n) {
  int64_t count = countOf(node, r, n);
  std::u16string_view s = r.asString()->view();
  int32_t o = cp::backward(*r.asString(), count);
  return o < 0 ? r : cut(r, static_cast<size_t>(o), s.size());
}
Value drop(M1& node, const Value& r, const Value& n) {
  int64_t count = countOf(node, r, n);
  std::u16string_view s = r.asString()->view();
  int32_t o = cp::forward(*r.asString(), count, 0);
  return o < 0 ? makeString(u"") : cut(r, static_cast<size_t>(o), s.size());
}
Value dropLast(M1& node, const Value& r, const Value& n) {
  int64_t count = countOf(node, r, n);
  int32_t o = cp::backward(*r.asString(), count);
  return o < 0 ? makeString(u"") : cut(r, 0, static_cast<size_t>(o));
}

// ---- slicing by predicate

namespace {
// The predicate is called once per code point reached, in walk order, up to the first false.
size_t forwardStop(M1F& node, const Value& r, const Value& p) {
  auto* predicate = p.dyn<runtime::VmFunction>();
  if (!r.isString() || !predicate) node.fallback(r, p);
  std::u16string_view s = r.asString()->view();
  size_t i = 0;
  while (i < s.size()) {
    size_t w = static_cast<size_t>(cp::widthAt(s, i));
    if (!node.inner1()->executeBoolean(predicate, character(s.substr(i, w)))) break;
    i += w;
  }
  return i;
}
size_t backwardStop(M1F& node, const Value& r, const Value& p) {
  auto* predicate = p.dyn<runtime::VmFunction>();
  if (!r.isString() || !predicate) node.fallback(r, p);
  std::u16string_view s = r.asString()->view();
  size_t i = s.size();
  while (i > 0) {
    size_t w = static_cast<size_t>(cp::widthBefore(s, i));
    if (!node.inner1()->executeBoolean(predicate, character(s.substr(i - w, w)))) break;
    i -= w;
  }
  return i;
}
}  // namespace

Value takeWhile(M1F& node, const Value& r, const Value& p) { return cut(r, 0, forwardStop(node, r, p)); }
Value dropWhile(M1F& node, const Value& r, const Value& p) {
  size_t i = forwardStop(node, r, p);
  return cut(r, i, r.asString()->length());
}
Value takeLastWhile(M1F& node, const Value& r, const Value& p) {
  size_t i = backwardStop(node, r, p);
  return cut(r, i, r.asString()->length());
}
Value dropLastWhile(M1F& node, const Value& r, const Value& p) { return cut(r, 0, backwardStop(node, r, p)); }

// ---- padding, range replacement, repetition, reversal

Value padStart(M2& node, const Value& r, const Value& w, const Value& c) { return pad(node, r, w, c, true); }
Value padEnd(M2& node, const Value& r, const Value& w, const Value& c) { return pad(node, r, w, c, false); }

Value replaceRange(M3& node, const Value& r, const Value& startV, const Value& endV, const Value& replacement) {
  if (!r.isString() || !startV.isInt() || !endV.isInt() || !replacement.isString())
    node.fallback(r, startV, endV, replacement);
  std::u16string_view s = r.asString()->view();
  int64_t start = startV.asInt(), end = endV.asInt();
  int32_t cs = cp::forward(*r.asString(), start, 0);
  if (cs < 0) charIndexOutOfRange(node, r, start, 0);
  int32_t ce = end < start ? -1 : cp::forward(*r.asString(), end - start, cs);
  if (ce < cs) charIndexOutOfRange(node, r, end, start);
  std::u16string_view rep = replacement.asString()->view();
  return buildString(s.size() - static_cast<size_t>(ce - cs) + rep.size(), [&](char16_t* out) {
    putUnits(putUnits(putUnits(out, s.substr(0, static_cast<size_t>(cs))), rep), s.substr(static_cast<size_t>(ce)));
  });
}

Value repeat(M1& node, const Value& r, const Value& countV) {
  if (!r.isString() || !countV.isInt()) node.fallback(r, countV);
  std::u16string_view s = r.asString()->view();
  int64_t count = countV.asInt();
  int64_t units = 0;
  if (!util::VmSafeMath::tryMultiply(static_cast<int64_t>(s.size()), count, units)) util::VmSafeMath::intOverflow();
  util::VmSafeMath::toInt32(units);
  if (count == 1) return r;
  return buildString(static_cast<size_t>(units), [&](char16_t* out) { putCopies(out, s, static_cast<size_t>(count)); });
}

Value reverse(M0& node, const Value& r) {
  std::u16string out(textOf(node, r));
  std::reverse(out.begin(), out.end());
  for (size_t i = 0; i + 1 < out.size(); ++i) {
    if (cp::isLow(out[i]) && cp::isHigh(out[i + 1])) {
      std::swap(out[i], out[i + 1]);
      ++i;
    }
  }
  return makeString(out);
}

// ---- case conversion (locale-independent Unicode mappings)

namespace {
// Case pairs of Unicode 16.0 that the character data of ICU before version 76 (Unicode 15.1 and
// older) lacks: each upper-case letter with its lower-case letter, one-to-one, the title case
// being the upper case. Such an ICU leaves these letters as they are, so its results are mended
// afterwards; a newer ICU maps them itself, and mending its results then changes nothing.
struct CasePair {
  UChar32 upper, lower;
};
constexpr CasePair kUnicode16CasePairs[] = {
    {0x1C89, 0x1C8A}, {0xA7CB, 0x0264}, {0xA7CC, 0xA7CD}, {0xA7DA, 0xA7DB}, {0xA7DC, 0x019B},
};
// The Garay letters: capitals U+10D50..U+10D65, small letters 32 code points above them.
constexpr UChar32 kGarayCapitals = 0x10D50, kGarayCount = 22, kGaraySmallOffset = 0x20;

UChar32 unicode16Upper(UChar32 c) {
  for (const CasePair& p : kUnicode16CasePairs)
    if (c == p.lower) return p.upper;
  if (c >= kGarayCapitals + kGaraySmallOffset && c < kGarayCapitals + kGaraySmallOffset + kGarayCount)
    return c - kGaraySmallOffset;
  return c;
}
UChar32 unicode16Lower(UChar32 c) {
  for (const CasePair& p : kUnicode16CasePairs)
    if (c == p.upper) return p.lower;
  if (c >= kGarayCapitals && c < kGarayCapitals + kGarayCount) return c + kGaraySmallOffset;
  return c;
}

// Whether a unit may belong to a letter of those pairs: a cheap test before the exact one.
bool mayNeedUnicode16Case(char16_t unit) {
  return unit == 0x019B || unit == 0x0264 || unit == 0x1C89 || unit == 0x1C8A || (unit >= 0xA7CB && unit <= 0xA7DC) ||
         unit == 0xD803;
}

// Maps every code point of `u` through `map` (which keeps a code point's number of units).
void mendUnicode16Case(icu::UnicodeString& u, UChar32 (*map)(UChar32)) {
  const char16_t* units = u.getBuffer();
  const int32_t length = u.length();
  int32_t i = 0;
  while (i < length && !mayNeedUnicode16Case(units[i])) ++i;
  if (i == length) return;
  for (; i < length;) {
    UChar32 c;
    int32_t at = i;
    U16_NEXT(u.getBuffer(), i, length, c);
    UChar32 mapped = map(c);
    if (mapped != c) u.replace(at, i - at, mapped);
  }
}
}  // namespace

namespace {
// An ASCII text changes case letter by letter within ASCII, the same in every locale-free
// mapping, so it needs neither the engine's copy of the text nor a copy back; a text with no
// letter to change is the receiver itself.
Value asciiCase(const Value& r, char16_t from, char16_t to) {
  std::u16string_view s = r.asString()->view();
  size_t first = 0;
  while (first < s.size() && (s[first] < from || s[first] > to)) ++first;
  if (first == s.size()) return r;
  return Value::ofString(VmString::build(s.size(), [&](char16_t* out) {
    putUnits(out, s.substr(0, first));
    for (size_t i = first; i < s.size(); ++i) {
      char16_t c = s[i];
      out[i] = c >= from && c <= to ? static_cast<char16_t>(c ^ 0x20) : c;
    }
  }));
}

// The receiver with its first unit replaced by `unit`.
Value withFirstUnit(const Value& r, char16_t unit) {
  std::u16string_view s = r.asString()->view();
  return Value::ofString(VmString::build(s.size(), [&](char16_t* out) {
    out[0] = unit;
    putUnits(out + 1, s.substr(1));
  }));
}
}  // namespace

Value toUpperCase(M0& node, const Value& r) {
  std::u16string_view s = textOf(node, r);
  if (r.asString()->isAscii()) return asciiCase(r, u'a', u'z');
  icu::UnicodeString u(aliasOf(s));
  u.toUpper(icu::Locale::getRoot());
  mendUnicode16Case(u, unicode16Upper);
  return fromIcu(u);
}
namespace {
constexpr char16_t kCapitalSigma = 0x3A3;

// A word break iterator of the default word boundaries: the root locale's rules less their
// tailorings that decide which letters share a word.
// - A colon (and its small and full-width forms) ends a word there; by default it joins letters
//   like the other mid-word punctuation.
// - "@" is a letter there; by default it is no part of a word.
// - The letters of the scripts written without spaces (Thai, Lao, Khmer, Myanmar) join other
//   letters there, to be cut by a dictionary; by default each stands alone.
// - Hangul syllables are no letters there (a dictionary groups them); by default they are.
// - Two Han marks (U+16FF0, U+16FF1) are not extending there; by default they extend the letter
//   before them.
// - Runs of Katakana are cut by a dictionary there, and Han, Hiragana and Katakana characters
//   join each other; by default a run of Katakana is one word, and each Han or Hiragana
//   character one of its own.
// Each of these moves a capital sigma into or out of a word with a cased letter. Compiled once,
// cloned for each use.
std::unique_ptr<icu::BreakIterator> defaultWordBoundaries() {
  static const icu::BreakIterator* const prototype = []() -> icu::BreakIterator* {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> root(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) return nullptr;
    auto* rooted = dynamic_cast<icu::RuleBasedBreakIterator*>(root.get());
    if (!rooted) return root.release();
    icu::UnicodeString rules = rooted->getRules();
    // Each tailoring as the rules write it, and its default form; one that a version of ICU
    // writes otherwise is left as it is.
    static constexpr std::pair<const char16_t*, const char16_t*> kTailorings[] = {
        {u"$MidLetter=[\\p{Word_Break=MidLetter}-[\\:\\uFE55\\uFF1A]];", u"$MidLetter=[\\p{Word_Break=MidLetter}];"},
        {u"$ALetter=[\\p{Word_Break=ALetter}@];", u"$ALetter=[\\p{Word_Break=ALetter}];"},
        {u"$ALetterPlus=[$ALetter-$dictionaryCJK[$ComplexContext-$Extend-$Control]];", u"$ALetterPlus=[$ALetter];"},
        {u"$Extend=[\\p{Word_Break=Extend}-$Han];", u"$Extend=[\\p{Word_Break=Extend}];"},
        {u"$dictionary=[$ComplexContext$dictionaryCJK];", u""},
        {u"$KanaKanji$KanaKanji{400};", u""},
    };
    // The word-break classes of Unicode 16.0 where they differ from those of ICU before version
    // 76 (Unicode 15.1 and older): the letters, digits and marks of the scripts new since then,
    // and the number signs (U+0600..U+0605 and their kin) that are now digits, not formats.
    static constexpr std::pair<const char16_t*, const char16_t*> kUnicode16Classes[] = {
        {u"$ALetter=[\\p{Word_Break=ALetter}];",
          u"$ALetter=[\\p{Word_Break=ALetter}\\u070F\\u1C89-\\u1C8A\\uA7CB-\\uA7CD\\uA7DA-\\uA7DC"
          u"\\U000105C0-\\U000105F3\\U00010D4A-\\U00010D65\\U00010D6F-\\U00010D85\\U00010EC2-"
          u"\\U00010EC4\\U00011380-\\U00011389\\U0001138B\\U0001138E\\U00011390-\\U000113B5"
          u"\\U000113B7\\U000113D1\\U000113D3\\U00011BC0-\\U00011BE0\\U00013460-\\U000143FA"
          u"\\U00016100-\\U0001611D\\U00016D40-\\U00016D6C\\U0001E5D0-\\U0001E5ED\\U0001E5F0];"},
        {u"$Extend=[\\p{Word_Break=Extend}];",
          u"$Extend=[\\p{Word_Break=Extend}\\u0897\\U00010D69-\\U00010D6D\\U00010EFC\\U000113B8-"
          u"\\U000113C0\\U000113C2\\U000113C5\\U000113C7-\\U000113CA\\U000113CC-\\U000113D0"
          u"\\U000113D2\\U000113E1-\\U000113E2\\U00011F5A\\U0001611E-\\U0001612F\\U0001E5EE-"
          u"\\U0001E5EF];"},
        {u"$Numeric=[\\p{Word_Break=Numeric}];",
          u"$Numeric=[\\p{Word_Break=Numeric}\\u0600-\\u0605\\u06DD\\u0890-\\u0891\\u08E2\\u19DA"
          u"\\U00010D40-\\U00010D49\\U000110BD\\U000110CD\\U000116D0-\\U000116E3\\U00011BF0-"
          u"\\U00011BF9\\U00016130-\\U00016139\\U00016D70-\\U00016D79\\U0001CCF0-\\U0001CCF9"
          u"\\U0001E5F1-\\U0001E5FA];"},
        {u"$Format=[\\p{Word_Break=Format}];",
          u"$Format=[\\p{Word_Break=Format}-[\\u0600-\\u0605\\u06DD\\u070F\\u0890-\\u0891\\u08E2"
          u"\\U000110BD\\U000110CD]];"},
        {u"$MidNum=[\\p{Word_Break=MidNum}];",
          u"$MidNum=[\\p{Word_Break=MidNum}-[\\uFE10\\uFE14]];"},
    };
    bool changed = false;
    auto edit = [&](const char16_t* before, const char16_t* after) {
      const icu::UnicodeString from(before), to(after);
      int32_t at = rules.indexOf(from);
      if (at < 0) return;
      rules.replace(at, from.length(), to);
      changed = true;
    };
    for (const auto& [tailored, standard] : kTailorings) edit(tailored, standard);
    for (const auto& [older, newer] : kUnicode16Classes) edit(older, newer);
    if (!changed) return root.release();
    UParseError parseError;
    status = U_ZERO_ERROR;
    auto untailored = std::make_unique<icu::RuleBasedBreakIterator>(rules, parseError, status);
    if (U_FAILURE(status)) return root.release();
    return untailored.release();
  }();
  if (!prototype) return nullptr;
  return std::unique_ptr<icu::BreakIterator>(prototype->clone());
}

// Cased as Unicode 16.0 has it: the letters of its new case pairs are cased too.
bool isCased(UChar32 c) {
  return u_hasBinaryProperty(c, UCHAR_CASED) || unicode16Upper(c) != c || unicode16Lower(c) != c;
}

// Whether the capital sigma at `at` takes its final form: a cased letter precedes it within its
// word, and none follows it there. Words are those of the default word boundaries, so digits and
// connectors such as "_" belong to the word.
bool isFinalSigma(icu::BreakIterator& words, std::u16string_view s, int32_t at) {
  const int32_t length = static_cast<int32_t>(s.size());
  bool casedBefore = false;
  for (int32_t i = at; i > 0 && !words.isBoundary(i);) {
    UChar32 c;
    U16_PREV(s.data(), 0, i, c);
    if (isCased(c)) {
      casedBefore = true;
      break;
    }
  }
  if (!casedBefore) return false;
  for (int32_t i = at + 1; i < length && !words.isBoundary(i);) {
    UChar32 c;
    U16_NEXT(s.data(), i, length, c);
    if (isCased(c)) return false;
  }
  return true;
}
}  // namespace

Value toLowerCase(M0& node, const Value& r) {
  std::u16string_view s = textOf(node, r);
  if (r.asString()->isAscii()) return asciiCase(r, u'A', u'Z');
  icu::UnicodeString u(aliasOf(s));
  size_t sigma = s.find(kCapitalSigma);
  if (sigma == std::u16string_view::npos) {
    u.toLower(icu::Locale::getRoot());
    mendUnicode16Case(u, unicode16Lower);
    return fromIcu(u);
  }
  // ICU judges a capital sigma by the letters next to it, skipping only case-ignorable ones; the
  // language judges it within its word. The text between the sigmas has no context-dependent
  // mapping left, so it is lowered piece by piece.
  std::unique_ptr<icu::BreakIterator> words = defaultWordBoundaries();
  if (!words) throw runtime::VmExceptionBuilder().bug("Cannot create a word break iterator.").build();
  words->setText(u);
  icu::UnicodeString out;
  size_t from = 0;
  for (;;) {
    size_t end = sigma == std::u16string_view::npos ? s.size() : sigma;
    icu::UnicodeString piece(aliasOf(s.substr(from, end - from)));
    piece.toLower(icu::Locale::getRoot());
    out.append(piece);
    if (sigma == std::u16string_view::npos) break;
    out.append(static_cast<UChar>(isFinalSigma(*words, s, static_cast<int32_t>(sigma)) ? 0x3C2 : 0x3C3));
    from = sigma + 1;
    sigma = s.find(kCapitalSigma, from);
  }
  mendUnicode16Case(out, unicode16Lower);
  return fromIcu(out);
}
Value capitalize(M0& node, const Value& r) {
  std::u16string_view s = textOf(node, r);
  if (s.empty()) return r;
  int32_t w = cp::widthAt(s, 0);
  UChar32 c = w == 2 ? U16_GET_SUPPLEMENTARY(s[0], s[1]) : s[0];
  UChar32 t = unicode16Upper(c) != c ? unicode16Upper(c) : u_totitle(c);
  if (t == c) return r;
  // A letter of the BMP titlecased within the BMP keeps the text's length.
  if (w == 1 && t <= 0xFFFF) return withFirstUnit(r, static_cast<char16_t>(t));
  icu::UnicodeString out;
  out.append(t);
  out.append(aliasOf(s.substr(static_cast<size_t>(w))));
  return fromIcu(out);
}
Value decapitalize(M0& node, const Value& r) {
  std::u16string_view s = textOf(node, r);
  if (s.empty()) return r;
  if (s[0] < 0x80) {
    if (s[0] < u'A' || s[0] > u'Z') return r;
    return withFirstUnit(r, static_cast<char16_t>(s[0] ^ 0x20));
  }
  size_t w = static_cast<size_t>(cp::widthAt(s, 0));
  icu::UnicodeString first(aliasOf(s.substr(0, w)));
  first.toLower(icu::Locale::getRoot());
  mendUnicode16Case(first, unicode16Lower);
  first.append(aliasOf(s.substr(w)));
  return fromIcu(first);
}

// ---- trimming and blank tests

Value trim(M0& node, const Value& r) {
  std::u16string_view s = textOf(node, r);
  std::u16string_view t = trimmed(s);
  return cut(r, static_cast<size_t>(t.data() - s.data()), static_cast<size_t>(t.data() - s.data()) + t.size());
}
Value trimStart(M0& node, const Value& r) {
  std::u16string_view s = textOf(node, r);
  return cut(r, util::StringUtils::indexOfNonWhitespace(s), s.size());
}
Value trimEnd(M0& node, const Value& r) {
  std::u16string_view s = textOf(node, r);
  return cut(r, 0, util::StringUtils::lastIndexOfNonWhitespace(s));
}
Value isBlank(P& node, const Value& r) { return Value::ofBoolean(util::StringUtils::isBlank(textOf(node, r))); }
Value isNotBlank(P& node, const Value& r) { return Value::ofBoolean(!util::StringUtils::isBlank(textOf(node, r))); }

// ---- parsing

Value toInt(M0& node, const Value& r) {
  auto v = parseInt(textOf(node, r));
  if (!v) cannotParse(node, r, "Int");
  return Value::ofInt(*v);
}
Value toIntOrNull(M0& node, const Value& r) {
  auto v = parseInt(textOf(node, r));
  return v ? Value::ofInt(*v) : Value::null();
}
Value toFloat(M0& node, const Value& r) {
  auto v = parseFloat(textOf(node, r));
  if (!v) cannotParse(node, r, "Float");
  return Value::ofFloat(*v);
}
Value toFloatOrNull(M0& node, const Value& r) {
  auto v = parseFloat(textOf(node, r));
  return v ? Value::ofFloat(*v) : Value::null();
}
Value toBoolean(M0& node, const Value& r) {
  auto v = parseBoolean(textOf(node, r));
  if (!v) cannotParse(node, r, "Boolean");
  return Value::ofBoolean(*v);
}
Value toBooleanOrNull(M0& node, const Value& r) {
  auto v = parseBoolean(textOf(node, r));
  return v ? Value::ofBoolean(*v) : Value::null();
}

// ---- encodings and digests

Value encodeToBytes(M1& node, const Value& r, const Value& charset) {
  if (!r.isString() || !charset.isString()) node.fallback(r, charset);
  std::u16string_view s = r.asString()->view();
  std::u16string_view name = charset.asString()->view();
  std::vector<uint8_t> out;
  if (name == u"UTF-8") {
    if (r.asString()->isAscii()) {
      // The usual case, and a whole rendered output at the end of a run: each unit is one byte,
      // written straight into the value.
      return Value::of(VmBytes::build(s.size(), [&](uint8_t* bytes) {
        util::narrowUnits(s.data(), reinterpret_cast<char*>(bytes), s.size());
      }));
    }
    // Encoded straight into the value at its counted length, as a whole rendered output is.
    return Value::of(VmBytes::build(runtime::encodeUtf16AsUtf8(s, nullptr), [&](uint8_t* bytes) {
      runtime::encodeUtf16AsUtf8(s, reinterpret_cast<char*>(bytes));
    }));
  } else if (name == u"UTF-16") {
    if (!s.empty()) {
      out.reserve(2 + 2 * s.size());
      out.push_back(0xFE);
      out.push_back(0xFF);
      for (size_t i = 0; i < s.size(); ++i) {
        char16_t c = s[i];
        if (cp::widthAt(s, i) == 2) {
          out.insert(out.end(), {uint8_t(c >> 8), uint8_t(c), uint8_t(s[i + 1] >> 8), uint8_t(s[i + 1])});
          ++i;
          continue;
        }
        if (cp::isHigh(c) || cp::isLow(c)) c = 0xFFFD;
        out.push_back(uint8_t(c >> 8));
        out.push_back(uint8_t(c));
      }
    }
  } else if (name == u"ISO-8859-1") {
    out = latin1Of(s);
  } else {
    throw runtime::VmExceptionBuilder().unreachableCode().build();
  }
  return Value::of(VmBytes::create(std::move(out)));
}

Value base64(P& node, const Value& r) {
  std::string utf8 = utf8Of(textOf(node, r));
  return makeStringUtf8(util::ByteArrayUtils::base64(util::ByteArrayUtils::of(utf8)));
}

namespace {
std::vector<uint8_t> decodeOrRaise(P& node, const Value& r) {
  std::string failure;
  auto decoded = decodeBase64(textOf(node, r), failure);
  if (!decoded) {
    throw node.exceptionBuilder()
        .adhocEvalError(failure)
        .withProgramValue("String", r)
        .withCause(std::make_exception_ptr(std::runtime_error(failure)), failure)
        .build();
  }
  return std::move(*decoded);
}
}  // namespace

Value base64Decoded(P& node, const Value& r) {
  std::vector<uint8_t> bytes = decodeOrRaise(node, r);
  return Value::ofString(VmString::fromUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
}
Value base64DecodedBytes(P& node, const Value& r) { return Value::of(VmBytes::create(decodeOrRaise(node, r))); }
Value isBase64(P& node, const Value& r) {
  return Value::ofBoolean(isBase64Text(textOf(node, r)));
}

Value md5(P& node, const Value& r) {
  std::string utf8 = utf8Of(textOf(node, r));
  return makeStringUtf8(util::ByteArrayUtils::md5(util::ByteArrayUtils::of(utf8)));
}
Value sha1(P& node, const Value& r) {
  std::string utf8 = utf8Of(textOf(node, r));
  return makeStringUtf8(util::ByteArrayUtils::sha1(util::ByteArrayUtils::of(utf8)));
}
Value sha256(P& node, const Value& r) {
  std::string utf8 = utf8Of(textOf(node, r));
  return makeStringUtf8(util::ByteArrayUtils::sha256(util::ByteArrayUtils::of(utf8)));
}
Value sha256Int(P& node, const Value& r) {
  std::string utf8 = utf8Of(textOf(node, r));
  return Value::ofInt(util::ByteArrayUtils::sha256Int(util::ByteArrayUtils::of(utf8)));
}

}  // namespace vyl::core::stdlib::base::string_members
