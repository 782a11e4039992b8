// Glob-to-regex translation, the compiled-pattern cache, and hierarchical and opaque glob expansion.
#include "core/util/glob_resolver.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <mutex>
#include <vector>

#include "core/module/module_key.h"
#include "core/module/reader_base.h"
#include "core/runtime/cancellation.h"
#include "core/runtime/error_messages.h"
#include "core/runtime/vm_exception.h"
#include "core/util/hex_digits.h"
#include "core/util/io_utils.h"

namespace vyl::core::util {

namespace {

using runtime::ErrorMessages;

[[noreturn]] void globError(std::string_view key, std::initializer_list<runtime::MessageArg> args = {}) {
  throw InvalidGlobPatternException(ErrorMessages::create(key, args));
}

// The UTF-8 sequence starting at p (one character).
std::string_view charAt(std::string_view s, size_t p) {
  auto b = static_cast<unsigned char>(s[p]);
  size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 4;
  return s.substr(p, std::min(len, s.size() - p));
}

// The character after p, or NUL when p is the last position.
char nextChar(std::string_view s, size_t p) { return p + 1 < s.size() ? s[p + 1] : '\0'; }

// The translation has two forms. The documented text is the one the translation is specified by.
// The compiled text is what the regex engine gets, and it differs where that engine reads a text
// otherwise than the documented dialect does:
// - "any character" is a class of exactly the line terminators that "." leaves out (the engine's
//   "." also leaves out U+000B and U+000C, which glob texts should match);
// - a character class is evaluated here into the code points it holds and handed over as plain
//   ranges (see `ClassParser`);
// - a "}" outside a sub-pattern is refused by the engine, so it is escaped.
struct Dialect {
  std::string_view dot;
  bool compiled;
};
constexpr Dialect kDocumented{".", false};
constexpr Dialect kCompiled{"[^\\n\\r\\u0085\\u2028\\u2029]", true};

// A class that the documented dialect refuses, such as the range "[z-a]".
struct ClassSyntaxError {};

// Code-point sets as sorted, disjoint, non-adjacent closed ranges.
using CodePointRanges = std::vector<std::pair<char32_t, char32_t>>;
constexpr char32_t kMaxCodePoint = 0x10FFFF;

CodePointRanges normalizedRanges(CodePointRanges r) {
  std::sort(r.begin(), r.end());
  CodePointRanges out;
  for (const auto& [lo, hi] : r) {
    if (!out.empty() && lo <= out.back().second + 1) out.back().second = std::max(out.back().second, hi);
    else out.emplace_back(lo, hi);
  }
  return out;
}
CodePointRanges complementRanges(const CodePointRanges& r) {
  CodePointRanges out;
  char32_t from = 0;
  for (const auto& [lo, hi] : r) {
    if (lo > from) out.emplace_back(from, lo - 1);
    from = hi + 1;
  }
  if (from <= kMaxCodePoint) out.emplace_back(from, kMaxCodePoint);
  return out;
}
CodePointRanges intersectRanges(const CodePointRanges& a, const CodePointRanges& b) {
  CodePointRanges out;
  for (size_t i = 0, j = 0; i < a.size() && j < b.size();) {
    char32_t lo = std::max(a[i].first, b[j].first), hi = std::min(a[i].second, b[j].second);
    if (lo <= hi) out.emplace_back(lo, hi);
    if (a[i].second < b[j].second) ++i;
    else ++j;
  }
  return out;
}

// The documented dialect's character classes, read as it reads them. Its class syntax is not the
// regex engine's: "&&" intersects wherever it stands, "-" spans a range also towards or from
// another "-" ("[+--]", "[--9]") where the engine reads "--" as a set difference, and what an
// intersection without a right operand keeps depends on how the members before it are held
// (those below U+0100 in one set that the class shares, whose later additions count for every
// use of it; every other member and every range on its own).
class ClassParser {
 public:
  // `body` is the text between "[" and "]" of a class of the documented text.
  explicit ClassParser(std::string_view body) {
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(std::string("[") + std::string(body) + "]");
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) t_.push_back(static_cast<char32_t>(text.char32At(i)));
    length_ = t_.size();
    t_.push_back(0);
    t_.push_back(0);
  }

  CodePointRanges parse() {
    cursor_ = 0;
    return evaluate(clazz(true));
  }

