// Regex values and the compiling of pattern texts with ICU.
#include "core/runtime/vm_regex.h"

#include "core/value_formatter.h"

#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <string>
#include <vector>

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
// `\Q...\E`, comments `(?#...)` (which end at the first `)`, so a group written into one would
// end it early) and character classes (where `]` right after the opening `[` or `[^` is a
// character) are stepped over, so only real quantifiers change. Under the `x` flag, white space
// and `#` comments may stand between a group and its quantifier; they are kept as written.
// Returns false when nothing changed.
bool withCountedGroupLoops(std::u16string_view text, std::u16string& out) {
  if (text.find_first_of(u"*+{") == std::u16string_view::npos) return false;
  bool changed = false;
  size_t i = 0;
  const size_t n = text.size();
  // Whether free spacing is on, and its state outside each open group.
  bool spacing = false;
  std::vector<bool> outer;
  // A `#` comment runs to the end of its line, as the engine reads it.
  auto lineEnd = [](char16_t d) { return d == u'\n' || d == u'\r' || d == 0x85 || d == 0x2028; };
  // The offset of the first character at or after `j` that free spacing does not skip.
  auto skipSpacing = [&](size_t j) {
    while (spacing && j < n) {
      if (text[j] == u'#') {
        while (j < n && !lineEnd(text[j])) ++j;
      } else if (u_hasBinaryProperty(text[j], UCHAR_PATTERN_WHITE_SPACE)) {
        ++j;
      } else {
        break;
      }
    }
    return j;
  };
  // The flags of a group that starts at `j` with "(?": whether it sets or clears `x`, and where
  // the flags end (at `)` for flags of the enclosing group, `:` for a group of its own).
  auto applyFlags = [&](size_t j, bool& x) {
    bool on = true;
    for (j += 2; j < n; ++j) {
      char16_t d = text[j];
      if (d == u'-') {
        on = false;
      } else if (d == u'x') {
        x = on;
      } else if (d != u'i' && d != u'm' && d != u's' && d != u'w') {
        return d == u')' || d == u':' ? j : std::u16string_view::npos;
      }
    }
    return std::u16string_view::npos;
  };
  while (i < n) {
    char16_t c = text[i];
    bool comment = false;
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
    if (spacing && c == u'#') {
      size_t end = skipSpacing(i);
      out.append(text.substr(i, end - i));
      i = end;
      continue;
    }
    if (c == u'(' && text.substr(i, 3) == u"(?#") {
      // The comment's own `)` is then read as a group's: a quantifier after the comment applies
      // to what stands before it.
      size_t end = text.find(u')', i + 3);
      if (end == std::u16string_view::npos) {
        out.append(text.substr(i));
        break;
      }
      out.append(text.substr(i, end - i));
      i = end;
      c = u')';
      comment = true;
    } else if (c == u'(') {
      bool x = spacing;
      size_t flagsEnd = text.substr(i, 2) == u"(?" ? applyFlags(i, x) : std::u16string_view::npos;
      if (flagsEnd != std::u16string_view::npos && text[flagsEnd] == u')') {
        // Flags for the rest of the enclosing group: no group of their own.
        out.append(text.substr(i, flagsEnd + 1 - i));
        i = flagsEnd + 1;
        spacing = x;
        continue;
      }
      outer.push_back(spacing);
      spacing = x;
      out.push_back(c);
      ++i;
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
    if (group && !comment && !outer.empty()) {
      spacing = outer.back();
      outer.pop_back();
    }
    size_t q = skipSpacing(i);
    if ((c == u'^' || c == u'$') && q < n && (text[q] == u'*' || text[q] == u'+' || text[q] == u'{')) {
      out.append(u"(?:");
      out.push_back(c);
      c = u')';
      group = changed = true;
    }
    out.push_back(c);
    if (group && q < n && (text[q] == u'*' || text[q] == u'+')) {
      size_t m = skipSpacing(q + 1);
      if (m < n && (text[m] == u'?' || text[m] == u'+')) {
        out.append(text.substr(i, q - i));
        out.append(text[q] == u'*' ? u"{0,}" : u"{1,}");
        out.append(text.substr(q + 1, m - q - 1));
        out.push_back(text[m]);
        i = m + 1;
        changed = true;
      }
    }
  }
  return changed;
}

// What is wrong with a pattern, in words: the engine itself answers only its error code's name.
std::string describeSyntaxError(UErrorCode status) {
  switch (status) {
    case U_REGEX_RULE_SYNTAX: return "invalid syntax";
    case U_REGEX_BAD_ESCAPE_SEQUENCE: return "unknown escape sequence";
    case U_REGEX_PROPERTY_SYNTAX: return "invalid Unicode property";
    case U_REGEX_UNIMPLEMENTED: return "unsupported construct";
    case U_REGEX_MISMATCHED_PAREN: return "unbalanced parentheses";
    case U_REGEX_NUMBER_TOO_BIG: return "number too large";
    case U_REGEX_BAD_INTERVAL: return "invalid repetition {min,max}";
    case U_REGEX_MAX_LT_MIN: return "in a repetition {min,max}, max is less than min";
    case U_REGEX_INVALID_BACK_REF: return "back reference to a group that does not exist";
    case U_REGEX_INVALID_FLAG: return "invalid flag";
    case U_REGEX_LOOK_BEHIND_LIMIT: return "a look-behind must match a bounded length";
    case U_REGEX_SET_CONTAINS_STRING: return "a character class cannot contain a string";
    case U_REGEX_MISSING_CLOSE_BRACKET: return "unclosed character class";
    case U_REGEX_INVALID_RANGE: return "invalid range in a character class";
    case U_REGEX_PATTERN_TOO_BIG: return "pattern too large or too complex";
    case U_REGEX_INVALID_CAPTURE_GROUP_NAME: return "invalid group name";
    // The engine's only limit on the pattern's shape: its parse stack holds under 100 levels.
    case U_REGEX_INTERNAL_ERROR: return "groups or character classes nested too deeply";
    default: return u_errorName(status);
  }
}

}  // namespace

namespace {
// The engine's form of a pattern text: its group loops counted (`withCountedGroupLoops`), which
// can nest the text one level deeper, so every validity test goes through here too.
std::unique_ptr<icu::RegexPattern> compileCounted(std::u16string_view text, UErrorCode& status) {
  UParseError parseError;
  std::u16string counted;
  icu::UnicodeString pattern =
      withCountedGroupLoops(text, counted)
          ? icu::UnicodeString(counted.data(), static_cast<int32_t>(counted.size()))
          : icu::UnicodeString(false, text.data(), static_cast<int32_t>(text.size()));  // read-only alias
  return std::unique_ptr<icu::RegexPattern>(icu::RegexPattern::compile(pattern, 0, parseError, status));
}
}  // namespace

std::shared_ptr<const icu::RegexPattern> VmRegex::compile(std::u16string_view text, const ast::VylNode* location) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexPattern> compiled = compileCounted(text, status);
  if (U_FAILURE(status) || !compiled) {
    throw VmExceptionBuilder()
        .withOptionalLocation(location)
        .evalError("invalidRegexSyntax",
                   {MessageArgument(utf16ToUtf8(text)), MessageArgument(describeSyntaxError(status))})
        .build();
  }
  return std::shared_ptr<const icu::RegexPattern>(compiled.release());
}

std::unique_ptr<icu::RegexPattern> VmRegex::compileForEngine(std::u16string_view text, UErrorCode& status) {
  return compileCounted(text, status);
}

bool VmRegex::isValid(std::u16string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexPattern> compiled = compileCounted(text, status);
  return U_SUCCESS(status) && compiled;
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
