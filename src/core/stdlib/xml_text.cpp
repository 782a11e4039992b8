// XML text escaping for the XML and property-list renderers.
#include "core/stdlib/xml_text.h"

#include "core/runtime/vm_exception.h"
#include "core/util/keyed_message_error.h"

namespace vyl::core::stdlib {

namespace {

// A literal error already carries its finished message, while a keyed one passes its key and
// arguments on for lookup. Without a present owner the error names no program value.
[[noreturn]] void throwRefusal(const util::KeyedMessageError& e, const runtime::Value& owner) {
  runtime::VmExceptionBuilder b;
  if (e.isLiteral()) {
    b.adhocEvalError(e.what());
  } else {
    b.evalError(e.key(), {e.args().begin(), e.args().end()});
  }
  if (owner.isPresent()) b.withProgramValue("Value", owner);
  throw b.build();
}

}  // namespace

void appendXmlText(const util::XmlCharEscaper& escaper, std::u16string_view text, std::string& out,
                   const runtime::Value& owner) {
  // Only the escaper's keyed refusal is translated; other exceptions pass through unchanged.
  try {
    escaper.doEscape(text, 0, out);
  } catch (const util::KeyedMessageError& e) {
    throwRefusal(e, owner);
  }
}

void appendXmlText(const util::XmlCharEscaper& escaper, std::u16string_view text, util::TextSink& out,
                   const runtime::Value& owner) {
  // The sink version reports refusals through the same helper, so both overloads raise identical
  // errors.
  try {
    escaper.appendQuoted(text, 0, out);  // no quote: the escaped text alone
  } catch (const util::KeyedMessageError& e) {
    throwRefusal(e, owner);
  }
}

}  // namespace vyl::core::stdlib
