// String literals: the facts pass, the single-line and the multi-line writer.
#include "core/value_formatter.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "core/util/ascii_block.h"
#include "core/util/ascii_units.h"
#include "core/util/char_escaper.h"
#include "core/util/text_sink.h"
#include "core/util/utf8_append.h"

namespace vyl::core {
namespace {

// Printable ASCII other than `"`, `#` and `\` never changes a literal's form: such units are
// passed over eight at a time (most rendered strings hold nothing else).
const uint16_t kLiteralSpecials[] = {u'"', u'#', u'\\'};

// How many units from i on, in whole blocks of eight, are plain for `block`.
size_t plainBlocks(const util::AsciiBlock& block, std::u16string_view value, size_t i) {
  const size_t start = i;
  char scratch[util::AsciiBlock::kWidth];
  while (i + util::AsciiBlock::kWidth <= value.size()) {
    size_t plain = block.copyPrefix(value.data() + i, scratch);
    i += plain;
    if (plain < util::AsciiBlock::kWidth) break;
  }
  return i - start;
}

// A single-line literal without custom delimiters is the text with five escapes: its body is
// written by the shared escaper, eight plain units at a time straight into the output.
[[gnu::noinline]] util::ArrayCharEscaper makeSingleLineEscaper() {
  return util::ArrayCharEscaper::Builder()
      .add(u'\t', "\\t")
      .add(u'\n', "\\n")
      .add(u'\r', "\\r")
      .add(u'"', "\\\"")
      .add(u'\\', "\\\\")
      .escapeUnpairedSurrogatesInBraces()
      .build();
}

// Asked for every string written: the building stays out of this function, which would
// otherwise save and restore registers for it at each call.
const util::ArrayCharEscaper& singleLineEscaper() {
  static const util::ArrayCharEscaper e = makeSingleLineEscaper();
  return e;
}

void appendRun(std::string& out, std::u16string_view run) { util::appendUtf8(out, run); }
void appendRun(std::u16string& out, std::u16string_view run) { out.append(run); }
void appendAscii(std::string& out, std::string_view s) { out.append(s); }
void appendAscii(std::u16string& out, std::string_view s) {
  for (char c : s) out.push_back(static_cast<char16_t>(c));
}
template <class Out>
void appendChar(Out& out, char c) {
  out.push_back(static_cast<typename Out::value_type>(c));
}

}  // namespace

const ValueFormatter& ValueFormatter::basic() {
  static const ValueFormatter f(false, false);
  return f;
}

const ValueFormatter& ValueFormatter::forRegex() {
  static const ValueFormatter f(false, true);
  return f;
}

ValueFormatter::StringFacts ValueFormatter::StringFacts::gather(std::u16string_view value) {
  enum Context { OTHER, SINGLELINE_QUOTE, MULTILINE_QUOTE, BACKSLASH };
  Context context = OTHER;
  int32_t quoteRun = 0;
  int32_t current[4] = {0, 0, 0, 0};
  int32_t maximum[4] = {0, 0, 0, 0};
  StringFacts facts;
  const util::AsciiBlock block(kLiteralSpecials, 3);
  for (size_t i = 0; i < value.size();) {
    if (size_t plain = plainBlocks(block, value, i); plain > 0) {  // as many `default` units
      quoteRun = 0;
      context = OTHER;
      i += plain;
      if (i == value.size()) break;
    }
    char16_t c = value[i++];
    switch (c) {
      case u'"': {
        ++quoteRun;
        context = quoteRun <= 2 ? SINGLELINE_QUOTE : MULTILINE_QUOTE;
        current[context] = 1;
        maximum[context] = std::max(maximum[context], 1);
        break;
      }
      case u'#':
        quoteRun = 0;
        if (context != OTHER) maximum[context] = std::max(maximum[context], ++current[context]);
        break;
      case u'\\':
        quoteRun = 0;
        context = BACKSLASH;
        current[BACKSLASH] = 1;
        maximum[BACKSLASH] = std::max(maximum[BACKSLASH], 1);
        break;
      case u'\n':
        facts.isMultiline = true;
        quoteRun = 0;
        context = OTHER;
        break;
      default:
        quoteRun = 0;
        context = OTHER;
    }
  }
  // A single-line literal is closed by a quote followed by its pounds wherever that quote
  // stands in a run, so the third and later quotes of a run count for it too; leaving them
  // out would let `"""#` close a one-pound literal early.
  facts.singleLinePoundCount = std::max({maximum[BACKSLASH], maximum[SINGLELINE_QUOTE], maximum[MULTILINE_QUOTE]});
  facts.multilinePoundCount = std::max(maximum[BACKSLASH], maximum[MULTILINE_QUOTE]);
  return facts;
}

template <class Out, class Indent>
void ValueFormatter::format(std::u16string_view value, Indent lineIndent, Indent extraIndent, Out& out) const {
  int32_t pounds = 0;
  bool multiline = false;
  if (useCustomStringDelimiters_) {
    StringFacts facts = StringFacts::gather(value);
    multiline = useMultilineStrings_ && facts.isMultiline;
    pounds = multiline ? facts.multilinePoundCount : facts.singleLinePoundCount;
  } else if (useMultilineStrings_) {
    // The only fact that matters without delimiters.
    multiline = util::holdsUnit(value.data(), value.size(), u'\n');
  }
  bool custom = useCustomStringDelimiters_;
  if constexpr (!std::is_same_v<Out, std::u16string>) {
    // Without pounds, custom delimiters change nothing: no quote or backslash is in the text.
    if (!multiline && pounds == 0) {
      singleLineEscaper().appendQuoted(value, '"', out);
      return;
    }
  }
  if constexpr (std::is_same_v<Out, util::TextSink>) {
    format(value, lineIndent, extraIndent, out.flush());  // the rarer forms, into the target
    return;
  } else {
  auto writeLineIndent = [&] {
    out.append(lineIndent);
    out.append(extraIndent);
  };
  auto writePounds = [&] {
    for (int32_t i = 0; i < pounds; ++i) appendChar(out, '#');
  };
  auto writeEscape = [&](char letter) {
    appendChar(out, '\\');
    writePounds();
    appendChar(out, letter);
  };

  size_t i = 0;
  size_t runStart = 0;
  auto flush = [&](size_t end) {
    if (end <= runStart) return;
    std::u16string_view run = value.substr(runStart, end - runStart);
    if constexpr (std::is_same_v<Out, std::u16string>) {
      appendRun(out, run);
    } else {
      // UTF-8 has no form for an unpaired surrogate: it is written as its escape, so that the
      // text reads back as it was. Runs end only at ASCII characters, so a pair never straddles
      // two runs.
      size_t from = 0;
      for (size_t k = 0; k < run.size(); ++k) {
        char16_t c = run[k];
        if (!util::isSurrogate(c)) continue;
        if (util::isHighSurrogate(c) && k + 1 < run.size() && util::isLowSurrogate(run[k + 1])) {
          ++k;
          continue;
        }
        appendRun(out, run.substr(from, k - from));
        writeEscape('u');
        const std::array<char, 6> unit = util::bracedUnit(c);
        appendAscii(out, std::string_view(unit.data(), unit.size()));
        from = k + 1;
      }
      appendRun(out, run.substr(from));
    }
  };

  if (!multiline) {
    writePounds();
    appendChar(out, '"');
    if (custom && value.size() >= 1 && value[0] == u'"') {
      if (value.size() == 1) {
        writeEscape('"');
        i = 1;
      } else if (value[1] == u'"') {
        appendChar(out, '"');
        writeEscape('"');
        i = 2;
      }
    }
    runStart = i;
    const util::AsciiBlock block(kLiteralSpecials, 3);
    for (; i < value.size(); ++i) {
      i += plainBlocks(block, value, i);
      if (i == value.size()) break;
      char16_t c = value[i];
      char letter;
      switch (c) {
        case u'\t': letter = 't'; break;
        case u'\n': letter = 'n'; break;
        case u'\r': letter = 'r'; break;
        case u'"':
        case u'\\':
          if (custom) continue;
          letter = static_cast<char>(c);
          break;
        default:
          continue;
      }
      flush(i);
      runStart = i + 1;
      if (c == u'"' || c == u'\\') {
        appendChar(out, '\\');
        appendChar(out, letter);
      } else {
        writeEscape(letter);
      }
    }
    flush(value.size());
    appendChar(out, '"');
    writePounds();
    return;
  }

  writePounds();
  appendAscii(out, "\"\"\"\n");
  writeLineIndent();
  int32_t quotes = 0;
  for (; i < value.size(); ++i) {
    char16_t c = value[i];
    switch (c) {
      case u'\n':
        flush(i);
        runStart = i + 1;
        appendChar(out, '\n');
        writeLineIndent();
        quotes = 0;
        break;
      case u'\t':
      case u'\r':
        flush(i);
        runStart = i + 1;
        writeEscape(c == u'\t' ? 't' : 'r');
        quotes = 0;
        break;
      case u'\\':
        quotes = 0;
        if (custom) break;
        flush(i);
        runStart = i + 1;
        appendAscii(out, "\\\\");
        break;
      case u'"':
        if (quotes == 2 && !custom) {
          flush(i);
          runStart = i + 1;
          appendAscii(out, "\\\"");
          quotes = 0;
        } else {
          ++quotes;
        }
        break;
      default:
        quotes = 0;
    }
  }
  flush(value.size());
  appendChar(out, '\n');
  writeLineIndent();
  appendAscii(out, "\"\"\"");
  writePounds();
  }
}

void ValueFormatter::formatStringValue(std::u16string_view value, std::string_view lineIndent,
                                       std::string& out) const {
  format(value, lineIndent, std::string_view(), out);
}

void ValueFormatter::formatStringValue(std::u16string_view value, std::string_view lineIndent,
                                       std::string_view extraIndent, std::string& out) const {
  format(value, lineIndent, extraIndent, out);
}

void ValueFormatter::formatStringValue(std::u16string_view value, std::string_view lineIndent,
                                       std::string_view extraIndent, util::TextSink& out) const {
  format(value, lineIndent, extraIndent, out);
}

void ValueFormatter::formatStringValue(std::u16string_view value, std::u16string_view lineIndent,
                                       std::u16string& out) const {
  format(value, lineIndent, std::u16string_view(), out);
}

std::u16string ValueFormatter::formatStringValue(std::u16string_view value, std::u16string_view lineIndent) const {
  std::u16string out;
  out.reserve(value.size() * 2);
  format(value, lineIndent, std::u16string_view(), out);
  return out;
}

}  // namespace vyl::core
