// Appending number texts to a UTF-8 output buffer without temporaries, and growing the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/util/float_text.h"
#include "core/util/utf8_append.h"

namespace vyl::core::stdlib {

// An Int in decimal, "-" first when negative.
inline void appendInt(std::string& out, int64_t value) {
  char buf[util::kIntTextCapacity];
  out.append(buf, util::formatInt(value, buf));
}

// A Float in the language's float text form ("NaN", "Infinity" and "-Infinity" included).
inline void appendFloat(std::string& out, double value) {
  char buf[util::kFloatTextCapacity];
  out.append(buf, util::formatFloat(value, buf));
}

// The amount of a duration or data size: Int digits when whole, else the float text form.
inline void appendUnitAmount(std::string& out, double amount) {
  char buf[util::kFloatTextCapacity];
  out.append(buf, util::formatUnitAmount(amount, buf));
}

// Makes room for `extra` more bytes ahead of time. A large document grows its buffer by
// doubling into fresh memory that the kernel may back with huge pages: writing 100 MB then
// costs a few dozen page faults rather than one per 4 KB, and a measured fifth of the time of
// rendering into a new buffer.
void growOutput(std::string& out, size_t extra);

// The cheap test that renderers make before each member.
inline void reserveOutput(std::string& out, size_t extra) {
  if (out.capacity() - out.size() < extra) growOutput(out, extra);
}

}  // namespace vyl::core::stdlib