 private:
  // Nodes live in `nodes_` and name their operands by index: a class of a million members is a
  // chain a million nodes deep, which neither recursion nor a chain of owning pointers could
  // walk or free without overflowing the stack. An operand is always made before the node
  // that uses it, so its index is the smaller.
  struct NodeP {
    int32_t index = -1;
    explicit operator bool() const { return index >= 0; }
    bool operator==(const NodeP&) const = default;
  };
  using Bits = std::shared_ptr<std::array<bool, 256>>;
  struct Node {
    enum class Kind { kBits, kRanges, kUnion, kAnd, kNot } kind;
    Bits bits;
    CodePointRanges ranges;
    NodeP a, b;
  };
  NodeP make(Node n) {
    nodes_.push_back(std::move(n));
    return NodeP{static_cast<int32_t>(nodes_.size() - 1)};
  }
  NodeP bitsNode(const Bits& bits) { return make({Node::Kind::kBits, bits, {}, {}, {}}); }
  NodeP rangeNode(char32_t lo, char32_t hi) { return make({Node::Kind::kRanges, nullptr, {{lo, hi}}, {}, {}}); }
  NodeP combine(Node::Kind kind, NodeP a, NodeP b) { return make({kind, nullptr, {}, a, b}); }

  // Evaluated once the whole class is read, so that shared sets count with all their members.
  // Nodes are evaluated in index order, operands first. A union only appends its operands'
  // ranges, which are sorted and merged when an intersection, a complement or the end needs
  // them, so that a long chain of unions costs time linear in its members; an operand's ranges
  // are moved to the last node that uses them.
  CodePointRanges evaluate(NodeP root) {
    const size_t n = nodes_.size();
    std::vector<char> reachable(n, 0);
    std::vector<int32_t> uses(n, 0);
    std::vector<int32_t> pending{root.index};
    while (!pending.empty()) {
      int32_t i = pending.back();
      pending.pop_back();
      if (reachable[i]) continue;
      reachable[i] = 1;
      for (NodeP operand : {nodes_[i].a, nodes_[i].b})
        if (operand) pending.push_back(operand.index);
    }
    for (size_t i = 0; i < n; ++i) {
      if (!reachable[i]) continue;
      for (NodeP operand : {nodes_[i].a, nodes_[i].b})
        if (operand) ++uses[operand.index];
    }
    std::vector<CodePointRanges> values(n);
    std::vector<char> normalized(n, 0);
    auto take = [&](NodeP operand) {
      if (--uses[operand.index] == 0) return std::move(values[operand.index]);
      return values[operand.index];
    };
    auto takeNormalized = [&](NodeP operand) {
      bool isNormalized = normalized[operand.index];
      CodePointRanges r = take(operand);
      return isNormalized ? r : normalizedRanges(std::move(r));
    };
    for (size_t i = 0; i < n; ++i) {
      if (!reachable[i]) continue;
      const Node& node = nodes_[i];
      CodePointRanges r;
      bool isNormalized = true;
      switch (node.kind) {
        case Node::Kind::kBits:
          for (char32_t c = 0; c < 256; ++c)
            if ((*node.bits)[c]) r.emplace_back(c, c);
          r = normalizedRanges(std::move(r));
          break;
        case Node::Kind::kRanges:
          r = node.ranges;
          break;
        case Node::Kind::kUnion: {
          r = take(node.a);
          CodePointRanges b = take(node.b);
          r.insert(r.end(), b.begin(), b.end());
          isNormalized = false;
          break;
        }
        case Node::Kind::kAnd: {
          CodePointRanges a = takeNormalized(node.a);
          r = intersectRanges(a, takeNormalized(node.b));
          break;
        }
        case Node::Kind::kNot:
          r = complementRanges(takeNormalized(node.a));
          break;
      }
      values[i] = std::move(r);
      normalized[i] = isNormalized;
    }
    ++uses[root.index];
    return takeNormalized(root);
  }

  char32_t peek() const { return t_[cursor_]; }
  char32_t next() { return t_[++cursor_]; }
  void unread() { --cursor_; }

  // The state of one class being read: the class itself, or the right operand of a "&&".
  struct ClassFrame {
    NodeP prev, curr;
    Bits bits = std::make_shared<std::array<bool, 256>>();
    bool negated = false, hasBits = false, consume = false;
  };

  // Starts a class at the cursor and returns its first character.
  char32_t startClass(ClassFrame& frame) {
    char32_t ch = next();
    if (ch == '^' && t_[cursor_ - 1] == '[') {
      ch = next();
      frame.negated = true;
    }
    return ch;
  }

