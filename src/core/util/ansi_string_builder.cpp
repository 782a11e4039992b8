// SGR sequences of the ANSI string builder, written as the difference to what is in force.
#include "core/util/ansi_string_builder.h"

#include <charconv>

namespace vyl::core::util {

namespace {
// Indexed by the numeric value of AnsiCode, so the order here must follow the enumeration: RED is
// 4, and entry 4 is 31.
constexpr int kSgrNumbers[] = {0,  1,  2,  30, 31, 32, 33, 34, 35, 36,  37,  40,  41,  42,  43,  44,  45, 46,
                               47, 90, 91, 92, 93, 94, 95, 96, 97, 100, 101, 102, 103, 104, 105, 106, 107};
constexpr unsigned kCodeCount = sizeof kSgrNumbers / sizeof kSgrNumbers[0];
// Catches a code added on one side only; a changed order with the same count still compiles.
static_assert(kCodeCount == static_cast<unsigned>(AnsiStringBuilder::AnsiCode::BG_BRIGHT_WHITE) + 1);

std::string decimal(int64_t i) {
  // The longest int64_t takes 20 characters with its sign, so the conversion cannot run out of
  // room.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, i);
  return std::string(buf, r.ptr);
}
}  // namespace

int AnsiStringBuilder::sgrNumber(AnsiCode code) { return kSgrNumbers[static_cast<unsigned>(code)]; }

AnsiStringBuilder& AnsiStringBuilder::append(std::string_view text) {
  if (text.empty()) return *this;  // so a scope over empty text writes no escape sequence
  appendCodes();
  builder_ += text;
  return *this;
}

AnsiStringBuilder& AnsiStringBuilder::append(int64_t i) { return append(std::string_view(decimal(i))); }

AnsiStringBuilder& AnsiStringBuilder::append(Codes codes, std::string_view text) {
  return append(codes, [&] { append(text); });
}

AnsiStringBuilder& AnsiStringBuilder::append(AnsiCode code, int64_t i) {
  std::string digits = decimal(i);
  return append(Codes(code), std::string_view(digits));
}

AnsiStringBuilder& AnsiStringBuilder::appendUntrusted(std::string_view text) {
  appendCodes();
  builder_ += text;
  if (usingColor_) {
    builder_ += kResetSequence;
    writeCodes(currentCodes_);
  }
  return *this;
}

std::string AnsiStringBuilder::toString() {
  reset();
  return builder_;
}

void AnsiStringBuilder::appendCodes() {
  if (!usingColor_ || currentCodes_ == declaredCodes_) return;
  // SGR codes add up, so going from {RED} to {RED, BOLD} writes just "1". Going back must drop
  // BOLD, which no code in the table does alone, hence a reset followed by "31".
  if (declaredCodes_.containsAll(currentCodes_)) {
    writeCodes(declaredCodes_ - currentCodes_);
  } else {
    reset();
    writeCodes(declaredCodes_);
  }
  currentCodes_ = declaredCodes_;
}

void AnsiStringBuilder::writeCodes(Codes codes) {
  // Without this check an empty set would write a sequence with no parameter, which terminals read
  // as a reset.
  if (codes.empty()) return;
  builder_ += "\x1b[";
  bool first = true;
  for (unsigned i = 0; i < kCodeCount; ++i) {
    if (!codes.contains(static_cast<AnsiCode>(i))) continue;
    if (!first) builder_ += ';';
    first = false;
    builder_ += decimal(kSgrNumbers[i]);
  }
  builder_ += 'm';
}

// Emptying currentCodes_ makes the next non-empty append write its declared codes again, and keeps
// a repeated toString() from adding a second reset.
void AnsiStringBuilder::reset() {
  if (!usingColor_ || currentCodes_.empty()) return;
  builder_ += kResetSequence;
  currentCodes_ = Codes();
}

}  // namespace vyl::core::util
