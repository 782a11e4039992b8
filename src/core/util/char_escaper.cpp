// The character escapers: the copying algorithm and the array and JSON tables.
#include "core/util/char_escaper.h"

#include <algorithm>
#include <stdexcept>

#include "core/util/host_errors.h"

#include "core/util/utf8_append.h"

namespace vyl::core::util {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendReplacement16(std::u16string& out, std::string_view r) {
  for (char ch : r) out.push_back(static_cast<unsigned char>(ch));
}

}  // namespace

void appendUnicodeEscape(std::string& out, char16_t c) {
  char b[6] = {'\\', 'u', kHex[(c >> 12) & 0xF], kHex[(c >> 8) & 0xF], kHex[(c >> 4) & 0xF], kHex[c & 0xF]};
  out.append(b, 6);
}

void AbstractCharEscaper::setLow(char16_t c, std::string_view replacement) {
  low_[c] = replacement;
  lowAction_[c] = Action::Replace;
}

void AbstractCharEscaper::setLowRejected(char16_t c) { lowAction_[c] = Action::Reject; }

void AbstractCharEscaper::reject(char16_t c) const {
  throw IllegalStateError("escaper rejects a character but defines no error for it");
}

AbstractCharEscaper::Lookup AbstractCharEscaper::lookup(char16_t c) const {
  if (c < 0x100) return {lowAction_[c], low_[c]};
  if (c >= highFrom_ && c <= highTo_) return lookupHigh(c);
  return {};
}

std::optional<std::string_view> AbstractCharEscaper::findReplacement(char16_t c) const {
  Lookup l = lookup(c);
  if (l.action == Action::Reject) reject(c);
  if (l.action == Action::Replace) return l.replacement;
  return std::nullopt;
}

bool AbstractCharEscaper::isUnpairedAt(std::u16string_view text, size_t i) const {
  char16_t c = text[i];
  if (isHighSurrogate(c)) return !(i + 1 < text.size() && isLowSurrogate(text[i + 1]));
  if (isLowSurrogate(c)) return !(i > 0 && isHighSurrogate(text[i - 1]));
  return false;
}

std::u16string_view AbstractCharEscaper::escape(std::u16string_view text, std::u16string& storage) const {
  size_t n = text.size(), first = 0;
  for (; first < n; ++first) {
    char16_t c = text[first];
    if (lookup(c).action != Action::Copy) break;
    if (escapesUnpairedSurrogates_ && isSurrogate(c) && isUnpairedAt(text, first)) break;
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
    } else if (escapesUnpairedSurrogates_ && isSurrogate(c) && isUnpairedAt(text, i)) {
      scratch.clear();
      appendUnicodeEscape(scratch, c);
      appendReplacement16(storage, scratch);
    } else {
      storage.push_back(c);
    }
  }
  return storage;
}

std::string& AbstractCharEscaper::doEscape(std::u16string_view text, size_t start, std::string& out) const {
  const char16_t* s = text.data();
  size_t n = text.size();
  if (start > n) start = n;
  // The units before `start` are copied as they are; a pair is not split at the boundary.
  if (start > 0 && start < n && isHighSurrogate(s[start - 1]) && isLowSurrogate(s[start])) --start;
  appendUtf8(out, text.substr(0, start));
  size_t i = start;
  while (i < n) {
    size_t run = i;
    while (i < n && s[i] < 0x80 && lowAction_[s[i]] == Action::Copy) ++i;
    appendAsciiUnits(out, s + run, i - run);
    if (i == n) break;
    char16_t c = s[i];
    Lookup l = lookup(c);
    if (l.action == Action::Replace) {
      out.append(l.replacement);
      ++i;
    } else if (l.action == Action::Reject) {
      reject(c);
    } else if (c < 0x80) {
      out.push_back(static_cast<char>(c));  // unreachable: the run loop copies these
      ++i;
    } else if (escapesUnpairedSurrogates_ && isSurrogate(c) && isUnpairedAt(text, i)) {
      appendUnicodeEscape(out, c);
      ++i;
    } else {
      i = appendNonAsciiUnit(out, text, i);
    }
  }
  return out;
}

// ArrayCharEscaper

ArrayCharEscaper::Builder& ArrayCharEscaper::Builder::add(char16_t c, std::string replacement) {
  entries_.emplace_back(c, std::move(replacement));
  return *this;
}

ArrayCharEscaper ArrayCharEscaper::Builder::build() const {
  if (entries_.empty()) throw IllegalArgumentError("an ArrayCharEscaper needs at least one replacement");
  char16_t lo = 0xFFFF, hi = 0;
  for (const auto& [c, r] : entries_) {
    lo = std::min(lo, c);
    hi = std::max(hi, c);
  }
  std::vector<std::optional<std::string>> table(size_t(hi - lo) + 1);
  for (const auto& [c, r] : entries_) table[c - lo] = r;
  return ArrayCharEscaper(lo, std::move(table));
}

ArrayCharEscaper::ArrayCharEscaper(char16_t lowest, std::vector<std::optional<std::string>> replacements)
    : replacements_(std::move(replacements)), lowest_(lowest) {
  if (size_t(lowest_) + replacements_.size() > 0x10000)
    throw IllegalArgumentError("ArrayCharEscaper range exceeds the UTF-16 code units");
  fillTable();
}

ArrayCharEscaper::ArrayCharEscaper(ArrayCharEscaper&& other)
    : replacements_(std::move(other.replacements_)), lowest_(other.lowest_) {
  fillTable();
}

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
  std::array<std::string_view, JsonEscaper::kTableSize> slots{};
  char unicodeEscapes[32][7]{};

  JsonTable() {
    for (int c = 0; c < 0x20; ++c) {
      char* e = unicodeEscapes[c];
      e[0] = '\\', e[1] = 'u', e[2] = '0', e[3] = '0', e[4] = kHex[c >> 4], e[5] = kHex[c & 0xF];
      slots[c] = std::string_view(e, 6);
    }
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
    if (!t.slots[c].empty()) setLow(static_cast<char16_t>(c), t.slots[c]);
  }
  setHighRange(0x2028, 0x2029);
  escapesUnpairedSurrogates_ = true;
}

AbstractCharEscaper::Lookup JsonEscaper::lookupHigh(char16_t c) const {
  if (c == 0x2028) return {Action::Replace, "\\u2028"};
  if (c == 0x2029) return {Action::Replace, "\\u2029"};
  return {};
}

}  // namespace vyl::core::util
