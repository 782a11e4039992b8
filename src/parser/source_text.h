// Conversions between the parser's UTF-16 source text and UTF-8 bytes.
#pragma once

#include <string>
#include <string_view>

namespace vyl::parser {

// Decodes the bytes of a source file. Malformed sequences become U+FFFD, one per maximal
// invalid subpart, so every byte string decodes and no input is lost silently.
std::u16string decodeUtf8(std::string_view bytes);

// Encodes UTF-16 units as UTF-8; an unpaired surrogate becomes U+FFFD. Used for messages and
// diagnostic text forms, where the text leaves the UTF-16 world.
std::string toUtf8(std::u16string_view units);

}  // namespace vyl::parser
