// The character escapers: `AbstractCharEscaper`, `ArrayCharEscaper` and `JsonEscaper`.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vyl::core::util {

class TextSink;

// Replaces selected UTF-16 code units by replacement texts (ASCII) and copies all others.
// Escapers are immutable once built and may be shared by any number of threads.
//
// Output is UTF-8: `doEscape` appends to a byte buffer. Units below 0x100 are looked up in one
// table; a concrete escaper answers for higher units through `lookupHigh`, asked only for units
// inside the range it declares. Runs of units that need nothing are copied in one piece.
class AbstractCharEscaper {
 public:
  AbstractCharEscaper(const AbstractCharEscaper&) = delete;
  AbstractCharEscaper& operator=(const AbstractCharEscaper&) = delete;
  virtual ~AbstractCharEscaper() = default;

  // The replacement of one code unit, or none.
  std::optional<std::string_view> findReplacement(char16_t c) const;

  // The escaped text: `text` itself, not copied, when no unit of it has a replacement;
  // otherwise the escaped text, built in `storage`.
  std::u16string_view escape(std::u16string_view text, std::u16string& storage) const;

  // Appends the escaped form of the whole text to `out` in UTF-8. The caller states that no
  // unit before `start` has a replacement; those units are copied without a lookup.
  std::string& doEscape(std::u16string_view text, size_t start, std::string& out) const;

  // Appends `quote`, the escaped text and `quote`: the usual way a quoted string is written.
  std::string& appendQuoted(std::u16string_view text, char quote, std::string& out) const;
  void appendQuoted(std::u16string_view text, char quote, TextSink& out) const;

  // As `appendQuoted`, for the syntaxes that write a string only when no unit of it stops
  // them: the writing stops at the first surrogate that is not half of a pair, and at the first
  // `stopUnit` (a unit with a replacement; -1 for none), and answers that unit's index, leaving
  // the opening quote and the text before it written. Npos when the whole quoted text was
  // written. One pass where a search for those units would first walk the text once more.
  size_t appendQuotedUntil(std::u16string_view text, char quote, int stopUnit, std::string& out) const;
  size_t appendQuotedUntil(std::u16string_view text, char quote, int stopUnit, TextSink& out) const;

 protected:
  // What the escaper does with one unit.
  enum class Action : uint8_t { Copy, Replace, Reject };
  struct Lookup {
    Action action = Action::Copy;
    std::string_view replacement;
  };

  AbstractCharEscaper() = default;

  // Fills the entry of a unit below 0x100; the text must outlive the escaper.
  void setLow(char16_t c, std::string_view replacement);
  void setLowRejected(char16_t c);
  // Units from `from` to `to` (at least 0x100) are asked of `lookupHigh`.
  void setHighRange(char16_t from, char16_t to) {
    highFrom_ = from;
    highTo_ = to;
  }
  virtual Lookup lookupHigh(char16_t c) const { return {}; }
  // Raised for a unit whose action is Reject (a character the output syntax cannot hold).
  [[noreturn]] virtual void reject(char16_t c) const;
  // True when an unpaired surrogate is written as a "\u" escape of the unit rather than as the
  // "?" of the UTF-8 form: the syntaxes that have such escapes can carry it exactly.
  bool escapesUnpairedSurrogates_ = false;
  // With the above: the escape is the language's own "\u{D800}" rather than "\uD800".
  bool bracesUnpairedEscapes_ = false;
  // True when an unpaired surrogate is refused (`reject`) rather than written as "?": for the
  // syntaxes that cannot hold it at all and refuse the other characters they cannot hold.
  bool rejectsUnpairedSurrogates_ = false;
  // Writes the escape of the unpaired surrogate `c` at `d` (room for eight bytes); its length.
  size_t writeUnpairedEscape(char* d, char16_t c) const;

 private:
  Lookup lookup(char16_t c) const;
  bool isUnpairedAt(std::u16string_view text, size_t i) const;
  void noteSpecial(char16_t c);
  // With `kStops`, returns at an unpaired surrogate or `stopUnit` as `appendQuotedUntil` does;
  // else always npos.
  template <bool kStops, class Dest>
  size_t escapeInto(std::u16string_view text, size_t start, Dest& dest, char quote, int stopUnit = -1) const;

  std::array<std::string_view, 256> low_{};
  std::array<Action, 256> lowAction_{};
  char16_t highFrom_ = 0xFFFF;
  char16_t highTo_ = 0;
  // The units from U+0020 to U+007E that are not copied, for the eight-unit bulk test.
  std::array<uint16_t, 8> specials_{};
  size_t specialCount_ = 0;
};

// An escaper over a table of replacements for a contiguous range of code units, slot 0
// standing for `lowest`; units outside the range are copied unchanged.
class ArrayCharEscaper : public AbstractCharEscaper {
 public:
  // Collects replacements; the range runs from the lowest to the highest unit added.
  class Builder {
   public:
    Builder& add(char16_t c, std::string replacement);
    // Unpaired surrogates written as the language's "\u{D800}" escapes, not as "?".
    Builder& escapeUnpairedSurrogatesInBraces();
    ArrayCharEscaper build() const;

   private:
    std::vector<std::pair<char16_t, std::string>> entries_;
    bool bracedUnpaired_ = false;
  };

  ArrayCharEscaper(char16_t lowest, std::vector<std::optional<std::string>> replacements);
  ArrayCharEscaper(ArrayCharEscaper&& other);

  char16_t lowest() const { return lowest_; }
  size_t rangeLength() const { return replacements_.size(); }

 protected:
  Lookup lookupHigh(char16_t c) const override;

 private:
  void fillTable();

  std::vector<std::optional<std::string>> replacements_;
  char16_t lowest_;
};

// The escaper of JSON strings: a fixed table for code units 0 to 92 ("\b", "\t", "\n", "\f",
// "\r", "\"", "\\" and "\u00xx" for the other controls) plus "\u2028" and "\u2029".
// An unpaired surrogate is written as its "\u" escape, so that it survives the UTF-8 output.
class JsonEscaper : public AbstractCharEscaper {
 public:
  JsonEscaper();

  // The number of slots of the shared table.
  static constexpr size_t kTableSize = 93;

 protected:
  Lookup lookupHigh(char16_t c) const override;
};

// Appends a backslash, "u" and the unit as four lower-case hexadecimal digits.
void appendUnicodeEscape(std::string& out, char16_t c);
// The unit as the language's "\u{…}" escapes write it after the "u": braces around four capital
// hexadecimal digits, "{D800}".
std::array<char, 6> bracedUnit(char16_t c);

}  // namespace vyl::core::util