  // The end of a "&&": intersects what the class holds so far with its right operand.
  void intersect(ClassFrame& f, NodeP right) {
    if (f.hasBits) {
      if (!f.prev) f.prev = f.curr = bitsNode(f.bits);
      else f.prev = combine(Node::Kind::kUnion, f.prev, bitsNode(f.bits));
      f.hasBits = false;
    }
    if (right) f.curr = right;
    if (!f.prev) {
      if (!right) throw ClassSyntaxError();
      f.prev = right;
    } else {
      if (!f.curr) throw ClassSyntaxError();  // an intersection with nothing to intersect with
      f.prev = combine(Node::Kind::kAnd, f.prev, f.curr);
    }
  }

  // One class from the "[" at the cursor. The right operand of a "&&" is a class of its own up
  // to the "]" that ends it, which is left for the enclosing class; it is read in a frame of
  // its own on `suspended` rather than by recursion, since a class may hold any number of
  // "&&"s, each nested in the one before.
  NodeP clazz(bool consume) {
    std::vector<ClassFrame> suspended;
    ClassFrame f;
    f.consume = consume;
    char32_t ch = startClass(f);
    for (;;) {
      if (ch == '&') {
        ch = next();
        if (ch == '&') {
          ch = next();
          if (ch != ']' && ch != '&') {
            unread();
            suspended.push_back(std::move(f));
            f = ClassFrame();
            ch = startClass(f);
            continue;
          }
          intersect(f, NodeP{});
          continue;
        }
        unread();  // a lone "&" is a member
      } else if (ch == 0 && cursor_ >= length_) {
        throw ClassSyntaxError();
      } else if (ch == ']' && (f.prev || f.hasBits)) {
        if (f.consume) next();
        NodeP value = f.prev;
        if (!value) value = bitsNode(f.bits);
        else if (f.hasBits) value = combine(Node::Kind::kUnion, value, bitsNode(f.bits));
        if (f.negated) value = combine(Node::Kind::kNot, value, {});
        if (suspended.empty()) return value;
        // The operand ends at the "]" that ends the class around it as well.
        f = std::move(suspended.back());
        suspended.pop_back();
        ch = peek();
        intersect(f, value);
        continue;
      }
      f.curr = range(*f.bits);
      if (!f.curr) f.hasBits = true;
      else if (!f.prev) f.prev = f.curr;
      else if (f.prev != f.curr) f.prev = combine(Node::Kind::kUnion, f.prev, f.curr);
      ch = peek();
    }
  }

  // One member or range; a single member below U+0100 goes into `bits` and gives nothing.
  NodeP range(std::array<bool, 256>& bits) {
    char32_t ch = peek();
    if (ch == '\\') {
      ch = t_[cursor_ + 1];
      cursor_ += 2;
    } else {
      ++cursor_;
    }
    if (peek() == '-') {
      char32_t endRange = t_[cursor_ + 1];
      if (endRange != '[' && endRange != ']') {
        char32_t m = next();
        if (m == '\\') {
          m = t_[cursor_ + 1];
          cursor_ += 2;
        } else {
          ++cursor_;
        }
        if (m < ch) throw ClassSyntaxError();
        return rangeNode(ch, m);
      }
    }
    if (ch < 256) {
      bits[ch] = true;
      return {};
    }
    return rangeNode(ch, ch);
  }

  std::vector<char32_t> t_;
  std::vector<Node> nodes_;
  size_t length_ = 0;
  size_t cursor_ = 0;
};

// The engine's form of a documented class "[[^/]&&[body]]": its code points but "/", as ranges.
std::string compiledClass(std::string_view documented) {
  std::string_view body = documented.substr(8, documented.size() - 10);
  CodePointRanges ranges = intersectRanges(ClassParser(body).parse(), complementRanges({{'/', '/'}}));
  if (ranges.empty()) return "[^\\x{0}-\\x{10FFFF}]";
  auto hex = [](char32_t c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "\\x{%X}", static_cast<unsigned>(c));
    return std::string(buf);
  };
  std::string out = "[";
  for (const auto& [lo, hi] : ranges) {
    out += hex(lo);
    if (hi != lo) out += "-" + hex(hi);
  }
  return out + "]";
}

