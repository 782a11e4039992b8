// Regex values and the compiling of pattern texts with ICU.
#include "core/runtime/vm_regex.h"

#include "core/value_formatter.h"

#include <unicode/regex.h>
#include <unicode/utypes.h>

#include "core/ast/vyl_node.h"
#include "core/runtime/base_module.h"
#include "core/runtime/vm_exception.h"

namespace vyl::core::runtime {

std::shared_ptr<const icu::RegexPattern> VmRegex::compile(std::u16string_view text, const ast::VylNode* location) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError;
  icu::UnicodeString pattern(false, text.data(), static_cast<int32_t>(text.size()));  // read-only alias
  std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(pattern, 0, parseError, status));
  if (U_FAILURE(status) || !compiled) {
    throw VmExceptionBuilder()
        .withOptionalLocation(location)
        .evalError("invalidRegexSyntax",
                   {MessageArgument(utf16ToUtf8(text)), MessageArgument(std::string(u_errorName(status)))})
        .build();
  }
  return std::shared_ptr<const icu::RegexPattern>(compiled.release());
}

bool VmRegex::equals(const Value& other) {
  VmRegex* o = other.dyn<VmRegex>();
  return o && (o == this || o->text_->equals(*text_));
}

std::u16string VmRegex::toString() {
  // A single-line literal whose `#` delimiters spare the pattern's backslashes their escapes.
  std::u16string text = u"Regex(";
  ValueFormatter::forRegex().formatStringValue(text_->view(), std::u16string_view(), text);
  text += u')';
  return text;
}

void VmRegex::accept(VmValueVisitor& visitor) { visitor.visitRegex(this); }
Value VmRegex::accept(VmValueConverter& converter, const ConverterPath& path) {
  return converter.convertRegex(this, path);
}
VmClass* VmRegex::getVmClass() const { return baseClass(BaseModule::ClassId::Regex); }

}  // namespace vyl::core::runtime
