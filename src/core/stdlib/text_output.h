// Appending number texts to a UTF-8 output buffer without temporaries.
#pragma once

#include <cstdint>
#include <string>

#include "core/util/float_text.h"
#include "core/util/text_sink.h"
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

inline void appendInt(util::TextSink& out, int64_t value) {
  char* at = out.room(util::kIntTextCapacity);
  out.commit(at + util::formatInt(value, at));
}

inline void appendFloat(util::TextSink& out, double value) {
  char* at = out.room(util::kFloatTextCapacity);
  out.commit(at + util::formatFloat(value, at));
}

// The amount of a duration or data size: Int digits when whole, else the float text form.
inline void appendUnitAmount(std::string& out, double amount) {
  char buf[util::kFloatTextCapacity];
  out.append(buf, util::formatUnitAmount(amount, buf));
}

inline void appendUnitAmount(util::TextSink& out, double amount) {
  char* at = out.room(util::kFloatTextCapacity);
  out.commit(at + util::formatUnitAmount(amount, at));
}

}  // namespace vyl::core::stdlib