size_t consumeCharacterClass(std::string_view glob, size_t start, std::string& out, const Dialect& dialect) {
  if (dialect.compiled) {
    std::string documented;
    size_t end = consumeCharacterClass(glob, start, documented, kDocumented);
    out += compiledClass(documented);
    return end;
  }
  out += "[[^/]&&[";
  size_t i = start + 1;
  if (i >= glob.size()) globError("invalidGlobMissingCharacterClassTerminator");
  char first = glob[i];
  if (first == '!') {
    out += '^';
    ++i;
    if (i < glob.size() && glob[i] == ']') {
      out += ']';
      ++i;
    }
  } else if (first == '^') {
    out += "\\^";
    ++i;
  } else if (first == ']') {
    out += ']';
    ++i;
  }
  if (i >= glob.size()) globError("invalidGlobMissingCharacterClassTerminator");
  while (i < glob.size()) {
    char c = glob[i];
    if (c == ']') {
      out += "]]";
      return i;
    }
    if (c == '/') globError("invalidGlobInvalidCharacterInCharacterClass", {"/"});
    if (c == '[') {
      char n = nextChar(glob, i);
      if (n == ':' || n == '=' || n == '.') globError("invalidGlobUnsupportedFeature");
      out += "\\[";
    } else if (c == '\\') {
      out += "\\\\";
    } else {
      out += c;
    }
    ++i;
  }
  globError("invalidGlobMissingCharacterClassTerminator");
}

std::string translate(std::string_view glob, const Dialect& dialect) {
  std::string_view dot = dialect.dot;
  std::string out = "^";
  bool inSubpattern = false;
  for (size_t i = 0; i < glob.size(); ++i) {
    char c = glob[i];
    switch (c) {
      case '*':
        if (nextChar(glob, i) == '*') {
          out += dot;
          out += '*';
          ++i;
        } else if (nextChar(glob, i) == '(') {
          globError("invalidGlobExtGlob");
        } else {
          out += "[^/]*";
        }
        break;
      case '?':
        if (nextChar(glob, i) == '(') globError("invalidGlobExtGlob");
        out += dot;
        break;
      case '+':
        if (nextChar(glob, i) == '(') globError("invalidGlobExtGlob");
        out += "\\+";
        break;
      case '@':
      case '!':
        if (nextChar(glob, i) == '(') globError("invalidGlobExtGlob");
        out += c;
        break;
      case '[':
        i = consumeCharacterClass(glob, i, out, dialect);
        break;
      case '{':
        if (inSubpattern) globError("invalidGlobNestedSubpattern");
        out += "(?:(?:";
        inSubpattern = true;
        break;
      case ',':
        out += inSubpattern ? ")|(?:" : ",";
        break;
      case '}':
        if (inSubpattern) {
          out += "))";
          inSubpattern = false;
        } else {
          out += dialect.compiled ? "\\}" : "}";
        }
        break;
      case '\\': {
        if (i + 1 >= glob.size()) globError("invalidGlobInvalidTerminatingCharacter");
        char n = glob[i + 1];
        if (n == '*' || n == '?' || n == '[' || n == '\\' || n == '{') {
          out += '\\';
          out += n;
          ++i;
        } else {
          globError("invalidGlobInvalidEscapeCharacter", {std::string(charAt(glob, i + 1))});
        }
        break;
      }
      case '$':
      case '%':
      case '(':
      case ')':
      case '.':
      case '^':
      case '|':
        out += '\\';
        out += c;
        break;
      default:
        out += c;
    }
  }
  if (inSubpattern) globError("invalidGlobUnclosedSubpattern");
  out += '$';
  return out;
}

struct PatternCache {
  std::mutex mutex;
  std::unordered_map<std::string, std::shared_ptr<const GlobPattern>> patterns;
};
PatternCache& patternCache() {
  static PatternCache cache;
  return cache;
}

std::shared_ptr<const GlobPattern> compile(std::string_view glob) {
  std::string regex;
  try {
    regex = translate(glob, kCompiled);
  } catch (const ClassSyntaxError&) {
    throw InvalidGlobPatternException(ErrorMessages::create("invalidGlobPattern", {std::string(glob)}));
  }
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError;
  std::shared_ptr<const icu::RegexPattern> pattern(
      icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(regex), 0, parseError, status));
  if (U_FAILURE(status) || !pattern) {
    // Texts the translation accepts but the regex engine refuses, such as the range "[z-a]".
    throw InvalidGlobPatternException(ErrorMessages::create("invalidGlobPattern", {std::string(glob)}));
  }
  return std::make_shared<const GlobPattern>(std::move(pattern), glob == "**");
}

