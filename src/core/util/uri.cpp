// The URI parser (strict generic syntax with IPv6 literals), quoting, normalisation, resolution and ordering.
#include "core/util/uri.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <array>
#include <stdexcept>
#include <vector>

#include "core/util/hex_digits.h"

namespace vyl::core::util {

namespace {

// ---------------------------------------------------------------------------------------------
// Character classes of the generic syntax, as bit sets over ASCII. `escaped` marks the classes
// in which "%XX" escapes and visible non-ASCII characters are allowed.

struct CharClass {
  // Bit c of `lo` stands for a character below 64, bit c - 64 of `hi` for one from 64 to 127: "/"
  // (47) is bit 47 of `lo`, "a" (97) is bit 33 of `hi`.
  uint64_t lo = 0;
  uint64_t hi = 0;
  // `has` does not look at this flag; `scan` and `quote` do. "%" itself is a member only of a
  // class that lists it.
  bool escaped = false;

  // The flag survives a union, so a class built on `kUserInfo`, such as `kServer`, takes escapes
  // as well.
  constexpr CharClass operator|(CharClass o) const { return {lo | o.lo, hi | o.hi, escaped || o.escaped}; }
  constexpr bool has(unsigned char c) const {
    // U+0000 is no member of any class, and neither is a byte from 128 up: those are left to
    // `scanEscape`.
    if (c == 0) return false;
    if (c < 64) return (lo >> c) & 1;
    if (c < 128) return (hi >> (c - 64)) & 1;
    return false;
  }
};

// Takes ASCII only: from 128 up, the shift by c - 64 would exceed the width of the word, which
// constant evaluation rejects.
constexpr CharClass chars(std::string_view s) {
  CharClass k;
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 64) k.lo |= uint64_t{1} << c;
    else k.hi |= uint64_t{1} << (c - 64);
  }
  return k;
}
// Both ends belong to the range.
constexpr CharClass range(char first, char last) {
  CharClass k;
  for (int c = first; c <= last; ++c) {
    if (c < 64) k.lo |= uint64_t{1} << c;
    else k.hi |= uint64_t{1} << (c - 64);
  }
  return k;
}

constexpr CharClass kDigit = range('0', '9');
constexpr CharClass kAlpha = range('A', 'Z') | range('a', 'z');
constexpr CharClass kAlphanum = kDigit | kAlpha;
constexpr CharClass kHex = kDigit | range('A', 'F') | range('a', 'f');
constexpr CharClass kMark = chars("-_.!~*'()");
constexpr CharClass kUnreserved = kAlphanum | kMark;
// The brackets make `kUric` accept "[" and "]" in a query, a fragment or an opaque part, while
// `kPath` is built without them and refuses them.
constexpr CharClass kReserved = chars(";/?:@&=+$,[]");
// Holds no characters: joined to another class, it only switches escapes on there.
constexpr CharClass kEscaped{0, 0, true};
constexpr CharClass kUric = kReserved | kUnreserved | kEscaped;
constexpr CharClass kPchar = kUnreserved | kEscaped | chars(":@&=+$,");
constexpr CharClass kPath = kPchar | chars(";/");
constexpr CharClass kDash = chars("-");
constexpr CharClass kDot = chars(".");
constexpr CharClass kUserInfo = kUnreserved | kEscaped | chars(";:&=+$,");
constexpr CharClass kRegName = kUnreserved | kEscaped | chars("$,;:@&=+");
// A coarse test for a whole authority, wider than any single piece of it; `parseServer` then holds
// user info, host and port each to its own class.
constexpr CharClass kServer = kUserInfo | kAlphanum | kDash | chars(".:@[]");
// Here "%" is a plain member, so the "%" in "[fe80::1%eth0]" passes, where `scanEscape` would
// throw because "et" is not a pair of hexadecimal digits.
constexpr CharClass kServerPercent = kServer | chars("%");
constexpr CharClass kScheme = kAlpha | kDigit | chars("+-.");
constexpr CharClass kScopeId = kAlphanum | chars("_.");

