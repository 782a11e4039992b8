// Escaping text for XML and property-list output, with the refusal of characters XML cannot hold as an evaluation error.
#pragma once

#include <string>
#include <string_view>

#include "core/runtime/value.h"
#include "core/util/char_escapers.h"
#include "core/util/text_sink.h"

namespace vyl::core::stdlib {

// Appends `text` through the XML escaper; a character that XML documents cannot hold is the
// evaluation error "Cannot render character `U+001B` as XML 1.0: ..." with the value that holds
// it as program value.
void appendXmlText(const util::XmlCharEscaper& escaper, std::u16string_view text, std::string& out,
                   const runtime::Value& owner);
void appendXmlText(const util::XmlCharEscaper& escaper, std::u16string_view text, util::TextSink& out,
                   const runtime::Value& owner);

}  // namespace vyl::core::stdlib