// ---- Expansion

bool isWordChar(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

bool isUriLikePattern(std::string_view pattern) {
  size_t p = 0;
  while (p < pattern.size() && isWordChar(pattern[p])) ++p;
  if (p == 0 || p >= pattern.size() || pattern[p] != ':') return false;
  for (size_t i = p + 1; i < pattern.size(); ++i) {
    char c = pattern[i];
    if (c == '\n' || c == '\r') return false;
    auto u = static_cast<unsigned char>(c);
    if (u == 0xC2 && i + 1 < pattern.size() && static_cast<unsigned char>(pattern[i + 1]) == 0x85) return false;
    if (u == 0xE2 && i + 2 < pattern.size() && static_cast<unsigned char>(pattern[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(pattern[i + 2]) == 0xA8 || static_cast<unsigned char>(pattern[i + 2]) == 0xA9))
      return false;
  }
  return true;
}

// The RFC 2396 reserved and unreserved characters an opaque element name keeps unescaped.
std::string escapeOpaqueName(std::string_view name) {
  static constexpr std::string_view kKept = "-_.!~*'();/?:@&=+$,[]";
  std::string out;
  for (size_t p = 0; p < name.size();) {
    auto c = static_cast<unsigned char>(name[p]);
    if (c < 0x80) {
      bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  kKept.find(static_cast<char>(c)) != std::string_view::npos;
      if (keep) {
        out += static_cast<char>(c);
      } else {
        appendPercentEscape(out, c);
      }
      ++p;
      continue;
    }
    std::string_view ch = charAt(name, p);
    // Non-ASCII space and control characters are escaped, others kept: the path quoting does that.
    out += Uri::quotePath(ch);
    p += ch.size();
  }
  return out;
}

struct Expansion {
  SecurityManager& securityManager;
  module::ReaderBase& reader;
  bool uriLike;
  std::vector<std::string> parts;
  int64_t counter = 0;
  GlobResolver::Result result;

  std::string resolvePath(const std::string& basePath, const std::string& name) const {
    std::string path = basePath;
    appendToPath(path, name);
    return path;
  }
  void appendToPath(std::string& path, const std::string& name) const {
    if (path.empty()) {
      path = name;
      return;
    }
    if (!path.ends_with("/")) path += '/';
    path += uriLike ? Uri::quotePath(name) : name;
  }

  // A listed name or a path part is one path segment under `baseUri`. Taken as a URI text, one
  // that holds ":" would be a URI of its own scheme ("x:y.vyl"), so it is resolved as "./" + name.
  Uri resolveName(const Uri& baseUri, const std::string& name) const {
    return IoUtils::resolve(reader, baseUri, name.find(':') == std::string::npos ? name : "./" + name);
  }

  std::vector<module::PathElement> sortedListing(const Uri& baseUri) {
    auto elements = reader.listElements(securityManager, baseUri);
    std::stable_sort(elements.begin(), elements.end(), module::PathElement::comparator);
    return elements;
  }

  // A listing names each element directly under its directory by one path segment. Listings that
  // do not come from the local file system (an external reader's or a server client's answer, an
  // archive's entries) may hold any text: a name that is empty, "." or "..", or holds "/", names
  // the directory itself, its parent or something below another directory, so it is skipped
  // rather than let the walk leave the listed directory.
  static bool isSegmentName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
  }

  // The matches of one wildcard part in the directory `baseUri` (and, for a part with "**", in
  // every directory below it, depth-first, each directory's matches before those below it).
  // The walk keeps one path and one URI text that grow and shrink with its depth: a directory
  // nested d levels deep has a path and a URI of length d, so a frame or a copy of each per
  // level would take memory quadratic in the depth (an external reader may report directories
  // nested without end, down to the listing limit) while the matches may be few.
  void expandPart(const std::string& basePath, const GlobPattern& pattern, const Uri& baseUri, bool doubleStar,
                  std::vector<GlobResolver::ResolvedGlobElement>& matches) {
    // One listed directory: its sorted listing, how far the walk has come through it, and the
    // length of its path. Its URI is `uriText` cut to `uriLength` when the URIs of the
    // directories below it extend it, as they do for every reader that names a directory's
    // members by appending to its URI; otherwise it is kept whole in `uri`.
    struct Level {
      std::vector<module::PathElement> listing;
      size_t next = 0;
      size_t pathLength = 0;
      std::optional<Uri> uri;
      size_t uriLength = 0;
    };
    std::vector<Level> levels;
    std::string path = basePath;
    Uri current = baseUri;  // the URI of the directory being listed (the last level)
    std::string uriText = current.toString();
    auto list = [&]() {
      if (counter++ > GlobResolver::listingLimit()) globError("invalidGlobTooComplex");
      // Up to the limit's thousands of listings of a large tree take seconds (minutes on a slow
      // file system), so each listing first gives way to the evaluation's time-out.
      runtime::Cancellation::check();
      Level level;
      level.listing = sortedListing(current);
      level.pathLength = path.size();
      level.uri = current;
      levels.push_back(std::move(level));
    };
    list();
    // Whether `current` and `uriText` are still those of a directory left since: they are set
    // back only when the directory now listed has a member left to take, so that a deep chain
    // of directories done with is left without parsing each one's URI again.
    bool left = false;
    while (!levels.empty()) {
      Level& level = levels.back();
      if (level.next == level.listing.size()) {
        levels.pop_back();
        left = true;
        continue;
      }
      const module::PathElement& element = level.listing[level.next++];
      if (!isSegmentName(element.name())) continue;
      if (left) {
        if (level.uri) {
          current = *level.uri;
          uriText = current.toString();
        } else {
          uriText.resize(level.uriLength);
          current = Uri::parse(uriText);
        }
        left = false;
      }
      path.resize(level.pathLength);
      appendToPath(path, element.name());
      std::optional<Uri> directoryUri;
      if (element.isDirectory()) directoryUri = resolveName(current, element.name() + "/");
      if (pattern.matches(element.name())) {
        Uri uri = directoryUri ? *directoryUri : resolveName(current, element.name());
        matches.push_back({path, uri.normalize(), element.isDirectory()});
      }
      if (!directoryUri || !doubleStar) continue;
      // Down into the directory: this level's URI becomes a prefix of the new one's text, or,
      // where it is not, every level above keeps its URI whole, since `uriText` changes.
      const std::string& childText = directoryUri->toString();
      if (childText.starts_with(uriText)) {
        level.uri.reset();
        level.uriLength = uriText.size();
        uriText += std::string_view(childText).substr(uriText.size());
      } else {
        for (Level& above : levels) {
          if (!above.uri) above.uri = Uri::parse(std::string_view(uriText).substr(0, above.uriLength));
        }
        uriText = childText;
      }
      current = std::move(*directoryUri);
      list();
    }
  }

  void walk(size_t index, const Uri& startUri, const std::string& startPath) {
    // Regular parts before the last one are only stepped through, without a listing. They are
    // taken one after the other in this frame rather than one frame each: a pattern may hold
    // any number of them, and a frame per part (each with its own copy of the growing path)
    // would take memory quadratic in the pattern's length and overflow the stack.
    // The URI is resolved once for the whole run ("a/b/" as "a/" then "b/"), since resolving
    // each part against an ever longer URI would take time quadratic in the run. An empty part
    // stands for "/", the root, which no part before it changes.
    Uri baseUri = startUri;
    std::string basePath = startPath;
    std::string run;
    while (index + 1 < parts.size() && GlobResolver::isRegularPathPart(parts[index])) {
      if (parts[index].empty()) {
        baseUri = resolveName(baseUri, "/");
        run.clear();
      } else {
        run += parts[index];
        run += '/';
      }
      appendToPath(basePath, parts[index]);
      ++index;
    }
    if (!run.empty()) baseUri = resolveName(baseUri, run);
    const std::string& part = parts[index];
    bool last = index + 1 == parts.size();
    if (GlobResolver::isRegularPathPart(part)) {
      Uri uri = resolveName(baseUri, part);
      if (reader.hasElement(securityManager, uri)) result.put({resolvePath(basePath, part), uri.normalize(), false});
      return;
    }
    auto pattern = GlobResolver::toRegexPattern(part);
    bool doubleStar = part.find("**") != std::string::npos;
    std::vector<GlobResolver::ResolvedGlobElement> matches;
    expandPart(basePath, *pattern, baseUri, doubleStar, matches);
    for (auto& match : matches) {
      if (last) {
        result.put(match);
      } else if (match.isDirectory) {
        walk(index + 1, match.uri, match.path);
      }
    }
  }
};

}  // namespace

