// Writing UTF-16 text as UTF-8 into storage of its exact size, for outputs built in place.
#pragma once

#include <cstddef>
#include <string_view>

namespace vyl::core::runtime {

// The UTF-8 form of `units` written to `out`, which has room for all of it, or, when `out` is
// null, only its length. A surrogate without its pair is written as "?", as everywhere text
// leaves the system.
size_t encodeUtf16AsUtf8(std::u16string_view units, char* out);

}  // namespace vyl::core::runtime
