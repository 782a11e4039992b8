// Parsing and lookup of the error-message bundle.
#include "core/runtime/message_bundle.h"

#include "core/util/hex_digits.h"

namespace vyl::core::runtime {

namespace embedded {
// Turns the embedded properties text into an ordered list of key and text pairs plus an index from
// key to position. `parse` skips comments and blank lines, has `readLogicalLine` join continued
// lines, splits the still escaped line into key and value, and only then runs `unescape` on each
// half. `instance` parses the embedded text once, and `find` and `text` read the result.
extern const char errorMessagesText[];
extern const unsigned errorMessagesSize;
}  // namespace embedded

MissingMessageError::MissingMessageError(std::string_view key)
    : std::out_of_range("The error-message bundle has no text for key `" + std::string(key) + "`."),
      key_(key) {}

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\f'; }

// Input comes from four hex digits, so it is at most 0xFFFF and three bytes are the longest form.
// For example, 0xE9 becomes the bytes C3 A9.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Joins the natural lines of one entry into a logical line: a line ending in an odd number of
// backslashes continues on the next one, whose leading blanks are dropped. Escapes stay escaped.
std::string readLogicalLine(std::string_view text, size_t& pos) {
  std::string line;
  bool continuation = false;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view natural = text.substr(pos, end - pos);
    // Steps past the newline, or to the end of the text when the last line has none, so the
    // callers' loops always advance.
    pos = end < text.size() ? end + 1 : end;
    if (!natural.empty() && natural.back() == '\r') natural.remove_suffix(1);
    if (continuation) {
      size_t i = 0;
      while (i < natural.size() && isBlank(natural[i])) ++i;
      natural.remove_prefix(i);
    }
    size_t backslashes = 0;
    while (backslashes < natural.size() && natural[natural.size() - 1 - backslashes] == '\\') ++backslashes;
    // An even count is a run of escaped backslashes: a line ending in two is complete, one ending
    // in three continues.
    if (backslashes % 2 == 1) {
      // Drops only the continuation backslash; the pairs before it stay for `unescape`.
      line.append(natural.substr(0, natural.size() - 1));
      continuation = true;
      continue;
    }
    line.append(natural);
    break;
  }
  return line;
}

// Decodes the escapes of a key or value.
std::string unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i == s.size()) break;  // cannot happen: a trailing backslash continues the line
    switch (char e = s[i]) {
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case 'f': out += '\f'; break;
      case 'u': {
        char32_t cp = 0;
        for (int k = 0; k < 4; ++k) {
          // `i` rests on the last character consumed, so the digit is read at `i + 1`. A value cut
          // short before four digits yields -1 and is rejected like a bad digit.
          int d = i + 1 < s.size() ? util::hexDigitValue(s[i + 1]) : -1;
          if (d < 0) throw std::invalid_argument("Malformed \\uXXXX escape in the error-message bundle.");
          cp = cp * 16 + static_cast<char32_t>(d);
          ++i;
        }
        appendUtf8(out, cp);
        break;
      }
      default: out += e; break;
    }
  }
  return out;
}

}  // namespace

MessageBundle MessageBundle::parse(std::string_view text) {
  MessageBundle bundle;
  size_t pos = 0;
  while (pos < text.size()) {
    // Comment and blank lines are only recognised where a logical line starts.
    size_t i = pos;
    while (i < text.size() && isBlank(text[i])) ++i;
    if (i == text.size() || text[i] == '\n' || text[i] == '\r' || text[i] == '#' || text[i] == '!') {
      size_t end = text.find('\n', i);
      pos = end == std::string_view::npos ? text.size() : end + 1;
      continue;
    }
    pos = i;
    std::string line = readLogicalLine(text, pos);
    // The key ends at the first unescaped '=', ':' or blank.
    size_t k = 0;
    while (k < line.size()) {
      char c = line[k];
      if (c == '\\') {
        // Skips the escaped character too, so `\=` or `\:` does not end the key.
        k += 2;
        continue;
      }
      if (c == '=' || c == ':' || isBlank(c)) break;
      ++k;
    }
    size_t keyEnd = k < line.size() ? k : line.size();
    size_t v = keyEnd;
    while (v < line.size() && isBlank(line[v])) ++v;
    // Takes at most one separator, with blanks allowed around it: `a = b`, `a:b` and `a b` all
    // give the value `b`, while `a==b` gives `=b`.
    if (v < line.size() && (line[v] == '=' || line[v] == ':')) ++v;
    while (v < line.size() && isBlank(line[v])) ++v;
    // Unescaping must follow the split: `a\=b=c` has the key `a=b`, which would be cut at the
    // wrong place if decoded first.
    std::string key = unescape(std::string_view(line).substr(0, keyEnd));
    std::string value = unescape(std::string_view(line).substr(v));
    // Compares decoded keys, so two spellings of one key count as a repeat.
    if (bundle.index_.count(key)) {
      throw std::invalid_argument("The error-message bundle defines key `" + key + "` twice.");
    }
    // The size before the append is the new entry's position. This line copies `key`, so it must
    // come before the move below.
    bundle.index_.emplace(key, bundle.entries_.size());
    bundle.entries_.emplace_back(std::move(key), std::move(value));
  }
  return bundle;
}

const MessageBundle& MessageBundle::instance() {
  // A static local is initialised once even when threads race here; if `parse` throws, the next
  // call tries again.
  static const MessageBundle bundle =
      parse(std::string_view(embedded::errorMessagesText, embedded::errorMessagesSize));
  return bundle;
}

const std::string* MessageBundle::find(std::string_view key) const {
  // The transparent hash and comparison let a `string_view` be looked up without building a
  // string.
  auto it = index_.find(key);
  return it == index_.end() ? nullptr : &entries_[it->second].second;
}

const std::string& MessageBundle::text(std::string_view key) const {
  if (const std::string* t = find(key)) return *t;
  throw MissingMessageError(key);
}

}  // namespace vyl::core::runtime