// Decodes one UTF-8 sequence at `p`; returns its length (0 for a malformed one).
size_t utf8At(std::string_view s, size_t p, char32_t& cp) {
  // `p` must lie inside `s`. `cp` may have been written even when 0 is returned, so callers use it
  // only after checking the length.
  auto b0 = static_cast<unsigned char>(s[p]);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  size_t len;
  char32_t min;
  // `min` is the smallest code point that needs this length. It exposes overlong forms: C0 AF
  // decodes to 0x2F, which is below 0x80, and is rejected at the end.
  if ((b0 & 0xE0) == 0xC0) len = 2, cp = b0 & 0x1F, min = 0x80;
  else if ((b0 & 0xF0) == 0xE0) len = 3, cp = b0 & 0x0F, min = 0x800;
  else if ((b0 & 0xF8) == 0xF0) len = 4, cp = b0 & 0x07, min = 0x10000;
  else return 0;
  // A sequence cut off by the end of the view counts as malformed, so nothing past the view is
  // read.
  if (p + len > s.size()) return 0;
  for (size_t i = 1; i < len; ++i) {
    auto b = static_cast<unsigned char>(s[p + i]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// A visible non-ASCII character, which URIs may hold unescaped.
bool isOtherChar(char32_t cp) {
  // `quote` escapes by the same two ICU tests, so what it leaves unescaped is accepted when the
  // quoted text is parsed.
  return cp > 128 && !u_isJavaSpaceChar(static_cast<UChar32>(cp)) && !u_isISOControl(static_cast<UChar32>(cp));
}

// Number of UTF-16 units in the UTF-8 prefix s[0, bytes).
int utf16Index(std::string_view s, size_t bytes) {
  // A four-byte sequence counts as two units, its surrogate pair, and a malformed byte as one, so
  // the walk moves on through any input. The three bytes of "aé" give 2.
  int n = 0;
  for (size_t p = 0; p < bytes && p < s.size();) {
    char32_t cp;
    size_t len = utf8At(s, p, cp);
    if (len == 0) len = 1;
    n += (len == 4) ? 2 : 1;
    p += len;
  }
  return n;
}

// Independent of the locale; bytes of non-ASCII characters pass unchanged.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// ---------------------------------------------------------------------------------------------
// The parser.

class Parser {
 public:
  // Keeps a view of the input and a reference to the record, so both must outlive the parser.
  // Parts are stored as they are recognised: after an exception the record is half filled, and
  // `parseData` discards it with the stack.
  Parser(std::string_view input, Uri::Data& out) : in_(input), n_(input.size()), d_(out) {}

  void parse(bool requireServerAuthority) {
    requireServerAuthority_ = requireServerAuthority;
    size_t n = n_;
    // A colon ends a scheme only if no "/", "?" or "#" precedes it: "a:b" has the scheme "a",
    // while "a/b:c" yields -1 here and is read as a relative path.
    ptrdiff_t p = scanStop(0, n, "/?#", ":");
    if (p >= 0 && at(static_cast<size_t>(p), n, ':')) {
      if (p == 0) failExpecting("scheme name", 0);
      // The first character must be a letter; digits, "+", "-" and "." are allowed from the second
      // on.
      checkChar(0, kAlpha, "scheme name");
      checkChars(1, static_cast<size_t>(p), kScheme, "scheme name");
      d_.scheme = std::string(in_.substr(0, static_cast<size_t>(p)));
      size_t q = static_cast<size_t>(p) + 1;
      // A slash right after the colon decides the form. "file:/a" is hierarchical and gets a path;
      // "mailto:x" is opaque and its `path` stays unset, which is how `fromData` recognises it.
      if (at(q, n, '/')) {
        q = parseHierarchical(q, n);
      } else {
        size_t r = static_cast<size_t>(scanStop(q, n, "", "#"));
        // "a:" and "a:#f" both end here: an opaque part may not be empty.
        if (r <= q) failExpecting("scheme-specific part", q);
        checkChars(q, r, kUric, "opaque part");
        q = r;
      }
      p = static_cast<ptrdiff_t>(q);
    } else {
      p = static_cast<ptrdiff_t>(parseHierarchical(0, n));
    }
    size_t q = static_cast<size_t>(p);
    if (at(q, n, '#')) {
      // The fragment runs to the end of the text. A second "#" is not in `kUric` and is reported
      // as illegal.
      checkChars(q + 1, n, kUric, "fragment");
      d_.fragment = std::string(in_.substr(q + 1));
      q = n;
    }
    if (q < n) fail("end of URI", q);
  }

 private:
  [[noreturn]] void fail(const std::string& reason, size_t p) {
    // Positions inside the parser are byte offsets; the exception carries the index in UTF-16
    // units.
    throw UriSyntaxException(std::string(in_), reason, utf16Index(in_, p));
  }
  [[noreturn]] void failExpecting(const std::string& expected, size_t p) { fail("Expected " + expected, p); }

  // `p` may lie at or beyond `end`, so callers can test the next character without a bounds check
  // of their own.
  bool at(size_t p, size_t end, char c) const { return p < end && in_[p] == c; }
  bool at(size_t p, size_t end, std::string_view s) const {
    return p + s.size() <= end && in_.substr(p, s.size()) == s;
  }

  // Scans while no character of `stop` is met; -1 when a character of `err` comes first.
  ptrdiff_t scanStop(size_t start, size_t end, std::string_view err, std::string_view stop) const {
    // Without a hit the result is `end`, so callers must still look at the character there. With
    // an empty `err` the result cannot be -1, which is why those callers cast it to `size_t`
    // directly.
    size_t p = start;
    while (p < end) {
      char c = in_[p];
      if (err.find(c) != std::string_view::npos) return -1;
      if (stop.find(c) != std::string_view::npos) break;
      ++p;
    }
    return static_cast<ptrdiff_t>(p);
  }
  // Returning `start` means the character is not there; callers detect it by comparing with the
  // old position.
  size_t scanChar(size_t start, size_t end, char c) const { return at(start, end, c) ? start + 1 : start; }

  // The length of a valid escape or visible non-ASCII character at p, or 0.
  size_t scanEscape(size_t p, size_t end) {
    unsigned char c = static_cast<unsigned char>(in_[p]);
    if (c == '%') {
      // A "%" without two hexadecimal digits before `end` throws instead of returning 0, so even a
      // scan that only probes a class can end the parse.
      if (p + 3 <= end && hexDigitValue(in_[p + 1]) >= 0 && hexDigitValue(in_[p + 2]) >= 0) return 3;
      fail("Malformed escape pair", p);
    }
    if (c >= 0x80) {
      char32_t cp;
      // The view is cut at `end`, so a sequence reaching beyond the part being scanned is not
      // accepted.
      size_t len = utf8At(in_.substr(0, end), p, cp);
      if (len > 0 && isOtherChar(cp)) return len;
    }
    return 0;
  }

  size_t scan(size_t start, size_t end, CharClass k) {
    size_t p = start;
    while (p < end) {
      auto c = static_cast<unsigned char>(in_[p]);
      // Membership is tested before escapes: in a class that lists "%", the sign is consumed here
      // and does not reach `scanEscape`.
      if (k.has(c)) {
        ++p;
        continue;
      }
      if (k.escaped) {
        size_t len = scanEscape(p, end);
        if (len > 0) {
          p += len;
          continue;
        }
      }
      break;
    }
    return p;
  }

  void checkChars(size_t start, size_t end, CharClass k, const std::string& what) {
    // The error points at the first character that does not fit, not at the start of the part.
    size_t p = scan(start, end, k);
    if (p < end) fail("Illegal character in " + what, p);
  }
  void checkChar(size_t p, CharClass k, const std::string& what) { checkChars(p, p + 1, k, what); }

  // Reads authority, path and query, and returns the index of "#" or the end. `path` gets a value
  // in every successful case, if only an empty one, which sets these URIs apart from opaque ones.
  size_t parseHierarchical(size_t start, size_t n) {
    size_t p = start;
    if (at(p, n, '/') && at(p + 1, n, '/')) {
      p += 2;
      // The authority ends at the first "/", "?" or "#": in "//h:80/a?q" it is "h:80".
      size_t q = static_cast<size_t>(scanStop(p, n, "", "/?#"));
      if (q > p) {
        p = parseAuthority(p, q);
      } else if (q < n) {
        // an empty authority before a path, query or fragment ("file:///a") is allowed
      } else {
        failExpecting("authority", p);
      }
    }
    size_t q = static_cast<size_t>(scanStop(p, n, "", "?#"));
    checkChars(p, q, kPath, "path");
    d_.path = std::string(in_.substr(p, q - p));
    p = q;
    // A bare "?" stores an empty query, which differs from no query: `compareOpt` orders the two
    // apart and `fromData` writes the "?" back.
    if (at(p, n, '?')) {
      ++p;
      q = static_cast<size_t>(scanStop(p, n, "", "#"));
      checkChars(p, q, kUric, "query");
      d_.query = std::string(in_.substr(p, q - p));
      p = q;
    }
    return p;
  }

  // An authority has two readings: user info, host and port, or one free-form name. The first is
  // tried first. If it fails and is not required, the text may still pass as a name: "a_b:80"
  // breaks off at "_" as a host name, and is stored as `authority` with no host or port.
  size_t parseAuthority(size_t start, size_t n) {
    size_t p = start;
    size_t q = p;
    bool serverChars;
    if (static_cast<size_t>(scanStop(p, n, "", "]")) > p) {  // an IPv6 literal: "%" allowed for the scope
      serverChars = scan(p, n, kServerPercent) == n;
    } else {
      serverChars = scan(p, n, kServer) == n;
    }
    bool regChars = scan(p, n, kRegName) == n;
    if (regChars && !serverChars) {
      d_.authority = std::string(in_.substr(p, n - p));
      return n;
    }
    std::optional<UriSyntaxException> error;
    if (serverChars) {
      try {
        q = parseServer(p, n);
        if (q < n) failExpecting("end of authority", q);
        d_.authority = std::string(in_.substr(p, n - p));
      } catch (const UriSyntaxException& x) {
        // `parseServer` stores pieces as it goes: for "u@a_b" the user info is already set when
        // the host fails. Without the reset, a free-form authority would carry leftovers of the
        // failed reading.
        d_.userInfo.reset();
        d_.host.reset();
        d_.port = -1;
        if (requireServerAuthority_) throw;
        // Kept because it is more precise than the general message below: "[::1" cannot be a
        // free-form name, so the complaint about the missing bracket is thrown again.
        error = x;
        q = p;
      }
    }
    // After a successful `parseServer`, `q` equals `n` and this block is skipped.
    if (q < n) {
      if (regChars) {
        d_.authority = std::string(in_.substr(p, n - p));
      } else if (error) {
        throw *error;
      } else {
        fail("Illegal character in authority", q);
      }
    }
    return n;
  }

  // Takes user info, host and port in that order and must consume everything up to `n`; otherwise
  // it throws, and `parseAuthority` decides whether that is final.
  size_t parseServer(size_t start, size_t n) {
    size_t p = start;
    ptrdiff_t at_ = scanStop(p, n, "/?#", "@");
    // An "@" in first place is accepted too and gives an empty user info, which is distinct from
    // none.
    if (at_ >= static_cast<ptrdiff_t>(p) && at(static_cast<size_t>(at_), n, '@')) {
      checkChars(p, static_cast<size_t>(at_), kUserInfo, "user info");
      d_.userInfo = std::string(in_.substr(p, static_cast<size_t>(at_) - p));
      p = static_cast<size_t>(at_) + 1;
    }
    if (at(p, n, '[')) {
      ++p;
      ptrdiff_t q = scanStop(p, n, "/?#", "]");
      if (q > static_cast<ptrdiff_t>(p) && at(static_cast<size_t>(q), n, ']')) {
        size_t qq = static_cast<size_t>(q);
        // "%" separates the address from its scope: in "[fe80::1%eth0]" only "fe80::1" goes to
        // `parseIPv6Reference`, and "eth0" is checked against `kScopeId`.
        size_t r = static_cast<size_t>(scanStop(p, qq, "", "%"));
        if (r > p && r < qq) {
          parseIPv6Reference(p, r);
          if (r + 1 == qq) fail("scope id expected", r + 1);
          checkChars(r + 1, qq, kScopeId, "scope id");
        } else {
          parseIPv6Reference(p, qq);
        }
        // `p - 1` is the opening bracket: the stored host includes both brackets and any scope, as
        // in "[::1]". `fromData` relies on this when it decides whether to add brackets.
        d_.host = std::string(in_.substr(p - 1, qq + 1 - (p - 1)));
        p = qq + 1;
      } else {
        failExpecting("closing bracket for IPv6 address", q < 0 ? n : static_cast<size_t>(q));
      }
    } else {
      ptrdiff_t q = parseIPv4Address(p, n);
      // Both -1 and `start` mean that no IPv4 address was taken, and the same text is then tried
      // as a host name.
      if (q <= static_cast<ptrdiff_t>(p)) q = static_cast<ptrdiff_t>(parseHostname(p, n));
      p = static_cast<size_t>(q);
    }
    if (at(p, n, ':')) {
      ++p;
      size_t q = static_cast<size_t>(scanStop(p, n, "", "/"));
      // A colon with nothing after it is accepted and leaves `port` as it was.
      if (q > p) {
        checkChars(p, q, kDigit, "port number");
        int64_t port = 0;
        for (size_t i = p; i < q; ++i) {
          port = port * 10 + (in_[i] - '0');
          // Tested after each digit, so the 64-bit sum cannot overflow however many digits follow.
          if (port > INT32_MAX) fail("Malformed port number", p);
        }
        d_.port = static_cast<int>(port);
        p = q;
      }
    }
    if (p < n) failExpecting("port number", p);
    return p;
  }

  // A byte of an IPv4 address: at most three digits with a value of at most 255.
  size_t scanByte(size_t start, size_t n) {
    size_t p = start;
    size_t q = scan(p, n, kDigit);
    if (q <= p) return q;
    int value = 0;
    for (size_t i = p; i < q; ++i) {
      value = value * 10 + (in_[i] - '0');
      // Returning the start looks to the caller like finding no digits. For "256" the value goes
      // 2, 25, 256 and the byte is refused; the early exit also keeps `value` from overflowing on
      // a long run.
      if (value > 255) return p;
    }
    return q;
  }

  // The end of a dotted IPv4 address at start, or 0-length (start) when there is none.
  // Throws for a run of digits and dots that is no address.
  size_t scanIPv4Address(size_t start, size_t n, bool strict) {
    size_t p = start;
    size_t m = scan(p, n, kDigit | kDot);
    // With `strict` the run of digits and dots must reach `n`, as an IPv4 tail closes an IPv6
    // address. Otherwise other text may follow, such as ":80".
    if (m <= p || (strict && m != n)) return start;
    size_t q = p;
    for (int part = 0; part < 4; ++part) {
      if (part > 0) {
        // Each part after the first needs its dot: "1.2.3" finds none for the fourth part and
        // leaves the loop to fail below.
        if ((q = scanChar(p, m, '.')) <= p) break;
        p = q;
      }
      if ((q = scanByte(p, m)) <= p) break;
      p = q;
      if (part == 3) {
        // Text of digits and dots remains after four parts, as in "1.2.3.4.5".
        if (q < m) break;
        return q;
      }
    }
    fail("Malformed IPv4 address", q);
  }

  ptrdiff_t parseIPv4Address(size_t start, size_t n) {
    size_t p;
    try {
      p = scanIPv4Address(start, n, false);
    } catch (const UriSyntaxException&) {
      // A malformed address is no error yet: "123" fails as an address but is a valid host name of
      // one label.
      return -1;
    }
    ptrdiff_t r = static_cast<ptrdiff_t>(p);
    // Only a port or the end may follow the address; for anything else the whole text is judged as
    // a host name.
    if (p > start && p < n && in_[p] != ':') r = -1;
    if (r > static_cast<ptrdiff_t>(start)) d_.host = std::string(in_.substr(start, p - start));
    return r;
  }

  // Reads labels separated by dots. Each starts with a letter or digit, may hold dashes and may
  // not end in one. A trailing dot is accepted and stays in the stored host: "a.b." is kept whole.
  size_t parseHostname(size_t start, size_t n) {
    size_t p = start;
    ptrdiff_t l = -1;  // start of the last label
    do {
      size_t q = scan(p, n, kAlphanum);
      if (q <= p) break;
      l = static_cast<ptrdiff_t>(p);
      p = q;
      q = scan(p, n, kAlphanum | kDash);
      if (q > p) {
        if (in_[q - 1] == '-') fail("Illegal character in hostname", q - 1);
        p = q;
      }
      q = scanChar(p, n, '.');
      if (q <= p) break;
      p = q;
    } while (p < n);
    if (p < n && !at(p, n, ':')) fail("Illegal character in hostname", p);
    if (l < 0) failExpecting("hostname", start);
    // With several labels the last must start with a letter, so "1.2.3" and "a.1" are refused
    // here. A single label may start with a digit.
    if (l > static_cast<ptrdiff_t>(start) && !kAlpha.has(static_cast<unsigned char>(in_[static_cast<size_t>(l)])))
      fail("Illegal character in hostname", static_cast<size_t>(l));
    d_.host = std::string(in_.substr(start, p - start));
    return p;
  }

  size_t takeIPv4Address(size_t start, size_t n, const std::string& expected) {
    // Strict, because an embedded IPv4 address has to be the last thing in the literal. Unlike
    // `parseIPv4Address`, finding none is an error here.
    size_t p = scanIPv4Address(start, n, true);
    if (p <= start) failExpecting(expected, start);
    return p;
  }

  // Reads groups of one to four digits separated by single colons and adds two bytes to
  // `ipv6ByteCount_` for each. Returns the position after the last group, or -1 when the text does
  // not begin with one.
  ptrdiff_t scanHexSeq(size_t start, size_t n) {
    size_t p = start;
    size_t q = scan(p, n, kHex);
    if (q <= p) return -1;
    if (at(q, n, '.')) return -1;  // the start of an IPv4 address
    if (q > p + 4) fail("IPv6 hexadecimal digit sequence too long", p);
    ipv6ByteCount_ += 2;
    p = q;
    while (p < n) {
      if (!at(p, n, ':')) break;
      if (at(p + 1, n, ':')) break;  // "::"
      ++p;
      q = scan(p, n, kHex);
      if (q <= p) failExpecting("digits for an IPv6 address", p);
      if (at(q, n, '.')) {
        --p;
        break;
      }
      if (q > p + 4) fail("IPv6 hexadecimal digit sequence too long", p);
      ipv6ByteCount_ += 2;
      p = q;
    }
    return static_cast<ptrdiff_t>(p);
  }

  // Reads what follows "::": nothing, groups, an IPv4 tail, or groups and then a tail.
  size_t scanHexPost(size_t start, size_t n) {
    size_t p = start;
    if (p == n) return p;
    ptrdiff_t q = scanHexSeq(p, n);
    if (q > static_cast<ptrdiff_t>(p)) {
      p = static_cast<size_t>(q);
      // A second "::" also leaves a colon here. What follows it is then no IPv4 address and
      // throws, so a literal holds at most one "::".
      if (at(p, n, ':')) {
        ++p;
        p = takeIPv4Address(p, n, "hex digits or IPv4 address");
        ipv6ByteCount_ += 4;
      }
    } else {
      p = takeIPv4Address(p, n, "hex digits or IPv4 address");
      ipv6ByteCount_ += 4;
    }
    return p;
  }

  void parseIPv6Reference(size_t start, size_t n) {
    size_t p = start;
    bool compressedZeros = false;
    // The count belongs to one address and the scanning methods add to it, so it must be cleared
    // before the first of them runs.
    ipv6ByteCount_ = 0;
    ptrdiff_t q = scanHexSeq(p, n);
    if (q > static_cast<ptrdiff_t>(p)) {
      p = static_cast<size_t>(q);
      if (at(p, n, "::")) {
        compressedZeros = true;
        p = scanHexPost(p + 2, n);
      } else if (at(p, n, ':')) {
        p = takeIPv4Address(p + 1, n, "IPv4 address");
        ipv6ByteCount_ += 4;
      }
    } else if (at(p, n, "::")) {
      compressedZeros = true;
      p = scanHexPost(p + 2, n);
    }
    if (p < n) fail("Malformed IPv6 address", start);
    if (ipv6ByteCount_ > 16) fail("IPv6 address too long", start);
    if (!compressedZeros && ipv6ByteCount_ < 16) fail("IPv6 address too short", start);
    if (compressedZeros && ipv6ByteCount_ == 16) fail("Malformed IPv6 address", start);
  }

  std::string_view in_;
  size_t n_;
  Uri::Data& d_;
  bool requireServerAuthority_ = false;
  int ipv6ByteCount_ = 0;
};

// The raw scheme-specific part of a parsed text: between "scheme:" and "#fragment".
void fillSchemeSpecificPart(Uri::Data& d) {
  size_t start = d.scheme ? d.scheme->size() + 1 : 0;
  size_t end = d.text.size() - (d.fragment ? d.fragment->size() + 1 : 0);
  d.schemeSpecificPart = d.text.substr(start, end - start);
}

Uri::Data parseData(std::string_view text, bool requireServerAuthority) {
  Uri::Data d;
  Parser(text, d).parse(requireServerAuthority);
  // Has to precede `fillSchemeSpecificPart`, which cuts its result out of `text`.
  d.text = std::string(text);
  fillSchemeSpecificPart(d);
  return d;
}

// ---------------------------------------------------------------------------------------------
// Quoting.

std::string quote(std::string_view s, CharClass k) {
  // Expects unescaped text: "%" is in none of the classes passed here, so "%41" comes out as
  // "%2541" and decodes back to what was given.
  std::string out;
  out.reserve(s.size());
  for (size_t p = 0; p < s.size();) {
    auto c = static_cast<unsigned char>(s[p]);
    if (c < 0x80) {
      if (k.has(c)) out += static_cast<char>(c);
      else appendPercentEscape(out, c);
      ++p;
      continue;
    }
    char32_t cp;
    size_t len = utf8At(s, p, cp);
    if (len == 0) {  // not UTF-8: escape the byte itself
      appendPercentEscape(out, c);
      ++p;
      continue;
    }
    // Spaces and controls beyond ASCII are escaped byte by byte, other characters stay readable: a
    // no-break space (C2 A0) becomes two escapes, while "é" is copied.
    if (k.escaped && (u_isJavaSpaceChar(static_cast<UChar32>(cp)) || u_isISOControl(static_cast<UChar32>(cp)))) {
      for (size_t i = 0; i < len; ++i) appendPercentEscape(out, static_cast<unsigned char>(s[p + i]));
    } else {
      out.append(s.substr(p, len));
    }
    p += len;
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Path normalisation, as segments: "." is dropped, "seg/.." cancels, redundant slashes collapse,
// a ".." without a preceding segment stays, a trailing slash survives.

// A dot may be written as its escape "%2E" (either case): the segment names the same place, and
// it must not survive normalisation to lead a checked URI outside the prefix it matches.
size_t dotLength(std::string_view s) {
  if (s.starts_with('.')) return 1;
  if (s.size() >= 3 && s[0] == '%' && s[1] == '2' && (s[2] == 'E' || s[2] == 'e')) return 3;
  return 0;
}
bool isDot(std::string_view s) {
  // The dot has to be the whole segment: ".a" is an ordinary name.
  size_t d = dotLength(s);
  return d != 0 && d == s.size();
}
bool isDotDot(std::string_view s) {
  size_t d = dotLength(s);
  // Each dot may take either form, so "..", ".%2e" and "%2E%2E" all match, while "..." does not.
  return d != 0 && d < s.size() && isDot(s.substr(d));
}

std::string normalizePath(const std::string& ps) {
  // Quick test: nothing to do when there are no dot segments and no repeated slashes.
  {
    // Returning the input unchanged for a normal path also lets callers find out by comparison
    // whether anything was altered.
    bool normal = true;
    size_t p = 0;
    size_t n = ps.size();
    while (p < n && ps[p] == '/') ++p;
    if (p > 1) normal = false;
    while (normal && p < n) {
      size_t e = ps.find('/', p);
      if (e == std::string::npos) e = n;
      std::string_view seg(ps.data() + p, e - p);
      if (isDot(seg) || isDotDot(seg)) normal = false;
      if (e < n && e + 1 < n && ps[e + 1] == '/') normal = false;
      p = e + 1;
      while (p < n && ps[p] == '/') {
        normal = false;
        ++p;
      }
    }
    if (normal) return ps;
  }
  bool absolute = !ps.empty() && ps[0] == '/';
  struct Segment {
    // A view into `ps`, which outlives the list; `out` is built separately for that reason.
    std::string_view text;
    bool kept;
  };
  std::vector<Segment> segs;
  size_t p = 0;
  size_t n = ps.size();
  while (p < n && ps[p] == '/') ++p;
  bool trailingSlash = false;
  while (p < n) {
    size_t e = ps.find('/', p);
    if (e == std::string::npos) e = n;
    segs.push_back({std::string_view(ps.data() + p, e - p), true});
    // Overwritten for each segment, so after the loop it tells whether the last one had a slash
    // behind it.
    trailingSlash = e < n;
    p = e;
    while (p < n && ps[p] == '/') ++p;
  }
  // Each segment remembers whether a slash followed it; only the last can lack one.
  for (size_t i = 0; i < segs.size(); ++i) {
    if (isDot(segs[i].text)) {
      segs[i].kept = false;
    } else if (isDotDot(segs[i].text)) {
      // Looks back past segments already dropped. In "a/b/../../c" the first ".." cancels "b", the
      // second skips both and cancels "a", leaving "c". A kept ".." is not cancelled, so "../../a"
      // stays as it is, and so does "/../a".
      ptrdiff_t j = static_cast<ptrdiff_t>(i) - 1;
      while (j >= 0 && !segs[static_cast<size_t>(j)].kept) --j;
      if (j >= 0 && !isDotDot(segs[static_cast<size_t>(j)].text)) {
        segs[i].kept = false;
        segs[static_cast<size_t>(j)].kept = false;
      }
    }
  }
  std::string out;
  if (absolute) out += '/';
  // A relative path whose first kept segment holds a colon would read as a scheme: put "./" in front.
  if (!absolute) {
    size_t f = 0;
    while (f < segs.size() && !segs[f].kept) ++f;
    // "a/../b:c" becomes "./b:c"; as "b:c" it would parse with the scheme "b". When the first
    // segment is itself kept, nothing new has moved to the front and no prefix is needed.
    if (f < segs.size() && f > 0 && segs[f].text.find(':') != std::string_view::npos) out += "./";
  }
  for (size_t i = 0; i < segs.size(); ++i) {
    if (!segs[i].kept) continue;
    out.append(segs[i].text);
    // Judged by position in the full list, not among the kept segments: in "a/." the "a" is not
    // last and keeps its slash, giving "a/".
    bool last = i + 1 == segs.size();
    if (!last || trailingSlash) out += '/';
  }
  // A removed last segment ("a/." or "a/b/..") leaves the slash after the segment before it.
  if (!segs.empty() && !segs.back().kept && !out.empty() && out.back() != '/') out += '/';
  return out;
}

bool equalRaw(const std::optional<std::string>& a, const std::optional<std::string>& b);

// Orders raw text, treating the digits of an escape without regard to case, so "%2f" equals "%2F".
// If either side has no "%", no two escapes can meet and a plain comparison does. Only the sign of
// the result has meaning.
int compareRaw(std::string_view s, std::string_view t) {
  if (s.find('%') == std::string_view::npos || t.find('%') == std::string_view::npos) {
    int c = s.compare(t);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  size_t n = std::min(s.size(), t.size());
  for (size_t i = 0; i < n;) {
    char c = s[i];
    char d = t[i];
    // Both escapes must lie whole within the common length; otherwise the characters are compared
    // singly.
    if (c == '%' && d == '%' && i + 2 < n) {
      for (size_t k = 1; k <= 2; ++k) {
        int v = lowerAscii(s[i + k]) - lowerAscii(t[i + k]);
        if (v != 0) return v;
      }
      i += 3;
      continue;
    }
    // Compared as unsigned, so non-ASCII bytes sort after ASCII, as in the plain comparison above.
    if (c != d) return static_cast<unsigned char>(c) - static_cast<unsigned char>(d);
    ++i;
  }
  return static_cast<int>(s.size()) - static_cast<int>(t.size());
}

int compareOpt(const std::optional<std::string>& s, const std::optional<std::string>& t) {
  if (!s && !t) return 0;
  // An absent part sorts before a present one, even an empty one.
  if (!s) return -1;
  if (!t) return 1;
  return compareRaw(*s, *t);
}

// The order for schemes and hosts, whose ASCII letters compare without case.
int compareIgnoringCase(const std::optional<std::string>& s, const std::optional<std::string>& t) {
  if (!s && !t) return 0;
  if (!s) return -1;
  if (!t) return 1;
  size_t n = std::min(s->size(), t->size());
  for (size_t i = 0; i < n; ++i) {
    int c = lowerAscii((*s)[i]) - lowerAscii((*t)[i]);
    if (c != 0) return c;
  }
  return static_cast<int>(s->size()) - static_cast<int>(t->size());
}

bool equalRaw(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  return compareOpt(a, b) == 0;
}

bool equalIgnoringCase(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  return compareIgnoringCase(a, b) == 0;
}

// The running value is mixed into itself, so the order of the calls matters: the same parts must
// be added in the same sequence.
void hashCombine(size_t& h, size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); }

// Has to agree with the comparisons: text that `compareRaw` holds equal, or `compareIgnoringCase`
// when `ignoreCase` is set, must hash equal. An absent part gets a value of its own, different
// from that of an empty one.
size_t hashRaw(const std::optional<std::string>& s, bool ignoreCase) {
  if (!s) return 0x51ed27;
  size_t h = 1469598103934665603ULL;
  for (size_t i = 0; i < s->size(); ++i) {
    char c = (*s)[i];
    if (ignoreCase) c = lowerAscii(c);
    if (c == '%' && i + 2 < s->size()) {  // escapes hash without regard to the case of their digits
      h = (h ^ '%') * 1099511628211ULL;
      h = (h ^ static_cast<unsigned char>(lowerAscii((*s)[i + 1]))) * 1099511628211ULL;
      h = (h ^ static_cast<unsigned char>(lowerAscii((*s)[i + 2]))) * 1099511628211ULL;
      i += 2;
      continue;
    }
    h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  }
  return h;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

UriSyntaxException::UriSyntaxException(std::string input, std::string reason, int index)
    : input_(std::move(input)), reason_(std::move(reason)), index_(index) {
  message_ = reason_;
  if (index_ > -1) message_ += " at index " + std::to_string(index_);
  message_ += ": " + input_;
}

// The empty text parses as a relative reference with an empty path, so a default object has data
// behind it like any other.
Uri::Uri() : Uri(parse("")) {}

// The parsed record is shared and constant, so the changing operations build a new one. An
// authority that is only a free-form name is accepted here.
Uri Uri::parse(std::string_view text) { return Uri(std::make_shared<const Data>(parseData(text, false))); }

// Differs from `parse` only in the type of exception.
Uri Uri::create(std::string_view text) {
  try {
    return parse(text);
  } catch (const UriSyntaxException& e) {
    throw std::invalid_argument(e.message());
  }
}

// Joins parts that are already in raw, escaped form; nothing is quoted or checked. `text` and the
// scheme-specific part of `d` are rebuilt, so a caller may change single parts of a copy and pass
// it on.
Uri Uri::fromData(Data d) {
  std::string s;
  if (d.scheme) {
    s += *d.scheme;
    s += ':';
  }
  if (!d.path) {
    s += d.schemeSpecificPart;
  } else {
    // The host wins over `authority`: when a host is set, the authority is written from user info,
    // host and port.
    if (d.host) {
      s += "//";
      if (d.userInfo) {
        s += *d.userInfo;
        s += '@';
      }
      // An IPv6 host without brackets gets them, since its colons would otherwise run into the
      // port. Parsed hosts already have theirs.
      bool brackets = d.host->find(':') != std::string::npos && !d.host->starts_with("[") && !d.host->ends_with("]");
      if (brackets) s += '[';
      s += *d.host;
      if (brackets) s += ']';
      if (d.port != -1) s += ":" + std::to_string(d.port);
    } else if (d.authority) {
      s += "//";
      s += *d.authority;
    }
    s += *d.path;
    if (d.query) {
      s += '?';
      s += *d.query;
    }
  }
  if (d.fragment) {
    s += '#';
    s += *d.fragment;
  }
  d.text = std::move(s);
  fillSchemeSpecificPart(d);
  return Uri(std::make_shared<const Data>(std::move(d)));
}

// Parts come unescaped. User info, path, query and fragment are quoted; scheme and host are
// written as given, so a bad one shows up in the parse at the end.
Uri Uri::fromComponents(const std::optional<std::string>& scheme, const std::optional<std::string>& userInfo,
                        const std::optional<std::string>& host, int port, const std::optional<std::string>& path,
                        const std::optional<std::string>& query, const std::optional<std::string>& fragment) {
  std::string s;
  if (scheme) {
    s += *scheme;
    s += ':';
  }
  // Without a host, user info and port are left out.
  if (host) {
    s += "//";
    if (userInfo) {
      s += quote(*userInfo, kUserInfo);
      s += '@';
    }
    bool brackets = host->find(':') != std::string::npos && !host->starts_with("[") && !host->ends_with("]");
    if (brackets) s += '[';
    s += *host;
    if (brackets) s += ']';
    if (port != -1) s += ":" + std::to_string(port);
  }
  if (path) s += quote(*path, kPath);
  if (query) {
    s += '?';
    s += quote(*query, kUric);
  }
  if (fragment) {
    s += '#';
    s += quote(*fragment, kUric);
  }
  // With a scheme in front, a path without a leading slash would parse as an opaque part: "s" and
  // "a/b" would give "s:a/b".
  if (scheme && path && !path->empty() && (*path)[0] != '/') throw UriSyntaxException(s, "Relative path in absolute URI");
  // Server form is required, so a host that does not parse as one throws instead of being taken
  // for a free-form name.
  return Uri(std::make_shared<const Data>(parseData(s, true)));
}

Uri Uri::fromParts(const std::optional<std::string>& scheme, const std::string& schemeSpecificPart,
                   const std::optional<std::string>& fragment) {
  std::string s;
  if (scheme) {
    s += *scheme;
    s += ':';
  }
  // "#" is not in `kUric` and gets escaped, so it cannot start a fragment by accident. "?" and "/"
  // stay, and the parse gives them their usual meaning.
  s += quote(schemeSpecificPart, kUric);
  if (fragment) {
    s += '#';
    s += quote(*fragment, kUric);
  }
  return parse(s);
}

// "/" stays a separator; "?", "#" and "%" are escaped, so the path cannot turn into a query,
// fragment or escape.
std::string Uri::quotePath(std::string_view path) { return quote(path, kPath); }

bool Uri::hasScheme(std::string_view lowerCaseScheme) const {
  // Only the URI's own scheme is folded to lower case; an argument with capitals would not match.
  if (!d_->scheme || d_->scheme->size() != lowerCaseScheme.size()) return false;
  for (size_t i = 0; i < lowerCaseScheme.size(); ++i)
    if (lowerAscii((*d_->scheme)[i]) != lowerCaseScheme[i]) return false;
  return true;
}

std::string Uri::decode(std::string_view s) {
  if (s.find('%') == std::string_view::npos) return std::string(s);
  // Bytes are gathered first and checked as UTF-8 afterwards, because one character may span
  // several escapes: "%C3%A9" is a single "é". A "%" without two hexadecimal digits is kept as
  // written.
  std::string bytes;
  bytes.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() + 0 && hexDigitValue(s[i + 1]) >= 0 && hexDigitValue(s[i + 2]) >= 0) {
      bytes += static_cast<char>(hexDigitValue(s[i + 1]) * 16 + hexDigitValue(s[i + 2]));
      i += 2;
    } else {
      bytes += s[i];
    }
  }
  // Replace malformed UTF-8 by U+FFFD, one per maximal invalid subsequence.
  std::string out;
  out.reserve(bytes.size());
  for (size_t p = 0; p < bytes.size();) {
    char32_t cp;
    size_t len = utf8At(bytes, p, cp);
    if (len > 0) {
      out.append(bytes, p, len);
      p += len;
    } else {
      out += "\xEF\xBF\xBD";
      // Continuation bytes after the bad one fall under the same replacement: "%E2%82x" gives one
      // U+FFFD and then "x".
      ++p;
      while (p < bytes.size() && (static_cast<unsigned char>(bytes[p]) & 0xC0) == 0x80) ++p;
    }
  }
  return out;
}

std::string Uri::toAsciiString() const {
  const std::string& s = d_->text;
  bool ascii = true;
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
  if (ascii) return s;
  UErrorCode status = U_ZERO_ERROR;
  // Composing first makes "e" with a combining accent and the single character "é" yield the same
  // escapes.
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  std::string text = s;
  // If ICU reports an error, the text is escaped as it stands, so the result is ASCII either way.
  if (U_SUCCESS(status)) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(s);
    icu::UnicodeString normalized = nfc->normalize(u, status);
    if (U_SUCCESS(status)) {
      text.clear();
      normalized.toUTF8String(text);
    }
  }
  std::string out;
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if (b >= 0x80) appendPercentEscape(out, b);
    else out += c;
  }
  return out;
}

namespace {
// The path inside an archive ("jar:" + archive URI + "!" + path) is hierarchical although the
// whole URI is opaque, and relative references resolve inside it: it is normalised the same
// way, so that one entry has one URI (for the module cache and the security checks) and
// "sub/../m.vyl" names "m.vyl" rather than no entry at all.
// The archive's own URI is normalised too: "jar:file:/a/../x.zip!/m.vyl" opens /x.zip, and the
// allowlists must not see it as a place under /a.
Uri normalizeArchiveEntry(const Uri& uri) {
  const std::string& ssp = uri.rawSchemeSpecificPart();
  size_t bang = ssp.find('!');
  // Without "!/" there is no entry path to normalise and the URI is returned as it is.
  if (bang == std::string::npos || bang + 1 >= ssp.size() || ssp[bang + 1] != '/') return uri;
  std::string archive = ssp.substr(0, bang);
  try {
    Uri archiveUri = Uri::parse(archive);
    Uri normalizedArchive = archiveUri.normalize();
    // The archive text is replaced only if normalisation altered it; otherwise it keeps its exact
    // spelling.
    if (normalizedArchive.rawSchemeSpecificPart() != archiveUri.rawSchemeSpecificPart())
      archive = normalizedArchive.toString();
  } catch (const UriSyntaxException&) {
    // text that is no URI names no archive; it is left as written
  }
  std::string entry = ssp.substr(bang + 1);
  std::string normalized = normalizePath(entry);
  if (normalized == entry && archive == ssp.substr(0, bang)) return uri;
  // `scheme()` has a value here: `normalize` calls this only after `hasScheme("jar")` held.
  std::string text = *uri.scheme() + ":" + archive + "!" + normalized;
  if (uri.rawFragment()) text += "#" + *uri.rawFragment();
  try {
    return Uri::parse(text);
  } catch (const UriSyntaxException&) {
    return uri;
  }
}
}  // namespace

Uri Uri::normalize() const {
  // An opaque URI has no path, so the dereferences below depend on this return.
  if (isOpaque()) return hasScheme("jar") ? normalizeArchiveEntry(*this) : *this;
  if (d_->path->empty()) return *this;
  std::string np = normalizePath(*d_->path);
  if (np == *d_->path) return *this;
  // A copy with only the path replaced; `fromData` then brings the text into line with it.
  Data v = *d_;
  v.path = std::move(np);
  return fromData(std::move(v));
}

namespace {
// The child replaces what follows the last slash of the base: "/a/b" with "c" gives "/a/c", with
// an empty child "/a/". For an absolute base without a path, "c" becomes "/c", so that it does not
// run into the host name.
std::string resolvePath(const std::string& base, const std::string& child, bool absolute) {
  size_t i = base.rfind('/');
  std::string path;
  if (child.empty()) {
    if (i != std::string::npos) path = base.substr(0, i + 1);
  } else if (i != std::string::npos || !absolute) {
    path = (i == std::string::npos ? std::string() : base.substr(0, i + 1)) + child;
  } else {
    path = "/" + child;
  }
  return normalizePath(path);
}
}  // namespace

Uri Uri::resolve(const Uri& child) const {
  const Data& b = *d_;
  const Data& c = *child.d_;
  if (child.isOpaque() || isOpaque()) return child;
  // A lone fragment refers to the base document.
  if (!c.scheme && !c.authority && c.path->empty() && c.fragment && !c.query) {
    if (b.fragment && *c.fragment == *b.fragment) return *this;
    Data r = b;
    r.fragment = c.fragment;
    return fromData(std::move(r));
  }
  if (c.scheme) return child;
  Data r;
  r.scheme = b.scheme;
  r.query = c.query;
  r.fragment = c.fragment;
  if (!c.authority) {
    r.authority = b.authority;
    r.host = b.host;
    r.userInfo = b.userInfo;
    r.port = b.port;
    const std::string& cp = *c.path;
    // A child path with a leading slash is taken as written; only a merged path passes through
    // `normalizePath`.
    if (!cp.empty() && cp[0] == '/') r.path = cp;
    else r.path = resolvePath(*b.path, cp, isAbsolute());
  } else {
    // A child such as "//h2/x" takes nothing but the scheme from the base.
    r.authority = c.authority;
    r.host = c.host;
    r.userInfo = c.userInfo;
    r.port = c.port;
    r.path = c.path;
  }
  return fromData(std::move(r));
}

Uri Uri::relativize(const Uri& child) const {
  const Data& b = *d_;
  const Data& c = *child.d_;
  if (child.isOpaque() || isOpaque()) return child;
  if (!equalIgnoringCase(b.scheme, c.scheme) || !equalRaw(b.authority, c.authority)) return child;
  std::string bp = normalizePath(*b.path);
  std::string cp = normalizePath(*c.path);
  if (bp != cp) {
    // The slash makes the prefix end at a segment: "/a" must not match "/ab".
    if (!bp.ends_with("/")) bp += '/';
    if (!cp.starts_with(bp)) return child;
  }
  Data v;
  // Scheme and authority stay unset, which makes the result relative. For equal paths this is the
  // empty string.
  v.path = cp.substr(bp.size());
  v.query = c.query;
  v.fragment = c.fragment;
  return fromData(std::move(v));
}

bool Uri::operator==(const Uri& other) const {
  const Data& a = *d_;
  const Data& b = *other.d_;
  // Copies share their record, so this answers without comparing any text.
  if (&a == &b) return true;
  if (isOpaque() != other.isOpaque()) return false;
  if (!equalIgnoringCase(a.scheme, b.scheme)) return false;
  if (!equalRaw(a.fragment, b.fragment)) return false;
  if (isOpaque()) return compareRaw(a.schemeSpecificPart, b.schemeSpecificPart) == 0;
  if (!equalRaw(a.path, b.path)) return false;
  if (!equalRaw(a.query, b.query)) return false;
  if (!a.authority && !b.authority) return true;
  // Host-based authorities are compared piece by piece, because the host ignores case and the user
  // info does not.
  if (a.host) {
    if (!equalRaw(a.userInfo, b.userInfo)) return false;
    if (!equalIgnoringCase(a.host, b.host)) return false;
    if (a.port != b.port) return false;
  } else if (a.authority) {
    if (!equalRaw(a.authority, b.authority)) return false;
  } else {
    // Only the other URI has an authority.
    return false;
  }
  return true;
}

// Orders by scheme, then hierarchical before opaque, then authority, path, query and fragment.
int Uri::compareTo(const Uri& other) const {
  const Data& a = *d_;
  const Data& b = *other.d_;
  int c;
  if ((c = compareIgnoringCase(a.scheme, b.scheme)) != 0) return c;
  if (isOpaque()) {
    if (other.isOpaque()) {
      if ((c = compareRaw(a.schemeSpecificPart, b.schemeSpecificPart)) != 0) return c;
      return compareOpt(a.fragment, b.fragment);
    }
    return 1;
  }
  if (other.isOpaque()) return -1;
  if (a.host && b.host) {
    if ((c = compareOpt(a.userInfo, b.userInfo)) != 0) return c;
    if ((c = compareIgnoringCase(a.host, b.host)) != 0) return c;
    // The difference of the two tests is -1, 0 or 1, with no subtraction of the ports themselves.
    if ((c = (a.port > b.port) - (a.port < b.port)) != 0) return c;
  } else {
    if ((c = compareOpt(a.authority, b.authority)) != 0) return c;
  }
  if ((c = compareOpt(a.path, b.path)) != 0) return c;
  if ((c = compareOpt(a.query, b.query)) != 0) return c;
  return compareOpt(a.fragment, b.fragment);
}

// Must use the same parts and the same case rules as `operator==`, so that equal URIs hash equal;
// a change to one needs the same change in the other. `text` is not hashed, since equal URIs may
// differ in the case of scheme, host or escapes.
size_t Uri::hash() const {
  const Data& a = *d_;
  size_t h = hashRaw(a.scheme, true);
  hashCombine(h, hashRaw(a.fragment, false));
  if (isOpaque()) {
    hashCombine(h, hashRaw(a.schemeSpecificPart, false));
  } else {
    hashCombine(h, hashRaw(a.path, false));
    hashCombine(h, hashRaw(a.query, false));
    if (a.host) {
      hashCombine(h, hashRaw(a.userInfo, false));
      hashCombine(h, hashRaw(a.host, true));
      hashCombine(h, static_cast<size_t>(a.port) * 1949);
    } else {
      hashCombine(h, hashRaw(a.authority, false));
    }
  }
  return h;
}

}  // namespace vyl::core::util
