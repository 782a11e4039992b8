// Colouring the REPL's editing buffer with the source highlighter of error reports.
#include "cli/repl/vyl_highlighter.h"

#include "core/util/ansi_string_builder.h"
#include "core/util/syntax_highlighter.h"

namespace vyl::cli::repl {

namespace {

// The style after applying one SGR parameter list to `style`.
std::string applySgr(const std::string& style, std::string_view params) {
  std::string result = style;
  size_t start = 0;
  // The `<=` lets an empty list run once, with an empty parameter, which resets the style as "0"
  // does. A reset drops only what came before it: "1" followed by "0;31" gives "31".
  while (start <= params.size()) {
    size_t end = params.find(';', start);
    if (end == std::string_view::npos) end = params.size();
    std::string_view p = params.substr(start, end - start);
    if (p.empty() || p == "0") {
      result.clear();
    } else {
      if (!result.empty()) result += ';';
      result += p;
    }
    start = end + 1;
  }
  return result;
}

}  // namespace

void StyledText::append(std::string_view text, const std::string& style) {
  if (text.empty()) return;
  // Neighbouring text of equal style joins the last run, so `append` never leaves two adjacent
  // runs with the same style, and none is empty.
  if (!runs_.empty() && runs_.back().style == style) {
    runs_.back().text += text;
  } else {
    runs_.push_back(Run{std::string(text), style});
  }
}

StyledText StyledText::fromAnsi(std::string_view ansi) {
  StyledText result;
  std::string style;
  size_t i = 0;
  while (i < ansi.size()) {
    if (ansi[i] == '\x1b' && i + 1 < ansi.size() && ansi[i + 1] == '[') {
      size_t end = i + 2;
      while (end < ansi.size() && ((ansi[end] >= '0' && ansi[end] <= '9') || ansi[end] == ';')) ++end;
      // A sequence cut off by the end of the text is not dropped; it falls through and is kept as
      // characters.
      if (end < ansi.size()) {
        if (ansi[end] == 'm') style = applySgr(style, ansi.substr(i + 2, end - i - 2));
        i = end + 1;  // other control sequences carry no style and are dropped too
        continue;
      }
    }
    // The search starts one past `i`, so an ESC that begins no sequence is consumed as text and
    // the loop still moves on.
    size_t next = ansi.find('\x1b', i + 1);
    if (next == std::string_view::npos) next = ansi.size();
    result.append(ansi.substr(i, next - i), style);
    i = next;
  }
  return result;
}

std::string StyledText::plain() const {
  std::string result;
  for (const Run& run : runs_) result += run.text;
  return result;
}

std::string StyledText::toAnsi() const {
  std::string result;
  for (const Run& run : runs_) {
    if (run.style.empty()) {
      result += run.text;
    } else {
      // Each styled run ends with a reset, so its style cannot leak into the next run.
      result += "\x1b[" + run.style + "m" + run.text + "\x1b[0m";
    }
  }
  return result;
}

StyledText VylHighlighter::highlight(std::string_view buffer) {
  // Colour is forced on because the styles are read back from the ANSI text; without the sequences
  // nothing would be left to recover.
  core::util::AnsiStringBuilder out(true);
  core::util::SyntaxHighlighter::writeTo(out, buffer);
  return StyledText::fromAnsi(out.toString());
}

}  // namespace vyl::cli::repl