namespace {
// The engine asks this now and then during a long match. A pattern such as "*a*a*a*a*b" against a
// long name backtracks for minutes, so the match stops once the evaluation is cancelled (its
// time-out), as the evaluation's other long steps do.
UBool U_CALLCONV keepMatching(const void*, int32_t) { return !runtime::Cancellation::requested(); }
}  // namespace

namespace {
// "\n", "\r", U+0085, U+2028 and U+2029: the characters that a glob's "." leaves out.
bool holdsLineTerminator(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c == '\n' || c == '\r') return true;
    if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x85) return true;
    if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(s[i + 2]) == 0xA8 || static_cast<unsigned char>(s[i + 2]) == 0xA9))
      return true;
  }
  return false;
}
}  // namespace

bool GlobPattern::matches(std::string_view text) const {
  // "**" is ".*", which stops at a line terminator as every "." of a glob does (a file may be
  // named so); any other text it matches without the matcher.
  if (matchesEverything_ && !holdsLineTerminator(text)) return true;
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString input = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  std::unique_ptr<icu::RegexMatcher> matcher(regex_->matcher(input, status));
  if (U_SUCCESS(status)) matcher->setMatchCallback(keepMatching, nullptr, status);
  if (U_FAILURE(status)) return false;
  bool result = matcher->matches(status);
  if (status == U_REGEX_STOPPED_BY_CALLER) throw runtime::VmCancelledException{};
  return U_SUCCESS(status) && result;
}

