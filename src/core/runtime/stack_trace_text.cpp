// Whitespace, lengths, control characters and encodings of report text.
#include "core/runtime/stack_trace_text.h"

#include <algorithm>

#include "core/util/hex_digits.h"
#include "core/util/utf8_append.h"

namespace vyl::core::runtime {

namespace {

// Measures, pads, cleans and splits text for reports, working in two units: columns are UTF-16
// units, widths are terminal cells. Both `alignTo` and `displayColumns` walk a line through
// `forEachCharacter`, and they and both `displayWidth` overloads take cell counts from
// `terminalWidth`, so padding and measured widths agree. The two `replaceControls` variants share
// one loop, which `sanitizeSourceLine` reaches after trimming. No state is kept between calls.
// `trimWhitespace` and `splitLines` return views into the caller's text, which must outlive them.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// True for the two-byte UTF-8 form of U+0080 to U+009F starting at s[i].
bool isC1At(std::string_view s, size_t i) {
  // 0xC2 also leads printable characters such as U+00A9 (C2 A9), so the second byte decides. A
  // 0xC2 that ends the text does not match.
  return static_cast<unsigned char>(s[i]) == 0xC2 && i + 1 < s.size() &&
         static_cast<unsigned char>(s[i + 1]) >= 0x80 && static_cast<unsigned char>(s[i + 1]) <= 0x9F;
}

}  // namespace

int32_t ReportText::countLeadingWhitespace(std::string_view text) {
  int32_t n = 0;
  while (static_cast<size_t>(n) < text.size() && isWhitespace(text[static_cast<size_t>(n)])) ++n;
  return n;
}

std::string_view ReportText::trimWhitespace(std::string_view text) {
  while (!text.empty() && isWhitespace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isWhitespace(text.back())) text.remove_suffix(1);
  return text;
}

int32_t ReportText::utf16Length(std::string_view utf8) {
  int32_t n = 0;
  for (unsigned char c : utf8) {
    if ((c & 0xC0) != 0x80) ++n;    // a lead byte starts a character
    if ((c & 0xF8) == 0xF0) ++n;    // four bytes: two UTF-16 units
  }
  return n;
}

namespace {

// Calls `each(column, units, cp)` for the characters of a UTF-8 text, `column` being the 1-based
// UTF-16 column of the character and `units` its UTF-16 length; malformed bytes count one unit.
template <typename F>
void forEachCharacter(std::string_view utf8, F&& each) {
  int32_t column = 1;
  util::forEachCodePoint(utf8, [&](size_t, size_t length, char32_t cp) {
    int32_t units = length == 4 ? 2 : 1;
    each(column, units, cp);
    column += units;
  });
}

std::string replaceControlsExcept(std::string_view utf8, char kept) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size(); ++i) {
    auto c = static_cast<unsigned char>(utf8[i]);
    // Tab passes whatever `kept` is, so passing '\t' keeps nothing more. ESC (0x1B) becomes 0x2400
    // + 0x1B = U+241B; DEL lies outside that run and gets U+2421.
    if ((c < 0x20 && c != '\t' && c != kept) || c == 0x7F) {
      appendUtf8(out, c == 0x7F ? 0x2421 : 0x2400 + c);
    } else if (isC1At(utf8, i)) {
      appendUtf8(out, 0xFFFD);
      // The C1 character's second byte is covered by the one replacement; left in, it would be
      // copied as a stray continuation byte.
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

std::string ReportText::replaceControls(std::string_view utf8) { return replaceControlsExcept(utf8, '\t'); }

std::string ReportText::replaceControlsKeepingLineFeeds(std::string_view utf8) {
  return replaceControlsExcept(utf8, '\n');
}

std::string ReportText::alignTo(std::string_view line, int32_t column) {
  std::string out;
  int32_t reached = 1;
  forEachCharacter(line, [&](int32_t at, int32_t units, char32_t cp) {
    // Only characters that start before `column` add padding. For "\tab" and column 3, the tab is
    // copied, "a" gives one blank and "b" at column 3 is passed over.
    if (at >= column) return;
    reached = at + units;
    if (cp == '\t') {
      out += '\t';
    } else {
      out.append(static_cast<size_t>(terminalWidth(cp)), ' ');
    }
  });
  // `reached` is the first column not yet covered. For "ab" and column 5 it is 3, so two blanks
  // join the two already written.
  if (column > reached) out.append(static_cast<size_t>(column - reached), ' ');
  return out;
}

int32_t ReportText::displayColumns(std::string_view line, int32_t from, int32_t to) {
  int32_t columns = 0;
  int32_t reached = 1;
  forEachCharacter(line, [&](int32_t at, int32_t units, char32_t cp) {
    // Updated before the range test, so that after the walk it is the column just past the whole
    // line, even when the range ends earlier.
    reached = at + units;
    if (at < from || at > to) return;
    columns += cp == '\t' ? 1 : terminalWidth(cp);
  });
  // Counts only the part of the range beyond the line. For "ab" from 2 to 4, "b" counts one and
  // columns 3 and 4 add 4 - 3 + 1 = 2, three in all.
  if (to >= reached) columns += to - std::max(reached, from) + 1;
  return columns;
}

int32_t ReportText::terminalWidth(char32_t cp) {
  bool combining = (cp >= 0x300 && cp <= 0x36F) || (cp >= 0x200B && cp <= 0x200F) || (cp >= 0xFE00 && cp <= 0xFE0F);
  if (combining) return 0;
  bool wide = (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0x303E) || (cp >= 0x3041 && cp <= 0x33FF) ||
              (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xA000 && cp <= 0xA4CF) ||
              (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) ||
              (cp >= 0xFF00 && cp <= 0xFF60) || (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1F64F) ||
              (cp >= 0x1F900 && cp <= 0x1F9FF) || (cp >= 0x20000 && cp <= 0x3FFFD);
  return wide ? 2 : 1;
}

int32_t ReportText::displayWidth(std::string_view utf8) {
  int32_t columns = 0;
  util::forEachCodePoint(utf8, [&](size_t, size_t, char32_t cp) { columns += cp == '\t' ? 1 : terminalWidth(cp); });
  return columns;
}

int32_t ReportText::displayWidth(std::u16string_view text) {
  int32_t columns = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // Joins a surrogate pair and steps over its low half: D83D DE00 gives U+1F600, two columns.
      // An unpaired surrogate stays as it is and counts one.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
    }
    columns += cp == '\t' ? 1 : terminalWidth(cp);
  }
  return columns;
}

std::string ReportText::sanitizeSourceLine(std::string_view utf8) {
  // A line of whitespace alone keeps its width as blanks: its indentation is what the caret
  // column is counted from, as for any other line.
  if (static_cast<size_t>(countLeadingWhitespace(utf8)) == utf8.size()) return std::string(utf8.size(), ' ');
  while (!utf8.empty() && isWhitespace(utf8.back())) utf8.remove_suffix(1);
  // Trimming came first, so control characters at the end of the line are dropped with the blanks,
  // while those before the last visible character are made visible.
  return replaceControls(utf8);
}

std::string ReportText::escapeUriControls(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size(); ++i) {
    auto c = static_cast<unsigned char>(utf8[i]);
    // Zero marks a byte to copy unchanged, so a "%" already in the URI is not escaped again.
    // U+0085 counts two bytes and becomes "%C2%85".
    size_t bytes = c < 0x20 || c == 0x7F ? 1 : isC1At(utf8, i) ? 2 : 0;
    if (bytes == 0) {
      out += static_cast<char>(c);
      continue;
    }
    for (size_t b = 0; b < bytes; ++b) {
      util::appendPercentEscape(out, static_cast<unsigned char>(utf8[i + b]));
    }
    i += bytes - 1;
  }
  return out;
}

std::vector<std::string_view> ReportText::splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t i = 0;
  while (i < text.size()) {
    size_t end = text.find_first_of("\r\n", i);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(i));
      break;
    }
    lines.push_back(text.substr(i, end - i));
    // CRLF is stepped over as one terminator, otherwise it would yield an extra empty line.
    // "a\r\n\nb" gives "a", "" and "b".
    i = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
  return lines;
}

std::string ReportText::urlEncode(std::string_view utf8) {
  std::string out;
  for (unsigned char c : utf8) {
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
                c == '*' || c == '_';
    if (keep) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += "%20";
    } else {
      // Works byte by byte, so U+00E9 becomes "%C3%A9". A "%" is escaped too, so text that is
      // already encoded would be encoded twice.
      util::appendPercentEscape(out, c);
    }
  }
  return out;
}

}  // namespace vyl::core::runtime
