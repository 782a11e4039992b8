// `ReportText`: text helpers of error reports: whitespace, UTF-16 lengths, and outside text
// made safe for a terminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vyl::core::runtime {

struct ReportText {
  // Blanks, tabs and the other characters up to U+0020, the same set for counting and trimming
  // so that caret columns stay right.
  static bool isWhitespace(char c) { return static_cast<unsigned char>(c) <= 0x20; }
  static int32_t countLeadingWhitespace(std::string_view text);
  static std::string_view trimWhitespace(std::string_view text);

  // The number of UTF-16 units of a UTF-8 text (the unit of columns and lengths in reports).
  static int32_t utf16Length(std::string_view utf8);

  // What puts the next character under column `column` (1-based, UTF-16 units) of `line` as a
  // terminal shows the line: a tab stays a tab, a wide East Asian character takes two blanks, a
  // combining mark none, and columns beyond the end of the line one blank each.
  static std::string alignTo(std::string_view line, int32_t column);
  // The terminal columns that the units from `from` to `to` (1-based, inclusive) of `line` take,
  // counted as `alignTo` counts them; a tab counts one, columns beyond the line one each.
  static int32_t displayColumns(std::string_view line, int32_t from, int32_t to);
  // The terminal columns of a UTF-16 text, counted as `alignTo` counts them (a tab counts one).
  static int32_t displayWidth(std::u16string_view text);
  // The same for a UTF-8 text.
  static int32_t displayWidth(std::string_view utf8);
  // The columns a character takes on a terminal: two for the wide characters of East Asian
  // scripts (and the wide pictographs), none for combining marks, one for the rest.
  static int32_t terminalWidth(char32_t cp);

  // Terminal control characters (C0 but tab, DEL, C1) replaced by a visible character of one
  // UTF-16 unit each (U+2400 and up for C0 and DEL, U+FFFD for C1), so columns keep their place.
  static std::string replaceControls(std::string_view utf8);
  // The same for a text inserted into a message, whose line feeds stay line breaks.
  static std::string replaceControlsKeepingLineFeeds(std::string_view utf8);
  // A source line as a report echoes it: trailing whitespace dropped, controls replaced.
  static std::string sanitizeSourceLine(std::string_view utf8);
  // Control characters of a URI percent-encoded ("%1B").
  static std::string escapeUriControls(std::string_view utf8);

  // The text without the SGR sequences (ESC "[" digits and semicolons "m") at its end: a
  // coloured report closes its colour after its last line break.
  static std::string_view withoutTrailingColourCodes(std::string_view text);
  // Whether the last character a terminal shows of the text is a line feed.
  static bool endsWithLineBreak(std::string_view text) { return withoutTrailingColourCodes(text).ends_with('\n'); }

  // Lines split at LF, CR or CRLF; a terminator at the very end makes no empty last line.
  static std::vector<std::string_view> splitLines(std::string_view text);
  // HTML form encoding of UTF-8 text (letters, digits and ".-*_" kept, "%XX" for the rest)
  // with blanks as "%20".
  static std::string urlEncode(std::string_view utf8);
};

}  // namespace vyl::core::runtime
