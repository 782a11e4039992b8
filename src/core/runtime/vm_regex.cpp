// Regex values and the compiling of pattern texts with ICU.
#include "core/runtime/vm_regex.h"

#include "core/value_formatter.h"

#include <unicode/regex.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <string>

#include "core/ast/vyl_node.h"
#include "core/runtime/base_module.h"
#include "core/runtime/vm_exception.h"

namespace vyl::core::runtime {

namespace {

// ICU's own loops for a lazy or possessive `*` or `+` on a group have no guard against an
// iteration that matches nothing: `(a?)++` or `(?:a??)*?b` recurse on a two-letter text until
// the backtracking stack runs out. Its counted loops have that guard, and `{0,}` and `{1,}` mean
// just what `*` and `+` do, so such a quantifier after a group is given in that form. A repeated
// anchor (`^+?b`, `$++`, `^{1,}?b`) loops so in every form, and is first put in a group. Escapes,
// `\Q...\E` and character classes (where `]` right after the opening `[` or `[^` is a
// character) are stepped over, so only real quantifiers change. Returns false when nothing
// changed.
bool withCountedGroupLoops(std::u16string_view text, std::u16string& out) {
  if (text.find_first_of(u"*+{") == std::u16string_view::npos) return false;
  bool changed = false;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    char16_t c = text[i];
    if (c == u'\\') {
      if (i + 1 < n && text[i + 1] == u'Q') {
        size_t end = text.find(u"\\E", i + 2);
        end = end == std::u16string_view::npos ? n : end + 2;
        out.append(text.substr(i, end - i));
        i = end;
      } else {
        size_t len = std::min<size_t>(2, n - i);
        out.append(text.substr(i, len));
        i += len;
      }
      continue;
    }
    if (c == u'[') {
      size_t j = i;
      int depth = 0;
      while (j < n) {
        char16_t d = text[j];
        if (d == u'\\') {
          j += 2;
          continue;
        }
        if (d == u'[') {
          ++depth;
          ++j;
          if (j < n && text[j] == u'^') ++j;
          if (j < n && text[j] == u']') ++j;  // a leading `]` is a character
          continue;
        }
        ++j;
        if (d == u']' && --depth == 0) break;
      }
      j = std::min(j, n);
      out.append(text.substr(i, j - i));
      i = j;
      continue;
    }
    ++i;
    bool group = c == u')';
    if ((c == u'^' || c == u'$') && i < n && (text[i] == u'*' || text[i] == u'+' || text[i] == u'{')) {
      out.append(u"(?:");
      out.push_back(c);
      c = u')';
      group = changed = true;
    }
    out.push_back(c);
    if (group && i + 1 < n && (text[i] == u'*' || text[i] == u'+') &&
        (text[i + 1] == u'?' || text[i + 1] == u'+')) {
      out.append(text[i] == u'*' ? u"{0,}" : u"{1,}");
      out.push_back(text[i + 1]);
      i += 2;
      changed = true;
    }
  }
  return changed;
}

}  // namespace

std::shared_ptr<const icu::RegexPattern> VmRegex::compile(std::u16string_view text, const ast::VylNode* location) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError;
  std::u16string counted;
  icu::UnicodeString pattern =
      withCountedGroupLoops(text, counted)
          ? icu::UnicodeString(counted.data(), static_cast<int32_t>(counted.size()))
          : icu::UnicodeString(false, text.data(), static_cast<int32_t>(text.size()));  // read-only alias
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
