// `PropertiesUtils`: escaping of keys and values of properties files.
#pragma once

#include <string>
#include <string_view>

namespace vyl::core::util {
class TextSink;
}

namespace vyl::core::util::properties {

struct PropertiesUtils {
  // The key or value escaped so that a properties reader reads it back unchanged: tab, line
  // feed, form feed and carriage return as "\t", "\n", "\f", "\r"; "!", "#", ":", "=" and the
  // backslash after a backslash; a space after a backslash in a key, and in a value only when
  // it is the first character. With `restrictCharset`, every other unit outside U+0020 to
  // U+007E becomes "\u" and four upper-case hexadecimal digits; without it, only a surrogate
  // without its pair does, as it has no UTF-8 form. The result is UTF-8.
  static std::string renderPropertiesKeyOrValue(std::u16string_view text, bool isKey, bool restrictCharset);

  // The same, appended to `out`.
  static void appendPropertiesKeyOrValue(std::string& out, std::u16string_view text, bool isKey, bool restrictCharset);
  static void appendPropertiesKeyOrValue(TextSink& out, std::u16string_view text, bool isKey, bool restrictCharset);
};

}  // namespace vyl::core::util::properties