std::string GlobResolver::toRegexString(std::string_view globPattern) { return translate(globPattern, kDocumented); }

std::shared_ptr<const GlobPattern> GlobResolver::toRegexPattern(std::string_view globPattern) {
  auto& cache = patternCache();
  std::string key(globPattern);
  {
    std::lock_guard lock(cache.mutex);
    auto it = cache.patterns.find(key);
    if (it != cache.patterns.end()) return it->second;
  }
  auto compiled = compile(globPattern);
  std::lock_guard lock(cache.mutex);
  cache.patterns[key] = compiled;
  return compiled;
}

bool GlobResolver::isRegularPathPart(std::string_view part) {
  return part.find_first_of("*?[\\{") == std::string_view::npos;
}

bool GlobResolver::isGlobPattern(std::string_view text) {
  try {
    translate(text, kDocumented);
    return true;
  } catch (const InvalidGlobPatternException&) {
    return false;
  }
}

int64_t GlobResolver::listingLimit() { return IoUtils::isTestMode() ? 512 : 16384; }

std::string GlobResolver::ResolvedGlobElement::toString() const {
  return "ResolvedGlobElement[path=" + path + ", uri=" + uri.toString() + ", isDirectory=" + (isDirectory ? "true" : "false") +
         "]";
}

void GlobResolver::Result::put(ResolvedGlobElement element) {
  auto it = index_.find(element.path);
  if (it != index_.end()) {
    elements_[it->second] = std::move(element);
    return;
  }
  index_.emplace(element.path, elements_.size());
  elements_.push_back(std::move(element));
}

