// Object members: the section of a member's value and the default of local typed properties.
#include "core/ast/member/object_member.h"

#include "core/runtime/base_module.h"
#include "core/runtime/vm_dynamic.h"
#include "core/runtime/vm_exception.h"

namespace vyl::core::ast::member {

namespace {
bool isWhitespace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == 0x0B;
}
}  // namespace

SourceSection ObjectMember::getBodySection() const {
  // A body node knows its own section; the text is scanned only for members without one.
  if (memberNode_) return memberNode_->bodyNode()->getSourceSection();
  const SourceSection& source = getSourceSection();
  const SourceSection& header = getHeaderSection();
  if (!source.isAvailable() || !header.isAvailable()) return SourceSection::unavailable();
  int32_t h = header.charEndIndex();
  int32_t s = source.charIndex();
  // What remains after the header: a declaration `foo = 1 + 2` at 10 with length 11 and a header
  // ending at 13 leaves 11 - (13 - 10) = 8 characters. Skipping " = " makes k 3, so the result
  // starts at 16 with length 5, the text `1 + 2`.
  int32_t length = source.charLength() - (h - s);
  if (length <= 0) return SourceSection::unavailable();
  std::u16string_view text = source.source()->text().substr(static_cast<size_t>(h), static_cast<size_t>(length));
  int32_t k = 0;
  while (k < length) {
    char16_t c = text[static_cast<size_t>(k)];
    // "]" is skipped for entries only; elsewhere it ends the scan.
    if (c == u'=' || isWhitespace(c) || (isEntry() && c == u']')) {
      ++k;
    } else {
      break;
    }
  }
  return SourceSection(source.source(), h + k, length - k);
}

Value ObjectMember::getLocalPropertyDefaultValue(VmFrame& frame) const {
  if (memberNode_) {
    // An empty optional means the body is no local typed property; a filled one is returned even
    // if its value is absent.
    if (std::optional<Value> d = memberNode_->localTypedPropertyDefaultValue(frame)) return *d;
  }
  runtime::BaseModule* base = runtime::BaseModule::current();
  if (!base) throw runtime::VmExceptionBuilder().bug("The base module is not loaded.").build();
  return Value::ofHeap(base->getEmptyDynamic());
}

}  // namespace vyl::core::ast::member
