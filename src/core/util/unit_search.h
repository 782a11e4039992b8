// Finding a run of UTF-16 code units in a text in time linear in both, whatever their content.
#pragma once

#include <cstddef>
#include <string_view>

namespace vyl::core::util {

// The same answers as `std::u16string_view::find` and `rfind`: the first offset at or after
// `from` (the last offset) at which `pattern` occurs, or npos; an empty pattern occurs at `from`
// (at the end). The standard searches compare the pattern again at every offset, so a long
// pattern that almost occurs everywhere ("aaa…ab" in "aaa…a") costs the product of the lengths.
std::size_t findUnits(std::u16string_view text, std::u16string_view pattern, std::size_t from = 0);
std::size_t rfindUnits(std::u16string_view text, std::u16string_view pattern);

}  // namespace vyl::core::util
