// The shell-like word splitter.
#include "cli/commons/strings.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <climits>

namespace vyl::cli::commons::Strings {

namespace {

// Splits text into words in one pass over its UTF-8 characters, tracking the open quote and a
// pending backslash. White space covers Unicode separators as well as ASCII controls, so a
// no-break space also ends a word.
bool isWhitespace(UChar32 c) {
  if ((c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F)) return true;
  int8_t type = u_charType(c);
  return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

}  // namespace

std::vector<std::string> shlex(const std::string& input) {
  std::vector<std::string> result;
  std::string current;
  UChar32 quote = 0;
  bool escaped = false;
  // Lies far below every position, so neither empty input nor leading white space looks like a
  // quote that has just closed.
  int64_t lastClose = INT_MIN;
  int64_t position = -1;  // counts characters, not bytes
  int32_t i = 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(input.data());
  int32_t length = static_cast<int32_t>(input.size());
  while (i < length) {
    int32_t start = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    ++position;
    std::string text = input.substr(static_cast<size_t>(start), static_cast<size_t>(i - start));
    if (escaped) {
      current += text;
      escaped = false;
    } else if (c == '\\' && quote != '\'') {
      escaped = true;
    } else if (quote && c == quote) {
      quote = 0;
      lastClose = position;
    } else if (quote) {
      current += text;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (isWhitespace(c)) {
      // The second test keeps empty quoted words: in a "" b the quote closes at position 3 and the
      // space is at 4, so an empty word is added.
      if (!current.empty() || lastClose == position - 1) {
        result.push_back(current);
        current.clear();
      }
    } else {
      current += text;
    }
  }
  // The last word has no white space after it; text after an unclosed quote is kept too.
  if (!current.empty() || lastClose == position) result.push_back(current);
  return result;
}

}  // namespace vyl::cli::commons::Strings
