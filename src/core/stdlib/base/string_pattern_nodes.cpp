// The members of `String` that look for a pattern (a String matched literally, or a `Regex`):
// search and match, splitting, replacement, and the pattern tests.
#include <algorithm>
#include <optional>

#include "core/runtime/bounded_text.h"
#include "core/runtime/vm_list.h"
#include "core/runtime/vm_regex.h"
#include "core/runtime/vm_utils.h"
#include "core/stdlib/base/code_points.h"
#include "core/stdlib/base/regex_nodes.h"
#include "core/stdlib/base/regex_support.h"
#include "core/stdlib/base/string_nodes.h"
#include "core/stdlib/base/string_support.h"
#include "core/util/glob_resolver.h"
#include "core/util/unit_search.h"

namespace vyl::core::stdlib::base::string_members {

using runtime::appendBounded;
using runtime::throwStringTooLong;
using runtime::VmRegex;
using runtime::VmString;

namespace {

enum class Search { Contains, StartsWith, EndsWith, IndexOf, LastIndexOf };

// The unit offset of the answer, or nullopt; the Boolean searches answer 0 for true.
std::optional<int32_t> literalSearch(std::u16string_view t, std::u16string_view p, Search kind) {
  size_t at = std::u16string_view::npos;
  switch (kind) {
    case Search::Contains:
    case Search::IndexOf:
      at = util::findUnits(t, p);
      break;
    case Search::StartsWith:
      at = t.starts_with(p) ? 0 : std::u16string_view::npos;
      break;
    case Search::EndsWith:
      at = t.ends_with(p) ? t.size() - p.size() : std::u16string_view::npos;
      break;
    case Search::LastIndexOf:
      at = util::rfindUnits(t, p);
      break;
  }
  if (at == std::u16string_view::npos) return std::nullopt;
  return static_cast<int32_t>(at);
}

// The scan over a literal pattern, by code units like every other literal search (so a lone
// surrogate finds the half of a pair): occurrences from the left without overlaps; an empty
// pattern occurs before every code unit (between the halves of a pair too) and at the end.
// Calls `onMatch(start, end)`; stops early when it returns false.
template <class OnMatch>
void forEachLiteralMatch(std::u16string_view t, std::u16string_view p, OnMatch onMatch) {
  if (p.empty()) {
    for (size_t i = 0;; ++i) {
      if (!onMatch(i, i) || i == t.size()) return;
    }
  }
  for (size_t at = util::findUnits(t, p); at != std::u16string_view::npos;
       at = util::findUnits(t, p, at + p.size())) {
    if (!onMatch(at, at + p.size())) return;
  }
}

// Whether some match of the pattern ends exactly at the end of the text: the scan's last match
// first, then every start from the right, matched over the rest of the text with the text
// before it visible to look-behind. A start between the two units of a pair is skipped: the
// engine would read the pair's low half there as a character of its own, which no other match
// of the pattern ever sees.
bool regexEndsWith(icu::RegexMatcher& m, const icu::UnicodeString& input, std::u16string_view t) {
  int32_t lastEnd = -1;
  UErrorCode status = U_ZERO_ERROR;
  forEachMatch(m, input, [&] {
    lastEnd = m.end(status);
    return true;
  });
  const int32_t length = static_cast<int32_t>(t.size());
  if (lastEnd == length) return true;
  if (lastEnd < 0) return false;
  m.useTransparentBounds(true);
  m.useAnchoringBounds(false);
  for (int32_t start = length; start >= 0; --start) {
    if (start > 0 && start < length && code_points::isLow(t[start]) && code_points::isHigh(t[start - 1])) continue;
    m.region(start, length, status);
    bool matched = m.matches(status);
    checkMatched(status);
    if (matched) return true;
  }
  return false;
}

std::optional<int32_t> regexSearch(const VmRegex& regex, std::u16string_view t, Search kind) {
  icu::UnicodeString input = icuAlias(t);
  auto m = matcherOver(regex.getPattern(), input);
  UErrorCode status = U_ZERO_ERROR;
  switch (kind) {
    case Search::Contains:
    case Search::IndexOf: {
      bool found = m->find(0, status);
      checkMatched(status);
      if (found) return m->start(status);
      return std::nullopt;
    }
    case Search::StartsWith: {
      bool found = m->lookingAt(status);
      checkMatched(status);
      if (found) return 0;
      return std::nullopt;
    }
    case Search::EndsWith:
      if (regexEndsWith(*m, input, t)) return 0;
      return std::nullopt;
    case Search::LastIndexOf: {
      std::optional<int32_t> at;
      forLastMatch(*m, input, [&] { at = m->start(status); });
      return at;
    }
  }
  return std::nullopt;
}

std::optional<int32_t> search(M1& node, const Value& r, const Value& pattern, Search kind) {
  if (!r.isString()) node.fallback(r, pattern);
  std::u16string_view t = r.asString()->view();
  if (pattern.isString()) return literalSearch(t, pattern.asString()->view(), kind);
  if (auto* regex = pattern.dyn<VmRegex>()) return regexSearch(*regex, t, kind);
  node.fallback(r, pattern);
}

Value index(M1& node, const Value& r, const Value& pattern, Search kind, bool orNull) {
  std::optional<int32_t> at = search(node, r, pattern, kind);
  if (at) return Value::ofInt(r.asString()->codePointsBefore(static_cast<uint32_t>(*at)));
  if (orNull) return Value::null();
  throw node.exceptionBuilder()
      .evalError(pattern.isString() ? "doesNotContainLiteralMatch" : "doesNotContainRegexMatch")
      .withProgramValue("String", r)
      .withProgramValue("Pattern", pattern)
      .build();
}

}  // namespace

Value contains(M1& node, const Value& r, const Value& p) {
  return Value::ofBoolean(search(node, r, p, Search::Contains).has_value());
}
Value startsWith(M1& node, const Value& r, const Value& p) {
  return Value::ofBoolean(search(node, r, p, Search::StartsWith).has_value());
}
Value endsWith(M1& node, const Value& r, const Value& p) {
  return Value::ofBoolean(search(node, r, p, Search::EndsWith).has_value());
}
Value matches(M1& node, const Value& r, const Value& p) {
  auto* regex = p.dyn<VmRegex>();
  if (!r.isString() || !regex) node.fallback(r, p);
  return Value::ofBoolean(matchesEntirely(regex->getPatternPtr(), r.asString()->view()));
}
Value indexOf(M1& node, const Value& r, const Value& p) { return index(node, r, p, Search::IndexOf, false); }
Value indexOfOrNull(M1& node, const Value& r, const Value& p) { return index(node, r, p, Search::IndexOf, true); }
Value lastIndexOf(M1& node, const Value& r, const Value& p) { return index(node, r, p, Search::LastIndexOf, false); }
Value lastIndexOfOrNull(M1& node, const Value& r, const Value& p) {
  return index(node, r, p, Search::LastIndexOf, true);
}

// ---- splitting

namespace {

// `forEach(onMatch)` runs the scan, calling `onMatch(start, end)` for each match.
template <class ForEachMatch>
Value splitBy(std::u16string_view t, int32_t n, ForEachMatch forEach) {
  std::vector<Value> pieces;
  size_t p = 0;
  int32_t c = 0;
  forEach([&](size_t s, size_t e) {
    if (n <= 0 || c < n - 1) {
      if (p == 0 && s == 0 && e == 0) return true;  // an empty match before anything was cut
      pieces.push_back(makeString(t.substr(p, s - p)));
      p = e;
      ++c;
    } else if (c == n - 1) {
      pieces.push_back(makeString(t.substr(p)));
      p = e;
      ++c;
    }
    return true;
  });
  if (p == 0) return Value::of(runtime::VmList::of(makeString(t)));
  if (n <= 0 || c < n) pieces.push_back(makeString(t.substr(p)));
  if (n == 0) {
    while (!pieces.empty() && pieces.back().asString()->isEmpty()) pieces.pop_back();
  }
  if (pieces.empty()) return Value::ofHeap(runtime::VmList::empty());
  return Value::of(runtime::VmList::create(std::span<const Value>(pieces)));
}

Value splitWith(const Value& r, const Value& pattern, int32_t limit) {
  std::u16string_view t = r.asString()->view();
  if (pattern.isString()) {
    std::u16string_view literal = pattern.asString()->view();
    return splitBy(t, limit, [&](auto onMatch) { forEachLiteralMatch(t, literal, onMatch); });
  }
  icu::UnicodeString input = icuAlias(t);
  auto m = matcherOver(pattern.as<VmRegex>()->getPattern(), input);
  return splitBy(t, limit, [&](auto onMatch) {
    UErrorCode status = U_ZERO_ERROR;
    forEachMatch(*m, input, [&] {
      return onMatch(static_cast<size_t>(m->start(status)), static_cast<size_t>(m->end(status)));
    });
  });
}

}  // namespace

Value split(M1& node, const Value& r, const Value& p) {
  if (!r.isString() || !(p.isString() || p.dyn<VmRegex>())) node.fallback(r, p);
  return splitWith(r, p, 0);
}
Value splitLimit(M2& node, const Value& r, const Value& p, const Value& limit) {
  if (!r.isString() || !limit.isInt() || !(p.isString() || p.dyn<VmRegex>())) node.fallback(r, p, limit);
  // No text has more than 2^31 - 1 pieces, so larger limits behave as that one.
  int64_t n = limit.asInt();
  return splitWith(r, p, static_cast<int32_t>(std::min<int64_t>(n, INT32_MAX)));
}

// ---- pattern tests

namespace {
// The POSIX class names as the engine writes them.
constexpr std::u16string_view kPosixClassNames[] = {u"ASCII", u"Alnum", u"Alpha", u"Blank", u"Cntrl", u"Digit", u"Graph",
                                                    u"Lower", u"Print", u"Punct", u"Space", u"Upper", u"XDigit"};

// Whether the text names a POSIX class (`\p{...}` or `\P{...}`) in another letter case than the
// engine's own, such as `\p{ALPHA}`. `Regex(...)` takes such names in any case, as Unicode
// character classes do; `isRegex` judges a text as without them, where only `\p{Alpha}` is
// known. Escaped backslashes and text quoted by `\Q...\E` name nothing.
bool namesPosixClassInOtherCase(std::u16string_view t) {
  for (size_t i = 0; i + 1 < t.size(); ++i) {
    if (t[i] != u'\\') continue;
    char16_t escaped = t[i + 1];
    if (escaped == u'Q') {
      size_t end = t.find(u"\\E", i + 2);
      if (end == std::u16string_view::npos) return false;
      i = end + 1;
      continue;
    }
    if ((escaped == u'p' || escaped == u'P') && i + 2 < t.size() && t[i + 2] == u'{') {
      size_t close = t.find(u'}', i + 3);
      if (close == std::u16string_view::npos) return false;
      std::u16string_view name = t.substr(i + 3, close - i - 3);
      for (std::u16string_view posix : kPosixClassNames) {
        if (name == posix || name.size() != posix.size()) continue;
        bool sameLetters = std::equal(name.begin(), name.end(), posix.begin(), [](char16_t a, char16_t b) {
          auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
          return lower(a) == lower(b);
        });
        if (sameLetters) return true;
      }
      i = close;
      continue;
    }
    ++i;  // the escaped character, a backslash included, is passed over
  }
  return false;
}
}  // namespace

Value isRegex(P& node, const Value& r) {
  if (!r.isString()) node.unsupported(r);
  // Compiled as `Regex(...)` compiles, so the answer says whether that would accept the text,
  // except where only Unicode character classes make a text valid.
  std::u16string_view t = r.asString()->view();
  return Value::ofBoolean(VmRegex::isValid(t) && !namesPosixClassInOtherCase(t));
}

namespace {
// The UTF-8 text that the glob translation reads. An unpaired surrogate has no UTF-8 form, and
// the usual stand-in "?" is a wildcard there; U+FFFD means nothing to a glob, as the surrogate.
std::string globText(const VmString& text) {
  if (text.isAscii()) return text.toUtf8();
  std::u16string units(text.view());
  for (size_t i = 0; i < units.size();) {
    int32_t width = code_points::widthAt(units, i);
    if (width == 1 && (code_points::isHigh(units[i]) || code_points::isLow(units[i]))) units[i] = 0xFFFD;
    i += static_cast<size_t>(width);
  }
  return runtime::utf16ToUtf8(units);
}
}  // namespace

Value isGlobPattern(P& node, const Value& r) {
  if (!r.isString()) node.unsupported(r);
  try {
    util::GlobResolver::toRegexString(globText(*r.asString()));
    return Value::ofBoolean(true);
  } catch (const util::InvalidGlobPatternException&) {
    return Value::ofBoolean(false);
  }
}

// ---- replacement

namespace {

struct TemplateError {
  std::string text;
};

// Expands a replacement template for the matcher's current match in `text`: `\x` is x, `$n` and
// `${name}` are group texts (a group that took no part gives nothing). The texts are taken from
// `text` by the groups' bounds: the matcher may stand on a copy of it (`forEachMatch`).
void expandTemplate(icu::RegexMatcher& m, std::u16string_view text, std::u16string_view tpl, std::u16string& out) {
  UErrorCode status = U_ZERO_ERROR;
  const int32_t groupCount = m.groupCount();
  auto appendGroup = [&](int32_t g) {
    int32_t s = m.start(g, status), e = m.end(g, status);
    if (s >= 0) appendBounded(out, text.substr(static_cast<size_t>(s), static_cast<size_t>(e - s)));
  };
  for (size_t i = 0; i < tpl.size();) {
    char16_t c = tpl[i];
    if (c == u'\\') {
      if (++i == tpl.size()) throw TemplateError{"character to be escaped is missing"};
      appendBounded(out, tpl[i++]);
    } else if (c == u'$') {
      if (++i == tpl.size()) throw TemplateError{"Illegal group reference: group index is missing"};
      if (tpl[i] == u'{') {
        size_t from = ++i;
        auto isNameChar = [](char16_t ch) {
          return (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9');
        };
        while (i < tpl.size() && isNameChar(tpl[i])) ++i;
        std::u16string_view name = tpl.substr(from, i - from);
        if (name.empty()) throw TemplateError{"named capturing group has 0 length name"};
        if (i == tpl.size() || tpl[i] != u'}') throw TemplateError{"named capturing group is missing trailing '}'"};
        ++i;
        std::string utf8Name = runtime::utf16ToUtf8(name);
        if (name[0] >= u'0' && name[0] <= u'9')
          throw TemplateError{"capturing group name {" + utf8Name + "} starts with digit character"};
        int32_t g = m.pattern().groupNumberFromName(icuAlias(name), status);
        if (U_FAILURE(status)) throw TemplateError{"No group with name {" + utf8Name + "}"};
        appendGroup(g);
      } else if (tpl[i] >= u'0' && tpl[i] <= u'9') {
        int64_t number = tpl[i++] - u'0';
        while (i < tpl.size() && tpl[i] >= u'0' && tpl[i] <= u'9') {
          int64_t next = number * 10 + (tpl[i] - u'0');
          if (next > groupCount) break;
          number = next;
          ++i;
        }
        if (number > groupCount) throw TemplateError{"No group " + std::to_string(number)};
        appendGroup(static_cast<int32_t>(number));
      } else {
        throw TemplateError{"Illegal group reference"};
      }
    } else {
      appendBounded(out, c);
      ++i;
    }
  }
}

enum class Which { First, Last, All };

// Replaces matches of the matcher's pattern; `insert(out)` appends the replacement of the
// current match.
template <class Insert>
Value replaceMatches(const Value& r, icu::RegexMatcher& m, const icu::UnicodeString& input, Which which, Insert insert) {
  std::u16string_view t = r.asString()->view();
  UErrorCode status = U_ZERO_ERROR;
  std::u16string out;
  size_t copied = 0;
  bool any = false;
  auto replaceCurrent = [&] {
    any = true;
    size_t s = static_cast<size_t>(m.start(status)), e = static_cast<size_t>(m.end(status));
    appendBounded(out, t.substr(copied, s - copied));
    insert(out);
    copied = e;
  };
  if (which == Which::Last) {
    forLastMatch(m, input, replaceCurrent);
  } else {
    forEachMatch(m, input, [&] {
      replaceCurrent();
      return which == Which::All;
    });
  }
  if (!any) return r;
  appendBounded(out, t.substr(copied));
  return makeString(out);
}

Value literalReplace(const Value& r, std::u16string_view p, std::u16string_view rep, Which which) {
  std::u16string_view t = r.asString()->view();
  if (which == Which::All) {
    // An empty pattern puts the replacement before every character and at the end. The matches
    // are counted first and found again as the result is written, straight into a string of its
    // length: no buffer of the result or of the matches' places.
    size_t count = 0;
    forEachLiteralMatch(t, p, [&](size_t, size_t) {
      ++count;
      return true;
    });
    if (count == 0) return r;
    // A replacement longer than the pattern lengthens the text by its excess at every match: a
    // result beyond the longest String is refused before it is built.
    if (rep.size() > p.size() && count * (rep.size() - p.size()) > VmString::kMaxLength - t.size())
      throwStringTooLong();
    const size_t length = t.size() - count * p.size() + count * rep.size();
    return Value::ofString(VmString::build(length, [&](char16_t* out) {
      size_t copied = 0;
      forEachLiteralMatch(t, p, [&](size_t s, size_t e) {
        out = putUnits(putUnits(out, t.substr(copied, s - copied)), rep);
        copied = e;
        return true;
      });
      putUnits(out, t.substr(copied));
    }));
  }
  size_t at = which == Which::First ? util::findUnits(t, p) : util::rfindUnits(t, p);
  if (at == std::u16string_view::npos) return r;
  if (rep.size() > VmString::kMaxLength - (t.size() - p.size())) throwStringTooLong();
  // Written straight into the result, which has a known length.
  return Value::ofString(VmString::build(t.size() - p.size() + rep.size(), [&](char16_t* out) {
    putUnits(putUnits(putUnits(out, t.substr(0, at)), rep), t.substr(at + p.size()));
  }));
}

Value replacePlain(M2& node, const Value& r, const Value& pattern, const Value& replacement, Which which) {
  if (!r.isString() || !replacement.isString()) node.fallback(r, pattern, replacement);
  std::u16string_view rep = replacement.asString()->view();
  if (pattern.isString()) return literalReplace(r, pattern.asString()->view(), rep, which);
  auto* regex = pattern.dyn<VmRegex>();
  if (!regex) node.fallback(r, pattern, replacement);
  icu::UnicodeString input = icuAlias(r.asString()->view());
  auto m = matcherOver(regex->getPattern(), input);
  try {
    std::u16string_view text = r.asString()->view();
    return replaceMatches(r, *m, input, which, [&](std::u16string& out) { expandTemplate(*m, text, rep, out); });
  } catch (const TemplateError& e) {
    throw node.exceptionBuilder()
        .evalError("errorInRegexReplacement",
                   {regex->getPatternText()->toUtf8(), replacement.asString()->toUtf8(), e.text})
        .build();
  }
}

// The mapped text of one match, whose `RegexMatch` is made from `snapshot`.
Value applyMapper(M2F& node, runtime::VmFunction* mapper, Ref<MatchSnapshot> snapshot) {
  Value match = Value::of(RegexMatchFactory::create(std::move(snapshot), -1));
  return node.inner1()->executeString(mapper, match);
}

// A literal pattern is found by code units, as by the plain members: its matches have no groups.
Value replaceLiteralMapped(M2F& node, const Value& r, std::u16string_view p, runtime::VmFunction* mapper, Which which) {
  Ref<VmString> text(r.asString());
  std::u16string_view t = text->view();
  std::u16string out;
  size_t copied = 0;
  bool any = false;
  auto replace = [&](size_t s, size_t e) {
    any = true;
    Value mapped = applyMapper(
        node, mapper, Ref<MatchSnapshot>(new MatchSnapshot(text, {static_cast<int32_t>(s), static_cast<int32_t>(e)})));
    appendBounded(out, t.substr(copied, s - copied));
    appendBounded(out, mapped.asString()->view());
    copied = e;
  };
  if (which == Which::Last) {
    std::optional<std::pair<size_t, size_t>> last;
    forEachLiteralMatch(t, p, [&](size_t s, size_t e) {
      last.emplace(s, e);
      return true;
    });
    if (last) replace(last->first, last->second);
  } else {
    forEachLiteralMatch(t, p, [&](size_t s, size_t e) {
      replace(s, e);
      return which == Which::All;
    });
  }
  if (!any) return r;
  appendBounded(out, t.substr(copied));
  return makeString(out);
}

Value replaceMapped(M2F& node, const Value& r, const Value& pattern, const Value& mapperV, Which which) {
  auto* mapper = mapperV.dyn<runtime::VmFunction>();
  if (!r.isString() || !mapper) node.fallback(r, pattern, mapperV);
  if (pattern.isString()) return replaceLiteralMapped(node, r, pattern.asString()->view(), mapper, which);
  auto* regex = pattern.dyn<VmRegex>();
  if (!regex) node.fallback(r, pattern, mapperV);
  Ref<VmString> text(r.asString());
  icu::UnicodeString input = icuAlias(text->view());
  auto m = matcherOver(regex->getPattern(), input);
  return replaceMatches(r, *m, input, which, [&](std::u16string& out) {
    appendBounded(out, applyMapper(node, mapper, MatchSnapshot::of(*m, text)).asString()->view());
  });
}

}  // namespace

Value replaceFirst(M2& node, const Value& r, const Value& p, const Value& rep) {
  return replacePlain(node, r, p, rep, Which::First);
}
Value replaceLast(M2& node, const Value& r, const Value& p, const Value& rep) {
  return replacePlain(node, r, p, rep, Which::Last);
}
Value replaceAll(M2& node, const Value& r, const Value& p, const Value& rep) {
  return replacePlain(node, r, p, rep, Which::All);
}
Value replaceFirstMapped(M2F& node, const Value& r, const Value& p, const Value& f) {
  return replaceMapped(node, r, p, f, Which::First);
}
Value replaceLastMapped(M2F& node, const Value& r, const Value& p, const Value& f) {
  return replaceMapped(node, r, p, f, Which::Last);
}
Value replaceAllMapped(M2F& node, const Value& r, const Value& p, const Value& f) {
  return replaceMapped(node, r, p, f, Which::All);
}

}  // namespace vyl::core::stdlib::base::string_members
