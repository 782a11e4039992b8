// The YAML parser module: libfyaml composes each document; this constructor gives plain scalars
// their types by the mode's resolver, builds Dynamic, Mapping and Listing values (aliases share
// one object, also an object that contains itself), checks keys and applies the converters.
#include "core/stdlib/yaml/parser_nodes.h"

#include <libfyaml.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/runtime/base_module.h"
#include "core/runtime/member_map.h"
#include "core/runtime/stack_guard.h"
#include "core/runtime/vm_bytes.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_dynamic.h"
#include "core/runtime/vm_exception.h"
#include "core/runtime/vm_list.h"
#include "core/runtime/vm_listing_or_mapping.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"
#include "core/stdlib/renderer_support.h"
#include "core/stdlib/sibling_names.h"
#include "core/stdlib/vyl_converter.h"
#include "core/util/char_escaper.h"
#include "core/util/float_parse.h"
#include "core/util/hex_digits.h"
#include "core/util/utf8_append.h"
#include "core/util/yaml/yaml_resolver.h"

namespace vyl::core::stdlib::yaml {

using namespace vyl::core::runtime;
using util::yaml::YamlTag;

namespace {

// A failure of the text or of one of its nodes; the position is 1-based (0 when unknown).
struct YamlFailure {
  std::string message;
  int line = 0;
  int column = 0;
};
struct TooManyAliases {};

// Where a node starts: its scalar or tag token, else the first node inside it.
const fy_mark* startMark(fy_node* node) {
  for (int depth = 0; node && depth < 64; ++depth) {
    fy_token* token = fy_node_get_tag_token(node);
    if (!token) token = fy_node_get_scalar_token(node);
    if (token) return fy_token_start_mark(token);
    void* iter = nullptr;
    if (fy_node_is_sequence(node)) {
      node = fy_node_sequence_iterate(node, &iter);
    } else if (fy_node_is_mapping(node)) {
      fy_node_pair* pair = fy_node_mapping_iterate(node, &iter);
      node = pair ? fy_node_pair_key(pair) : nullptr;
    } else {
      node = nullptr;
    }
  }
  return nullptr;
}

YamlFailure failureAt(fy_node* node, std::string message) {
  YamlFailure f{std::move(message)};
  if (const fy_mark* m = startMark(node)) {
    f.line = m->line + 1;
    f.column = m->column + 1;
  }
  return f;
}

bool isYamlWhite(char c) { return c == ' ' || c == '\t'; }
bool isYamlBreak(char c) { return c == '\n' || c == '\r'; }
// The length of the line break at `i`: a carriage return and line feed together are one.
size_t breakLength(std::string_view raw, size_t i) {
  return raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n' ? 2 : 1;
}

// Skips the line breaks and the white space between them from `i` on, in a flow scalar's
// source; returns the number of breaks.
size_t skipBreaks(std::string_view raw, size_t& i) {
  size_t breaks = 0;
  while (i < raw.size()) {
    if (isYamlBreak(raw[i])) {
      i += breakLength(raw, i);
      ++breaks;
    } else if (isYamlWhite(raw[i])) {
      ++i;
    } else {
      break;
    }
  }
  return breaks;
}

// Folds `breaks` line breaks of a flow scalar into `out`: one becomes a space, each further one
// (an empty line) a line feed.
void appendFolded(std::string& out, size_t breaks) {
  if (breaks == 1) {
    out += ' ';
  } else {
    out.append(breaks - 1, '\n');
  }
}

// The content of a single-quoted scalar as written between its quotes: each '' stands for one
// quote, and line breaks fold as in every flow scalar (one break becomes a space, each further
// empty line a line feed, and the white space around the breaks is dropped).
std::string decodeSingleQuoted(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  size_t i = 0;
  while (i < raw.size()) {
    char c = raw[i];
    if (c == '\'' && i + 1 < raw.size() && raw[i + 1] == '\'') {
      out += '\'';
      i += 2;
    } else if (isYamlBreak(c)) {
      while (!out.empty() && isYamlWhite(out.back())) out.pop_back();
      appendFolded(out, skipBreaks(raw, i));
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

// The content of a double-quoted scalar as written between its quotes, for a text that the
// parser has accepted: escapes resolved, line breaks folded as in every flow scalar. White space
// written as an escape is content and is kept before a line break; white space written as such
// is dropped there. With `keepLoneSurrogates`, the escape of a surrogate without its other half
// gives that unit, in UTF-8's three-byte form (which no well-formed UTF-8 text holds, so
// `makeYamlString` finds it again); otherwise it gives U+FFFD.
std::string decodeDoubleQuoted(std::string_view raw, bool keepLoneSurrogates = false) {
  std::string out;
  out.reserve(raw.size());
  size_t kept = 0;  // the length of `out` that folding may not trim (up to the last escape)
  size_t i = 0;
  while (i < raw.size()) {
    char c = raw[i];
    if (c == '\\' && i + 1 < raw.size()) {
      char e = raw[i + 1];
      i += 2;
      if (isYamlBreak(e)) {
        // An escaped line break joins the lines; each empty line after it is a line feed.
        --i;
        size_t breaks = skipBreaks(raw, i);
        out.append(breaks - 1, '\n');
        kept = out.size();
        continue;
      }
      int digits = e == 'x' ? 2 : e == 'u' ? 4 : e == 'U' ? 8 : 0;
      if (digits > 0) {
        char32_t cp = 0;
        for (int k = 0; k < digits && i < raw.size(); ++k, ++i) cp = cp * 16 + util::hexDigitValue(raw[i]);
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 6 <= raw.size() && raw[i] == '\\' && raw[i + 1] == 'u') {
          char32_t low = 0;
          for (size_t k = i + 2; k < i + 6; ++k) low = low * 16 + util::hexDigitValue(raw[k]);
          if (low >= 0xDC00 && low <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            i += 6;
          }
        }
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF && !keepLoneSurrogates)) cp = 0xFFFD;
        util::appendCodePoint(out, cp);
      } else {
        switch (e) {
          case '0': out += '\0'; break;
          case 'a': out += '\a'; break;
          case 'b': out += '\b'; break;
          case 't': case '\t': out += '\t'; break;
          case 'n': out += '\n'; break;
          case 'v': out += '\v'; break;
          case 'f': out += '\f'; break;
          case 'r': out += '\r'; break;
          case 'e': out += '\x1b'; break;
          case 'N': util::appendCodePoint(out, 0x85); break;
          case '_': util::appendCodePoint(out, 0xA0); break;
          case 'L': util::appendCodePoint(out, 0x2028); break;
          case 'P': util::appendCodePoint(out, 0x2029); break;
          default: out += e; break;  // space, quote, slash and backslash stand for themselves
        }
      }
      kept = out.size();
    } else if (isYamlBreak(c)) {
      while (out.size() > kept && isYamlWhite(out.back())) out.pop_back();
      appendFolded(out, skipBreaks(raw, i));
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

// --- block scalars ---

// The header of a literal or folded block: its chomping and its indentation indicator (0 when
// the indentation is found from the first line that holds more than spaces), and the
// indentation of the collection that holds the block (-1 at the top of a document).
struct BlockHeader {
  char chomping = 0;  // '-' strip, '+' keep, 0 clip
  int indicator = 0;
  int parentIndent = -1;
};

// Whether `line` from `p` on is a block header: the style character, at most one digit 1-9 and
// one chomping sign in either order, and then nothing but white space and a comment.
bool readHeaderAt(std::string_view line, size_t p, BlockHeader& header) {
  size_t i = p + 1;
  for (int k = 0; k < 2 && i < line.size(); ++k, ++i) {
    char c = line[i];
    if (c >= '1' && c <= '9' && header.indicator == 0) {
      header.indicator = c - '0';
    } else if ((c == '-' || c == '+') && header.chomping == 0) {
      header.chomping = c;
    } else {
      break;
    }
  }
  if (i == line.size()) return true;
  if (!isYamlWhite(line[i])) return false;
  while (i < line.size() && isYamlWhite(line[i])) ++i;
  return i == line.size() || line[i] == '#';
}

// The header of the block whose style character is `style`, read from the line `line` that
// holds it: the line may start with "---", sequence dashes, explicit key and value indicators,
// node properties and one key with its colon before the header. The collection's indentation
// is the column of the last indicator before the header, or that of the key (-1 when the line
// holds none). Nothing when the line has another shape, or holds the header of a nested block
// with an indentation indicator and nothing before it.
std::optional<BlockHeader> readBlockHeader(std::string_view line, char style, bool topLevel) {
  size_t p = 0;
  auto skipWhite = [&] {
    while (p < line.size() && isYamlWhite(line[p])) ++p;
  };
  auto whiteAt = [&](size_t i) { return i >= line.size() || isYamlWhite(line[i]); };
  skipWhite();
  if (line.substr(p, 3) == "---" && whiteAt(p + 3)) {
    p += 3;
    skipWhite();
  }
  int itemStart = -1;     // the column of the collection that holds what follows
  int pending = -1;       // the column where a key (with its properties) may begin
  bool atItemStart = true;  // no key has been read for the current item
  while (p < line.size()) {
    char c = line[p];
    if ((c == '-' || c == '?' || (c == ':' && atItemStart)) && whiteAt(p + 1)) {
      itemStart = static_cast<int>(p);
      atItemStart = c != ':';
      pending = -1;
      ++p;
      skipWhite();
    } else if (c == '|' || c == '>') {
      BlockHeader header;
      if (c != style || !readHeaderAt(line, p, header)) return std::nullopt;
      // A header on a line of its own below its key: the parent's indentation is not on this
      // line, and only an indentation indicator needs it.
      if (itemStart < 0 && !topLevel && header.indicator > 0) return std::nullopt;
      header.parentIndent = itemStart;
      return header;
    } else if (c == '!' || c == '&') {
      if (atItemStart && pending < 0) pending = static_cast<int>(p);
      while (p < line.size() && !isYamlWhite(line[p])) ++p;
      skipWhite();
    } else if (atItemStart) {
      // A key: quoted, or plain up to the colon that ends it.
      if (pending < 0) pending = static_cast<int>(p);
      if (c == '\'' || c == '"') {
        size_t i = p + 1;
        for (; i < line.size(); ++i) {
          if (c == '\'' && line[i] == '\'') {
            if (i + 1 < line.size() && line[i + 1] == '\'') {
              ++i;
              continue;
            }
            break;
          }
          if (c == '"' && line[i] == '\\') {
            ++i;
            continue;
          }
          if (c == '"' && line[i] == '"') break;
        }
        if (i >= line.size()) return std::nullopt;
        p = i + 1;
        skipWhite();
        if (p >= line.size() || line[p] != ':' || !whiteAt(p + 1)) return std::nullopt;
      } else {
        while (p < line.size() && !(line[p] == ':' && whiteAt(p + 1))) {
          if (line[p] == '#' && p > 0 && isYamlWhite(line[p - 1])) return std::nullopt;
          ++p;
        }
        if (p >= line.size()) return std::nullopt;
      }
      itemStart = pending;
      pending = -1;
      atItemStart = false;
      ++p;
      skipWhite();
    } else {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// The lines of a block's text one after the other: each without its line break, and whether
// it has one (only the last piece may lack it).
struct BlockLines {
  std::string_view raw;
  size_t pos = 0;
  bool next(std::string_view& text, bool& hasBreak) {
    if (pos >= raw.size()) return false;
    size_t end = pos;
    while (end < raw.size() && !isYamlBreak(raw[end])) ++end;
    text = raw.substr(pos, end - pos);
    hasBreak = end < raw.size();
    pos = hasBreak ? end + breakLength(raw, end) : end;
    return true;
  }
};

size_t leadingSpaces(std::string_view s) {
  size_t n = s.find_first_not_of(' ');
  return n == std::string_view::npos ? s.size() : n;
}

// The content of a literal (`folded` false) or folded block from the lines after its header
// (`raw`, up to where the block ends) by the YAML 1.2 rules, into `out`: the content
// indentation is the parent's plus the indicator, or that of the first line holding more than
// spaces; lines of only spaces up to that indentation are empty lines, and a line with more
// spaces is content. In a folded block a line break between two lines that start with text
// becomes a space (or is dropped before empty lines), while more-indented lines, which start
// with white space, keep their line breaks and those of the empty lines around them. The final
// line break is dropped ('-'), kept ('+' with the empty lines after it, 0 without them), and
// none is added where the input ends without one. Where the first line that holds more than
// spaces is not indented deeper than the parent, the block has no content and that line is not
// its own (the library reads such a line into the block): such lines that are all comments are
// left out, and for any other the result is false, with the line's index and indentation in
// `foreign`.
bool decodeBlock(std::string_view raw, bool folded, const BlockHeader& header, std::string& out,
                 std::pair<size_t, size_t>& foreign) {
  std::string_view line;
  bool hasBreak = false;
  size_t indent = 0;
  if (header.indicator > 0) {
    indent = static_cast<size_t>((header.parentIndent < 0 ? 0 : header.parentIndent) + header.indicator);
  } else {
    BlockLines lines{raw};
    for (size_t i = 0; lines.next(line, hasBreak); ++i) {
      size_t n = leadingSpaces(line);
      if (n < line.size()) {
        if (static_cast<long>(n) <= header.parentIndent) {
          // Comments only: the block is empty, and they are not its content.
          auto blankOrComment = [](std::string_view l) {
            size_t k = l.find_first_not_of(" \t");
            return k == std::string_view::npos || l[k] == '#';
          };
          bool comments = blankOrComment(line);
          while (comments && lines.next(line, hasBreak)) comments = blankOrComment(line);
          if (!comments) {
            foreign = {i, n};
            return false;
          }
          indent = static_cast<size_t>(header.parentIndent) + 1;
        } else {
          indent = n;
        }
        break;
      }
      indent = std::max(indent, n);
    }
  }
  out.clear();
  out.reserve(raw.size());
  size_t empties = 0;  // empty lines since the last content line
  char previous = 0;   // 0 before the first content line, else 'T' (text) or 'S' (white space first)
  bool lastHasBreak = false;
  BlockLines lines{raw};
  while (lines.next(line, hasBreak)) {
    size_t n = leadingSpaces(line);
    if (n == line.size() && n <= indent) {
      // An empty line; without a line break, at the end of the block, it is the indentation of
      // what follows or white space at the end of the input.
      if (hasBreak) ++empties;
      continue;
    }
    if (n < indent) break;  // a less-indented line (a comment) ends the block
    std::string_view text = line.substr(indent);
    char kind = isYamlWhite(text[0]) ? 'S' : 'T';
    if (previous == 0) {
      out.append(empties, '\n');
    } else if (folded && previous == 'T' && kind == 'T') {
      if (empties == 0) {
        out += ' ';
      } else {
        out.append(empties, '\n');
      }
    } else {
      out.append(empties + 1, '\n');
    }
    out.append(text);
    previous = kind;
    empties = 0;
    lastHasBreak = hasBreak;
  }
  if (previous != 0 && header.chomping != '-' && lastHasBreak) out += '\n';
  if (header.chomping == '+') out.append(empties, '\n');
  return true;
}

// Whether the library's reading of a double-quoted scalar can be trusted: it misreads those
// that hold escapes and line breaks together, and those with a carriage return.
bool doubleQuotedNeedsDecoding(std::string_view raw) {
  if (raw.find('\r') != std::string_view::npos) return true;
  return raw.find('\n') != std::string_view::npos && raw.find('\\') != std::string_view::npos;
}

// The span of `source` that a scalar node's token covers (between the quotes of a quoted
// scalar), or nothing when the library gives no usable marks.
std::optional<std::string_view> scalarSource(fy_node* node, std::string_view source) {
  fy_token* token = fy_node_get_scalar_token(node);
  if (!token) return std::nullopt;
  const fy_mark* start = fy_token_start_mark(token);
  const fy_mark* end = fy_token_end_mark(token);
  if (!start || !end || start->input_pos > end->input_pos || end->input_pos > source.size()) return std::nullopt;
  return source.substr(start->input_pos, end->input_pos - start->input_pos);
}

// The content of a block scalar node whose lines after the header are `raw`, from the header
// on the line before them, into `out`; false when the header's line cannot be read here.
bool blockText(fy_node* node, std::string_view source, std::string_view raw, bool folded, std::string& out) {
  size_t start = static_cast<size_t>(raw.data() - source.data());
  if (start == 0 || !isYamlBreak(source[start - 1])) return false;
  size_t lineEnd = start - 1;
  if (source[lineEnd] == '\n' && lineEnd > 0 && source[lineEnd - 1] == '\r') --lineEnd;
  size_t lineStart = lineEnd;
  while (lineStart > 0 && !isYamlBreak(source[lineStart - 1])) --lineStart;
  std::string_view line = source.substr(lineStart, lineEnd - lineStart);
  // A byte order mark before the first document takes no column.
  if (line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
  std::optional<BlockHeader> header =
      readBlockHeader(line, folded ? '>' : '|', fy_node_get_parent(node) == nullptr);
  if (!header) return false;
  std::pair<size_t, size_t> foreign;
  if (!decodeBlock(raw, folded, *header, out, foreign)) {
    // The document has a line that the library has read into the block instead of into the
    // collection around it: its data would be lost, so the text is refused.
    YamlFailure f{"an empty block scalar is followed by this line, which the YAML library would read into it; "
                  "write the empty text as ''"};
    if (const fy_mark* m = fy_token_start_mark(fy_node_get_scalar_token(node))) {
      f.line = m->line + 1 + static_cast<int>(foreign.first);
      f.column = static_cast<int>(foreign.second) + 1;
    }
    throw f;
  }
  return true;
}

// The escapes of a surrogate without its other half ("\ud800", as the YAML renderer writes such
// a unit) in the double-quoted scalars of a text. The library refuses them ("invalid UTF8
// escape"), so the text that it reads has "\ufffd" in their place, of the same length (no mark
// moves); `original` is the text as given, from which the scalars that hold them are decoded.
struct SurrogateEscapes {
  std::string original;
  std::vector<size_t> offsets;  // of each escape's backslash, ascending

  // Whether an escape lies in [from, to).
  bool within(size_t from, size_t to) const {
    auto it = std::lower_bound(offsets.begin(), offsets.end(), from);
    return it != offsets.end() && *it < to;
  }
};

// The value of the surrogate escape ("\u" and 4 hex digits, "\U" and 8) at `i`, or 0 when there
// is none there.
char32_t surrogateEscapeAt(std::string_view text, size_t i) {
  if (i + 1 >= text.size() || text[i] != '\\') return 0;
  size_t digits = text[i + 1] == 'u' ? 4 : text[i + 1] == 'U' ? 8 : 0;
  if (digits == 0 || i + 2 + digits > text.size()) return 0;
  char32_t cp = 0;
  for (size_t k = i + 2; k < i + 2 + digits; ++k) {
    int d = util::hexDigitValue(static_cast<unsigned char>(text[k]));
    if (d < 0 || cp > 0x10FFFF) return 0;
    cp = cp * 16 + static_cast<char32_t>(d);
  }
  return cp >= 0xD800 && cp <= 0xDFFF ? cp : 0;
}

// Finds the escapes of lone surrogates in the double-quoted scalars of `text` and writes
// "\ufffd" ("\U0000fffd") in their place. Where a backslash starts an escape is read from left
// to right, each escape taking the character after it; that is exact inside double-quoted
// scalars, which the library's own reading then tells apart: a "\ud800" in a plain,
// single-quoted or block scalar, or in a comment, is text and is put back as written.
SurrogateEscapes replaceLoneSurrogateEscapes(std::string& text, const fy_parse_cfg& cfg) {
  SurrogateEscapes escapes;
  std::vector<size_t> candidates;
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '\\') continue;
    if (char32_t cp = surrogateEscapeAt(text, i)) {
      size_t length = text[i + 1] == 'u' ? 6 : 10;
      // A high half directly followed by the escape of a low half is one character, which the
      // library reads.
      if (cp <= 0xDBFF && text[i + 1] == 'u') {
        char32_t next = surrogateEscapeAt(text, i + 6);
        if (next >= 0xDC00 && text[i + 7] == 'u') {
          i += 11;
          continue;
        }
      }
      candidates.push_back(i);
      i += length - 1;
    } else {
      ++i;
    }
  }
  if (candidates.empty()) return escapes;
  escapes.original = text;
  for (size_t at : candidates) {
    if (text[at + 1] == 'u') {
      text.replace(at + 2, 4, "fffd");
    } else {
      text.replace(at + 2, 8, "0000fffd");
    }
  }
  // Only those inside the double-quoted scalars stay replaced, by the scalars' marks in the
  // library's events; the scan stops at the first error, which the load then reports.
  fy_parse_cfg quiet = cfg;
  quiet.diag = nullptr;
  fy_parser* parser = fy_parser_create(&quiet);
  size_t next = 0;
  if (parser && fy_parser_set_string(parser, text.data(), text.size()) == 0) {
    while (fy_event* event = fy_parser_parse(parser)) {
      if (event->type == FYET_SCALAR && fy_token_scalar_style(event->scalar.value) == FYSS_DOUBLE_QUOTED) {
        const fy_mark* start = fy_token_start_mark(event->scalar.value);
        const fy_mark* end = fy_token_end_mark(event->scalar.value);
        if (start && end) {
          while (next < candidates.size() && candidates[next] < start->input_pos) ++next;
          while (next < candidates.size() && candidates[next] < end->input_pos) {
            escapes.offsets.push_back(candidates[next]);
            ++next;
          }
        }
      }
      fy_parser_event_free(parser, event);
    }
  }
  if (parser) fy_parser_destroy(parser);
  for (size_t at : candidates) {
    if (!std::binary_search(escapes.offsets.begin(), escapes.offsets.end(), at)) {
      size_t length = text[at + 1] == 'u' ? 6 : 10;
      text.replace(at, length, escapes.original, at, length);
    }
  }
  if (escapes.offsets.empty()) escapes.original.clear();
  return escapes;
}

// The lone surrogate whose three-byte form (see `decodeDoubleQuoted`) starts at `i` of `text`,
// or 0 where none does.
char16_t surrogateFormAt(std::string_view text, size_t i) {
  if (i + 2 >= text.size() || static_cast<unsigned char>(text[i]) != 0xED) return 0;
  auto b1 = static_cast<unsigned char>(text[i + 1]);
  if (b1 < 0xA0 || b1 > 0xBF) return 0;
  return static_cast<char16_t>(0xD000 | ((b1 & 0x3F) << 6) | (static_cast<unsigned char>(text[i + 2]) & 0x3F));
}

// A string from the text of a scalar, which holds the three-byte forms of lone surrogates when
// `mayHoldSurrogates` (see `decodeDoubleQuoted`).
Value makeYamlString(std::string_view text, bool mayHoldSurrogates) {
  if (!mayHoldSurrogates) return makeStringUtf8(text);
  std::u16string units;
  size_t from = 0;
  for (size_t i = 0; i + 2 < text.size(); ++i) {
    char16_t unit = surrogateFormAt(text, i);
    if (unit == 0) continue;
    units += utf8ToUtf16(text.substr(from, i - from));
    units += unit;
    i += 2;
    from = i + 1;
  }
  units += utf8ToUtf16(text.substr(from));
  return Value::ofString(VmString::create(std::move(units)));
}

// The text of a scalar for a message: a lone surrogate (see `makeYamlString`) as its escape.
std::string shownYamlText(std::string_view text, bool mayHoldSurrogates) {
  if (!mayHoldSurrogates) return std::string(text);
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (char16_t unit = surrogateFormAt(text, i)) {
      util::appendUnicodeEscape(out, unit);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The text of a scalar node. `source` is the text that the parser reads in place; `scratch`
// holds a text decoded here for as long as the view is used. `keptSurrogates` is set when the
// text holds lone surrogates (see `makeYamlString`).
std::string_view scalarText(fy_node* node, std::string_view source, std::string& scratch,
                            const SurrogateEscapes& escapes, bool* keptSurrogates = nullptr) {
  const enum fy_node_style style = fy_node_get_style(node);
  // The library misreads two escaped quotes in a row ('a''''b' gives a''' instead of a''b), an
  // escaped quote in a scalar over several lines (a line break near it can become a line feed
  // instead of a space), and a carriage return and line feed before the closing quote (a line
  // feed instead of a space), so such a scalar is decoded here from the text between its quotes.
  if (style == FYNS_SINGLE_QUOTED) {
    if (std::optional<std::string_view> raw = scalarSource(node, source)) {
      if (raw->find("''''") != std::string_view::npos || raw->find('\r') != std::string_view::npos ||
          (raw->find("''") != std::string_view::npos && raw->find('\n') != std::string_view::npos)) {
        scratch = decodeSingleQuoted(*raw);
        return scratch;
      }
    }
  }
  // It also misreads double-quoted scalars over several lines that hold escapes: an escaped
  // space before a line break is dropped while the length stays, so the text ends in bytes it
  // never wrote; a backslash before white space at the end of a line, or before an escaped line
  // break, moves or drops characters; empty lines after an escaped line break lose a line feed.
  // A carriage return and line feed before the closing quote becomes a line feed. Such a scalar
  // is decoded here too.
  if (style == FYNS_DOUBLE_QUOTED) {
    if (std::optional<std::string_view> raw = scalarSource(node, source)) {
      size_t at = static_cast<size_t>(raw->data() - source.data());
      if (escapes.within(at, at + raw->size())) {
        scratch = decodeDoubleQuoted(std::string_view(escapes.original).substr(at, raw->size()), true);
        if (keptSurrogates) *keptSurrogates = true;
        return scratch;
      }
      if (doubleQuotedNeedsDecoding(*raw)) {
        scratch = decodeDoubleQuoted(*raw);
        return scratch;
      }
    }
  }
  // Literal and folded blocks are decoded here from their lines: the library misreads many of
  // them. A folded block with an empty line before a more-indented line loses a line feed and
  // ends in a zero byte; a line of more spaces than the indentation loses them; a block at the
  // end of the input without a final line break gains one; and a block without a single line
  // after its header, at the end of the input, comes back as one zero byte.
  if (style == FYNS_LITERAL || style == FYNS_FOLDED) {
    std::optional<std::string_view> raw = scalarSource(node, source);
    if (raw && raw->empty()) return std::string_view();
    if (raw && blockText(node, source, *raw, style == FYNS_FOLDED, scratch)) return scratch;
  }
  size_t len = 0;
  const char* text = fy_node_get_scalar(node, &len);
  return text ? std::string_view(text, len) : std::string_view();
}

std::string_view tagOf(fy_node* node) {
  size_t len = 0;
  const char* tag = fy_node_get_tag(node, &len);
  return tag ? std::string_view(tag, len) : std::string_view();
}

// Where an indentation indicator was written into the text that the library reads: the line and
// the column (both from 1) of the written digit.
struct Insertion {
  int line;
  int column;
};

// The library misreads the block scalar at the root of a document when node properties begin
// its header's line ("!!binary |", "&a >-"): unless the block's lines are indented at least to
// the header's column, it takes the block for empty and then fails on those lines (or reads an
// empty text for the tag). With an indentation indicator it reads such a block as written, and
// at the root of a document the indicator is the indentation of the block's first line that
// holds more than spaces, which is what the block has without one. So that indicator is written
// in after the style character; the columns after it on that line move by one, which `inserted`
// records.
//
// The library also refuses a root block with an indentation indicator that holds no line of
// text before a line that starts at its first column (a document marker or a comment): "|2"
// and then "..." fails with "wrongly indented line after spaces only". Where none of the
// block's lines holds more spaces than the indicator, the indicator changes nothing in the
// block's text (all its lines are empty lines), so it is taken out of what the library reads:
// the header keeps its length ("|2-" reads "|- ", "|2" reads "| "), and no column moves.
void addRootBlockIndicators(std::string& text, std::vector<Insertion>& inserted) {
  std::vector<std::pair<size_t, int>> at;  // offset of the digit, and the digit
  bool atDocumentStart = true;
  size_t pos = 0;
  int lineNo = 0;
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;
  auto lineAt = [&](size_t from) {
    size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + from, end - from);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return std::pair{line, end};
  };
  auto isMarker = [](std::string_view line, std::string_view marker) {
    return line.substr(0, 3) == marker && (line.size() == 3 || isYamlWhite(line[3]));
  };
  auto restIsEmpty = [](std::string_view rest) {
    size_t i = 0;
    while (i < rest.size() && isYamlWhite(rest[i])) ++i;
    return i == rest.size() || rest[i] == '#';
  };
  // For the root node that starts at `from` in the line at `lineStart` (ending at `lineEnd`):
  // when it is a block whose header has an indentation indicator, whose lines up to the first
  // one that holds more than spaces hold no more spaces than the indicator, and that first line
  // is a document marker or a comment at column 1, the indicator is overwritten.
  auto dropEmptyBlockIndicator = [&](size_t lineStart, size_t from, size_t lineEnd) {
    std::string_view line = lineAt(lineStart).first;
    size_t p = from;
    while (p < line.size() && isYamlWhite(line[p])) ++p;
    while (p < line.size() && (line[p] == '!' || line[p] == '&')) {
      while (p < line.size() && !isYamlWhite(line[p])) ++p;
      while (p < line.size() && isYamlWhite(line[p])) ++p;
    }
    BlockHeader header;
    if (p >= line.size() || (line[p] != '|' && line[p] != '>') || !readHeaderAt(line, p, header) ||
        header.indicator == 0) {
      return;
    }
    bool endedByMarkerOrComment = false;
    for (size_t next = lineEnd + 1; next < text.size();) {
      auto [content, contentEnd] = lineAt(next);
      size_t spaces = 0;
      while (spaces < content.size() && content[spaces] == ' ') ++spaces;
      if (spaces < content.size()) {
        endedByMarkerOrComment = content[0] == '#' || isMarker(content, "---") || isMarker(content, "...");
        break;
      }
      if (spaces > static_cast<size_t>(header.indicator)) return;
      next = contentEnd + 1;
    }
    if (!endedByMarkerOrComment) return;
    // The indicators are the one or two characters after the style character.
    size_t at = lineStart + p + 1;
    size_t count = header.chomping != 0 ? 2 : 1;
    for (size_t k = 0; k < count; ++k) text[at + k] = ' ';
    if (header.chomping != 0) text[at] = header.chomping;
  };
  while (pos <= text.size()) {
    auto [line, end] = lineAt(pos);
    ++lineNo;
    size_t indent = 0;
    while (indent < line.size() && isYamlWhite(line[indent])) ++indent;
    bool blank = indent == line.size() || line[indent] == '#';
    if (isMarker(line, "---")) {
      atDocumentStart = restIsEmpty(line.substr(3));
      if (!atDocumentStart) dropEmptyBlockIndicator(pos, 3, end);
    } else if (isMarker(line, "...")) {
      atDocumentStart = true;
    } else if (atDocumentStart && !blank && !(indent == 0 && line[0] == '%')) {
      atDocumentStart = false;
      // Node properties, then the header.
      size_t p = indent;
      bool properties = false;
      while (p < line.size() && (line[p] == '!' || line[p] == '&')) {
        while (p < line.size() && !isYamlWhite(line[p])) ++p;
        while (p < line.size() && isYamlWhite(line[p])) ++p;
        properties = true;
      }
      dropEmptyBlockIndicator(pos, indent, end);
      BlockHeader header;
      if (properties && p < line.size() && (line[p] == '|' || line[p] == '>') && readHeaderAt(line, p, header) &&
          header.indicator == 0) {
        // The block's first line that holds more than spaces gives its indentation.
        for (size_t next = end + 1; next < text.size();) {
          auto [content, contentEnd] = lineAt(next);
          size_t spaces = 0;
          while (spaces < content.size() && content[spaces] == ' ') ++spaces;
          if (spaces < content.size()) {
            if (spaces >= 1 && spaces <= 9) {
              at.emplace_back(pos + p + 1, static_cast<int>(spaces));
              inserted.push_back({lineNo, static_cast<int>(p) + 2});
            }
            break;
          }
          next = contentEnd + 1;
        }
      }
    }
    pos = end + 1;
  }
  for (auto it = at.rbegin(); it != at.rend(); ++it) text.insert(it->first, 1, static_cast<char>('0' + it->second));
}

// The parser of one text: documents one after the other; errors as failures.
class Loader {
 public:
  // The parser reads `utf8` in place (so do the scalars of its documents): the loader keeps it.
  explicit Loader(std::string utf8) : utf8_(std::move(utf8)) {
    addRootBlockIndicators(utf8_, inserted_);
    fy_diag_cfg dcfg;
    fy_diag_cfg_default(&dcfg);
    dcfg.fp = nullptr;
    dcfg.output_fn = [](fy_diag*, void*, const char*, size_t) {};
    diag_ = fy_diag_create(&dcfg);
    if (diag_) fy_diag_set_collect_errors(diag_, true);
    fy_parse_cfg cfg{};
    // Keys are compared by their constructed values here, not by the library's text test.
    cfg.flags = static_cast<fy_parse_cfg_flags>(FYPCF_QUIET | FYPCF_ALLOW_DUPLICATE_KEYS);
    escapes_ = replaceLoneSurrogateEscapes(utf8_, cfg);
    cfg.diag = diag_;
    parser_ = fy_parser_create(&cfg);
    if (!parser_ || fy_parser_set_string(parser_, utf8_.data(), utf8_.size()) != 0) {
      throw YamlFailure{"The YAML parser could not be set up."};
    }
  }
  ~Loader() {
    if (document_) fy_parse_document_destroy(parser_, document_);
    if (parser_) fy_parser_destroy(parser_);
    if (diag_) fy_diag_destroy(diag_);
  }
  Loader(const Loader&) = delete;
  Loader& operator=(const Loader&) = delete;

  // The text that the parser reads, which the marks of its tokens index.
  std::string_view source() const { return utf8_; }
  const SurrogateEscapes& escapes() const { return escapes_; }

  // A position in the text that the parser reads, as a position in the text that was given.
  void toGivenText(YamlFailure& f) const {
    for (const Insertion& i : inserted_) {
      if (f.line == i.line && f.column > i.column) --f.column;
    }
  }

  // The next document, valid until the next call; null at the end of the stream.
  fy_document* next() {
    if (document_) {
      fy_parse_document_destroy(parser_, document_);
      document_ = nullptr;
    }
    document_ = fy_parse_load_document(parser_);
    if (!document_ && fy_parser_get_stream_error(parser_)) throw firstError();
    return document_;
  }

 private:
  YamlFailure firstError() {
    void* iter = nullptr;
    if (fy_diag_error* e = diag_ ? fy_diag_errors_iterate(diag_, &iter) : nullptr) {
      return YamlFailure{e->msg ? e->msg : "invalid YAML", e->line, e->column};
    }
    return YamlFailure{"invalid YAML"};
  }

  std::string utf8_;
  SurrogateEscapes escapes_;
  std::vector<Insertion> inserted_;
  fy_diag* diag_ = nullptr;
  fy_parser* parser_ = nullptr;
  fy_document* document_ = nullptr;
};

// --- scalars ---

std::string withoutUnderscores(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  for (char c : text)
    if (c != '_') s.push_back(c);
  return s;
}

bool constructBoolean(std::string_view text) {
  for (std::string_view t : {"Y", "y", "True", "TRUE", "Yes", "yes", "on", "YES", "ON", "On", "true"})
    if (text == t) return true;
  return false;
}

// Digits in a radix as a magnitude of at most `limit`; nothing when a digit is invalid or the
// value too large.
std::optional<uint64_t> digitsInRadix(std::string_view digits, int radix, uint64_t limit = uint64_t(INT64_MAX)) {
  if (digits.empty()) return std::nullopt;
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, radix);
  if (ec != std::errc() || end != digits.data() + digits.size() || value > limit) return std::nullopt;
  return value;
}

Value constructInt(fy_node* node, std::string_view raw, bool octalWithoutPrefix) {
  std::string text = withoutUnderscores(raw);
  auto invalid = [&]() -> Value { throw failureAt(node, "invalid value `" + std::string(raw) + "` for tag !!int"); };
  bool negative = false;
  std::string_view rest = text;
  if (!rest.empty() && (rest[0] == '-' || rest[0] == '+')) {
    negative = rest[0] == '-';
    rest.remove_prefix(1);
  }
  if (rest.find(':') != std::string_view::npos) {
    std::vector<std::string_view> parts;
    for (size_t start = 0; start <= rest.size();) {
      size_t colon = rest.find(':', start);
      if (colon == std::string_view::npos) colon = rest.size();
      parts.push_back(rest.substr(start, colon - start));
      start = colon + 1;
    }
    while (!parts.empty() && parts.back().empty()) parts.pop_back();
    int64_t sum = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
      std::optional<uint64_t> part = digitsInRadix(parts[i], 10);
      if (!part) return invalid();
      int64_t digits = static_cast<int64_t>(*part);
      if (i > 0 && (__builtin_mul_overflow(sum, int64_t{60}, &sum) || __builtin_add_overflow(sum, digits, &sum))) {
        throw VmExceptionBuilder().evalError("integerOverflow").build();
      }
      if (i == 0) sum = digits;
    }
    return Value::ofInt(negative ? -sum : sum);
  }
  int radix = 10;
  if (rest.size() > 1 && rest[0] == '0') {
    switch (rest[1]) {
      case 'b':
        radix = 2;
        rest.remove_prefix(2);
        break;
      case 'o':
        radix = 8;
        rest.remove_prefix(2);
        break;
      case 'x':
        radix = 16;
        rest.remove_prefix(2);
        break;
      default:
        if (octalWithoutPrefix) {
          radix = 8;
          rest.remove_prefix(1);
        }
    }
  }
  // A negative number reaches one further than a positive one: the smallest Int, which the
  // renderer writes in decimal, reads back.
  std::optional<uint64_t> value = digitsInRadix(rest, radix, negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX));
  if (!value) return invalid();
  return Value::ofInt(negative ? static_cast<int64_t>(0 - *value) : static_cast<int64_t>(*value));
}

std::optional<double> decimalDouble(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || text[0] == '-' || text[0] == '+') return std::nullopt;
  // Digits with a fraction and an exponent only: the library reader would also take words
  // such as "nan" and "infinity", which YAML spells ".nan" and ".inf".
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-')) return std::nullopt;
  }
  // Beyond the range of doubles the magnitude is an infinity, or zero below the smallest; which
  // one follows from the digits and the exponent together (0.000…1 and 1000…e-1 alike).
  std::optional<double> d = util::parseFloatLiteral(text);
  if (!d) return std::nullopt;
  return negative ? -*d : *d;
}

Value constructFloat(fy_node* node, std::string_view raw) {
  std::string text = withoutUnderscores(raw);
  if (text == ".") return Value::ofFloat(0.0);
  for (std::string_view nan : {".nan", ".NaN", ".NAN"})
    if (text == nan) return Value::ofFloat(std::numeric_limits<double>::quiet_NaN());
  for (std::string_view inf : {".inf", ".Inf", ".INF", "+.inf", "+.Inf", "+.INF"})
    if (text == inf) return Value::ofFloat(std::numeric_limits<double>::infinity());
  for (std::string_view inf : {"-.inf", "-.Inf", "-.INF"})
    if (text == inf) return Value::ofFloat(-std::numeric_limits<double>::infinity());
  auto invalid = [&]() -> Value { throw failureAt(node, "invalid value `" + std::string(raw) + "` for tag !!float"); };
  if (text.find(':') != std::string::npos) {
    bool negative = false;
    std::string_view rest = text;
    if (!rest.empty() && (rest[0] == '-' || rest[0] == '+')) {
      negative = rest[0] == '-';
      rest.remove_prefix(1);
    }
    double value = 0;
    bool first = true;
    for (size_t start = 0; start <= rest.size();) {
      size_t colon = rest.find(':', start);
      if (colon == std::string_view::npos) colon = rest.size();
      std::optional<double> part = decimalDouble(rest.substr(start, colon - start));
      if (!part) return invalid();
      value = first ? *part : value * 60 + *part;
      first = false;
      start = colon + 1;
    }
    return Value::ofFloat(negative ? -value : value);
  }
  std::optional<double> d = decimalDouble(text);
  if (!d) return invalid();
  return Value::ofFloat(*d);
}

// Standard Base64 with padding; whitespace is removed first.
std::optional<std::vector<uint8_t>> decodeBase64(std::string_view text) {
  std::string s;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') s.push_back(c);
  if (s.size() % 4 != 0) return std::nullopt;
  auto sextet = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::vector<uint8_t> out;
  out.reserve(s.size() / 4 * 3);
  for (size_t i = 0; i < s.size(); i += 4) {
    bool last = i + 4 == s.size();
    int pad = last ? (s[i + 3] == '=') + (s[i + 2] == '=' && s[i + 3] == '=') : 0;
    int v[4];
    for (int k = 0; k < 4 - pad; ++k) {
      v[k] = sextet(s[i + k]);
      if (v[k] < 0) return std::nullopt;
    }
    uint32_t bits = (uint32_t(v[0]) << 18) | (uint32_t(v[1]) << 12) | (pad < 2 ? uint32_t(v[2]) << 6 : 0) |
                    (pad < 1 ? uint32_t(v[3]) : 0);
    out.push_back(static_cast<uint8_t>(bits >> 16));
    if (pad < 2) out.push_back(static_cast<uint8_t>(bits >> 8));
    if (pad < 1) out.push_back(static_cast<uint8_t>(bits));
  }
  return out;
}

// --- the constructor ---

constexpr std::string_view kTagPrefix = "tag:yaml.org,2002:";

struct ValueHashOf {
  size_t operator()(const Value& v) const { return static_cast<size_t>(valueHash(v)); }
};
struct ValueEqualOf {
  bool operator()(const Value& a, const Value& b) const { return valueEquals(a, b); }
};

class Constructor {
 public:
  Constructor(std::string_view source, const SurrogateEscapes& escapes, VylConverter& converter, bool useMapping,
              const util::yaml::YamlResolver& resolver, bool octalWithoutPrefix, int32_t maxAliases)
      : source_(source),
        escapes_(escapes),
        converter_(converter),
        useMapping_(useMapping),
        resolver_(resolver),
        octalWithoutPrefix_(octalWithoutPrefix),
        maxAliases_(maxAliases) {}

  // The value of a document's root (null for a document without content); the count of
  // aliases and the shared objects start afresh with each document.
  Value constructDocument(fy_node* root) {
    objects_.clear();
    building_.clear();
    aliases_ = 0;
    mappingDepth_ = 0;
    path_.assign(1, PathElement::TOP_LEVEL_VALUE);
    if (!root) return Value::null();
    // The library finds a node's anchor by walking the document's list of anchors, so asking
    // that of every scalar cost time in the product of nodes and anchors; the anchored nodes
    // are gathered once instead.
    anchored_.clear();
    void* iter = nullptr;
    while (fy_anchor* anchor = fy_document_anchor_iterate(fy_node_document(root), &iter)) {
      anchored_.insert(fy_anchor_node(anchor));
    }
    return construct(root);
  }

 private:
  Value convert(Value value) { return converter_.hasNoConverters() ? value : converter_.convert(value, path_); }

  Value construct(fy_node* node) {
    StackGuard::checkNesting();
    if (fy_node_is_alias(node)) {
      fy_node* target = fy_node_resolve_alias(node);
      if (!target) throw failureAt(node, "found undefined alias `" + std::string(scalarText(node, source_, scratch_, escapes_)) + "`");
      if (!fy_node_is_scalar(target) && ++aliases_ > maxAliases_) throw TooManyAliases{};
      if (building_.count(target)) {
        // The object that contains this alias: shared while it is still being filled, except in
        // a key, whose value would then have to contain the mapping that it keys.
        if (keyDepth_ > 0) throw failureAt(node, "recursive key for mapping detected");
        return objects_.at(target);
      }
      auto it = objects_.find(target);
      if (it != objects_.end()) return it->second;
      node = target;
    }
    auto it = objects_.find(node);
    if (it != objects_.end()) return it->second;
    if (fy_node_is_scalar(node)) {
      Value v = constructScalar(node);
      if (!anchored_.empty() && anchored_.count(node)) objects_.emplace(node, v);
      return v;
    }
    std::string_view tag = tagOf(node);
    bool untagged = tag.empty() || tag == "!";
    if (fy_node_is_sequence(node)) {
      if (!untagged && tag != "tag:yaml.org,2002:seq") throw wrongKind(node, tag, "a sequence");
      return constructSequence(node);
    }
    if (untagged || tag == "tag:yaml.org,2002:map") return constructMapping(node);
    if (tag == "tag:yaml.org,2002:set") return constructSet(node);
    throw wrongKind(node, tag, "a mapping");
  }

  YamlFailure wrongKind(fy_node* node, std::string_view tag, const char* kind) {
    if (tag.substr(0, kTagPrefix.size()) == kTagPrefix) {
      return failureAt(node, "cannot construct tag `" + std::string(tag) + "` from " + kind);
    }
    return failureAt(node, "could not determine a constructor for the tag `" + std::string(tag) + "`");
  }

  Value constructScalar(fy_node* node) {
    bool keptSurrogates = false;
    std::string_view text = scalarText(node, source_, scratch_, escapes_, &keptSurrogates);
    std::string_view tag = tagOf(node);
    YamlTag kind;
    if (tag.empty()) {
      kind = resolver_.resolve(text, fy_node_get_style(node) == FYNS_PLAIN);
    } else if (tag == "!") {
      kind = YamlTag::Str;
    } else if (tag.substr(0, kTagPrefix.size()) == kTagPrefix) {
      std::string_view name = tag.substr(kTagPrefix.size());
      if (name == "null") {
        kind = YamlTag::Null;
      } else if (name == "bool") {
        kind = YamlTag::Bool;
      } else if (name == "int") {
        kind = YamlTag::Int;
      } else if (name == "float") {
        kind = YamlTag::Float;
      } else if (name == "str" || name == "timestamp") {
        kind = YamlTag::Str;
      } else if (name == "binary") {
        std::optional<std::vector<uint8_t>> bytes = decodeBase64(text);
        if (!bytes) throw failureAt(node, "invalid Base64 text for tag !!binary");
        return Value::of(VmBytes::create(std::move(*bytes)));
      } else if (name == "seq" || name == "map" || name == "set") {
        throw failureAt(node, "cannot construct tag `" + std::string(tag) + "` from a scalar");
      } else {
        throw failureAt(node, "could not determine a constructor for the tag `" + std::string(tag) + "`");
      }
    } else {
      throw failureAt(node, "could not determine a constructor for the tag `" + std::string(tag) + "`");
    }
    switch (kind) {
      case YamlTag::Null:
        return Value::null();
      case YamlTag::Bool:
        return Value::ofBoolean(constructBoolean(text));
      case YamlTag::Int:
        return constructInt(node, text, octalWithoutPrefix_);
      case YamlTag::Float:
        return constructFloat(node, text);
      case YamlTag::Str:
        break;
    }
    return makeYamlString(text, keptSurrogates);
  }

  // Registers an object made before its members, so that aliases inside it find it.
  void begin(fy_node* node, const Value& object) {
    objects_.emplace(node, object);
    building_.insert(node);
  }
  void end(fy_node* node) { building_.erase(node); }

  Value constructSequence(fy_node* node) {
    int32_t count = fy_node_sequence_item_count(node);
    Ref<MemberMap> members = MemberMap::create(count > 0 ? count : 0);
    Value listing = Value::of(VmListing::create(VmUtils::createEmptyMaterializedFrame(),
                                                Ref<VmObject>(prototype(BaseModule::ClassId::Listing)), members,
                                                count > 0 ? count : 0));
    begin(node, listing);
    path_.push_back(PathElement::WILDCARD_ELEMENT);
    void* iter = nullptr;
    int32_t index = 0;
    while (fy_node* item = fy_node_sequence_iterate(node, &iter)) {
      Value v = convert(construct(item));
      members->put(MemberKey::element(index), VmUtils::createSyntheticObjectElement(std::to_string(index), v));
      ++index;
    }
    path_.pop_back();
    end(node);
    return listing;
  }

  // The keys of a mapping (or the members of a set), constructed in order; a repeated key fails.
  std::vector<Value> constructKeys(fy_node* node) {
    std::vector<Value> keys;
    std::unordered_set<Value, ValueHashOf, ValueEqualOf> seen;
    void* iter = nullptr;
    ++keyDepth_;
    while (fy_node_pair* pair = fy_node_mapping_iterate(node, &iter)) {
      fy_node* keyNode = fy_node_pair_key(pair);
      Value key = keyNode ? construct(keyNode) : Value::null();
      if (!seen.insert(key).second) {
        fy_node* shown = keyNode && fy_node_is_alias(keyNode) ? fy_node_resolve_alias(keyNode) : keyNode;
        std::string text = std::string("of a collection");
        if (shown && fy_node_is_scalar(shown)) {
          bool kept = false;
          std::string_view written = scalarText(shown, source_, scratch_, escapes_, &kept);
          text = "`" + shownYamlText(written, kept) + "`";
        }
        throw failureAt(keyNode, "found duplicate key " + text);
      }
      keys.push_back(std::move(key));
    }
    --keyDepth_;
    return keys;
  }

  Value constructSet(fy_node* node) {
    int32_t count = fy_node_mapping_item_count(node);
    Ref<MemberMap> members = MemberMap::create(count > 0 ? count : 0);
    Value listing = Value::of(VmListing::create(VmUtils::createEmptyMaterializedFrame(),
                                                Ref<VmObject>(prototype(BaseModule::ClassId::Listing)), members,
                                                count > 0 ? count : 0));
    begin(node, listing);
    path_.push_back(PathElement::WILDCARD_ELEMENT);
    std::vector<Value> keys = constructKeys(node);
    for (size_t i = 0; i < keys.size(); ++i) {
      Value v = convert(keys[i]);
      members->put(MemberKey::element(static_cast<int64_t>(i)),
                   VmUtils::createSyntheticObjectElement(std::to_string(i), v));
    }
    path_.pop_back();
    end(node);
    return listing;
  }

  Value constructMapping(fy_node* node) {
    Ref<MemberMap> members = MemberMap::create();
    Value object;
    if (useMapping_) {
      object = Value::of(VmMapping::create(VmUtils::createEmptyMaterializedFrame(),
                                           Ref<VmObject>(prototype(BaseModule::ClassId::Mapping)), members));
    } else {
      object = Value::of(VmDynamic::create(VmUtils::createEmptyMaterializedFrame(),
                                           Ref<VmObject>(prototype(BaseModule::ClassId::Dynamic)), members, 0));
    }
    begin(node, object);
    std::vector<Value> keys = constructKeys(node);
    size_t depth = mappingDepth_++;
    names_.enter(depth);
    void* iter = nullptr;
    size_t i = 0;
    while (fy_node_pair* pair = fy_node_mapping_iterate(node, &iter)) {
      const Value& key = keys[i++];
      // Only class converters reach a key: it is converted with an empty path.
      Value convertedKey = key;
      if (!converter_.hasNoConverters()) {
        ConverterPath saved;
        std::swap(saved, path_);
        try {
          convertedKey = converter_.convert(key, path_);
        } catch (...) {
          std::swap(saved, path_);
          throw;
        }
        std::swap(saved, path_);
      }
      const Identifier* keyName = nullptr;
      if (key.isString()) {
        keyName = names_.at(depth, i - 1, key.asString()->view());
        path_.emplace_back(keyName);
      } else {
        path_.push_back(PathElement::WILDCARD_PROPERTY);
      }
      fy_node* valueNode = fy_node_pair_value(pair);
      Value value = convert(valueNode ? construct(valueNode) : Value::null());
      path_.pop_back();
      if (convertedKey.isString() && !useMapping_) {
        const Identifier* name = keyName && convertedKey.asString() == key.asString()
                                     ? keyName
                                     : Identifier::get(convertedKey.asString()->view());
        members->put(MemberKey(name), VmUtils::createSyntheticObjectProperty(name, "generated", value));
      } else {
        members->put(MemberKey::entry(convertedKey), VmUtils::createSyntheticObjectEntry("generated", value));
      }
    }
    --mappingDepth_;
    end(node);
    return object;
  }

  static VmTyped* prototype(BaseModule::ClassId id) {
    VmClass* c = baseClass(id);
    if (!c) throw VmExceptionBuilder().bug("The base module is not loaded.").build();
    return c->prototype();
  }

  std::string_view source_;
  const SurrogateEscapes& escapes_;
  std::string scratch_;
  VylConverter& converter_;
  bool useMapping_;
  const util::yaml::YamlResolver& resolver_;
  bool octalWithoutPrefix_;
  int32_t maxAliases_;
  int32_t aliases_ = 0;
  int32_t keyDepth_ = 0;
  size_t mappingDepth_ = 0;
  SiblingNames names_;
  ConverterPath path_;
  std::unordered_map<fy_node*, Value> objects_;
  std::unordered_set<fy_node*> building_;
  std::unordered_set<fy_node*> anchored_;  // of the document being constructed
};

// The text and the label of a source.
struct Source {
  std::u16string_view text;
  std::string label;
};

Source sourceOf(const Value& source, const ast::VylNode* node) {
  if (source.isString()) return {source.asString()->view(), "input_string"};
  if (VmTyped* resource = source.dyn<VmTyped>()) {
    VmString* text = expectString(readSetting(resource, "text", node));
    VmString* uri = expectString(readSetting(resource, "uri", node));
    return {text->view(), uri->toUtf8()};
  }
  throw VmExceptionBuilder().bug("`yaml.Parser` takes a String or a Resource.").build();
}

// Runs `body` over a loader and constructor made from the parser's settings, turning failures
// of the text into the YAML parse errors.
template <class Body>
Value withLoader(VmTyped* parser, const Value& source, const ast::VylNode* node, Body&& body) {
  Value text = source;  // keeps a resource's text alive while it is parsed
  Source s = sourceOf(source, node);
  VylConverter converter = VylConverter::fromParser(parser);
  std::string mode = readStringSetting(parser, "mode");
  bool useMapping = readBooleanSetting(parser, "useMapping");
  int32_t maxAliases = ParserNodes::getMaxCollectionAliases(parser);
  const util::yaml::YamlResolver& resolver = util::yaml::YamlUtils::getScalarResolver(mode);
  int64_t codePoints = 0;
  int line = 1;
  int64_t lineStart = 0;
  // The last line as the library counts lines (a carriage return, a line feed, or the two
  // together end one), and the column after its end.
  int lastLine = 1;
  int64_t lastLineStart = 0;
  auto parseError = [&](YamlFailure f) {
    // The library places the end of a text without a final line break at the start of a line
    // after it; such a position is the end of the text's last line.
    if (f.line > lastLine) {
      f.line = lastLine;
      f.column = static_cast<int>(codePoints - lastLineStart) + 1;
    }
    std::string hint = "\"" + s.label + "\"";
    if (f.line > 0) hint += ", line " + std::to_string(f.line) + ", column " + std::to_string(f.column);
    return VmExceptionBuilder().evalError("yamlParseError").withOptionalLocation(node).withHint(hint + ": " + f.message).build();
  };
  // The parser library takes a U+0000 for the end of the text and would return what stands
  // before it as the whole document; YAML admits the character only escaped. A surrogate
  // without its other half is no character at all: it has no UTF-8 form for the library, and
  // would reach the value as a "?" in its place.
  for (size_t i = 0; i < s.text.size(); ++i) {
    if (!(util::isLowSurrogate(s.text[i]) && i > 0 && util::isHighSurrogate(s.text[i - 1]))) ++codePoints;
    if (s.text[i] == u'\n' || (s.text[i] == u'\r' && (i + 1 == s.text.size() || s.text[i + 1] != u'\n'))) {
      ++lastLine;
      lastLineStart = codePoints;
    }
    if (s.text[i] == u'\n') {
      ++line;
      lineStart = codePoints;
    } else if (s.text[i] == 0) {
      int column = static_cast<int>(codePoints - lineStart);
      throw parseError(YamlFailure{"the character U+0000 cannot stand in a YAML document unescaped", line, column});
    } else if (util::isUnpairedSurrogateAt(s.text, i)) {
      int column = static_cast<int>(codePoints - lineStart);
      throw parseError(YamlFailure{
          "the unpaired surrogate " + util::codeUnitName(s.text[i]) + " cannot stand in a YAML document", line, column});
    }
  }
  if (codePoints > ParserNodes::kMaxCodePoints) {
    throw parseError(YamlFailure{"The incoming YAML document exceeds the limit of " +
                                 std::to_string(ParserNodes::kMaxCodePoints) + " code points."});
  }
  std::optional<Loader> loader;
  try {
    loader.emplace(util::toUtf8(s.text));
    Constructor constructor(loader->source(), loader->escapes(), converter, useMapping, resolver, mode != "1.2", maxAliases);
    return body(*loader, constructor, converter);
  } catch (YamlFailure& f) {
    if (loader) loader->toGivenText(f);
    throw parseError(f);
  } catch (const TooManyAliases&) {
    throw VmExceptionBuilder()
        .evalError("yamlParseErrorTooManyAliases",
                   {MessageArgument::ofInt(ParserNodes::getMaxCollectionAliases(parser))})
        .withOptionalLocation(node)
        .build();
  }
}

}  // namespace

int32_t ParserNodes::getMaxCollectionAliases(VmTyped* parser) {
  int64_t n = expectInt(readSetting(parser, "maxCollectionAliases"));
  return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

Value ParserNodes::parse(VmTyped* parser, const Value& source, const ast::VylNode* node) {
  return withLoader(parser, source, node, [](Loader& loader, Constructor& constructor, VylConverter& converter) {
    // A text without a document gives null, which the converters see like any parsed value.
    Value value = Value::null();
    if (fy_document* document = loader.next()) {
      value = constructor.constructDocument(fy_document_root(document));
      if (fy_document* extra = loader.next()) {
        throw failureAt(fy_document_root(extra), "expected a single document in the stream, but found another document");
      }
    }
    static const ConverterPath kEmptyPath;
    return converter.hasNoConverters() ? value : converter.convert(value, kEmptyPath);
  });
}

Value ParserNodes::parseAll(VmTyped* parser, const Value& source, const ast::VylNode* node) {
  return withLoader(parser, source, node, [](Loader& loader, Constructor& constructor, VylConverter& converter) {
    VmList::Builder documents;
    const ConverterPath topLevel = {PathElement::TOP_LEVEL_VALUE};
    bool any = false;
    while (fy_document* document = loader.next()) {
      Value value = constructor.constructDocument(fy_document_root(document));
      documents.add(converter.hasNoConverters() ? value : converter.convert(value, topLevel));
      any = true;
    }
    return any ? Value::of(documents.buildList()) : Value::of(Ref<VmList>(VmList::empty()));
  });
}

}  // namespace vyl::core::stdlib::yaml
