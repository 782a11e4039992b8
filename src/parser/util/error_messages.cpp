// The parser's message table "org.vyl.parser.errorMessages" and its formatter.
#include "parser/util/error_messages.h"

#include <stdexcept>
#include <string>

namespace vyl::parser::util {

namespace {

// Holds the parser's message patterns by key and turns them into finished UTF-16 text. create()
// finds a pattern by a linear scan and passes it to format() when there are arguments, while
// lookup() and table() expose the patterns unformatted. In a pattern, `{N}` stands for argument N
// and apostrophes quote literal text, so an entry that takes arguments must write a literal `{0}`
// as `'{'0'}'`. Keys have to stay unique, because the scans stop at the first match.
constexpr ErrorMessage kTable[] = {
    {"unexpectedCharacter", u"Unexpected character `{0}`. Did you mean `{1}`?"},
    {"unexpectedCharacter3", u"Unexpected character `{0}`. Did you mean `{1}`, `{2}` or `{3}`?"},
    {"unexpectedToken", u"Unexpected token `{0}`. Expected `{1}`."},
    {"unexpectedToken2", u"Unexpected token `{0}`. Expected `{1}` or `{2}`."},
    {"unexpectedTokenForExpression", u"Unexpected token `{0}`."},
    {"unexpectedTokenForType", u"Unexpected token `{0}`. Expected a type."},
    {"unexpectedTokenForType2", u"Unexpected token `{0}`. Expected a type or `{1}`."},
    {"unexpectedCurlyProbablyAmendsExpression",
     u"Unexpected token: `'{'`.\n\nIf you meant to write an amends expression, wrap the parent in "
     u"parentheses. Try: `({0}) '{' ... '}'`"},
    {"unexpectedEndOfFile", u"Unexpected end of file."},
    {"invalidCharacter", u"Invalid identifier `{0}`."},
    {"invalidTopLevelToken",
     u"Invalid token at position. Expected a class, typealias, method, or property."},
    {"invalidProperty", u"Invalid property definition. Expected a type annotation, `=` or `{`."},
    {"invalidSeparatorPosition",
     u"Unexpected separator character.\n\nThe separator character (`_`) cannot follow `0x`, `0b`, "
     u"`.`, `e`, or 'E' in a number literal."},
    {"invalidCharacterEscapeSequence",
     u"Invalid character escape sequence `{0}`.\n\nValid character escape sequences are:  {1}n  "
     u"{1}r  {1}t  {1}\"  {1}\\ {1}<newline>"},
    {"invalidUnicodeEscapeSequence",
     u"Invalid Unicode escape sequence `{0}`.\n\nValid Unicode escape sequences are {1}'{'0'}' to "
     u"{1}'{'10FFFF'}' (1-6 hexadecimal characters)."},
    {"invalidLineContinuationEscapeSequence",
     u"Invalid line continuation escape sequence.\n\nLine continuations are only allowed in "
     u"multi-line strings."},
    {"invalidLineContinuationEscapeSequenceWhitespace",
     u"Invalid line continuation escape sequence.\n\nWhitespace between the continuation escape "
     u"and following newline is not allowed."},
    {"missingDelimiter", u"Missing `{0}` delimiter."},
    {"unterminatedUnicodeEscapeSequence",
     u"Unterminated Unicode escape sequence `{0}`.\n\nUnicode escape sequences must end with `}`."},
    {"keywordNotAllowedHere",
     u"Keyword `{0}` is not allowed here.\n\nIf you must use this name as identifier, enclose it "
     u"in backticks."},
    {"typeAnnotationInAmends",
     u"Properties with type annotations cannot have object bodies.\n\nTo define both a type "
     u"annotation and an object body, try using assignment instead.\nFor example: `obj: Bird = new "
     u"{ ... }`."},
    {"stringContentMustBeginOnNewLine",
     u"The content of a multi-line string must begin on a new line."},
    {"stringIndentationMustMatchLastLine",
     u"Line must match or exceed indentation of the String's last line."},
    {"closingStringDelimiterMustBeginOnNewLine",
     u"The closing delimiter of a multi-line string must begin on a new line."},
    {"interpolationInConstant", u"String constant cannot have interpolated values."},
    {"multipleUnionDefaults", u"A type union cannot have more than one default type."},
    {"notAUnion", u"Only type unions can have a default marker (*)."},
    {"wrongHeaders", u"{0} cannot have doc comments, annotations or modifiers."},
    {"danglingDocComment",
     u"Dangling documentation comment.\n\nDocumentation comments must be attached to modules, "
     u"classes, typealiases, methods, or properties."},
    {"wrongShebangPosition", u"Shebangs are only allowed at the very beginning of a file."},
};

std::u16string format(std::u16string_view pattern, std::span<const std::u16string_view> args) {
  std::u16string out;
  out.reserve(pattern.size() + 32);
  size_t i = 0;
  const size_t n = pattern.size();
  while (i < n) {
    char16_t c = pattern[i];
    if (c == u'\'') {
      // A doubled apostrophe has to be tested before a quoted section is opened; it yields one
      // apostrophe, inside a section as well as outside.
      if (i + 1 < n && pattern[i + 1] == u'\'') {
        out.push_back(u'\'');
        i += 2;
        continue;
      }
      ++i;  // a quoted section runs to the next lone apostrophe
      // Braces in here are copied as they are, and a section that is never closed extends to the
      // end of the pattern.
      while (i < n) {
        if (pattern[i] == u'\'') {
          if (i + 1 < n && pattern[i + 1] == u'\'') {
            out.push_back(u'\'');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        out.push_back(pattern[i++]);
      }
      continue;
    }
    if (c == u'{') {
      size_t j = i + 1;
      size_t index = 0;
      bool digits = false;
      // Reads a decimal index of any length, so `{12}` gives 1 * 10 + 2 = 12. The position `i`
      // stays put until the closing brace is confirmed.
      while (j < n && pattern[j] >= u'0' && pattern[j] <= u'9') {
        index = index * 10 + (pattern[j] - u'0');
        digits = true;
        ++j;
      }
      if (digits && j < n && pattern[j] == u'}') {
        if (index < args.size()) {
          // The argument is appended without being scanned, so braces or apostrophes in quoted
          // source text come out unchanged.
          out.append(args[index]);
        } else {
          out.append(pattern.substr(i, j + 1 - i));  // a missing argument keeps its placeholder
        }
        i = j + 1;
        continue;
      }
    }
    // Also reached by a brace that starts no placeholder, as in `{ ... }`; only the brace is
    // copied, and scanning resumes right after it.
    out.push_back(c);
    ++i;
  }
  return out;
}

}  // namespace

// Returns the raw pattern, with placeholders and quoting still in it. An unknown key gives an
// empty view, whereas create() throws for it.
std::u16string_view ErrorMessages::lookup(std::string_view key) {
  for (const auto& entry : kTable) {
    if (entry.key == key) return entry.text;
  }
  return {};
}

std::span<const ErrorMessage> ErrorMessages::table() { return kTable; }

std::u16string ErrorMessages::create(std::string_view key,
                                     std::span<const std::u16string_view> args) {
  for (const auto& entry : kTable) {
    if (entry.key == key) {
      // Without arguments the text skips format(), so its apostrophes survive. The "String's last
      // line" message relies on this: format() would take that apostrophe for an opening quote and
      // drop it.
      if (args.empty()) return std::u16string(entry.text);
      return format(entry.text, args);
    }
  }
  throw std::invalid_argument("Unknown parser message key: " + std::string(key));
}

// Built apart from the table, so lookup() and create() have no key for it. A limit of 100 reads
// "more than 100 levels", which makes the limit itself the deepest nesting still allowed.
std::u16string nestingTooDeepMessage(int limit) {
  std::string digits = std::to_string(limit);
  std::u16string out = u"The source is nested too deeply: more than ";
  // The iterator form widens each char to char16_t, which is correct here because std::to_string
  // yields only ASCII digits and perhaps a minus sign.
  out.append(digits.begin(), digits.end());
  out.append(u" levels of nested expressions, object bodies, types or string interpolations.");
  return out;
}

}  // namespace vyl::parser::util
