// `AnsiStringBuilder`: a text builder with colour scopes that writes SGR escape sequences lazily.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace vyl::core::util {

class AnsiStringBuilder {
 public:
  enum class AnsiCode : uint8_t {
    RESET, BOLD, FAINT,
    BLACK, RED, GREEN, YELLOW, BLUE, MAGENTA, CYAN, WHITE,
    BG_BLACK, BG_RED, BG_GREEN, BG_YELLOW, BG_BLUE, BG_MAGENTA, BG_CYAN, BG_WHITE,
    BRIGHT_BLACK, BRIGHT_RED, BRIGHT_GREEN, BRIGHT_YELLOW, BRIGHT_BLUE, BRIGHT_MAGENTA,
    BRIGHT_CYAN, BRIGHT_WHITE,
    BG_BRIGHT_BLACK, BG_BRIGHT_RED, BG_BRIGHT_GREEN, BG_BRIGHT_YELLOW, BG_BRIGHT_BLUE,
    BG_BRIGHT_MAGENTA, BG_BRIGHT_CYAN, BG_BRIGHT_WHITE,
  };

  // The SGR parameter of a code (RED is 31).
  static int sgrNumber(AnsiCode code);

  // A set of codes, iterated in the order of the enumeration. A plain value: copying it is free.
  class Codes {
   public:
    constexpr Codes() = default;
    constexpr Codes(AnsiCode c) : bits_(uint64_t{1} << static_cast<unsigned>(c)) {}
    constexpr Codes(std::initializer_list<AnsiCode> codes) {
      for (AnsiCode c : codes) bits_ |= uint64_t{1} << static_cast<unsigned>(c);
    }
    constexpr bool empty() const { return bits_ == 0; }
    constexpr bool contains(AnsiCode c) const { return (bits_ >> static_cast<unsigned>(c)) & 1; }
    constexpr bool containsAll(Codes o) const { return (o.bits_ & ~bits_) == 0; }
    constexpr Codes operator|(Codes o) const { return fromBits(bits_ | o.bits_); }
    constexpr Codes operator-(Codes o) const { return fromBits(bits_ & ~o.bits_); }
    constexpr bool operator==(const Codes&) const = default;

   private:
    static constexpr Codes fromBits(uint64_t b) {
      Codes c;
      c.bits_ = b;
      return c;
    }
    uint64_t bits_ = 0;
  };

  explicit AnsiStringBuilder(bool usingColor) : usingColor_(usingColor) {}

  bool usingColor() const { return usingColor_; }

  // Plain appends: the text carries the codes that the open scopes declare.
  AnsiStringBuilder& append(std::string_view text);
  AnsiStringBuilder& append(const char* text) { return append(std::string_view(text)); }
  AnsiStringBuilder& append(const std::string& text) { return append(std::string_view(text)); }
  AnsiStringBuilder& append(char c) { return append(std::string_view(&c, 1)); }
  AnsiStringBuilder& append(int64_t i);
  AnsiStringBuilder& append(int i) { return append(static_cast<int64_t>(i)); }

  // Scoped appends: the text, or what the action writes, also carries `codes`.
  AnsiStringBuilder& append(Codes codes, std::string_view text);
  AnsiStringBuilder& append(AnsiCode code, std::string_view text) { return append(Codes(code), text); }
  AnsiStringBuilder& append(AnsiCode code, const char* text) { return append(Codes(code), std::string_view(text)); }
  AnsiStringBuilder& append(AnsiCode code, const std::string& text) {
    return append(Codes(code), std::string_view(text));
  }
  AnsiStringBuilder& append(AnsiCode code, int64_t i);
  AnsiStringBuilder& append(AnsiCode code, int i) { return append(code, static_cast<int64_t>(i)); }
  template <std::invocable F>
  AnsiStringBuilder& append(Codes codes, F&& action) {
    if (!usingColor_) {
      action();
      return *this;
    }
    Codes saved = declaredCodes_;  // scopes write nothing themselves: the next text does
    declaredCodes_ = codes | saved;
    action();
    declaredCodes_ = saved;
    return *this;
  }
  template <std::invocable F>
  AnsiStringBuilder& append(AnsiCode code, F&& action) {
    return append(Codes(code), std::forward<F>(action));
  }

  // Runs the action with no colour in force; the colours in force before are restored after it.
  template <std::invocable F>
  AnsiStringBuilder& appendSandboxed(F&& action) {
    if (!usingColor_) {
      action();
      return *this;
    }
    Codes savedCurrent = currentCodes_, savedDeclared = declaredCodes_;
    currentCodes_ = Codes();
    declaredCodes_ = Codes();
    builder_ += kResetSequence;
    action();
    builder_ += kResetSequence;
    currentCodes_ = savedCurrent;
    declaredCodes_ = savedDeclared;
    writeCodes(currentCodes_);
    return *this;
  }

  // Appends text that may hold escape sequences of its own (a hyperlink made by a stack-frame
  // transformer); with colour on, a reset after it keeps them from leaking into what follows.
  AnsiStringBuilder& appendUntrusted(std::string_view text);

  // The text written so far, escape sequences included, without closing it.
  const std::string& text() const { return builder_; }
  size_t length() const { return builder_.size(); }
  // Cuts the text back to `length` bytes; the colour state is left as it is.
  void truncate(size_t length) { builder_.resize(length); }

  // Closes any colour in force with a reset and returns the whole text.
  std::string toString();

 private:
  static constexpr std::string_view kResetSequence = "\x1b[0m";

  void appendCodes();
  void writeCodes(Codes codes);
  void reset();

  std::string builder_;
  Codes currentCodes_;
  Codes declaredCodes_;
  const bool usingColor_;
};

}  // namespace vyl::core::util
