// Small shared helpers: the White_Space test and trims, joining, int-array append, value holders and `Pair`.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/ansi_string_builder.h"

namespace vyl::core::util {

class StringUtils {
 public:
  StringUtils() = delete;
  // The 25 characters with the Unicode White_Space property (U+0009..U+000D, U+0020, U+0085,
  // U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
  static bool isWhitespace(char16_t c);
  static bool isBlank(std::u16string_view s);
  // The first non-whitespace index, or the length.
  static size_t indexOfNonWhitespace(std::u16string_view s);
  // Just after the last non-whitespace unit, or 0.
  static size_t lastIndexOfNonWhitespace(std::u16string_view s);
  static std::u16string_view trimStart(std::u16string_view s) { return s.substr(indexOfNonWhitespace(s)); }
  static std::u16string_view trimEnd(std::u16string_view s) { return s.substr(0, lastIndexOfNonWhitespace(s)); }
  // The text with each NUL byte written `\0`, for a message that quotes it: messages are read
  // as C strings, which end at the first NUL.
  static std::string showNul(std::string_view s);

  // Appends the items through `appender`, with `separator` between two items.
  template <class Items, class Appender>
  static void joinToStringBuilder(AnsiStringBuilder& builder, const Items& items, std::string_view separator,
                                  Appender&& appender) {
    bool first = true;
    for (const auto& item : items) {
      if (!first) builder.append(separator);
      first = false;
      appender(item);
    }
  }
};

class ArrayUtils {
 public:
  ArrayUtils() = delete;
  // A new array: `array` followed by the new values; the input is left unchanged.
  static std::vector<int32_t> append(const std::vector<int32_t>& array, int32_t value);
  static std::vector<int32_t> append(const std::vector<int32_t>& array, int32_t first, int32_t second);
};

// One-field holders that carry a result out of a callback.
struct MutableBoolean {
  bool value;
  explicit MutableBoolean(bool v) : value(v) {}
  void set(bool v) { value = v; }
};
struct MutableLong {
  int64_t value;
  explicit MutableLong(int64_t v) : value(v) {}
};
template <class T>
struct MutableReference {
  T value;
  explicit MutableReference(T v) : value(std::move(v)) {}
  void set(T v) { value = std::move(v); }
};

// An immutable pair of two values, returned by operations that produce two results.
template <class A, class B>
struct Pair {
  A first;
  B second;
  bool operator==(const Pair&) const = default;
  // 31 × hash(first) + hash(second).
  size_t hash() const { return 31 * std::hash<A>()(first) + std::hash<B>()(second); }
  // "Pair(first, second)"
  std::string toString() const {
    std::ostringstream out;
    out << "Pair(" << first << ", " << second << ")";
    return out.str();
  }
};

}  // namespace vyl::core::util
