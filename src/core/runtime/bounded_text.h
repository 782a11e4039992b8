// Appending to a text that is to become a String, bounded by the most units a String holds.
#pragma once

#include <string>
#include <string_view>

#include "core/runtime/vm_string.h"

namespace vyl::core::runtime {

// The evaluation error for a text built longer than a String can hold.
[[noreturn]] void throwStringTooLong();

// Appends `piece` to `out`, refusing the text before it grows past `VmString::kMaxLength` units.
// A result far beyond that length (a replacement or a join that multiplies its parts) then fails
// as soon as it crosses the limit, instead of taking all memory before the String is refused.
// Every append to `out` must go through here, so that `out` itself never exceeds the limit.
inline void appendBounded(std::u16string& out, std::u16string_view piece) {
  if (piece.size() > VmString::kMaxLength - out.size()) [[unlikely]] throwStringTooLong();
  out.append(piece);
}

inline void appendBounded(std::u16string& out, char16_t unit) {
  if (out.size() >= VmString::kMaxLength) [[unlikely]] throwStringTooLong();
  out.push_back(unit);
}

}  // namespace vyl::core::runtime
