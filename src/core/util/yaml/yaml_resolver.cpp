// The resolution tables of plain YAML scalars and their whole-scalar matchers.
#include "core/util/yaml/yaml_resolver.h"

#include <functional>
#include <stdexcept>

#include "core/util/host_errors.h"
#include "core/util/utf8_append.h"

namespace vyl::core::util::yaml {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
// The matchers of "compat" and 1.1 accept "_" among digits, while those of 1.2 use only the
// classes without it. So "1_000" is an integer in the first two modes and a string in 1.2.
bool isDigitU(char c) { return isDigit(c) || c == '_'; }
bool isOctalU(char c) { return (c >= '0' && c <= '7') || c == '_'; }
bool isBinaryU(char c) { return c == '0' || c == '1' || c == '_'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isHexU(char c) { return isHex(c) || c == '_'; }
bool isOctal(char c) { return c >= '0' && c <= '7'; }

// A cursor over the scalar; each matcher below mirrors one alternative of its expression.
struct Cursor {
  std::string_view s;
  // Position of the next unread byte. It never passes `s.size()`: every step forward follows a
  // bounds or prefix check, so the `substr(i)` in `eatWord` cannot throw.
  size_t i = 0;

  bool atEnd() const { return i == s.size(); }
  bool eat(char c) {
    if (i < s.size() && s[i] == c) {
      ++i;
      return true;
    }
    return false;
  }
  // Takes one sign at most, since the second `eat` runs only when the first took nothing. With
  // "+-1" the cursor stops at "-" and the digit tests that follow fail.
  bool eatSign() { return eat('+') || eat('-'); }
  bool eatOne(bool (*p)(char)) {
    if (i < s.size() && p(s[i])) {
      ++i;
      return true;
    }
    return false;
  }
  // Greedy and without backtracking. The count returned may be 0, so a caller that needs at least
  // one unit has to test it.
  size_t eatAll(bool (*p)(char)) {
    size_t start = i;
    while (i < s.size() && p(s[i])) ++i;
    return i - start;
  }
  bool eatWord(std::string_view w) {
    if (s.substr(i).starts_with(w)) {
      i += w.size();
      return true;
    }
    return false;
  }
};

bool oneOf(std::string_view v, std::initializer_list<std::string_view> words) {
  for (auto w : words)
    if (v == w) return true;
  return false;
}

// The rest is exactly `prefix` followed by one or more units of `p`.
bool prefixThenAll(std::string_view r, std::string_view prefix, bool (*p)(char)) {
  if (!r.starts_with(prefix)) return false;
  // Starting behind the prefix is in range because `starts_with` has just proved that length. "0x"
  // alone fails, since `eatAll` then returns 0.
  Cursor c{r, prefix.size()};
  return c.eatAll(p) > 0 && c.atEnd();
}

// [1-9][0-9_]*
bool decimalInteger(std::string_view r) {
  Cursor c{r};
  // The comma operator runs `eatAll` first and drops its count, as the further digits are
  // optional; only reaching the end decides. "0" and "012" fail on the first digit and are left to
  // the callers' other alternatives.
  return c.eatOne([](char ch) { return ch >= '1' && ch <= '9'; }) && (c.eatAll(isDigitU), c.atEnd());
}

// (?::[0-5]?[0-9])+ from the cursor; at least one group.
bool base60Groups(Cursor& c) {
  size_t groups = 0;
  while (c.i < c.s.size() && c.s[c.i] == ':') {
    ++c.i;
    size_t digits = c.eatAll(isDigit);
    if (digits == 0 || digits > 2) {
      // A longer run can still end in a valid group only if the engine could split it, which
      // it cannot: groups are separated by colons.
      return false;
    }
    // The cursor stands behind the group, so `i - 2` is the first of its two digits. "1:59"
    // passes, "1:60" fails, and "1:6" passes because a single digit has no such limit.
    if (digits == 2 && c.s[c.i - 2] > '5') return false;
    ++groups;
  }
  return groups > 0;
}

// [1-9][0-9_]*(?::[0-5]?[0-9])+ , the rest of the scalar.
bool base60Integer(std::string_view r) {
  Cursor c{r};
  if (!c.eatOne([](char ch) { return ch >= '1' && ch <= '9'; })) return false;
  c.eatAll(isDigitU);
  // The groups need not reach the end of the text, so the end is tested separately: "1:30.5" has a
  // valid group but is no integer.
  return base60Groups(c) && c.atEnd();
}

// Leaves the cursor behind the word and does not look further, so the caller has to test for the
// end.
bool infWord(Cursor& c) { return c.eatWord(".inf") || c.eatWord(".Inf") || c.eatWord(".INF"); }

// [-+]?\.(?:inf|Inf|INF)
bool signedInfinity(std::string_view v) {
  Cursor c{v};
  c.eatSign();
  return infWord(c) && c.atEnd();
}

bool notANumber(std::string_view v) { return oneOf(v, {".nan", ".NaN", ".NAN"}); }

// [eE][-+]?[0-9]+ (sign optional) or [eE][-+][0-9]+ (sign required), when present.
bool optionalExponent(Cursor& c, bool signRequired) {
  // An absent exponent counts as success. Once the letter is taken there is no way back: "1.5e"
  // returns false, and so does "1.5e3" when the sign is required.
  if (!(c.eat('e') || c.eat('E'))) return true;
  if (!c.eatSign() && signRequired) return false;
  return c.eatAll(isDigit) > 0;
}

bool matchEmpty(std::string_view v) { return v.empty(); }

bool matchNull(std::string_view v) { return oneOf(v, {"~", "null", "Null", "NULL"}); }

bool matchBool11(std::string_view v) {
  return oneOf(v, {"y", "Y", "yes", "Yes", "YES", "n", "N", "no", "No", "NO", "true", "True", "TRUE", "false",
                   "False", "FALSE", "on", "On", "ON", "off", "Off", "OFF"});
}

bool matchBool12(std::string_view v) { return oneOf(v, {"true", "True", "TRUE", "false", "False", "FALSE"}); }

// Drops one leading sign at most. An empty text is returned as it is, so `v[0]` is never read from
// it.
std::string_view unsign(std::string_view v) { return !v.empty() && (v[0] == '+' || v[0] == '-') ? v.substr(1) : v; }

// [-+]?(?:0b[0-1_]+|0o?[0-7_]+|(?:0|[1-9][0-9_]*)|0x[0-9a-fA-F_]+)
bool matchIntCompat(std::string_view v) {
  std::string_view r = unsign(v);
  // Each alternative tests the whole rest, so their order does not change the result. "0" needs
  // its own test because `prefixThenAll` wants at least one unit after the prefix. "08" matches
  // none of them and is left to the float matcher, which takes it in this mode.
  return prefixThenAll(r, "0b", isBinaryU) || prefixThenAll(r, "0o", isOctalU) || prefixThenAll(r, "0", isOctalU) ||
         r == "0" || decimalInteger(r) || prefixThenAll(r, "0x", isHexU);
}

// [-+]?(?:\.[0-9_]+|[0-9][0-9_]*(?:\.[0-9_]*)?)(?:[eE][-+]?[0-9]+)?|[-+]?\.(?:inf|Inf|INF)|\.(?:nan|NaN|NAN)
bool matchFloatCompat(std::string_view v) {
  Cursor c{v};
  c.eatSign();
  bool mantissa = false;
  if (c.eat('.')) {
    // A leading point needs a digit or "_" after it, so "." is no number here. ".inf" also leaves
    // `mantissa` false and is recognised below, where `signedInfinity` starts again from the
    // beginning of `v`.
    mantissa = c.eatAll(isDigitU) > 0;
  } else if (c.eatOne(isDigit)) {
    c.eatAll(isDigitU);
    if (c.eat('.')) c.eatAll(isDigitU);
    mantissa = true;
  }
  if (mantissa && optionalExponent(c, false) && c.atEnd()) return true;
  return signedInfinity(v) || notANumber(v);
}

// [-+]?(?:0b[0-1_]+|0[0-7_]+|(?:0|[1-9][0-9_]*)|0x[0-9a-fA-F_]+|[1-9][0-9_]*(?::[0-5]?[0-9])+)
bool matchInt11(std::string_view v) {
  std::string_view r = unsign(v);
  // There is no "0o" form in this mode, so "0o17" ends up as a string. Base 60 needs a first digit
  // from 1 to 9: "1:30" is an integer, "0:30" is not.
  return prefixThenAll(r, "0b", isBinaryU) || prefixThenAll(r, "0", isOctalU) || r == "0" || decimalInteger(r) ||
         prefixThenAll(r, "0x", isHexU) || base60Integer(r);
}

// [-+]?(?:[0-9][0-9_]*)?\.[0-9_]*(?:[eE][-+][0-9]+)?|[-+]?[0-9][0-9_]*(?::[0-5]?[0-9])+\.[0-9_]*
// |[-+]?\.(?:inf|Inf|INF)|\.(?:nan|NaN|NAN)
bool matchFloat11(std::string_view v) {
  {
    Cursor c{v};
    c.eatSign();
    if (c.eatOne(isDigit)) c.eatAll(isDigitU);
    // The point is mandatory, while the digits on both sides of it are optional. "1e+3" is
    // therefore no float in 1.1, and "." alone is one.
    if (c.eat('.')) {
      c.eatAll(isDigitU);
      if (optionalExponent(c, true) && c.atEnd()) return true;
    }
  }
  {
    // A fresh cursor is needed because the first attempt has already moved its own. "1:30.5" stops
    // there at the colon, then passes here as the digit 1, the group ":30" and the fraction ".5".
    Cursor c{v};
    c.eatSign();
    if (c.eatOne(isDigit)) {
      c.eatAll(isDigitU);
      if (base60Groups(c) && c.eat('.')) {
        c.eatAll(isDigitU);
        if (c.atEnd()) return true;
      }
    }
  }
  return signedInfinity(v) || notANumber(v);
}

// [-+]?[0-9]+|0o[0-7]+|0x[0-9a-fA-F]+
bool matchInt12(std::string_view v) {
  Cursor c{v};
  c.eatSign();
  if (c.eatAll(isDigit) > 0 && c.atEnd()) return true;
  // The prefixed forms are tested on `v` with its sign, because 1.2 allows a sign only before
  // decimal digits: "0x1F" is an integer, "-0x1F" a string.
  return prefixThenAll(v, "0o", isOctal) || prefixThenAll(v, "0x", isHex);
}

// [-+]?(?:\.[0-9]+|[0-9]+(?:\.[0-9]*)?)(?:[eE][-+]?[0-9]+)?|[-+]?(?:\.inf|\.Inf|\.INF)|\.nan|\.NaN|\.NAN
bool matchFloat12(std::string_view v) {
  Cursor c{v};
  c.eatSign();
  bool mantissa = false;
  if (c.eat('.')) {
    mantissa = c.eatAll(isDigit) > 0;
  } else if (c.eatAll(isDigit) > 0) {
    if (c.eat('.')) c.eatAll(isDigit);
    mantissa = true;
  }
  // Plain digits such as "12" pass here too, since both fraction and exponent are optional. The
  // resolver has to try the integer pattern first.
  if (mantissa && optionalExponent(c, false) && c.atEnd()) return true;
  return signedInfinity(v) || notANumber(v);
}

// First bytes of a number that does not begin with a point: the signs and the ten digits.
constexpr std::string_view kSigns = "+-0123456789";

}  // namespace

std::string_view tagText(YamlTag tag) {
  switch (tag) {
    case YamlTag::Null: return "tag:yaml.org,2002:null";
    case YamlTag::Bool: return "tag:yaml.org,2002:bool";
    case YamlTag::Int: return "tag:yaml.org,2002:int";
    case YamlTag::Float: return "tag:yaml.org,2002:float";
    case YamlTag::Str: return "tag:yaml.org,2002:str";
  }
  return {};
}

std::string_view tagShortForm(YamlTag tag) {
  switch (tag) {
    case YamlTag::Null: return "!!null";
    case YamlTag::Bool: return "!!bool";
    case YamlTag::Int: return "!!int";
    case YamlTag::Float: return "!!float";
    case YamlTag::Str: return "!!str";
  }
  return {};
}

// Defines an accessor that builds its pattern on the first call and returns that same object from
// then on. The resolver tables keep pointers to these objects, and `hash()` relies on their
// addresses.
#define VYL_PATTERN(fn, text, matcher)          \
  const ScalarPattern& ScalarPatterns::fn() {   \
    static const ScalarPattern p(text, matcher); \
    return p;                                    \
  }

// Neither argument is derived from the other, so a change to an expression has to be made in its
// matcher as well, and the reverse.
VYL_PATTERN(null, "~|null|Null|NULL", matchNull)
VYL_PATTERN(bool11, "y|Y|yes|Yes|YES|n|N|no|No|NO|true|True|TRUE|false|False|FALSE|on|On|ON|off|Off|OFF", matchBool11)
VYL_PATTERN(bool12, "true|True|TRUE|false|False|FALSE", matchBool12)
VYL_PATTERN(intCompat, R"([-+]?(?:0b[0-1_]+|0o?[0-7_]+|(?:0|[1-9][0-9_]*)|0x[0-9a-fA-F_]+))", matchIntCompat)
VYL_PATTERN(floatCompat,
            R"([-+]?(?:\.[0-9_]+|[0-9][0-9_]*(?:\.[0-9_]*)?)(?:[eE][-+]?[0-9]+)?|[-+]?\.(?:inf|Inf|INF)|\.(?:nan|NaN|NAN))",
            matchFloatCompat)
VYL_PATTERN(int11, R"([-+]?(?:0b[0-1_]+|0[0-7_]+|(?:0|[1-9][0-9_]*)|0x[0-9a-fA-F_]+|[1-9][0-9_]*(?::[0-5]?[0-9])+))",
            matchInt11)
VYL_PATTERN(float11,
            R"([-+]?(?:[0-9][0-9_]*)?\.[0-9_]*(?:[eE][-+][0-9]+)?|[-+]?[0-9][0-9_]*(?::[0-5]?[0-9])+\.[0-9_]*|[-+]?\.(?:inf|Inf|INF)|\.(?:nan|NaN|NAN))",
            matchFloat11)
VYL_PATTERN(int12, R"([-+]?[0-9]+|0o[0-7]+|0x[0-9a-fA-F]+)", matchInt12)
VYL_PATTERN(float12,
            R"([-+]?(?:\.[0-9]+|[0-9]+(?:\.[0-9]*)?)(?:[eE][-+]?[0-9]+)?|[-+]?(?:\.inf|\.Inf|\.INF)|\.nan|\.NaN|\.NAN)",
            matchFloat12)
VYL_PATTERN(empty, "", matchEmpty)

#undef VYL_PATTERN

size_t YamlResolver::ResolverTuple::hash() const {
  // Computes h = 31 * h + byte over the tag text, in unsigned arithmetic so that overflow wraps
  // instead of being undefined. The pattern contributes its address, not its text, so the value
  // may differ from one run to the next.
  int32_t h = 0;
  for (char c : tagText(tag)) h = static_cast<int32_t>(31u * uint32_t(h) + uint32_t(uint8_t(c)));
  return size_t(31u * uint32_t(h)) + std::hash<const void*>{}(regexp);
}

std::string YamlResolver::ResolverTuple::toString() const {
  std::string s = "Tuple tag=";
  s += tagText(tag);
  s += " regexp=";
  s += regexp->pattern();
  return s;
}

void YamlResolver::add(std::string_view firstChars, YamlTag tag, const ScalarPattern& pattern) {
  // Appends to the list of every given first byte, so the order of the `add` calls is the order in
  // which `resolve` tries the patterns. The index is not checked: each byte passed in must lie
  // inside the table, and the highest used here is "~" (126).
  for (char c : firstChars) table_[static_cast<unsigned char>(c)].push_back({tag, &pattern});
}

YamlTag YamlResolver::resolve(std::string_view value, bool implicit) const {
  if (!implicit) return YamlTag::Str;
  // The cast keeps bytes from 0x80 up from becoming negative indexes where `char` is signed. An
  // empty scalar shares slot 0 with one that starts with a NUL byte; the latter fails `matchEmpty`
  // and stays a string.
  unsigned char first = value.empty() ? 0 : static_cast<unsigned char>(value[0]);
  if (first >= table_.size()) return YamlTag::Str;
  // The first match wins, and a scalar that no pattern of its slot accepts is a string. "nine"
  // tries the null and boolean patterns in the "n" slot of 1.1 and then falls through.
  for (const ResolverTuple& t : table_[first])
    if (t.regexp->matches(value)) return t.tag;
  return YamlTag::Str;
}

YamlCompatParserResolver::YamlCompatParserResolver() {
  // The explicit length is essential: a view made from the bare literal would end at the NUL, be
  // empty, and register nothing for slot 0.
  add(std::string_view("\0", 1), YamlTag::Null, ScalarPatterns::empty());
  add("~nN", YamlTag::Null, ScalarPatterns::null());
  add("nNtTfFyYoO", YamlTag::Bool, ScalarPatterns::bool11());
  // Integers must be added before floats, because `matchFloatCompat` accepts "12" as well and
  // would otherwise make it a float.
  add(kSigns, YamlTag::Int, ScalarPatterns::intCompat());
  add(kSigns, YamlTag::Float, ScalarPatterns::floatCompat());
  add(".", YamlTag::Float, ScalarPatterns::floatCompat());
}

Yaml11Resolver::Yaml11Resolver() {
  add(std::string_view("\0", 1), YamlTag::Null, ScalarPatterns::empty());
  add("~nN", YamlTag::Null, ScalarPatterns::null());
  add("nNtTfFyYoO", YamlTag::Bool, ScalarPatterns::bool11());
  // These two never accept the same text, as every float form of 1.1 contains a point and no
  // integer form does.
  add(kSigns, YamlTag::Int, ScalarPatterns::int11());
  add(kSigns, YamlTag::Float, ScalarPatterns::float11());
  add(".", YamlTag::Float, ScalarPatterns::float11());
}

Yaml12Resolver::Yaml12Resolver() {
  add(std::string_view("\0", 1), YamlTag::Null, ScalarPatterns::empty());
  add("~nN", YamlTag::Null, ScalarPatterns::null());
  // Only "t" and "f" lead to booleans here, so "yes", "no", "on" and "off" resolve to strings in
  // 1.2.
  add("tTfF", YamlTag::Bool, ScalarPatterns::bool12());
  // As in "compat", integers have to come first, since `matchFloat12` also accepts bare digits.
  add(kSigns, YamlTag::Int, ScalarPatterns::int12());
  add(kSigns, YamlTag::Float, ScalarPatterns::float12());
  add(".", YamlTag::Float, ScalarPatterns::float12());
}

const YamlCompatParserResolver& YamlCompatParserResolver::instance() {
  // The patterns are complete before this constructor ends, so at program exit they are destroyed
  // after the resolver that points to them.
  static const YamlCompatParserResolver r;
  return r;
}
const Yaml11Resolver& Yaml11Resolver::instance() {
  static const Yaml11Resolver r;
  return r;
}
const Yaml12Resolver& Yaml12Resolver::instance() {
  static const Yaml12Resolver r;
  return r;
}

const YamlResolver& YamlUtils::getScalarResolver(std::string_view mode) {
  if (mode == "compat") return YamlCompatParserResolver::instance();
  if (mode == "1.1") return Yaml11Resolver::instance();
  if (mode == "1.2") return Yaml12Resolver::instance();
  throw IllegalArgumentError(std::string(mode));
}

const YamlResolver& YamlUtils::getScalarResolver(std::u16string_view mode) {
  // The UTF-8 copy lives only until the call ends, which is enough: the reference returned is to a
  // static resolver, and the error message is a string of its own.
  return getScalarResolver(std::string_view(toUtf8(mode)));
}

}  // namespace vyl::core::util::yaml