GlobResolver::Result GlobResolver::resolveGlob(SecurityManager& securityManager, module::ReaderBase& reader,
                                               module::ModuleKey* enclosingModuleKey,
                                               const std::optional<Uri>& enclosingUri, std::string_view globPattern) {
  bool uriLike = isUriLikePattern(globPattern);
  if (!uriLike && (!enclosingModuleKey || !enclosingUri))
    throw runtime::VmExceptionBuilder()
        .bug("GlobResolver.resolveGlob() callers must check that the glob pattern is absolute if calling with null "
             "enclosing module info")
        .build();
  Expansion expansion{securityManager, reader, uriLike, {}, 0, {}};

  if (!reader.hasHierarchicalUris()) {
    auto pattern = toRegexPattern(globPattern);
    Uri baseUri = uriLike ? Uri::create(globPattern)
                          : Uri::create((enclosingUri->scheme() ? *enclosingUri->scheme() : std::string("null")) + ":dummy");
    for (const auto& element : expansion.sortedListing(baseUri)) {
      // An element without a name (an environment variable or property named "") has no URI
      // ("env:" is none) and cannot be read: it is left out rather than fail the whole glob.
      if (element.name().empty()) continue;
      // Nor has a name that reads as a malformed authority ("//[x" gives "env://[x"): it is no
      // fault of the pattern, so the other elements are still listed.
      std::optional<Uri> built;
      try {
        built = Uri::create(baseUri.scheme().value_or("null") + ":" + escapeOpaqueName(element.name()));
      } catch (const std::invalid_argument&) {
        continue;
      }
      const Uri& uri = *built;
      if (pattern->matches(uri.toString())) expansion.result.put({uri.toString(), uri.normalize(), false});
    }
    return std::move(expansion.result);
  }

  // Split the pattern into the leading regular parts (the base) and the rest.
  std::string path;
  std::string base;      // the base as listed in result paths
  std::string baseUriText;
  if (uriLike) {
    Uri uri = Uri::create(globPattern);
    // A scheme whose glob paths live in the fragment still needs a hierarchical URI to hold it:
    // an opaque one ("package:x") has no base to rebuild.
    if (reader.hasFragmentPaths() && !uri.hasPath())
      globError("invalidGlobNonHierarchicalUri", {uri.scheme().value_or("null")});
    if (reader.hasFragmentPaths()) {
      path = uri.fragment().value_or("");
      base = IoUtils::stripFragment(uri).toString() + "#";
    } else {
      if (!uri.hasPath()) globError("invalidGlobNonHierarchicalUri", {uri.scheme().value_or("null")});
      path = *uri.path();
      base = *uri.scheme() + ":";
      // The authority names where the path lives ("file://host/dir/"): without it the walk would
      // list the local path of that name instead.
      if (uri.rawAuthority() && !uri.rawAuthority()->empty()) base += "//" + *uri.rawAuthority();
    }
    baseUriText = base;
  } else {
    path = std::string(globPattern);
  }
  std::vector<std::string> parts;
  for (size_t p = 0;;) {
    size_t e = path.find('/', p);
    if (e == std::string::npos) {
      parts.push_back(path.substr(p));
      break;
    }
    parts.push_back(path.substr(p, e - p));
    p = e + 1;
  }
  while (parts.size() > 1 && parts.back().empty()) parts.pop_back();
  if (parts.size() == 1 && parts[0].empty() && !path.empty()) parts.clear();
  size_t firstWildcard = 0;
  while (firstWildcard < parts.size() && isRegularPathPart(parts[firstWildcard])) {
    // Base parts are escaped for the base URI, so a space or "%" in a directory name parses.
    std::string quoted = Uri::quotePath(parts[firstWildcard]);
    base += (uriLike ? quoted : parts[firstWildcard]) + "/";
    baseUriText += quoted + "/";
    ++firstWildcard;
  }
  expansion.parts.assign(parts.begin() + static_cast<ptrdiff_t>(firstWildcard), parts.end());

  // A pattern written as a URI keeps its "." and ".." segments until normalised, while the file
  // system resolves them: the reader's allow-list check must see where the walk really goes, or
  // "file:/allowed/../elsewhere/*" lists a directory the allow-list refuses.
  auto resolveAgainstEnclosingModule = [&](const Uri& uri) {
    try {
      return IoUtils::resolve(securityManager, *enclosingModuleKey, uri);
    } catch (const UriSyntaxException& e) {
      throw runtime::VmExceptionBuilder()
          .bug("An unexpected error has occurred. Would you mind filing a bug report?")
          .withCause(std::make_exception_ptr(e), e.message())
          .build();
    }
  };
  if (expansion.parts.empty()) {
    // The element is resolved as the base of a pattern with wildcards is, through the enclosing
    // module's key: "@dep/x.vyl" then names the file in the dependency, as "@dep/*.vyl" finds it
    // and as the caller chose the reader by, rather than a fragment of the enclosing file's URI.
    Uri uri = (enclosingModuleKey ? resolveAgainstEnclosingModule(IoUtils::createUri(globPattern))
               : enclosingUri     ? IoUtils::resolve(reader, *enclosingUri, globPattern)
                                  : Uri::create(globPattern))
                  .normalize();
    if (reader.hasElement(securityManager, uri))
      expansion.result.put({std::string(globPattern), uri, false});
    return std::move(expansion.result);
  }

  Uri baseUri = Uri::create(baseUriText);
  if (enclosingModuleKey) baseUri = resolveAgainstEnclosingModule(baseUri);
  expansion.walk(0, baseUri.normalize(), base);
  return std::move(expansion.result);
}

}  // namespace vyl::core::util
